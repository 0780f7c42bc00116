/*
 * Helpers for moving widgets in layout-edit mode: one shifts a component by a key press, the other
 * sets the limits for a mouse drag.
 */
#include "SK_LayoutEdit.h"

namespace sonderik
{
    bool nudgeWithArrowKey (const juce::KeyPress& key, juce::Component* component)
    {
        if (component == nullptr)
            return false;

        // Returning false leaves a modified arrow key free for other handlers.
        const auto mods = key.getModifiers();
        if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
            return false;

        juce::Point<int> delta;
        const int code = key.getKeyCode();
        if (code == juce::KeyPress::leftKey)       delta = { -1, 0 };
        else if (code == juce::KeyPress::rightKey) delta = { 1, 0 };
        else if (code == juce::KeyPress::upKey)    delta = { 0, -1 };
        else if (code == juce::KeyPress::downKey)  delta = { 0, 1 };
        else
            return false;

        // Y grows downwards, so the up key takes (10, 20) to (10, 19).
        component->setTopLeftPosition (component->getPosition() + delta);
        return true;
    }

    void keepInsideParent (juce::ComponentBoundsConstrainer& constrainer, const juce::Component& widget)
    {
        // Asking for 300 visible pixels of a 40-pixel widget means all of it must stay visible.
        // Without a parent the old limits remain.
        if (auto* parent = widget.getParentComponent())
            constrainer.setMinimumOnscreenAmounts (parent->getHeight(), parent->getWidth(),
                                                   parent->getHeight(), parent->getWidth());
    }
}
