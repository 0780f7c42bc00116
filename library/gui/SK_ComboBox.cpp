#include "SK_ComboBox.h"

namespace sonderik
{
    SK_ComboBox::SK_ComboBox (const juce::String& boxName) : juce::ComboBox (boxName) {}

    SK_ComboBox::~SK_ComboBox()
    {
        stopTimer();
        bubble.reset();
    }

    void SK_ComboBox::mouseEnter (const juce::MouseEvent&)
    {
        if (bubbleEnabled)
            startTimer (500);
    }

    void SK_ComboBox::mouseExit (const juce::MouseEvent& e)
    {
        if (bubbleEnabled)
        {
            bubble.reset();
            stopTimer();
        }
        juce::ComboBox::mouseExit (e);
    }

    void SK_ComboBox::mouseDown (const juce::MouseEvent& e)
    {
        if (bubbleEnabled)
        {
            bubble.reset();
            stopTimer();
        }
        juce::ComboBox::mouseDown (e);
    }

    void SK_ComboBox::timerCallback()
    {
        if (bubbleEnabled)
        {
            auto b = std::make_unique<menuHelpPopupDisplayComponent> (*this, juce::Font (smallBubble ? 12.0f : 24.0f));
            b->setAlwaysOnTop (true);
            b->setAllowedPlacement (juce::BubbleComponent::below);
            b->setLookAndFeel (&getLookAndFeel());
            b->onExpire = [this] { bubble.reset(); };
            bubble = std::move (b);
            showHelpBubble (*bubble, bubbleParent);
        }

        if (bubble != nullptr)
        {
            bubble->text = helpText;
            bubble->setPosition (this);
            bubble->repaint();
        }
        stopTimer();
    }
}
