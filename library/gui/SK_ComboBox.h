#pragma once

#include "SK_HelpBubble.h"

namespace sonderik
{
    // A combo box with an optional hover help bubble; the owner switches the
    // bubble on by writing the members.
    class SK_ComboBox : public juce::ComboBox,
                        public juce::Timer
    {
    public:
        struct menuHelpPopupDisplayComponent : public SK_HelpBubble
        {
            using SK_HelpBubble::SK_HelpBubble;
        };

        explicit SK_ComboBox (const juce::String& boxName);
        ~SK_ComboBox() override;

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void timerCallback() override;

        juce::String helpText;
        bool smallBubble = false;
        std::unique_ptr<menuHelpPopupDisplayComponent> bubble;
        juce::Component* bubbleParent = nullptr;
        bool bubbleEnabled = false;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_ComboBox)
    };
}
