#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace sonderik
{
    // The hover help bubble the widgets share: one line of text in a font,
    // coloured by the owner's tooltip text colour. Its own timer, when
    // started, makes it remove itself through onExpire.
    class SK_HelpBubble : public juce::BubbleComponent,
                          public juce::Timer
    {
    public:
        SK_HelpBubble (juce::Component& ownerWidget, juce::Font bubbleFont)
            : owner (ownerWidget), font (bubbleFont) {}

        void getContentSize (int& width, int& height) override
        {
            width = (int) std::ceil (font.getStringWidthFloat (text)) + 18;
            height = (int) (font.getHeight() * 1.6f);
        }

        void paintContent (juce::Graphics& g, int width, int height) override
        {
            g.setFont (font);
            g.setColour (owner.findColour (juce::TooltipWindow::textColourId, true));
            g.drawFittedText (text, 0, 0, width, height, juce::Justification::centred, 1);
        }

        void timerCallback() override
        {
            stopTimer();
            if (onExpire)
                onExpire();   // deletes this bubble
        }

        juce::Component& owner;
        juce::Font font;
        juce::String text;
        std::function<void()> onExpire;
    };

    // The rounded, outlined bubble body every look-and-feel of the library draws.
    inline void drawRoundedBubble (juce::Graphics& g, juce::BubbleComponent& bubble, const juce::Rectangle<float>& body)
    {
        juce::Path p;
        p.addRoundedRectangle (body, 6.0f);
        g.setColour (bubble.findColour (juce::BubbleComponent::backgroundColourId));
        g.fillPath (p);
        g.setColour (bubble.findColour (juce::BubbleComponent::outlineColourId));
        g.strokePath (p, juce::PathStrokeType (2.0f));
    }

    // Shows a bubble as a child of parent, or on the desktop when parent is null.
    inline void showHelpBubble (SK_HelpBubble& bubble, juce::Component* parent)
    {
        if (parent != nullptr)
            parent->addChildComponent (bubble);
        else
            bubble.addToDesktop (0);
        bubble.setVisible (true);
    }
}
