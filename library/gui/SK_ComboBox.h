#pragma once

#include "SK_HoverHelp.h"

namespace sonderik
{
    // A combo box with an optional hover help bubble; the owner switches the
    // bubble on by writing the members.
    class SK_ComboBox : public juce::ComboBox
    {
    public:
        explicit SK_ComboBox (const juce::String& boxName);

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;

        bool isTimerRunning() const noexcept    { return hoverHelp.isTimerRunning(); }

        juce::String helpText;
        bool smallBubble = false;
        juce::Component* bubbleParent = nullptr;
        bool bubbleEnabled = false;

        SK_HoverHelp hoverHelp { *this };
        // The bubble on show, if any (owned by hoverHelp).
        std::unique_ptr<SK_HelpBubble>& bubble { hoverHelp.bubble };

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_ComboBox)
    };
}
