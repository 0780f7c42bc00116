/*
 * Checks the images embedded in the program against a hand-written table of sizes and frame
 * counts. Files are looked up by their original name, decoded from memory and measured; film
 * strips are then cut into frames and compared by a weighted pixel sum. The tests support one
 * another: one proves each listed image has its size, another ties the number of embedded
 * resources to the table, and the last shows that strips change from first to last frame. An
 * added, removed or resized image therefore needs a matching change in the table.
 */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "BinaryData.h"

namespace
{
    // The window's image geometry, written out independently of the art
    // description so a wrong row there is caught.
    struct Expected { const char* file; int width, height, frames; bool horizontal; };

    // Width and height are those of the whole file, not of one frame. A vertical strip of 174 x
    // 22144 with 128 frames holds frames of 174 x 173, and a horizontal one of 3072 x 237 holds
    // frames of 24 x 237. Still images have one frame, for which the direction makes no
    // difference.
    constexpr Expected z9300Images[] = {
        { "background_pedals_dark_hd_full.png",     1920, 1080,    1, false },
        { "background_noisegate_hq.png",             518,  846,    1, false },
        { "background-eqboost-hd-b.png",            1221,  699,    1, false },
        { "z9300_background_hq_transparent_c.png",  1920,  715,    1, false },
        { "background-eqfive-hd-naked.png",          825,  692,    1, false },
        { "background_cabDuo_hd.png",               1918,  844,    1, false },
        { "background_odpedal_hq.png",               510,  829,    1, false },
        { "knob_noiseGate.png",                      174, 22144, 128, false },
        { "knob_noiseGate_band.png",                  84,  402,    3, false },
        { "anim_led_gate.png",                        39,   76,    2, false },
        { "anim_led_gatePower.png",                   51,  102,    2, false },
        { "button_gatePower_off.png",                105,   94,    1, false },
        { "button_gatePower_on.png",                 105,   94,    1, false },
        { "knob_eqBoost_1.png",                     3072,  237,  128, true },
        { "knob_eqBoost_2.png",                     3072,  237,  128, true },
        { "knob_eqBoost_3.png",                     3072,  237,  128, true },
        { "knob_eqBoost_4.png",                     3072,  237,  128, true },
        { "knob_eqBoost_5.png",                     3072,  237,  128, true },
        { "knob_eqBoost_6.png",                     3072,  237,  128, true },
        { "knob_eqBoost_7.png",                     3072,  237,  128, true },
        { "knob_eqBoost_8.png",                     3072,  237,  128, true },
        { "knob_eqBoost_9.png",                     2944,  237,  128, true },
        { "knob_eqBoost_10.png",                    3072,  237,  128, true },
        { "knob_eqBoost_Gain.png",                   157, 19200, 128, false },
        { "anim_eqboost_led.png",                     23,   44,    2, false },
        { "knob_clean_gain.png",                     102, 13824, 128, false },
        { "knob_clean_bass.png",                     102, 13824, 128, false },
        { "knob_clean_mid.png",                      102, 13824, 128, false },
        { "knob_clean_treble.png",                   102, 13824, 128, false },
        { "knob_boost_gain.png",                     102, 13824, 128, false },
        { "knob_boost_bass.png",                     102, 13824, 128, false },
        { "knob_boost_mid.png",                      102, 13824, 128, false },
        { "knob_boost_treble.png",                   102, 13824, 128, false },
        { "knob_boost_contour.png",                  102, 13824, 128, false },
        { "knob_boost_volume.png",                   102, 13824, 128, false },
        { "knob_reverb.png",                         102, 13824, 128, false },
        { "knob_master_volume.png",                  102, 13824, 128, false },
        { "anim_led_crunch.png",                      51,   78,    2, false },
        { "anim_led_clean.png",                       13,   26,    2, false },
        { "anim_led_boost.png",                       14,   26,    2, false },
        { "anim_led_overdrive.png",                   13,   28,    2, false },
        { "button_cab_off.png",                       39,   60,    1, false },
        { "button_cab_on.png",                        39,   60,    1, false },
        { "button_power_off.png",                    162,  102,    1, false },
        { "button_power_on.png",                     162,  102,    1, false },
        { "knob_eqFive_input.png",                   112, 14336, 128, false },
        { "knob_eqFive_output.png",                  112, 14336, 128, false },
        { "knob_eqFive_3.png",                      8576,  232,  128, true },
        { "anim_eqFive_led.png",                      52,  106,    2, false },
        { "eqFive_switch_off.png",                   107,   99,    1, false },
        { "eqFive_switch_on.png",                    107,   99,    1, false },
        { "knob_white_cabDuo.png",                    82, 10368, 128, false },
        { "knob_blue_cabDuo.png",                     82, 10368, 128, false },
        { "knob_yellow_cabDuo.png",                   82, 10368, 128, false },
        { "button_cabDuo_home_off.png",               93,   55,    1, false },
        { "button_cabDuo_home_on.png",                93,   55,    1, false },
        { "button_cabDuo_up_off.png",                 93,   55,    1, false },
        { "button_cabDuo_up_on.png",                  93,   55,    1, false },
        { "button_cabDuo_down_off.png",               93,   55,    1, false },
        { "button_cabDuo_down_on.png",                93,   55,    1, false },
        { "button_cabDuo_power_off.png",              93,   55,    1, false },
        { "button_cabDuo_power_on.png",               93,   55,    1, false },
        { "knob_odPedal_128.png",                    117, 14592, 128, false },
        { "knob_odPedal_attack.png",                 117,  912,    8, false },
        { "anim_odPedal_led.png",                     55,  112,    2, false },
        { "od_power_off.png",                        112,  101,    1, false },
        { "od_power_on.png",                         112,  101,    1, false },
    };

