/*
 * Shows a slider's value as a frame of a vertical strip. The mouse handlers do not call
 * juce::Slider, so pressing and dragging leave the value alone and only move the component in
 * layout-edit mode.
 */
#include "SK_Animation.h"

#include "SK_LayoutEdit.h"

// The strip is copied rather than moved because the frame sizes still read it. A count of zero or
// less gives a frame height of 0, and paint then draws nothing.
SK_Animation::SK_Animation (juce::Image strip, int count)
    : frameCount (count),
      filmStrip (strip),
      frameWidth (strip.getWidth()),
      frameHeight (count > 0 ? strip.getHeight() / count : 0)
{
    addKeyListener (this);
    setWantsKeyboardFocus (true);
}

SK_Animation::~SK_Animation()
{
    removeKeyListener (this);
}

int SK_Animation::getFrameIndex()
{
    const auto proportion = valueToProportionOfLength (getValue());
    // Five frames at 0.6 give 4 * 0.6 = 2.4, so frame 2.
    return juce::jlimit (0, juce::jmax (0, frameCount - 1), (int) ((frameCount - 1) * proportion));
}

void SK_Animation::mouseEnter (const juce::MouseEvent&)
{
    sonderik::keepInsideParent (constrainer, *this);
}

void SK_Animation::mouseDown (const juce::MouseEvent& e)
{
    if (layoutEditable)
        dragger.startDraggingComponent (this, e);
}

void SK_Animation::mouseDrag (const juce::MouseEvent& e)
{
    if (layoutEditable)
        dragger.dragComponent (this, e, &constrainer);
}

void SK_Animation::mouseUp (const juce::MouseEvent& e)
{
    if (layoutEditable)
        dragger.dragComponent (this, e, &constrainer);
}

void SK_Animation::paint (juce::Graphics& g)
{
    if (! filmStrip.isValid() || frameHeight <= 0)
        return;

    g.drawImage (filmStrip, 0, 0, getWidth(), getHeight(),
                 0, getFrameIndex() * frameHeight, frameWidth, frameHeight);
}

bool SK_Animation::keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent)
{
    return layoutEditable && sonderik::nudgeWithArrowKey (key, originatingComponent);
}
