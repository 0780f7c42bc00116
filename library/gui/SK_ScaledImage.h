/*
 * Declares a movable image component that listens to its own key presses. Mouse and key handlers
 * all check layoutEditable, so one flag turns movement on and off, while painting depends only on
 * image and scale.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace sonderik
{
    // Draws one image scaled by a factor from its top-left corner; the owner
    // sizes the component.
    class SK_ScaledImage : public juce::Component,
                           public juce::KeyListener
    {
    public:
        SK_ScaledImage();
        ~SK_ScaledImage() override;

        // Stores both values and repaints; writing the fields directly does not trigger a repaint.
        void setImage (const juce::Image& newImage, float newScale);
        void setLayoutEditable (bool b)     { layoutEditable = b; }
        void lockPosition()                 { layoutEditable = false; }

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        bool keyPressed (const juce::KeyPress&, juce::Component* originatingComponent) override;
        using juce::Component::keyPressed;

        bool layoutEditable = false;
        // juce::Image is a counted reference, so assigning one shares the pixels instead of
        // copying them.
        juce::Image image;
        float scale = 1.0f;
        juce::ComponentDragger dragger;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_ScaledImage)
    };
}
