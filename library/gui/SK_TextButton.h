/*
 * Declares a text button that carries its own look-and-feel as a member, so each instance has
 * separate colours, font and frame. Help can go to a label, a bubble or both: helpLabel and
 * bubbleEnabled are independent, and both use helpText.
 */
#pragma once

#include "SK_HoverHelp.h"

// A text button with its own square look-and-feel and hover help in a label
// and/or a bubble. Preset bars use it for their icon-font buttons.
class SK_TextButton : public juce::TextButton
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

        // Used at its own size; the button height passed to getTextButtonFont is ignored.
        juce::Font buttonFont;
        bool frame = false;
    };

    SK_TextButton (juce::Colour textOff, juce::Colour textOn);
    ~SK_TextButton() override;

    void setFont (juce::Font);
    void setTextColours (juce::Colour off, juce::Colour on);
    void setHelpText (const juce::String&);
    void setHelpPopupColours (juce::Colour background, juce::Colour text, float alpha);
    // Sets both bubbleEnabled and bubbleParent, so disabling also replaces the parent.
    void setHelpPopupParent (bool enable, juce::Component* parent);
    void enableFrame (bool);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    bool isTimerRunning() const noexcept    { return hoverHelp.isTimerRunning(); }

    juce::String helpText;
    // Not owned; it must stay valid while set, because both hover handlers write to it.
    juce::Label* helpLabel = nullptr;
    bool smallBubble = false;
    juce::Component* bubbleParent = nullptr;
    bool bubbleEnabled = false;
    // Declared before hoverHelp so that it is destroyed after it, as the bubble refers to this
    // object.
    SK_TextButtonLAF lookAndFeel;
    sonderik::SK_HoverHelp hoverHelp { *this };
    // The bubble on show, if any (owned by hoverHelp).
    std::unique_ptr<sonderik::SK_HelpBubble>& bubble { hoverHelp.bubble };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_TextButton)
};
