/*
 * Checks FilmStripKnob, a slider that shows one frame of an image strip and can open a value
 * bubble, a typed-entry editor and a context menu. The frame tests build knobs from numbered
 * strips and read the shown frame back from a rendered pixel. The others share KnobFixture, which
 * puts a knob in a desktop window, counts its slider callbacks and drives its handlers directly.
 * Popups exist only after enablePopups, so tests that open the editor or read the bubble call it
 * first.
 */
#include "FilmStripKnob.h"
#include "TestProcessor.h"
#include "WidgetTestHelpers.h"

#include <gtest/gtest.h>

using namespace sonderik;
using namespace widget_tests;

namespace
{
constexpr int frameSize = 10;

// A strip whose frame i is filled with red = i, so a rendered pixel names the frame.
juce::Image numberedStrip (int frames, bool horizontal)
{
    juce::Image strip (juce::Image::ARGB, horizontal ? frames * frameSize : frameSize,
                       horizontal ? frameSize : frames * frameSize, true);

    for (int i = 0; i < frames; ++i)
    {
        const auto area = horizontal ? juce::Rectangle<int> (i * frameSize, 0, frameSize, frameSize)
                                     : juce::Rectangle<int> (0, i * frameSize, frameSize, frameSize);
        // The frame number is stored in an 8-bit channel, so the numbers stay distinct for strips
        // of up to 256 frames.
        strip.clear (area, juce::Colour ((juce::uint8) i, 0, 0));
    }

    return strip;
}

// Samples the middle of the picture, away from the borders where a neighbouring frame could show.
// The expected number comes out when the knob is frameSize square, so that a frame is drawn at its
// own size.
int renderedFrame (FilmStripKnob& knob)
{
    return render (knob).getPixelAt (frameSize / 2, frameSize / 2).getRed();
}

// A window-like parent on the desktop holding one knob bound to "Input Gain" (-24..24 dB).
class KnobFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.setBounds (50, 50, 400, 300);
        window.addToDesktop (0);
        window.setVisible (true);

        knob = std::make_unique<FilmStripKnob> (numberedStrip (64, false), 64, false, processor.gain);
        knob->setRange (0.0, 1.0);
        // Input Gain defaults to 0 dB, the middle of -24..24, so tests start at 0.5.
        knob->setValue (processor.gain->getValue(), juce::dontSendNotification);
        knob->setBounds (100, 100, 50, 50);
        window.addAndMakeVisible (*knob);
        // Added as the last step, so nothing done during setup is counted.
        knob->addListener (&calls);
    }

    void TearDown() override
    {
        // The listener goes first and then the knob, while the counter, the window and the
        // processor it refers to are still alive.
        knob->removeListener (&calls);
        knob.reset();
    }

    void enablePopups() { knob->enableValuePopup (true, true, &window); }

    // Needs enablePopups to have run, since the editor pointer is null until then.
    void openEditor()
    {
        knob->mouseDoubleClick (mouseEvent (*knob, shiftKey, 2));
        ASSERT_NE (knob->valueEditor, nullptr);
        ASSERT_TRUE (knob->valueEditor->isVisible());
    }

    void typeAndPress (const juce::String& text, int key)
    {
        // setText bypasses the input filter, and false suppresses the change message. The key is
        // handed straight to the editor, so no keyboard focus is needed.
        knob->valueEditor->setText (text, false);
        knob->valueEditor->keyPressed (juce::KeyPress (key));
    }

    // Members are destroyed in reverse order, so the processor has to stay ahead of the knob that
    // is bound to its parameter.
    TestProcessor processor;
    juce::Component window;
    std::unique_ptr<FilmStripKnob> knob;
    SliderCalls calls;
};
} // namespace

