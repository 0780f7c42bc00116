/*
 * Drives the button widgets and the combo box by calling their mouse, key and paint handlers
 * directly with synthetic events. Parameter-bound cases declare a TestProcessor first, so it
 * outlives the widgets that point at its parameters. Help bubbles appear from a timer, so the
 * hover cases let real time pass through pump before they look. Painting cases render into a
 * transparent ARGB image and read back single pixels. The list of open popup menus is shared by
 * the whole application, so the context menu test closes what it opened before it goes on.
 */
#include "GuiTestHelpers.h"

#include "SK_ComboBox.h"
#include "SK_EffectsCircleButton.h"
#include "SK_ImageButton.h"
#include "SK_PixelButton.h"
#include "SK_TextButton.h"
#include "TestProcessor.h"

using namespace sk_gui_test;

// A right press sends the parameter to one of its two ends, while the lit flag is a separate state
// refreshed on request against a threshold. The test keeps the two apart, because a value change
// alone must not alter the flag.
TEST (EffectsCircleButton, RightClickTogglesAndLitFollowsThreshold)
{
    TestProcessor processor;
    sonderik::SK_EffectsCircleButton button (juce::Colour (0xff353535), juce::Colour (0xffdcdcdc), juce::Colour (0xff8f0000));
    button.setSize (40, 40);

    button.updateLitState (0.001f);   // no parameter: nothing happens
    EXPECT_FALSE (button.isLit());

    button.setParameter (processor.drive);
    struct Case { float before, after; };
    // Only an exact zero goes to 1. The value 0.0005 is below the 0.001 used for the lit flag
    // further down, yet it still counts as on and goes to 0, so the toggle and the lit flag do not
    // share a threshold.
    for (auto c : { Case { 0.3f, 0.0f }, Case { 0.0f, 1.0f }, Case { 1.0f, 0.0f }, Case { 0.0005f, 0.0f } })
    {
        SCOPED_TRACE (c.before);
        processor.drive->setValueNotifyingHost (c.before);
        button.mouseDown (mouseEvent (button, { 20, 20 }, rightButton));
        EXPECT_FLOAT_EQ (processor.drive->getValue(), c.after);
    }

    // The lit flag changes only through updateLitState.
    processor.drive->setValueNotifyingHost (1.0f);
    EXPECT_FALSE (button.isLit());
    struct LitCase { float value; bool lit; };
    // The threshold is inclusive: 0.001 is lit and 0.0009 is not. The last case must stay a lit
    // one, because the paint check below expects the lit colour in the centre.
    for (auto c : { LitCase { 0.001f, true }, LitCase { 0.0009f, false }, LitCase { 0.0f, false }, LitCase { 0.5f, true } })
    {
        processor.drive->setValueNotifyingHost (c.value);
        button.updateLitState (0.001f);
        EXPECT_EQ (button.isLit(), c.lit) << c.value;
    }

    // Lit disc is drawn in the lit colour, else the body colour.
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    {
        // The inner scope ends the Graphics before any pixel is read, so drawing that the context
        // still holds reaches the image first.
        juce::Graphics g (image);
        button.paintEntireComponent (g, true);
    }
    EXPECT_EQ (image.getPixelAt (20, 20), juce::Colour (0xff8f0000));
    EXPECT_EQ (image.getPixelAt (2, 20).getRed(), 0xdc);   // ring

    // A left click is a normal click: it toggles the button, not the parameter.
    button.setClickingTogglesState (true);
    // 0.5 is neither end of the range, so an unwanted toggle would show up as 0 or 1 whichever way
    // it went.
    processor.drive->setValueNotifyingHost (0.5f);
    button.mouseDown (mouseEvent (button, { 20, 20 }, leftButton));
    button.mouseUp (mouseEvent (button, { 20, 20 }, leftButton));
    EXPECT_FLOAT_EQ (processor.drive->getValue(), 0.5f);
}

