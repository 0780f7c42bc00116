#pragma once

#include "SK_HelpBubble.h"

// A text button with its own square look-and-feel and hover help in a label
// and/or a bubble. Preset bars use it for their icon-font buttons.
class SK_TextButton : public juce::TextButton,
                      public juce::Timer
{
public:
    class SK_TextButtonLAF : public juce::LookAndFeel_V3
    {
    public:
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool isHighlighted, bool isDown) override;
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool isHighlighted, bool isDown) override;
        void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                         const juce::Rectangle<float>& body) override;

        juce::Font buttonFont;
        bool frame = false;
    };

    struct helpPopupDisplayComponent : public sonderik::SK_HelpBubble
    {
        using SK_HelpBubble::SK_HelpBubble;
    };

    SK_TextButton (juce::Colour textOff, juce::Colour textOn);
    ~SK_TextButton() override;

    void setFont (juce::Font);
    void setTextColours (juce::Colour off, juce::Colour on);
    void setHelpText (const juce::String&);
    void setHelpPopupColours (juce::Colour background, juce::Colour text, float alpha);
    void setHelpPopupParent (bool enable, juce::Component* parent);
    void enableFrame (bool);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void timerCallback() override;

    juce::String helpText;
    juce::Label* helpLabel = nullptr;
    bool smallBubble = false;
    std::unique_ptr<helpPopupDisplayComponent> bubble;
    juce::Component* bubbleParent = nullptr;
    bool bubbleEnabled = false;
    SK_TextButtonLAF lookAndFeel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_TextButton)
};