TEST (FilmStripKnobFrames, FrameIndexTruncatesSoTheLastFrameShowsOnlyAtTheMaximum)
{
    TestProcessor processor;

    struct Case { int frames; bool horizontal; double proportion; int frame; };
    // The index is the proportion times (frames - 1), cut to a whole number: 0.5 * 63 = 31.5 gives
    // 31 and 0.999 * 63 = 62.9 gives 62. With a single frame the product is 0 whatever the value.
    const Case cases[] = {
        { 64, false, 0.0,   0 },
        { 64, false, 0.5,   31 },
        { 64, false, 0.999, 62 },
        { 64, false, 1.0,   63 },
        { 64, true,  0.999, 62 },
        { 64, true,  1.0,   63 },
        { 1,  false, 0.0,   0 },
        { 1,  false, 1.0,   0 },
    };

    for (const auto& c : cases)
    {
        FilmStripKnob knob (numberedStrip (c.frames, c.horizontal), c.frames, c.horizontal, processor.gain);
        knob.setRange (0.0, 1.0);
        knob.setSize (frameSize, frameSize);
        knob.setValue (c.proportion, juce::dontSendNotification);

        SCOPED_TRACE (juce::String (c.frames) + " frames, horizontal " + juce::String ((int) c.horizontal)
                      + ", proportion " + juce::String (c.proportion));
        EXPECT_EQ (knob.getFrameIndex(), c.frame);
        // Checks the painted frame as well as the computed index, so a strip read along the wrong
        // axis would be caught.
        EXPECT_EQ (renderedFrame (knob), c.frame);
    }
}

TEST (FilmStripKnobFrames, FrameSizeAndScaledSize)
{
    TestProcessor processor;
    FilmStripKnob vertical (juce::Image (juce::Image::ARGB, 75, 75 * 64, true), 64, false, processor.gain);
    EXPECT_EQ (vertical.frameWidth, 75);
    EXPECT_EQ (vertical.frameHeight, 75);
    // Scaled sizes are cut, not rounded: 75 * 0.5 = 37.5 gives 37, and 75 * 0.666 = 49.95 gives
    // 49.
    EXPECT_EQ (vertical.getFrameWidth (0.5f), 37);
    EXPECT_EQ (vertical.getFrameHeight (0.666f), 49);

    FilmStripKnob horizontal (juce::Image (juce::Image::ARGB, 40 * 8, 30, true), 8, true, processor.drive);
    // Only the strip's long side is divided by the frame count: 320 / 8 = 40 wide, while the
    // height of 30 is kept.
    EXPECT_EQ (horizontal.frameWidth, 40);
    EXPECT_EQ (horizontal.frameHeight, 30);
    EXPECT_EQ (horizontal.parameterIndex, processor.drive->getParameterIndex());
    EXPECT_EQ (horizontal.contextMenu->getParentComponent(), &horizontal);
}

TEST_F (KnobFixture, TextsComeFromTheParameter)
{
    knob->setValue (0.75, juce::dontSendNotification);
    EXPECT_EQ (knob->getTextFromValue (0.75), processor.gain->getText (0.75f, 2));
    // The way back through the parameter's range: (12 + 24) / 48 = 0.75.
    EXPECT_DOUBLE_EQ (knob->getValueFromText ("12"), 0.75);

    // Without decimal places the rounded value and the suffix are shown.
    knob->setNumDecimalPlacesToDisplay (0);
    knob->setTextValueSuffix (" x");
    // The slider's own 0..1 value is rounded here, 0.75 to 1, and not the 12 dB it stands for.
    EXPECT_EQ (knob->getTextFromValue (0.75), "1 x");
}

TEST_F (KnobFixture, TypedEntryOpensAboveTheKnobWithTheCurrentText)
{
    enablePopups();
    openEditor();

    auto& editor = *knob->valueEditor;
    EXPECT_EQ (editor.getText(), knob->getTextFromValue (knob->getValue()));
    EXPECT_EQ (editor.text, editor.getText());

    // The box follows its text: the width rounded up plus 18 px, and 1.6 times the font height.
    const int width = (int) std::ceil (editor.font.getStringWidthFloat (editor.text)) + 18;
    const int height = (int) (editor.font.getHeight() * 1.6f);
    // The knob spans x 100 to 150, so the editor is centred on 125. Its top is 1.2 heights above
    // the knob's top edge at y 100, which leaves a gap of about 0.2 heights between them.
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (125 - width / 2, (int) (100.0f - (float) height * 1.2f), width, height));
    EXPECT_EQ (editor.getParentComponent(), &window);
    EXPECT_FALSE (knob->valueDisplay->isVisible());
}

TEST_F (KnobFixture, TypedEntryAcceptsOnlyTenDigitsOrPoints)
{
    enablePopups();
    openEditor();
    auto& editor = *knob->valueEditor;

    // Other characters are dropped from within the text rather than rejecting it whole, and after
    // ten characters the rest is cut. Unlike the editor of SK_ColorKnob, this one drops the minus
    // sign.
    const std::pair<const char*, const char*> cases[] = {
        { "-12",          "12" },
        { "1a2b.5",       "12.5" },
        { "12345678901",  "1234567890" },
        { "1 2",          "12" },
    };

    for (const auto& [typed, kept] : cases)
    {
        // Emptied first because insertTextAtCaret adds to what is already there, and leftovers
        // would use up the ten places.
        editor.clear();
        editor.insertTextAtCaret (typed);
        EXPECT_EQ (editor.getText(), juce::String (kept)) << typed;
    }
}

