/*
 * Checks the about overlay and the panel inside it: texts, layout, painting and closing. Each test
 * builds its own SK_NewAboutComponent and reaches into its public panel, either reading bounds and
 * label texts directly or rendering the overlay to an image and sampling pixels. The texts depend
 * on the product registered in SK_ProductInfo, which is shared by the whole process, so the test
 * that swaps it registers the earlier product again before it ends.
 */
#include "SK_NewAboutComponent.h"
#include "SK_ProductTexts.h"
#include "SK_TextButton.h"
#include "WidgetTestHelpers.h"

#include <gtest/gtest.h>

using namespace sonderik;
using namespace widget_tests;

TEST (AboutWindow, TextsOfThePanel)
{
    SK_NewAboutComponent about;
    auto& panel = about.panel;

    EXPECT_EQ (panel.title.getName(), "about_title");
    EXPECT_EQ (panel.title.getText(), "Brontel Z9300");
    EXPECT_EQ (panel.versionLabel.getName(), "about_versionLabel");
    EXPECT_EQ (panel.versionLabel.getText(), "v1.3");
    EXPECT_EQ (panel.contentBox.getName(), "about_contentBox");
    EXPECT_EQ (panel.contentBox.getText(), "");
    EXPECT_EQ (panel.footer.getName(), "about_footerLabel");
    EXPECT_EQ (panel.closeButton->getName(), "about_closeButton");
    EXPECT_EQ (panel.closeButton->getButtonText(), "x");
    EXPECT_FALSE (panel.closeButton->getClickingTogglesState());

    // The footer carries the year the overlay was built in.
    const auto year = juce::String (panel.creationTime.getYear());
    // The year comes from the panel's own creation time and not from a second look at the clock,
    // so a run across New Year still agrees.
    EXPECT_EQ (panel.footer.getText(), SK_ProductTexts::aboutFooter (panel.creationTime.getYear()));
    EXPECT_TRUE (panel.footer.getText().contains (year));
    EXPECT_TRUE (panel.footer.getText().contains ("Sonderik"));

    about.setContentText ("Analog modeled vintage solid state guitar amplifier.");
    EXPECT_EQ (panel.contentBox.getText(), "Analog modeled vintage solid state guitar amplifier.");
}

TEST (AboutWindow, VersionTextGetsTheFrameworkLineOnce)
{
    SK_NewAboutComponent about;
    // Both expectations below share this suffix, and the second shows that a new text replaces the
    // old one together with its suffix instead of adding another.
    const auto framework = "\r\nFramework version: " + SK_ProductTexts::libraryBuildId();

    about.setVersionText ("v1.3\r\n(b0772.3b2e829)");
    EXPECT_EQ (about.panel.versionLabel.getText(), "v1.3\r\n(b0772.3b2e829)" + framework);

    about.setVersionText ("v1.4");
    EXPECT_EQ (about.panel.versionLabel.getText(), "v1.4" + framework);

    // A build identifier is "b", four digits, a point and seven hexadecimal digits.
    for (const auto& id : { SK_ProductTexts::libraryBuildId(), SK_ProductTexts::productBuildId() })
    {
        // An assertion rather than an expectation, since the indexing below relies on the length:
        // 1 + 4 + 1 + 7 = 13.
        ASSERT_EQ (id.length(), 13) << id;
        EXPECT_EQ (id[0], 'b');
        EXPECT_TRUE (id.substring (1, 5).containsOnly ("0123456789")) << id;
        EXPECT_EQ (id[5], '.');
        EXPECT_TRUE (id.substring (6).containsOnly ("0123456789abcdef")) << id;
    }
}

TEST (AboutWindow, LayoutCentresThePanelAndKeepsItsSize)
{
    SK_NewAboutComponent about;
    about.setSize (1920, 1080);
    // Centred: (1920 - 570) / 2 = 675 and (1080 - 680) / 2 = 200. The child bounds below are
    // relative to the panel, not to the window.
    EXPECT_EQ (about.panel.getBounds(), juce::Rectangle<int> (675, 200, 570, 680));

    auto& p = about.panel;
    EXPECT_EQ (p.title.getBounds(), juce::Rectangle<int> (0, 100, 570, 30));
    EXPECT_EQ (p.versionLabel.getBounds(), juce::Rectangle<int> (0, 136, 570, 80));
    EXPECT_EQ (p.contentBox.getBounds(), juce::Rectangle<int> (10, 200, 560, 320));
    EXPECT_EQ (p.footer.getBounds(), juce::Rectangle<int> (0, 640, 570, 30));
    EXPECT_EQ (p.closeButton->getBounds(), juce::Rectangle<int> (520, 0, 48, 48));

    // A smaller window crops the panel symmetrically.
    about.setSize (470, 580);
    // The same formula goes negative here: (470 - 570) / 2 = -50 and (580 - 680) / 2 = -50, so 50
    // px are cut off at each side while the size stays 570 x 680.
    EXPECT_EQ (about.panel.getBounds(), juce::Rectangle<int> (-50, -50, 570, 680));
}

