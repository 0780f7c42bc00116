#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A slider shown as one frame of a vertical film strip chosen by its value;
// lamps and switch pictures that follow a parameter. It has no mouse
// operation of its own apart from moving it in layout-edit mode.
class SK_Animation : public juce::Slider,
                     public juce::KeyListener
{
public:
    SK_Animation (juce::Image filmStrip, int frameCount);
    ~SK_Animation() override;

    int getFrameWidth (float scale) const   { return (int) ((float) frameWidth * scale); }
    int getFrameHeight (float scale) const  { return (int) ((float) frameHeight * scale); }
    void setLayoutEditable (bool b)         { layoutEditable = b; }

    // Frame shown for the slider's current value.
    int getFrameIndex();

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&, juce::Component* originatingComponent) override;
    using juce::Slider::keyPressed;

    const int frameCount;
    bool layoutEditable = false;
    juce::Image filmStrip;
    int frameWidth;
    int frameHeight;
    juce::ComponentDragger dragger;
    juce::ComponentBoundsConstrainer constrainer;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_Animation)
};
