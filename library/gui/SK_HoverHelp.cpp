/*
 * Drives the bubble from one timer: entering starts it, the tick builds and places the bubble, and
 * leaving cancels both.
 */
#include "SK_HoverHelp.h"

namespace sonderik
{
    SK_HoverHelp::~SK_HoverHelp()
    {
        stopTimer();
        bubble.reset();
    }

    void SK_HoverHelp::mouseEntered()
    {
        if (enabled())
            startTimer (500);
    }

    void SK_HoverHelp::mouseExited()
    {
        if (enabled())
        {
            bubble.reset();
            stopTimer();
        }
    }

    void SK_HoverHelp::refreshAfter (int delayMs)
    {
        // Without a bubble on show nothing starts, so a state change alone never brings one up.
        if (bubble != nullptr)
            startTimer (delayMs);
    }

    void SK_HoverHelp::timerCallback()
    {
        if (enabled())
        {
            auto b = std::make_unique<SK_HelpBubble> (owner, getFont != nullptr ? getFont() : juce::Font (24.0f));
            b->setAlwaysOnTop (true);
            b->setAllowedPlacement (getPlacement());
            b->setLookAndFeel (getLookAndFeel != nullptr ? &getLookAndFeel() : &owner.getLookAndFeel());
            b->onExpire = [this] { bubble.reset(); };
            bubble = std::move (b);
            showHelpBubble (*bubble, getParent != nullptr ? getParent() : nullptr);
        }

        // A bubble left from before is still moved to the owner and given the current text.
        if (bubble != nullptr)
        {
            // The text must be set before setPosition, which sizes the bubble by measuring it
            // through getContentSize.
            bubble->text = getText != nullptr ? getText() : juce::String();
            bubble->setPosition (&owner);
            bubble->repaint();
        }
        // JUCE timers repeat, so stopping here makes each start a single shot.
        stopTimer();
    }
}