TEST (AboutWindow, DrawingAndLogo)
{
    SK_NewAboutComponent about;
    about.setSize (800, 800);

    // A 165 x 32 logo in one colour, drawn centred at y 20.
    juce::Image logo (juce::Image::ARGB, 165, 32, true);
    logo.clear (logo.getBounds(), juce::Colour (0xff20c020));
    juce::MemoryOutputStream png;
    // setLogo is given encoded image bytes, so the test picture goes through PNG first. PNG is
    // lossless, which lets the pixel checks below compare the colour exactly.
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (logo, png));
    about.panel.setLogo (png.getData(), (int) png.getDataSize());
    ASSERT_TRUE (about.panel.logo.isValid());

    const auto image = render (about);
    // In an 800 x 800 window the panel starts at x (800 - 570) / 2 = 115 and y (800 - 680) / 2 =
    // 60, the offsets added in the samples below. Pixel (5, 5) is outside it and shows the
    // translucent black alone.
    EXPECT_EQ (image.getPixelAt (5, 5), juce::Colour (0x33000000));            // darkened window
    EXPECT_EQ (image.getPixelAt (115 + 285, 60 + 300), juce::Colour (0xff393a3c)); // panel body
    EXPECT_EQ (image.getPixelAt (115 + 285, 60 + 1), juce::Colour (0xffffffff));   // white outline

    // int(569 * 0.5 + 0.5 - 82) = 203: the logo spans x 203 .. 367 of the panel.
    EXPECT_EQ (image.getPixelAt (115 + 203, 60 + 20), juce::Colour (0xff20c020));
    // The last logo pixel: 203 + 165 - 1 = 367 across and 20 + 32 - 1 = 51 down. The two checks
    // after it step one pixel past either side.
    EXPECT_EQ (image.getPixelAt (115 + 367, 60 + 51), juce::Colour (0xff20c020));
    EXPECT_NE (image.getPixelAt (115 + 202, 60 + 20), juce::Colour (0xff20c020));
    EXPECT_NE (image.getPixelAt (115 + 368, 60 + 20), juce::Colour (0xff20c020));
}

TEST (AboutWindow, CloseHidesTheOverlayWhichTakesOutsideClicks)
{
    juce::Component window;
    window.setSize (1280, 720);
    window.setVisible (true);
    juce::TextButton underneath;
    underneath.setBounds (10, 10, 50, 50);
    window.addAndMakeVisible (underneath);

    SK_NewAboutComponent about;
    about.setBounds (window.getLocalBounds());
    // Added after the button and therefore above it. The point (20, 20) tested below is inside the
    // button's bounds but left of the panel, which starts at x (1280 - 570) / 2 = 355.
    window.addAndMakeVisible (about);

    // A click outside the panel lands on the overlay, not on the control under it.
    EXPECT_EQ (window.getComponentAt (20, 20), &about);

    about.panel.closeButton->triggerClick();
    // triggerClick posts a message instead of clicking at once, so the message loop has to run
    // before the result can be seen.
    pumpMessages (20);
    EXPECT_FALSE (about.isVisible());

    // The same overlay is shown again next time.
    about.setVisible (true);
    // isVisible reports a component's own flag, so this shows that closing hid the overlay and
    // left the panel's flag set.
    EXPECT_TRUE (about.panel.isVisible());
}

// A product's own build identifier wins over the default; unset ones fall back.
TEST (AboutWindow, ProductSettingsOverrideTheDefaults)
{
    const auto& previous = SK_ProductInfo::current();
    // A copy is changed, so the product registered before stays as it was and can be registered
    // again below.
    SK_ProductInfo withOwnLibraryBuild = previous;
    withOwnLibraryBuild.libraryBuildId = "b0772.3b2e829";
    // A default-constructed SK_ProductInfo supplies the unset value, which makes the product build
    // identifier take the fallback path.
    withOwnLibraryBuild.productBuildId = SK_ProductInfo().productBuildId;
    SK_ProductInfo::Registration own { withOwnLibraryBuild };

    EXPECT_EQ (SK_ProductTexts::libraryBuildId(), "b0772.3b2e829");
    EXPECT_EQ (SK_ProductTexts::productBuildId(), "b0001.0000000");

    // Later tests in the same process read the current product too, so the earlier one is
    // registered again as the last step.
    SK_ProductInfo::Registration restore { previous };
}
