/*
 * Checks the layout, dimming and support button of an overlay that covers the whole window.
 */
#include "SK_FullWindowContainer.h"
#include "WidgetTestHelpers.h"

#include <gtest/gtest.h>

TEST (FullWindowContainer, DimsTheWindowAndCentresMessageAndButton)
{
    juce::Component window;
    window.setBounds (0, 0, 1920, 1080);
    sonderik::SK_FullWindowContainer overlay;
    window.addChildComponent (overlay);
    overlay.setBounds (window.getLocalBounds());

    // 660 is (1920 - 600) / 2 and 340 is (1080 - 400) / 2; the button starts 40 below the
    // message's end at 740.
    EXPECT_EQ (overlay.messageLabel.getBounds(), juce::Rectangle<int> (660, 340, 600, 400));
    EXPECT_EQ (overlay.button->getBounds(), juce::Rectangle<int> (810, 780, 300, 100));

    overlay.messageLabel.setVisible (false);
    overlay.button->setVisible (false);
    auto image = overlay.createComponentSnapshot ({ 0, 0, 10, 10 }, false, 1.0f);
    EXPECT_NEAR (image.getPixelAt (5, 5).getAlpha(), 128, 1);

    juce::StringArray opened;
    // Catches the address so that no web browser opens.
    overlay.openWebPage = [&] (const juce::URL& u) { opened.add (u.toString (false)); };
    overlay.button->setVisible (true);
    overlay.button->triggerClick();
    widget_tests::pumpMessages (30);
    EXPECT_EQ (opened, juce::StringArray ({ "https://www.sonderik.com/support" }));
}
