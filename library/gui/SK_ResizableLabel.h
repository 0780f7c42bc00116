#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A label that always paints in its own fixed style (background, text fitted
// into at most two lines, outline) and can restrict what its editor accepts.
// Its own look-and-feel only paints; the label's inherited one serves the rest.
class SK_ResizableLabel : public juce::Label
{
public:
    class SK_ResizableLabelLAF : public juce::LookAndFeel_V2
    {
    public:
        void drawLabel (juce::Graphics&, juce::Label&) override;
    };

    SK_ResizableLabel (const juce::String& componentName, const juce::String& text);
    ~SK_ResizableLabel() override = default;

    void paint (juce::Graphics&) override;

    bool inputRestricted = false;
    int maximumLength = 10;
    juce::String allowedCharacters;
    SK_ResizableLabelLAF labelStyle;

protected:
    juce::TextEditor* createEditorComponent() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_ResizableLabel)
};
