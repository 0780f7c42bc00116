/*
 * Links a combo box to an optional help label: entering writes helpText, leaving clears it, and
 * neither event is passed on to the base class.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace sonderik
{
    // A combo box that writes its help text into a label while hovered.
    class SK_ResizableComboBox : public juce::ComboBox
    {
    public:
        using juce::ComboBox::ComboBox;
        ~SK_ResizableComboBox() override = default;

        void mouseEnter (const juce::MouseEvent&) override
        {
            if (helpLabel != nullptr)
                helpLabel->setText (helpText, juce::dontSendNotification);
        }

        void mouseExit (const juce::MouseEvent&) override
        {
            if (helpLabel != nullptr)
                helpLabel->setText ({}, juce::dontSendNotification);
        }

        juce::String helpText;
        // Not owned. It must outlive its use here or be reset to null, as both hover handlers
        // write through it.
        juce::Label* helpLabel = nullptr;
        juce::Font font;
    };
}