// Opening a menu needs both a bound parameter and contextMenuEnabled. dismissAllActiveMenus
// returns true only if a menu was open, so it serves here both as the probe and as the clean-up.
TEST (ImageButton, ParameterBindingAndContextMenu)
{
    TestProcessor processor;
    juce::Component window;
    window.setSize (400, 300);

    sonderik::SK_ImageButton bound (processor.drive), unbound (nullptr);
    for (auto* b : { &bound, &unbound })
    {
        window.addAndMakeVisible (*b);
        b->setBounds (10, 10, 50, 50);
        b->contextMenuEnabled = true;
    }

    EXPECT_EQ (bound.parameter, processor.drive);
    EXPECT_EQ (bound.parameterIndex, processor.drive->getParameterIndex());
    ASSERT_NE (bound.contextMenu, nullptr);
    EXPECT_EQ (bound.contextMenu->getParentComponent(), &bound);
    // With empty bounds the child covers no part of the button, so it cannot catch clicks meant
    // for the button itself.
    EXPECT_TRUE (bound.contextMenu->getBounds().isEmpty());

    EXPECT_EQ (unbound.parameter, nullptr);
    EXPECT_EQ (unbound.contextMenu, nullptr);
    // 0 is also a valid parameter index, so the index alone cannot tell an unbound button from one
    // bound to the first parameter. The pointer has to be checked.
    EXPECT_EQ (unbound.parameterIndex, 0);

    bound.mouseDown (mouseEvent (bound, { 5, 5 }, rightButton));
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    // Without this wait the closing menu could still be counted by the next dismiss call, which
    // expects to find none.
    sk_gui_test::pump (50);   // dismissed menus go away asynchronously

    // Without a parameter a right click is an ordinary press: no menu.
    unbound.mouseDown (mouseEvent (unbound, { 5, 5 }, rightButton));
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
    unbound.mouseUp (mouseEvent (unbound, { 5, 5 }, rightButton));

    // With the flag off, neither opens a menu.
    bound.contextMenuEnabled = false;
    bound.mouseDown (mouseEvent (bound, { 5, 5 }, rightButton));
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
    bound.mouseUp (mouseEvent (bound, { 5, 5 }, rightButton));
    sk_gui_test::pump (20);
}

TEST (ImageButton, LayoutEditMovesByDragAndArrowKeys)
{
    juce::Component window;
    window.setSize (400, 300);
    sonderik::SK_ImageButton button (nullptr);
    window.addAndMakeVisible (button);
    button.setBounds (100, 100, 50, 40);

    // Not editable: keys are passed on and drags do not move it.
    EXPECT_FALSE (button.keyPressed (juce::KeyPress (juce::KeyPress::leftKey), &button));
    // The last argument is the press position. Press, drag and release all pass the same one, so
    // the drag distance is measured from a fixed point.
    button.mouseDown (mouseEvent (button, { 10, 10 }, leftButton, { 10, 10 }));
    button.mouseDrag (mouseEvent (button, { 30, 25 }, leftButton, { 10, 10 }));
    button.mouseUp (mouseEvent (button, { 30, 25 }, leftButton, { 10, 10 }));
    EXPECT_EQ (button.getPosition(), juce::Point<int> (100, 100));

    button.setLayoutEditable (true);
    button.mouseEnter (mouseEvent (button, { 10, 10 }, {}));
    button.mouseDown (mouseEvent (button, { 10, 10 }, leftButton, { 10, 10 }));
    button.mouseDrag (mouseEvent (button, { 30, 25 }, leftButton, { 10, 10 }));
    // The drag distance is (30, 25) - (10, 10) = (20, 15), which takes the button from (100, 100)
    // to (120, 115).
    EXPECT_EQ (button.getPosition(), juce::Point<int> (120, 115));

    // The constrainer keeps it inside the parent.
    button.mouseDrag (mouseEvent (button, { 1000, 1000 }, leftButton, { 10, 10 }));
    EXPECT_TRUE (window.getLocalBounds().contains (button.getBounds()));

    button.setTopLeftPosition (100, 100);
    struct KeyCase { int key; juce::ModifierKeys mods; bool used; juce::Point<int> position; };
    // The rows build on each other: each starts where the one before left the button, beginning at
    // the (100, 100) set above. Left then right gives 99 and back to 100, up then down does the
    // same for y, and the refused keys must leave it there. Reordering rows means recomputing the
    // positions.
    const KeyCase keys[] = {
        { juce::KeyPress::leftKey,  {}, true,  { 99, 100 } },
        { juce::KeyPress::rightKey, {}, true,  { 100, 100 } },
        { juce::KeyPress::upKey,    {}, true,  { 100, 99 } },
        { juce::KeyPress::downKey,  {}, true,  { 100, 100 } },
        { juce::KeyPress::leftKey,  juce::ModifierKeys::shiftModifier, false, { 100, 100 } },
        { juce::KeyPress::upKey,    juce::ModifierKeys::ctrlModifier,  false, { 100, 100 } },
        { juce::KeyPress::downKey,  juce::ModifierKeys::altModifier,   false, { 100, 100 } },
        { 'a',                      {}, false, { 100, 100 } },
    };
    for (const auto& k : keys)
    {
        // A true result tells JUCE the key was used up; false lets it travel on to the parent,
        // which is what modified arrows and letters need.
        EXPECT_EQ (button.keyPressed (juce::KeyPress (k.key, k.mods, 0), &button), k.used) << k.key;
        EXPECT_EQ (button.getPosition(), k.position) << k.key;
    }
    EXPECT_EQ (button.getWidth(), 50);
}

