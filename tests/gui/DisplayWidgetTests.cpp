/*
 * Tests three display widgets: a strip animation that picks an image frame from a slider value, a
 * picture drawn at a scale, and a label whose editor can limit what is typed. Strips are generated
 * with a different grey per frame, so one rendered pixel reveals which frame was drawn. The
 * animation and the picture ignore drags until layout editing is switched on, after which drags
 * and plain arrow keys move them.
 */
#include "GuiTestHelpers.h"

#include "SK_Animation.h"
#include "SK_ResizableLabel.h"
#include "SK_ScaledImage.h"

using namespace sk_gui_test;

namespace
{
    // A strip whose frame k is filled with grey level 40 * (k + 1).
    juce::Image makeStrip (int width, int frameHeight, int frames, int extraRows = 0)
    {
        juce::Image strip (juce::Image::ARGB, width, frameHeight * frames + extraRows, true);
        juce::Graphics g (strip);
        for (int k = 0; k < frames; ++k)
        {
            g.setColour (juce::Colour::greyLevel ((float) (40 * (k + 1)) / 255.0f));
            g.fillRect (0, k * frameHeight, width, frameHeight);
        }
        return strip;
    }
}

TEST (Animation, FrameSizeAndChoice)
{
    // 201 rows over 2 frames gives 100 each, and the odd row is dropped.
    SK_Animation odd (makeStrip (100, 100, 2, 1), 2);   // 100 x 201
    EXPECT_EQ (odd.frameWidth, 100);
    EXPECT_EQ (odd.frameHeight, 100);
    EXPECT_EQ (odd.getFrameWidth (0.5f), 50);
    // 100 * 0.333 = 33.3, which becomes a whole 33 pixels.
    EXPECT_EQ (odd.getFrameHeight (0.333f), 33);

    SK_Animation led (makeStrip (20, 10, 2), 2);
    // An interval of 0 turns off snapping, so values such as 0.999 reach the frame choice
    // unchanged.
    led.setRange (0.0, 1.0, 0.0);
    struct Case { double value; int frame; };
    // Values in between are cut down, not rounded: with two frames, 0.999 still shows frame 0 and
    // only the full value shows frame 1.
    for (auto c : { Case { 0.0, 0 }, Case { 0.5, 0 }, Case { 0.999, 0 }, Case { 1.0, 1 } })
    {
        led.setValue (c.value, juce::dontSendNotification);
        EXPECT_EQ (led.getFrameIndex(), c.frame) << c.value;
    }

    SK_Animation strip (makeStrip (20, 10, 5), 5);
    strip.setRange (0.0, 1.0, 0.0);
    strip.setValue (0.5, juce::dontSendNotification);
    // Five frames are numbered 0 to 4, so the halfway value gives 0.5 * 4 = 2.
    EXPECT_EQ (strip.getFrameIndex(), 2);

    // The chosen frame is scaled into the whole component.
    strip.setSize (40, 20);
    juce::Image out (juce::Image::ARGB, 40, 20, true);
    {
        juce::Graphics g (out);
        strip.paintEntireComponent (g, true);
    }
    // Frame 2 has grey 40 * 3 = 120. The pixel at x = 35 lies outside the 20-pixel source width,
    // so it matches only if the frame was stretched.
    EXPECT_EQ (out.getPixelAt (20, 10).getRed(), 120);
    EXPECT_EQ (out.getPixelAt (35, 10).getRed(), 120);
}

TEST (Animation, IgnoresMouseUnlessLayoutEditable)
{
    juce::Component window;
    window.setSize (300, 200);
    SK_Animation led (makeStrip (20, 10, 2), 2);
    led.setRange (0.0, 1.0, 0.5);
    led.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    window.addAndMakeVisible (led);
    led.setBounds (50, 50, 20, 10);

    led.mouseDown (mouseEvent (led, { 5, 5 }, leftButton, { 5, 5 }));
    // An 85-pixel upward drag would raise an ordinary vertical-drag slider, so a value still at 0
    // shows that the mouse was ignored.
    led.mouseDrag (mouseEvent (led, { 5, -80 }, leftButton, { 5, 5 }));
    led.mouseUp (mouseEvent (led, { 5, -80 }, leftButton, { 5, 5 }));
    EXPECT_EQ (led.getValue(), 0.0);
    EXPECT_EQ (led.getPosition(), juce::Point<int> (50, 50));
    EXPECT_FALSE (led.keyPressed (juce::KeyPress (juce::KeyPress::rightKey), &led));

    led.setLayoutEditable (true);
    led.mouseEnter (mouseEvent (led, { 5, 5 }, {}));
    led.mouseDown (mouseEvent (led, { 5, 5 }, leftButton, { 5, 5 }));
    led.mouseDrag (mouseEvent (led, { 15, 25 }, leftButton, { 5, 5 }));
    // The drag distance (10, 20) added to (50, 50) gives (60, 70). The value stays at 0, so in
    // edit mode a drag moves the widget without turning it.
    EXPECT_EQ (led.getPosition(), juce::Point<int> (60, 70));
    EXPECT_EQ (led.getValue(), 0.0);
    EXPECT_TRUE (led.keyPressed (juce::KeyPress (juce::KeyPress::rightKey), &led));
    EXPECT_FALSE (led.keyPressed (juce::KeyPress (juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, 0), &led));
    // Only the plain right key counted, moving x from 60 to 61; the shifted one was refused.
    EXPECT_EQ (led.getPosition(), juce::Point<int> (61, 70));
}