TEST_F (KnobFixture, ReturnAppliesAChangedValueInsideOneGesture)
{
    enablePopups();
    openEditor();
    typeAndPress ("12", juce::KeyPress::returnKey);

    // The typed 12 dB is (12 + 24) / 48 = 0.75, different from the 0.5 at the start, so the change
    // is applied with one start, one change and one end.
    EXPECT_DOUBLE_EQ (knob->getValue(), 0.75);
    EXPECT_EQ (calls.dragStarts, 1);
    EXPECT_EQ (calls.changes, 1);
    EXPECT_EQ (calls.dragEnds, 1);
    EXPECT_FALSE (knob->valueEditor->isVisible());
    // The editor is refreshed with the slider's own text of the new value.
    EXPECT_EQ (knob->valueEditor->getText(), knob->juce::Slider::getTextFromValue (0.75));

    // The same value again: no change and no gesture, but the editor closes.
    openEditor();
    typeAndPress ("12", juce::KeyPress::returnKey);
    // The counters keep running through the test, so still being 1 means that the second entry
    // added nothing.
    EXPECT_EQ (calls.dragStarts, 1);
    EXPECT_EQ (calls.changes, 1);
    EXPECT_FALSE (knob->valueEditor->isVisible());
}

TEST_F (KnobFixture, EscapeAndFocusLossCloseTheEditorWithoutAChange)
{
    enablePopups();
    const auto before = knob->getValue();

    openEditor();
    // 20 dB would be about 0.917, so a value applied by mistake would show against the 0.5 kept in
    // before.
    typeAndPress ("20", juce::KeyPress::escapeKey);
    EXPECT_FALSE (knob->valueEditor->isVisible());

    openEditor();
    knob->valueEditor->setText ("20", false);
    knob->valueEditor->focusLost (juce::Component::focusChangedByMouseClick);
    EXPECT_FALSE (knob->valueEditor->isVisible());

    EXPECT_EQ (knob->getValue(), before);
    EXPECT_EQ (calls.changes + calls.dragStarts, 0);
}

TEST_F (KnobFixture, ShiftDoubleClickWithoutPopupsDoesNothing)
{
    knob->setDoubleClickReturnValue (true, 0.25);
    knob->mouseDoubleClick (mouseEvent (*knob, shiftKey, 2));
    // The editor does not exist before enablePopups, so the handler must cope with a null pointer
    // here.
    EXPECT_EQ (knob->valueEditor, nullptr);
    EXPECT_DOUBLE_EQ (knob->getValue(), 0.5);

    // A plain double click returns to the window's double-click value.
    knob->mouseDoubleClick (mouseEvent (*knob, {}, 2));
    EXPECT_DOUBLE_EQ (knob->getValue(), 0.25);
}

TEST_F (KnobFixture, ValueBubbleTiming)
{
    enablePopups();
    auto& bubble = *knob->valueDisplay;
    EXPECT_FALSE (bubble.isVisible());
    EXPECT_EQ (bubble.getParentComponent(), &window);

    // Hover shows it at once and refreshes it every 100 ms.
    knob->mouseEnter (mouseEvent (*knob));
    EXPECT_TRUE (bubble.isVisible());
    EXPECT_EQ (bubble.text, knob->getTextFromValue (knob->getValue()));
    EXPECT_TRUE (knob->isTimerRunning());
    EXPECT_EQ (knob->getTimerInterval(), 100);

    knob->setValue (0.75, juce::dontSendNotification);
    // The value was changed without notifying listeners, so the bubble has to pick it up from its
    // 100 ms refresh. 250 ms leaves room for two of them.
    pumpMessages (250);
    EXPECT_EQ (bubble.text, knob->getTextFromValue (0.75));

    // Leaving hides it and stops the refresh.
    knob->mouseExit (mouseEvent (*knob));
    EXPECT_FALSE (bubble.isVisible());
    EXPECT_FALSE (knob->isTimerRunning());

    // A release with no refresh running starts the slower 300 ms one.
    knob->mouseUp (mouseEvent (*knob, leftButton));
    EXPECT_EQ (knob->getTimerInterval(), 300);
    // Stops the 300 ms refresh, so the interval read after the wheel turn is the one the wheel
    // started.
    knob->mouseExit (mouseEvent (*knob));

    // A wheel turn shows it with the fast refresh.
    knob->mouseWheelMove (mouseEvent (*knob), juce::MouseWheelDetails { 0.0f, 0.1f, false, false, false });
    EXPECT_TRUE (bubble.isVisible());
    EXPECT_EQ (knob->getTimerInterval(), 100);
    knob->mouseExit (mouseEvent (*knob));
}