TEST (ImageButton, HighlightOverlayPaintsPink)
{
    sonderik::SK_ImageButton button (nullptr);
    button.setSize (10, 10);
    button.highlightOverlay = true;
    juce::Image image (juce::Image::ARGB, 10, 10, true);
    {
        juce::Graphics g (image);
        button.paintEntireComponent (g, true);
    }
    const auto c = image.getPixelAt (5, 5);
    // The image starts out transparent, so this alpha comes from the button's own painting. The
    // tolerance of 1 absorbs blending round-off, and the red against green test checks the tint
    // without fixing an exact shade.
    EXPECT_NEAR (c.getAlpha(), 0x80, 1);
    EXPECT_GT (c.getRed(), c.getGreen());
}

TEST (PixelButton, UnlocksOnlyOnCtrlAltPresses)
{
    sonderik::SK_PixelButton button;
    button.setSize (4, 4);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    const juce::ModifierKeys ctrlAlt (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier
                                      | juce::ModifierKeys::altModifier);

    // A plain press and a press with ctrl alone must not even start the count, which is why
    // pressCount is checked and not just the unlocked flag.
    button.mouseDown (mouseEvent (button, { 1, 1 }, leftButton));
    button.mouseDown (mouseEvent (button, { 1, 1 }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier
                                                                         | juce::ModifierKeys::ctrlModifier)));
    EXPECT_EQ (button.pressCount, 0);

    // Starting at 1 sends one press fewer than pressesToUnlock, leaving the button one short. The
    // single press after the loop is the one that unlocks it.
    for (int i = 1; i < sonderik::SK_PixelButton::pressesToUnlock; ++i)
        button.mouseDown (mouseEvent (button, { 1, 1 }, ctrlAlt));
    EXPECT_FALSE (button.unlocked);
    button.mouseDown (mouseEvent (button, { 1, 1 }, ctrlAlt));
    EXPECT_TRUE (button.unlocked);
    // A further press must not lock it again: unlocking is one-way here, not a toggle.
    button.mouseDown (mouseEvent (button, { 1, 1 }, ctrlAlt));
    EXPECT_TRUE (button.unlocked);
    // JUCE buttons normally click on release and no release is sent, so a nonzero count would mean
    // that the press handling fires onClick itself.
    EXPECT_EQ (clicks, 0);
}

// Hovering has two independent outputs: the help label, filled at once, and the bubble, which
// waits for a timer and needs a parent to live in.
TEST (TextButton, HelpLabelAndBubble)
{
    juce::Component window;
    window.setSize (400, 300);
    juce::Label help;
    SK_TextButton button (juce::Colours::grey, juce::Colours::white);
    window.addAndMakeVisible (button);
    button.setBounds (50, 50, 40, 40);
    button.setHelpText ("Save Preset");
    button.helpLabel = &help;

    // Without a bubble the label still gets the text, and no timer runs.
    button.mouseEnter (mouseEvent (button, { 5, 5 }, {}));
    EXPECT_EQ (help.getText(), "Save Preset");
    EXPECT_FALSE (button.isTimerRunning());
    button.mouseExit (mouseEvent (button, { 5, 5 }, {}));
    EXPECT_EQ (help.getText(), "");

    // Leaving before 500 ms shows nothing.
    button.setHelpPopupParent (true, &window);
    button.mouseEnter (mouseEvent (button, { 5, 5 }, {}));
    EXPECT_TRUE (button.isTimerRunning());
    button.mouseExit (mouseEvent (button, { 5, 5 }, {}));
    // 600 ms is longer than the delay, so a timer left running by mouseExit would have produced a
    // bubble by now.
    pump (600);
    EXPECT_EQ (button.bubble, nullptr);

    // Staying shows the bubble as a child of its parent, below the button.
    button.mouseEnter (mouseEvent (button, { 5, 5 }, {}));
    // The extra 200 ms over the delay is slack for late timer callbacks.
    pump (700);
    ASSERT_NE (button.bubble, nullptr);
    EXPECT_EQ (button.bubble->getParentComponent(), &window);
    EXPECT_EQ (button.bubble->text, "Save Preset");
    EXPECT_GT (button.bubble->getBounds().getCentreY(), button.getBounds().getCentreY());
    // The button's timer must not go on firing once the bubble is up.
    EXPECT_FALSE (button.isTimerRunning());
    button.mouseExit (mouseEvent (button, { 5, 5 }, {}));
    // No pump comes before this check, so leaving has to remove the bubble at once.
    EXPECT_EQ (button.bubble, nullptr);
}

