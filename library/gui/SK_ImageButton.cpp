#include "SK_ImageButton.h"

#include "SK_LayoutEdit.h"

namespace sonderik
{
    SK_ImageButton::SK_ImageButton (juce::AudioProcessorParameter* p)
        : juce::ImageButton (juce::String())
    {
        parameter = dynamic_cast<SK_FloatParameterBase*> (p);

        if (p != nullptr)
        {
            parameterIndex = p->getParameterIndex();
            contextMenu = std::make_unique<SK_ControlContextualMenu> (parameter);
            addAndMakeVisible (*contextMenu);
        }

        addKeyListener (this);
        setWantsKeyboardFocus (true);
    }

    SK_ImageButton::~SK_ImageButton()
    {
        stopTimer();
        bubble.reset();
        removeKeyListener (this);
    }

    void SK_ImageButton::mouseEnter (const juce::MouseEvent& e)
    {
        if (layoutEditable)
        {
            keepInsideParent (constrainer, *this);
            return;
        }
        if (bubbleEnabled)
            startTimer (500);
        else
            juce::ImageButton::mouseEnter (e);
    }

    void SK_ImageButton::mouseExit (const juce::MouseEvent& e)
    {
        if (bubbleEnabled)
        {
            bubble.reset();
            stopTimer();
        }
        juce::ImageButton::mouseExit (e);
    }

    void SK_ImageButton::mouseDown (const juce::MouseEvent& e)
    {
        if (layoutEditable)
            dragger.startDraggingComponent (this, e);
        else if (opensMenu (e))
        {
            bubble.reset();
            contextMenu->showMenu();
        }
        else
            juce::ImageButton::mouseDown (e);
    }

    void SK_ImageButton::mouseDrag (const juce::MouseEvent& e)
    {
        if (layoutEditable)
            dragger.dragComponent (this, e, &constrainer);
        else if (! dragDisabled)
            juce::ImageButton::mouseDrag (e);
    }

    void SK_ImageButton::mouseUp (const juce::MouseEvent& e)
    {
        if (layoutEditable)
            dragger.dragComponent (this, e, &constrainer);
        else if (opensMenu (e))
            bubble.reset();
        else
        {
            // Rebuild the bubble shortly after a click so it follows the new state.
            if (bubble != nullptr)
                startTimer (100);
            juce::ImageButton::mouseUp (e);
        }
    }

    void SK_ImageButton::paint (juce::Graphics& g)
    {
        if (highlightOverlay)
            g.fillAll (juce::Colour (0x80ffc0cb));
        else
            juce::ImageButton::paint (g);
    }

    bool SK_ImageButton::keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent)
    {
        return layoutEditable && nudgeWithArrowKey (key, originatingComponent);
    }

    void SK_ImageButton::timerCallback()
    {
        if (bubbleEnabled)
        {
            auto b = std::make_unique<buttonPopupDisplayComponent> (*this, juce::Font (24.0f));
            b->setAlwaysOnTop (true);
            b->setAllowedPlacement (juce::BubbleComponent::above);
            b->setLookAndFeel (&getLookAndFeel());
            b->onExpire = [this] { bubble.reset(); };
            b->font = bubbleFont;
            b->setAllowedPlacement (bubblePlacement);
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