TEST (ScaledImage, DrawsScaledFromTopLeft)
{
    juce::Image picture (juce::Image::ARGB, 400, 300, true);
    {
        juce::Graphics g (picture);
        g.fillAll (juce::Colours::red);
    }

    sonderik::SK_ScaledImage view;
    view.setSize (400, 300);
    view.setImage (picture, 0.5f);

    juce::Image out (juce::Image::ARGB, 400, 300, true);
    {
        juce::Graphics g (out);
        view.paintEntireComponent (g, true);
    }
    EXPECT_EQ (out.getPixelAt (0, 0), juce::Colours::red);
    // At 0.5 the 400 x 300 picture covers 200 x 150. The sample points sit two pixels either side
    // of those edges, clear of any smoothing there.
    EXPECT_EQ (out.getPixelAt (198, 148), juce::Colours::red);
    EXPECT_EQ (out.getPixelAt (202, 10).getAlpha(), 0);
    EXPECT_EQ (out.getPixelAt (10, 152).getAlpha(), 0);

    // Layout edit: drags move it without a constrainer; keys nudge.
    juce::Component window;
    window.setSize (800, 600);
    window.addAndMakeVisible (view);
    view.setTopLeftPosition (0, 0);
    view.mouseDown (mouseEvent (view, { 5, 5 }, leftButton, { 5, 5 }));
    view.mouseDrag (mouseEvent (view, { 25, 5 }, leftButton, { 5, 5 }));
    EXPECT_EQ (view.getPosition(), juce::Point<int> (0, 0));
    view.setLayoutEditable (true);
    view.mouseDown (mouseEvent (view, { 5, 5 }, leftButton, { 5, 5 }));
    view.mouseDrag (mouseEvent (view, { 5, -15 }, leftButton, { 5, 5 }));
    // -15 - 5 = -20 puts the top edge above the window, a place the constrained image button could
    // not reach.
    EXPECT_EQ (view.getPosition(), juce::Point<int> (0, -20));
    EXPECT_TRUE (view.keyPressed (juce::KeyPress (juce::KeyPress::downKey), &view));
    EXPECT_EQ (view.getPosition(), juce::Point<int> (0, -19));
    view.lockPosition();
    // lockPosition ends layout editing, so the same key that worked two lines earlier is now
    // passed on.
    EXPECT_FALSE (view.keyPressed (juce::KeyPress (juce::KeyPress::downKey), &view));
}

TEST (ResizableLabel, EditorRestrictionsAndEmptyLabelOutline)
{
    juce::Component window;
    window.setSize (300, 100);
    SK_ResizableLabel label ("valueLabel", "");
    window.addAndMakeVisible (label);
    label.setBounds (0, 0, 120, 30);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::black);
    label.setColour (juce::Label::outlineColourId, juce::Colours::white);

    juce::Image out (juce::Image::ARGB, 120, 30, true);
    {
        juce::Graphics g (out);
        label.paintEntireComponent (g, true);
    }
    // The label's text is empty, yet its outline and background must still be painted.
    EXPECT_EQ (out.getPixelAt (0, 15), juce::Colours::white);
    EXPECT_EQ (out.getPixelAt (60, 15), juce::Colours::black);

    label.setEditable (true);
    label.inputRestricted = true;
    label.showEditor();
    auto* editor = label.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    // Neither limit has been set yet, so this shows the defaults: letters are accepted, and eleven
    // characters are cut to ten.
    editor->insertTextAtCaret ("abcdefghijk");
    EXPECT_EQ (editor->getText(), "abcdefghij");
    label.hideEditor (true);

    // Both limits are changed while no editor is open. hideEditor destroys the editor, so the
    // earlier pointer is dead and the next one has to be fetched again.
    label.maximumLength = 20;
    label.allowedCharacters = "0123456789.";
    label.showEditor();
    label.getCurrentTextEditor()->insertTextAtCaret ("12a.5dB");
    // The letters a, d and B are filtered out one by one and the rest is kept, so the insertion is
    // not refused as a whole.
    EXPECT_EQ (label.getCurrentTextEditor()->getText(), "12.5");
    label.hideEditor (true);

    // Unrestricted: anything goes.
    label.inputRestricted = false;
    label.showEditor();
    label.getCurrentTextEditor()->insertTextAtCaret ("abcdefghijklmno");
    // The digits-only set is still in place and none of these letters is in it, so the flag alone
    // switches the filtering off.
    EXPECT_EQ (label.getCurrentTextEditor()->getText(), "abcdefghijklmno");
    label.hideEditor (true);
}
