/*
 * Paints an image through a scale transform and, while layoutEditable is set, lets the mouse and
 * arrow keys move the component. A press records the drag's starting point, which the later drag
 * and release steps rely on.
 */
#include "SK_ScaledImage.h"

#include "SK_LayoutEdit.h"

namespace sonderik
{
    SK_ScaledImage::SK_ScaledImage()
    {
        addKeyListener (this);
    }

    SK_ScaledImage::~SK_ScaledImage()
    {
        // The list holds a pointer to the KeyListener base, which is destroyed before the
        // Component base.
        removeKeyListener (this);
    }

    void SK_ScaledImage::setImage (const juce::Image& newImage, float newScale)
    {
        image = newImage;
        scale = newScale;
        repaint();
    }

    void SK_ScaledImage::mouseDown (const juce::MouseEvent& e)
    {
        if (layoutEditable)
            dragger.startDraggingComponent (this, e);
    }

    void SK_ScaledImage::mouseDrag (const juce::MouseEvent& e)
    {
        // With no constrainer, the image may be dragged past its parent's edges.
        if (layoutEditable)
            dragger.dragComponent (this, e, nullptr);
    }

    void SK_ScaledImage::mouseUp (const juce::MouseEvent& e)
    {
        if (layoutEditable)
            dragger.dragComponent (this, e, nullptr);
    }

    void SK_ScaledImage::paint (juce::Graphics& g)
    {
        // At scale 0.5 a 200 by 100 image covers 100 by 50 pixels.
        if (image.isValid() && ! g.isClipEmpty())
            g.drawImageTransformed (image, juce::AffineTransform::scale (scale, scale));
    }

    bool SK_ScaledImage::keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent)
    {
        return layoutEditable && nudgeWithArrowKey (key, originatingComponent);
    }
}
