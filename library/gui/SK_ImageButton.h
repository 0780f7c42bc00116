#pragma once

#include "SK_ControlContextualMenu.h"
#include "SK_HoverHelp.h"

namespace sonderik
{
    // An image button that can be bound to a parameter (right-click opens the
    // parameter menu), show a help bubble, and be moved with the mouse and the
    // arrow keys in layout-edit mode.
    class SK_ImageButton : public juce::ImageButton,
                           public juce::KeyListener
    {
    public:
        explicit SK_ImageButton (juce::AudioProcessorParameter* parameter);
        ~SK_ImageButton() override;

        void setLayoutEditable (bool b)     { layoutEditable = b; }

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        bool keyPressed (const juce::KeyPress&, juce::Component* originatingComponent) override;
        using juce::ImageButton::keyPressed;

        bool isTimerRunning() const noexcept    { return hoverHelp.isTimerRunning(); }

        bool layoutEditable = false;
        bool dragDisabled = false;
        bool contextMenuEnabled = false;
        bool bubbleEnabled = false;
        bool highlightOverlay = false;
        int parameterIndex = 0;
        int bubblePlacement = juce::BubbleComponent::above;
        juce::String helpText;
        juce::Font bubbleFont;
        juce::Component* bubbleParent = nullptr;
        SK_HoverHelp hoverHelp { *this };
        // The bubble on show, if any (owned by hoverHelp).
        std::unique_ptr<SK_HelpBubble>& bubble { hoverHelp.bubble };
        juce::ComponentDragger dragger;
        juce::ComponentBoundsConstrainer constrainer;
        SK_FloatParameterBase* parameter = nullptr;
        std::unique_ptr<SK_ControlContextualMenu> contextMenu;

    private:
        bool opensMenu (const juce::MouseEvent& e) const
        {
            return e.mods.isRightButtonDown() && contextMenuEnabled && contextMenu != nullptr;
        }

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_ImageButton)
    };
}
