/*
 * Paints one exchangeable picture stretched over the component and, while layoutEditable is set,
 * lets the mouse or the arrow keys move it. The mouse and key handlers test that flag themselves,
 * so in normal use they leave the position alone.
 */
#include "SK_SwappableImage.h"

#include "SK_LayoutEdit.h"

namespace sonderik
{
    SK_SwappableImage::~SK_SwappableImage()
    {
        image = {};
    }

    void SK_SwappableImage::setImage (juce::Image newImage)
    {
        image = newImage;
        repaint();
    }

    void SK_SwappableImage::paint (juce::Graphics& g)
    {
        if (image.isValid())
            g.drawImage (image, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    }

    void SK_SwappableImage::mouseEnter (const juce::MouseEvent&)
    {
        if (! layoutEditable)
            return;

        // Done on entry, ahead of any press, because mouseDrag hands this constrainer to the
        // dragger.
        keepInsideParent (constrainer, *this);
    }

    void SK_SwappableImage::mouseDown (const juce::MouseEvent& e)
    {
        if (layoutEditable)
            dragger.startDraggingComponent (this, e);
    }

    void SK_SwappableImage::mouseDrag (const juce::MouseEvent& e)
    {
        if (layoutEditable)
            dragger.dragComponent (this, e, &constrainer);
    }

    void SK_SwappableImage::mouseUp (const juce::MouseEvent& e)
    {
        // The release counts as a last drag step, with the same test of layoutEditable.
        mouseDrag (e);
    }

    bool SK_SwappableImage::keyPressed (const juce::KeyPress& key, juce::Component*)
    {
        return layoutEditable && nudgeWithArrowKey (key, this);
    }
}
