/*
 * Feeds the combo box's mouse events to its hover help, which reads the box's public members back
 * through lambdas when its timer fires, so later changes to them still count.
 */
#include "SK_ComboBox.h"

namespace sonderik
{
    SK_ComboBox::SK_ComboBox (const juce::String& boxName) : juce::ComboBox (boxName)
    {
        hoverHelp.isEnabled = [this] { return bubbleEnabled; };
        hoverHelp.getText = [this] { return helpText; };
        hoverHelp.getFont = [this] { return juce::Font (smallBubble ? 12.0f : 24.0f); };
        hoverHelp.getParent = [this] { return bubbleParent; };
    }

    void SK_ComboBox::mouseEnter (const juce::MouseEvent&)
    {
        hoverHelp.mouseEntered();
    }

    void SK_ComboBox::mouseExit (const juce::MouseEvent& e)
    {
        hoverHelp.mouseExited();
        juce::ComboBox::mouseExit (e);
    }

    void SK_ComboBox::mouseDown (const juce::MouseEvent& e)
    {
        // Drops the bubble before the base class can open the list.
        hoverHelp.mouseDown();
        juce::ComboBox::mouseDown (e);
    }
}
