#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace sonderik
{
    // One picture stretched over the component's bounds; the owner exchanges
    // it at run time. In layout-edit mode the mouse drags the component.
    class SK_SwappableImage : public juce::Component,
                              public juce::KeyListener
    {
    public:
        SK_SwappableImage() = default;
        ~SK_SwappableImage() override;

        void setImage (juce::Image newImage);
        const juce::Image& getImage() const noexcept    { return image; }

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        using juce::Component::keyPressed;
        bool keyPressed (const juce::KeyPress&, juce::Component*) override;

        bool layoutEditable = false;

    private:
        juce::Image image;
        juce::ComponentDragger dragger;
        juce::ComponentBoundsConstrainer constrainer;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_SwappableImage)
    };
}