TEST (TextButton, HelpPopupColoursClampAlpha)
{
    SK_TextButton button (juce::Colours::grey, juce::Colours::white);
    struct Case { float alpha; juce::uint8 expected; };
    // 0.85 * 255 = 216.75, so 217 shows that alpha is rounded, where truncation would give 216.
    // The other two cases are clamped to 1 and 0 first.
    for (auto c : { Case { 1.5f, 255 }, Case { -1.0f, 0 }, Case { 0.85f, 217 } })
    {
        button.setHelpPopupColours (juce::Colour (0xff353535), juce::Colour (0xffdcdcdc), c.alpha);
        EXPECT_EQ (button.lookAndFeel.findColour (juce::BubbleComponent::backgroundColourId).getAlpha(), c.expected);
        EXPECT_EQ (button.lookAndFeel.findColour (juce::TooltipWindow::textColourId).getAlpha(), c.expected);
    }
    // The button's own fill takes no part in this scheme: it is still transparent after opaque
    // colours were passed in with alpha 0.85.
    EXPECT_TRUE (button.lookAndFeel.findColour (juce::TextButton::buttonColourId).isTransparent());
}

TEST (ComboBox, PressRemovesBubble)
{
    juce::Component window;
    window.setSize (400, 300);
    sonderik::SK_ComboBox box ("logoMenu");
    window.addAndMakeVisible (box);
    box.setBounds (10, 10, 100, 30);
    box.helpText = "Menu";
    box.bubbleParent = &window;
    box.bubbleEnabled = true;

    box.mouseEnter (mouseEvent (box, { 5, 5 }, {}));
    pump (700);
    ASSERT_NE (box.bubble, nullptr);
    EXPECT_EQ (box.getName(), "logoMenu");
    // JUCE's ComboBox does not open its list on a right press, so this tests the bubble removal
    // without leaving a popup open behind the test.
    box.mouseDown (mouseEvent (box, { 5, 5 }, rightButton));
    EXPECT_EQ (box.bubble, nullptr);
    EXPECT_FALSE (box.isTimerRunning());
}

TEST (TextButton, TransparentAtRestWhiteWhenPressedOrHovered)
{
    SK_TextButton button (juce::Colours::grey, juce::Colours::white);
    button.setSize (40, 40);
    // Calls the look and feel directly with the two state flags, so no real hover or press is
    // needed. A fresh image per call keeps one state from blending over another.
    auto centreAfter = [&] (bool highlighted, bool down)
    {
        juce::Image image (juce::Image::ARGB, 40, 40, true);
        juce::Graphics g (image);
        button.lookAndFeel.drawButtonBackground (g, button, button.findColour (juce::TextButton::buttonColourId),
                                                 highlighted, down);
        return image.getPixelAt (20, 20);
    };

    EXPECT_EQ (centreAfter (false, false).getAlpha(), 0);
    EXPECT_NEAR (centreAfter (false, true).getAlpha(), 51, 1);     // white at 0.2
    EXPECT_NEAR (centreAfter (true, false).getAlpha(), 26, 1);     // white at 0.1
    // getPixelAt undoes the premultiplied alpha, so white at 0.2 still reads as red 255, not 51.
    EXPECT_EQ (centreAfter (false, true).getRed(), 255);

    // The frame is outlined in the "on" text colour.
    button.enableFrame (true);
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    {
        juce::Graphics g (image);
        button.lookAndFeel.drawButtonBackground (g, button, juce::Colours::transparentBlack, false, false);
    }
    // The left edge carries the outline, while the centre stays clear because the background
    // passed in is transparent and neither state flag is set.
    EXPECT_GT (image.getPixelAt (0, 20).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (20, 20).getAlpha(), 0);
}
