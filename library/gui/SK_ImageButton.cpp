/*
 * Routes mouse and key events to one of three uses. While layoutEditable is set, press, drag and
 * release move the component and the arrow keys nudge it, so the base class sees none of them and
 * no click results. Otherwise a right press accepted by opensMenu shows the parameter menu, and
 * other presses act as normal button input. Hover help runs alongside through hoverHelp, which
 * reads this object's fields through callbacks.
 */
#include "SK_ImageButton.h"

#include "SK_LayoutEdit.h"

namespace sonderik
{
    SK_ImageButton::SK_ImageButton (juce::AudioProcessorParameter* p)
        : juce::ImageButton (juce::String())
    {
        parameter = dynamic_cast<SK_FloatParameterBase*> (p);

        // With a null p, contextMenu stays empty, so opensMenu is false for every event and
        // parameterIndex keeps its default of 0.
        if (p != nullptr)
        {
            parameterIndex = p->getParameterIndex();
            contextMenu = std::make_unique<SK_ControlContextualMenu> (parameter);
            addAndMakeVisible (*contextMenu);
        }

        addKeyListener (this);
        setWantsKeyboardFocus (true);

        hoverHelp.isEnabled = [this] { return bubbleEnabled; };
        hoverHelp.getText = [this] { return helpText; };
        hoverHelp.getFont = [this] { return bubbleFont; };
        hoverHelp.getPlacement = [this] { return bubblePlacement; };
        hoverHelp.getParent = [this] { return bubbleParent; };
    }

    SK_ImageButton::~SK_ImageButton()
    {
        // The hoverHelp callbacks capture this, and the listener list holds a pointer to this
        // object's KeyListener base, which is destroyed before the Component base. Both ties are
        // cut here while the object is still whole.
        hoverHelp.hideBubble();
        removeKeyListener (this);
    }

    void SK_ImageButton::mouseEnter (const juce::MouseEvent& e)
    {
        if (layoutEditable)
        {
            // The limits are taken from the parent's current size on each entry, so they are in
            // place before a drag can start.
            keepInsideParent (constrainer, *this);
            return;
        }
        if (bubbleEnabled)
            hoverHelp.mouseEntered();
        else
            juce::ImageButton::mouseEnter (e);
    }

    void SK_ImageButton::mouseExit (const juce::MouseEvent& e)
    {
        hoverHelp.mouseExited();
        juce::ImageButton::mouseExit (e);
    }

    void SK_ImageButton::mouseDown (const juce::MouseEvent& e)
    {
        if (layoutEditable)
            dragger.startDraggingComponent (this, e);
        else if (opensMenu (e))
        {
            hoverHelp.hideBubble();
            contextMenu->showMenu();
        }
        else
            juce::ImageButton::mouseDown (e);
    }

    void SK_ImageButton::mouseDrag (const juce::MouseEvent& e)
    {
        // dragDisabled withholds only the base's drag handling; it does not stop a layout drag,
        // and presses and releases still reach the base.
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
            hoverHelp.hideBubble();
        else
        {
            // Rebuild the bubble shortly after a click so it follows the new state.
            hoverHelp.refreshAfter (100);
            // Click listeners can run inside this call, and no member is touched after it.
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
}
