/*
 * Follows the hover help bubble through its life, once inside an image button and once through the
 * helper on a plain component. Entering starts a timer if help is enabled, the timer creates the
 * bubble inside the chosen parent, and leaving, pressing or the bubble's own expiry removes it
 * again. Time passes through pump, so its waits must exceed the delays being tested.
 */
#include "GuiTestHelpers.h"

#include "SK_HoverHelp.h"
#include "SK_ImageButton.h"

using namespace sk_gui_test;

TEST (ImageButton, HelpBubbleUsesItsFontAndPlacementAndFollowsClicks)
{
    juce::Component window;
    window.setSize (400, 300);
    sonderik::SK_ImageButton button (nullptr);
    window.addAndMakeVisible (button);
    button.setBounds (150, 150, 40, 40);
    button.helpText = "Bypass";
    button.bubbleFont = juce::Font (15.0f);
    button.bubbleParent = &window;

    // Switched off: hovering starts nothing.
    button.mouseEnter (mouseEvent (button, { 5, 5 }, {}));
    EXPECT_FALSE (button.isTimerRunning());
    button.mouseExit (mouseEvent (button, { 5, 5 }, {}));

    button.bubbleEnabled = true;
    button.mouseEnter (mouseEvent (button, { 5, 5 }, {}));
    EXPECT_TRUE (button.isTimerRunning());
    pump (700);
    ASSERT_NE (button.bubble, nullptr);
    EXPECT_EQ (button.bubble->getParentComponent(), &window);
    EXPECT_EQ (button.bubble->text, "Bypass");
    EXPECT_FLOAT_EQ (button.bubble->font.getHeight(), 15.0f);
    // y grows downwards, so a smaller centre means the bubble sits above the button, unlike the
    // plain helper below.
    EXPECT_LT (button.bubble->getBounds().getCentreY(), button.getBounds().getCentreY());

    // A click rebuilds the bubble shortly after, with the text of the moment.
    button.helpText = "Engage";
    button.mouseUp (mouseEvent (button, { 5, 5 }, {}));
    EXPECT_TRUE (button.isTimerRunning());
    pump (300);
    ASSERT_NE (button.bubble, nullptr);
    // The first bubble read Bypass, so it is the text, not the pointer, that proves a rebuild.
    EXPECT_EQ (button.bubble->text, "Engage");

    button.mouseExit (mouseEvent (button, { 5, 5 }, {}));
    EXPECT_EQ (button.bubble, nullptr);
    EXPECT_FALSE (button.isTimerRunning());
}

TEST (HoverHelp, BubbleBelowOwnerExpiresAndPressRemovesIt)
{
    juce::Component window;
    window.setSize (400, 300);
    juce::Component owner;
    window.addAndMakeVisible (owner);
    owner.setBounds (100, 100, 60, 30);
    sonderik::SK_HoverHelp help (owner);

    // No isEnabled lambda: never shown.
    help.mouseEntered();
    EXPECT_FALSE (help.isTimerRunning());

    help.isEnabled = [] { return true; };
    help.getText = [] { return juce::String ("Help"); };
    // The lambda captures window by reference. window is declared before help and so is destroyed
    // after it.
    help.getParent = [&window] { return &window; };
    help.mouseEntered();
    pump (700);
    ASSERT_NE (help.bubble, nullptr);
    EXPECT_EQ (help.bubble->getParentComponent(), &window);
    EXPECT_EQ (help.bubble->text, "Help");
    // No font was supplied, so this is the default height.
    EXPECT_FLOAT_EQ (help.bubble->font.getHeight(), 24.0f);
    EXPECT_GT (help.bubble->getBounds().getCentreY(), owner.getBounds().getCentreY());

    // The bubble's own timer removes it through the helper.
    help.bubble->startTimer (20);
    pump (200);
    EXPECT_EQ (help.bubble, nullptr);

    help.mouseEntered();
    pump (700);
    ASSERT_NE (help.bubble, nullptr);
    help.mouseDown();
    EXPECT_EQ (help.bubble, nullptr);
    EXPECT_FALSE (help.isTimerRunning());
}
