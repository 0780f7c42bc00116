#pragma once

#include "SK_HelpBubble.h"

namespace sonderik
{
    // The widgets' hover help: resting on the widget for half a second shows a
    // help bubble; leaving or pressing removes it. The owner forwards its mouse
    // events and says through the lambdas what to show, read when the bubble
    // is built so the owner may change its settings at any time.
    class SK_HoverHelp : private juce::Timer
    {
    public:
        explicit SK_HoverHelp (juce::Component& ownerWidget) : owner (ownerWidget) {}
        ~SK_HoverHelp() override;

        void mouseEntered();
        void mouseExited();
        void mouseDown()                        { mouseExited(); }

        // Removes the bubble but lets a pending timer run on.
        void hideBubble()                       { bubble.reset(); }

        // Rebuilds a shown bubble after delayMs, so it follows a state change.
        void refreshAfter (int delayMs);

        bool isTimerRunning() const noexcept    { return juce::Timer::isTimerRunning(); }

        std::function<bool()> isEnabled;
        std::function<juce::String()> getText;
        std::function<juce::Font()> getFont;
        std::function<int()> getPlacement = [] { return (int) juce::BubbleComponent::below; };
        std::function<juce::Component*()> getParent;              // null: on the desktop
        std::function<juce::LookAndFeel&()> getLookAndFeel;       // unset: the owner's

        std::unique_ptr<SK_HelpBubble> bubble;

    private:
        bool enabled() const                    { return isEnabled != nullptr && isEnabled(); }
        void timerCallback() override;

        juce::Component& owner;

        JUCE_DECLARE_NON_COPYABLE (SK_HoverHelp)
    };
}