    const char* findResource (const juce::String& originalFile, int& size)
    {
        // Resources are stored under names turned into C++ identifiers, so the original file name
        // has to be searched for first. Both name lists share one index, which leads from the file
        // name to the resource name that getNamedResource expects.
        for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
            if (originalFile == BinaryData::originalFilenames[i])
                return BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        // Without a match the size is set to 0 as well, so the caller never sees a stale value
        // next to the null pointer.
        size = 0;
        return nullptr;
    }

    juce::Image decode (const juce::String& file)
    {
        int size = 0;
        auto* data = findResource (file, size);
        // A file that is not embedded gives a null image, the same result as data that cannot be
        // decoded; the caller's isValid check covers both.
        return data != nullptr ? juce::ImageFileFormat::loadFrom (data, (size_t) size) : juce::Image();
    }

    // Mean alpha-weighted brightness of one frame, to see that frames differ.
    juce::int64 frameChecksum (const juce::Image& strip, juce::Rectangle<int> frame)
    {
        juce::int64 sum = 0;
        // The view covers the frame only, so x and y below count from the frame's own corner and
        // equal frames give equal sums wherever they lie in the strip.
        juce::Image::BitmapData data (strip, frame.getX(), frame.getY(), frame.getWidth(), frame.getHeight());
        for (int y = 0; y < data.height; ++y)
            for (int x = 0; x < data.width; ++x)
            {
                const auto c = data.getPixelColour (x, y);
                // The weight (x + 1) * (y + 1) makes the sum depend on position: an opaque white
                // pixel counts 765 * 255 = 195075 at the corner and twice that one column to the
                // right, so a pointer that only turns still changes it. The cast comes first so
                // that the whole product is 64-bit; near the far corner of a 174 x 173 frame one
                // pixel alone reaches about 5.9e9, beyond a 32-bit int.
                sum += (juce::int64) (x + 1) * (y + 1) * (c.getRed() + c.getGreen() + c.getBlue()) * c.getAlpha();
            }
        return sum;
    }
}

TEST (Z9300Art, EveryImageHasItsSizeAndFrameCount)
{
    for (const auto& e : z9300Images)
    {
        SCOPED_TRACE (e.file);
        const auto image = decode (e.file);
        // Stops at the first image that is missing or unreadable, since its size would mean
        // nothing; the trace above names the file.
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), e.width);
        EXPECT_EQ (image.getHeight(), e.height);
        const int along = e.horizontal ? image.getWidth() : image.getHeight();
        // Frames are cut at whole pixels, so the length along the strip must divide evenly: 912 /
        // 8 = 114 passes, while a remainder would leave pixels that belong to no frame.
        EXPECT_EQ (along % e.frames, 0);
    }
}

TEST (Z9300Art, EveryEmbeddedResourceDecodes)
{
    // Embedding a further file fails here until it has a row in the table. The one extra entry is
    // the logo, which has no fixed pixel size to list.
    ASSERT_EQ (BinaryData::namedResourceListSize, (int) std::size (z9300Images) + 1);   // + the logo

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String file (BinaryData::originalFilenames[i]);
        SCOPED_TRACE (file);
        int size = 0;
        auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        ASSERT_NE (data, nullptr);
        ASSERT_GT (size, 0);

        if (file.endsWith (".svg"))
        {
            // The SVG is text, so it is parsed as XML and built into a drawable instead of going
            // through the image loader. The byte count is passed along, so the text ends where the
            // resource does.
            auto xml = juce::parseXML (juce::String::fromUTF8 (data, size));
            ASSERT_NE (xml, nullptr);
            auto logo = juce::Drawable::createFromSVG (*xml);
            ASSERT_NE (logo, nullptr);
            // Markup can parse and still draw nothing; empty bounds would reveal that.
            EXPECT_FALSE (logo->getDrawableBounds().isEmpty());
        }
        else
        {
            EXPECT_TRUE (juce::ImageFileFormat::loadFrom (data, (size_t) size).isValid());
        }
    }
}

TEST (Z9300Art, StripFramesMoveAndLedsLight)
{
    // A strip's first and last frames differ (the pointer turns, the fader
    // moves) and a lamp's second frame is the brighter one.
    for (const auto& e : z9300Images)
    {
        // A still image has no second frame to compare with.
        if (e.frames < 2)
            continue;
        SCOPED_TRACE (e.file);
        const auto strip = decode (e.file);
        const int fw = e.horizontal ? e.width / e.frames : e.width;
        const int fh = e.horizontal ? e.height : e.height / e.frames;
        // Frame k starts k frame lengths along the strip: the last of 128 frames that are 24 wide
        // begins at x = 127 * 24 = 3048.
        auto frameAt = [&] (int k) { return e.horizontal ? juce::Rectangle<int> (k * fw, 0, fw, fh)
                                                          : juce::Rectangle<int> (0, k * fh, fw, fh); };
        EXPECT_NE (frameChecksum (strip, frameAt (0)), frameChecksum (strip, frameAt (e.frames - 1)));

        if (juce::String (e.file).startsWith ("anim_"))
        {
            // Every strip with this prefix has exactly two frames, off and then on, so frame 1
            // exists and is also the last. Swapped frames would pass the inequality above but fail
            // here.
            EXPECT_GT (frameChecksum (strip, frameAt (1)), frameChecksum (strip, frameAt (0)));
        }
    }
}