TEST_F (KnobFixture, NoBubbleWhileTheEditorIsOpen)
{
    enablePopups();
    openEditor();

    // With the editor closed, hovering or turning the wheel would show the bubble. Here neither
    // they nor a drag may show it or start its refresh.
    knob->mouseEnter (mouseEvent (*knob));
    knob->mouseDrag (mouseEvent (*knob, leftButton));
    knob->mouseWheelMove (mouseEvent (*knob), juce::MouseWheelDetails { 0.0f, 0.1f, false, false, false });

    EXPECT_FALSE (knob->valueDisplay->isVisible());
    EXPECT_FALSE (knob->isTimerRunning());
}

TEST_F (KnobFixture, RightClickOpensTheParameterMenuOnlyWhenEnabled)
{
    enablePopups();
    // Stands in for the real mouse state, so the knob sees a right button in both halves of the
    // test.
    knob->currentModifiers = [] { return rightButton; };

    // Disabled: an ordinary slider click.
    knob->mouseDown (mouseEvent (*knob, rightButton));
    knob->mouseUp (mouseEvent (*knob, rightButton));
    EXPECT_EQ (calls.dragStarts, 1);
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());

    knob->enableContextMenu();
    // Leaving and entering again puts the bubble on screen before the press, so the test can see
    // that opening the menu hides it.
    knob->mouseExit (mouseEvent (*knob));
    knob->mouseEnter (mouseEvent (*knob));
    ASSERT_TRUE (knob->valueDisplay->isVisible());

    knob->mouseDown (mouseEvent (*knob, rightButton));
    EXPECT_EQ (calls.dragStarts, 1);                    // the slider never saw it
    EXPECT_FALSE (knob->valueDisplay->isVisible());
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    pumpMessages (20);
}

TEST_F (KnobFixture, LayoutEditModeMovesTheKnobAndLeavesTheValue)
{
    const auto before = knob->getValue();

    // Outside layout-edit mode arrow keys are not consumed.
    EXPECT_FALSE (knob->keyPressed (juce::KeyPress (juce::KeyPress::leftKey), knob.get()));

    knob->setLayoutEditable (true);
    knob->mouseDown (mouseEvent (*knob, leftButton));
    knob->mouseUp (mouseEvent (*knob, leftButton));
    // In this mode a press belongs to moving the knob, so the slider must not begin a gesture.
    EXPECT_EQ (calls.dragStarts, 0);

    EXPECT_TRUE (knob->keyPressed (juce::KeyPress (juce::KeyPress::leftKey), knob.get()));
    EXPECT_TRUE (knob->keyPressed (juce::KeyPress (juce::KeyPress::downKey), knob.get()));
    // Each arrow key moves by one pixel: left takes x from 100 to 99, down takes y from 100 to
    // 101.
    EXPECT_EQ (knob->getPosition(), juce::Point<int> (99, 101));

    // An arrow with shift and an ordinary letter are not consumed; returning false lets JUCE offer
    // the key to the parent components.
    EXPECT_FALSE (knob->keyPressed (juce::KeyPress (juce::KeyPress::rightKey, shiftKey, 0), knob.get()));
    EXPECT_FALSE (knob->keyPressed (juce::KeyPress ('a'), knob.get()));
    EXPECT_EQ (knob->getPosition(), juce::Point<int> (99, 101));
    EXPECT_EQ (knob->getValue(), before);

    // Hovering arms the constrainer to keep the knob wholly inside the window.
    knob->mouseEnter (mouseEvent (*knob));
    auto bounds = juce::Rectangle<int> (-40, 280, 50, 50);
    // The proposed bounds stick out 40 px on the left and, with 280 + 50 = 330 in a window 300
    // high, 30 px at the bottom. checkBounds corrects the rectangle in place, and the four false
    // flags say that no edge is being stretched, so this counts as a move.
    knob->constrainer.checkBounds (bounds, knob->getBounds(), window.getLocalBounds(), false, false, false, false);
    EXPECT_TRUE (window.getLocalBounds().contains (bounds)) << bounds.toString();
}
