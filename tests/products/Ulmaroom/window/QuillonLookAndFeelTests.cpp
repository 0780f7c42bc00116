// The display look-and-feel and the swappable caption picture.
#include "QuillonLookAndFeel.h"
#include "SK_SwappableImage.h"
#include "SK_Typefaces.h"
#include "WidgetTestHelpers.h"

#include <gtest/gtest.h>

using juce::Colour;
using juce::PopupMenu;

// Each row builds its own look-and-feel, so a colour that setColourScheme failed to set could not
// pass on a value left by the row before.
TEST (QuillonLookAndFeel, ColourSchemeAlphaBytes)
{
    struct Case { float alpha; juce::uint8 expected; };
    // The byte is the alpha held to 0..1, times 255, then rounded: 0.95 gives 242.25 and so 0xf2,
    // while 0.5 gives 127.5 and must go up to 0x80. 1.5 and -2.0 lie outside the range and land on
    // its ends.
    const Case cases[] = { { 0.95f, 0xf2 }, { 1.5f, 0xff }, { 1.0f, 0xff }, { 0.0f, 0x00 }, { -2.0f, 0x00 }, { 0.5f, 0x80 } };
    // The text colour is half transparent on purpose: in the 1.0 row the text box must turn to
    // 0xffececec while popup text stays 0x80ececec, so a replaced alpha and a kept one can be told
    // apart.
    const Colour background (0xff313030), text (0x80ececec);

    for (const auto& c : cases)
    {
        QuillonLookAndFeel laf;
        laf.setColourScheme (background, text, c.alpha);

        EXPECT_EQ (laf.findColour (PopupMenu::backgroundColourId), background.withAlpha (c.expected)) << c.alpha;
        // A highlighted popup item swaps the two colours: its text takes the background colour and
        // its bar the text colour.
        EXPECT_EQ (laf.findColour (PopupMenu::highlightedTextColourId), background.withAlpha (c.expected)) << c.alpha;
        EXPECT_EQ (laf.findColour (juce::Slider::textBoxTextColourId), text.withAlpha (c.expected)) << c.alpha;
        EXPECT_EQ (laf.findColour (juce::BubbleComponent::outlineColourId), text.withAlpha (c.expected)) << c.alpha;
        // Popup text and highlight keep the text colour's own alpha.
        EXPECT_EQ (laf.findColour (PopupMenu::textColourId), text) << c.alpha;
        EXPECT_EQ (laf.findColour (PopupMenu::highlightedBackgroundColourId), text) << c.alpha;
    }

    // The same rule checked against whole ARGB numbers, so it does not lean on withAlpha for the
    // expected value.
    QuillonLookAndFeel window;
    window.setColourScheme (Colour (0xff313030), Colour (0xffececec), 0.95f);
    EXPECT_EQ (window.findColour (PopupMenu::backgroundColourId).getARGB(), 0xf2313030u);
    EXPECT_EQ (window.findColour (PopupMenu::highlightedTextColourId).getARGB(), 0xf2313030u);
    EXPECT_EQ (window.findColour (PopupMenu::textColourId).getARGB(), 0xffecececu);
}

TEST (QuillonLookAndFeel, FontsFollowComponentNames)
{
    QuillonLookAndFeel laf;

    juce::ComboBox algo ("algoMenu");
    algo.setSize (200, 34);
    // 28.9 is 0.85 of the 34 pixel height. At 40 the same factor would give 34, so the 32 expected
    // below shows the upper limit at work.
    EXPECT_NEAR (laf.getComboBoxFont (algo).getHeight(), 28.9f, 1.0e-3f);
    algo.setSize (200, 40);
    EXPECT_NEAR (laf.getComboBoxFont (algo).getHeight(), 32.0f, 1.0e-3f);

    // Neither box is given a size, so their heights of 16 and 14 cannot be derived from the box as
    // the one above is.
    juce::ComboBox preset ("presetMenu"), other ("whatever");
    EXPECT_NEAR (laf.getComboBoxFont (preset).getHeight(), 16.0f, 1.0e-3f);
    EXPECT_NEAR (laf.getComboBoxFont (other).getHeight(), 14.0f, 1.0e-3f);

    juce::Label plain ("pluginVersion");
    // The label's own 9 point font must be overruled: for a name outside the display group the
    // result is 22 high and bold.
    plain.setFont (juce::Font (9.0f));
    const auto bold = laf.getLabelFont (plain);
    EXPECT_NEAR (bold.getHeight(), 22.0f, 1.0e-3f);
    EXPECT_EQ (bold.getTypefacePtr(), getTypefaceBold());

    for (const char* name : { "algoMenu", "algoLabel", "paramLabel" })
    {
        juce::Label display (name);
        const auto font = laf.getLabelFont (display);
        EXPECT_NEAR (font.getHeight(), 26.0f, 1.0e-3f) << name;
        // This compares typeface pointers, so the font has to hold the very object that
        // getTypefaceDisplay returns, not just a face of the same name.
        EXPECT_EQ (font.getTypefacePtr(), QuillonLookAndFeel::getTypefaceDisplay()) << name;
        EXPECT_NEAR (font.getExtraKerningFactor(), 0.1f, 1.0e-6f) << name;
    }

    // The combo text box carries the box's name, so it draws in the display face.
    std::unique_ptr<juce::Label> box (laf.createComboBoxTextBox (algo));
    // The caller owns the returned label. Its name has to match because getLabelFont chooses by
    // name, as the loop above shows for "algoMenu".
    EXPECT_EQ (box->getName(), "algoMenu");
    EXPECT_TRUE (box->getText().isEmpty());
}

