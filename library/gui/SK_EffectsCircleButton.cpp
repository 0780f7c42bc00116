/*
 * Paints a ring with a disc inside it and splits the mouse by button: the left one follows the
 * normal TextButton click path, the right one writes the parameter directly and causes no click.
 * The disc changes only through updateLitState, which has to be called after the parameter moves.
 */
#include "SK_EffectsCircleButton.h"

using namespace juce;

namespace sonderik
{
    void SK_EffectsCircleButton::SK_EffectsCircleButtonLAF::drawButtonBackground (Graphics& g, Button& button,
                                                                                  const Colour&, bool isHighlighted, bool isDown)
    {
        // At a width of 41, w is 40: the ring spans 0.5 to 40.5 and the disc 4.5 to 36.5, leaving
        // a 4 pixel rim.
        const float w = (float) jmax (button.getWidth() - 1, 0), h = (float) jmax (button.getHeight() - 1, 0);

        auto inner = bodyColour.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f)
                               .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);
        if (isDown)
            inner = inner.contrasting (0.2f);
        else if (isHighlighted)
            inner = inner.contrasting (0.05f);

        g.setColour (ringColour);
        g.fillEllipse (0.5f, 0.5f, w, h);
        // The lit colour replaces the shaded one, so hover, press and disabled shading show only
        // while unlit.
        g.setColour (lit ? litColour : inner);
        g.fillEllipse (4.5f, 4.5f, w - 8.0f, h - 8.0f);
    }

    SK_EffectsCircleButton::SK_EffectsCircleButton (Colour body, Colour ring, Colour lit)
        : TextButton (String())
    {
        lookAndFeel.bodyColour = body;
        lookAndFeel.ringColour = ring;
        lookAndFeel.litColour = lit;
        setLookAndFeel (&lookAndFeel);
    }

    SK_EffectsCircleButton::~SK_EffectsCircleButton()
    {
        setLookAndFeel (nullptr);
    }

    void SK_EffectsCircleButton::updateLitState (float threshold)
    {
        if (parameter == nullptr)
            return;
        lookAndFeel.lit = parameter->getValue() >= threshold;
        repaint();
    }

    void SK_EffectsCircleButton::mouseDown (const MouseEvent& e)
    {
        // Left wins if both are down. On a right press any non-zero value, such as 0.3, goes to 0.
        if (e.mods.isLeftButtonDown())
            TextButton::mouseDown (e);
        else if (e.mods.isRightButtonDown() && parameter != nullptr)
            parameter->setValueNotifyingHost (parameter->getValue() == 0.0f ? 1.0f : 0.0f);
    }

    void SK_EffectsCircleButton::mouseDrag (const MouseEvent& e)
    {
        if (e.mods.isLeftButtonDown())
            TextButton::mouseDrag (e);
    }

    void SK_EffectsCircleButton::mouseUp (const MouseEvent& e)
    {
        if (e.mods.isLeftButtonDown())
            TextButton::mouseUp (e);
    }
}