TEST (QuillonLookAndFeel, DisplayFaceDrawsEveryDisplayText)
{
    auto face = QuillonLookAndFeel::getTypefaceDisplay();
    // A fatal check, because the face is dereferenced from here on.
    ASSERT_NE (face, nullptr);
    EXPECT_TRUE (face->getName().containsIgnoreCase ("PT Sans"));

    const juce::String texts[] = { "ALGORITHM: ", "ROOM B", "PLATE 2", "SPRINGY", "SHIMMER", "FORMANT", "BAND MIX: ",
                                   "PITCH A: ", "100% | 50%", "1.3 s", "PRE DEL: 12.50 ms", "TONE: 16000 Hz", "-12.0 dB" };

    for (const auto& text : texts)
        for (auto c : text)
        {
            // A space has no outline even in a complete font, so it would fail the check below.
            if (c == ' ')
                continue;

            juce::Path glyph;
            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            face->getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
            // One character must map to one glyph; the fatal check also guards glyphs[0].
            ASSERT_EQ (glyphs.size(), 1);
            juce::Path outline;
            face->getOutlineForGlyph (glyphs[0], outline);
            EXPECT_FALSE (outline.isEmpty()) << "no glyph for '" << juce::String::charToString (c) << "' in " << text;
        }
}

TEST (QuillonLookAndFeel, TickedPopupItemIsAFilledCircle)
{
    QuillonLookAndFeel laf;
    laf.setColourScheme (Colour (0xff313030), Colour (0xffececec), 1.0f);

    juce::Image image (juce::Image::ARGB, 300, 40, true);
    {
        // The inner scope ends the Graphics object before any pixel is read, so all drawing has
        // reached the image.
        juce::Graphics g (image);
        g.fillAll (Colour (0xff000000));
        // The flags are separator, active, highlighted, ticked and submenu. With no text, shortcut
        // or icon, the tick is the one mark expected in the icon area.
        laf.drawPopupMenuItem (g, { 0, 0, 300, 40 }, false, true, false, true, false, "", {}, nullptr, nullptr);
    }

    // Icon area: (2, 2, 45, 36) less 3 all round -> centre (24.5, 20); the circle spans 20.5..30.5 x 16..26.
    const auto text = Colour (0xffececec);
    EXPECT_EQ (image.getPixelAt (25, 20), text);     // inside
    EXPECT_EQ (image.getPixelAt (22, 18), text);
    EXPECT_EQ (image.getPixelAt (27, 23), text);
    EXPECT_NE (image.getPixelAt (20, 15), text);     // the corners of its box stay dark
    // (6, 6) is inside the reduced icon area, 5..44 x 5..35, but far from the circle, so a tick
    // that filled the whole area would fail here.
    EXPECT_EQ (image.getPixelAt (6, 6), Colour (0xff000000));

    // Unticked, the same place stays empty.
    juce::Image plain (juce::Image::ARGB, 300, 40, true);
    {
        juce::Graphics g (plain);
        g.fillAll (Colour (0xff000000));
        laf.drawPopupMenuItem (g, { 0, 0, 300, 40 }, false, true, false, false, false, "", {}, nullptr, nullptr);
    }
    EXPECT_EQ (plain.getPixelAt (25, 20), Colour (0xff000000));
}

TEST (SwappableImage, PaintsOnlyAPictureSqueezedToItsBounds)
{
    sonderik::SK_SwappableImage view;
    view.setBounds (0, 0, 120, 37);
    // With no picture set the view must leave its pixels fully transparent.
    EXPECT_EQ (widget_tests::render (view).getPixelAt (60, 18).getAlpha(), 0);

    // 121 columns: red, a green last column; squeezed, the green still shows at the right edge.
    juce::Image picture (juce::Image::ARGB, 121, 37, true);
    {
        juce::Graphics g (picture);
        g.fillAll (Colour (0xffff0000));
        g.setColour (Colour (0xff00ff00));
        // Column 120 is the first one beyond a view 120 wide, so green would be lost if the
        // picture were clipped instead of scaled.
        g.fillRect (120, 0, 1, 37);
    }
    view.setImage (picture);
    const auto shown = widget_tests::render (view);
    EXPECT_EQ (shown.getPixelAt (10, 18), Colour (0xffff0000));
    // Squeezing 121 columns into 120 may blend the last one with its red neighbour, so only a
    // clear share of green is required.
    EXPECT_GT (shown.getPixelAt (119, 18).getGreen(), 100);
    EXPECT_TRUE (view.getImage() == picture);    // shared, not copied
}

TEST (SwappableImage, PressesAndDragsAreInertWithoutLayoutEdit)
{
    juce::Component parent;
    parent.setSize (400, 300);
    sonderik::SK_SwappableImage view;
    parent.addAndMakeVisible (view);
    view.setBounds (50, 60, 120, 37);

    auto press = widget_tests::mouseEvent (view, widget_tests::leftButton);
    view.mouseEnter (press);
    view.mouseDown (press);
    // The handlers are called directly, and the position is relative to the view.
    view.mouseDrag (press.withNewPosition (juce::Point<float> (140.0f, 90.0f)));
    view.mouseUp (press.withNewPosition (juce::Point<float> (140.0f, 90.0f)));
    EXPECT_EQ (view.getBounds(), juce::Rectangle<int> (50, 60, 120, 37));
    // False means the key was not used, so it can travel on to other components.
    EXPECT_FALSE (view.keyPressed (juce::KeyPress (juce::KeyPress::leftKey), nullptr));
    EXPECT_EQ (view.getBounds(), juce::Rectangle<int> (50, 60, 120, 37));

    view.layoutEditable = true;
    EXPECT_TRUE (view.keyPressed (juce::KeyPress (juce::KeyPress::leftKey), nullptr));
    // One press of the left key moves the view by one pixel, from 50 to 49.
    EXPECT_EQ (view.getX(), 49);
}
