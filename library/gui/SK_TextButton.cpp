/*
 * Draws a text button with a look-and-feel object that the button itself owns, and shows its help
 * on hover. The setters write colours, font and frame into that object, and the draw methods read
 * them back at paint time. On hover the text goes to helpLabel if one is set, and hoverHelp is
 * notified separately for the bubble, whose settings it fetches through callbacks. The bubble uses
 * the same look-and-feel, so it must be gone before that object is.
 */
#include "SK_TextButton.h"
#include "SK_HelpBubble.h"

using namespace juce;

namespace
{
    // Clamps before the cast, because a value outside 0 to 255 does not fit a uint8. For example,
    // 0.25 gives 63.75, which rounds to 64. Passing a uint8 also selects the byte overload of
    // withAlpha, not the float one.
    Colour withAlphaByte (Colour c, float alpha)
    {
        const uint8 a = alpha <= 0.0f ? 0 : alpha >= 1.0f ? 255 : (uint8) roundToInt (alpha * 255.0f);
        return c.withAlpha (a);
    }
}

void SK_TextButton::SK_TextButtonLAF::drawButtonBackground (Graphics& g, Button& button, const Colour& backgroundColour,
                                                            bool isHighlighted, bool isDown)
{
    auto base = backgroundColour.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f)
                                .withMultipliedAlpha (button.isEnabled() ? 0.9f : 0.5f);
    // The constructor's button colours are fully transparent, so a resting fill is invisible
    // unless they are overridden; this step is what makes a pressed or highlighted button show.
    // Pressed wins when both flags are set.
    if (isDown || isHighlighted)
        base = base.contrasting (isDown ? 0.2f : 0.1f);

    const float w = (float) button.getWidth() - 1.0f, h = (float) button.getHeight() - 1.0f;
    if (w <= 0.0f || h <= 0.0f)
        return;

    // corner only serves to derive the line thickness t, which is at most 1.5. A 101 by 31 button
    // has w = 100 and h = 30, so corner is 13.5 and t is 1.35; the fill then starts at 1.175 and
    // measures 98.65 by 28.65.
    const float corner = jmin (15.0f, jmin (w, h) * 0.45f);
    const float t = corner * 0.1f;

    if (frame)
    {
        g.setColour (button.findColour (TextButton::textColourOnId));
        g.drawRect (Rectangle<float> (0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight()), t);
    }

    g.setColour (base);
    g.fillRect (Rectangle<float> (0.5f + t * 0.5f, 0.5f + t * 0.5f, w - t, h - t));
}

Font SK_TextButton::SK_TextButtonLAF::getTextButtonFont (TextButton&, int)
{
    return buttonFont;
}

void SK_TextButton::SK_TextButtonLAF::drawButtonText (Graphics& g, TextButton& button, bool, bool)
{
    g.setFont (buttonFont);
    g.setColour (button.findColour (button.getToggleState() ? TextButton::textColourOnId : TextButton::textColourOffId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    // The text area is cut to whole pixels: a width of 101 gives 98. Text that does not fit ends
    // in an ellipsis.
    g.drawText (button.getButtonText(),
                Rectangle<int> (0, 0, (int) (button.getWidth() * 0.98f), (int) (button.getHeight() * 0.98f)),
                Justification::centred, true);
}

void SK_TextButton::SK_TextButtonLAF::drawBubble (Graphics& g, BubbleComponent& bubble, const Point<float>&,
                                                  const Rectangle<float>& body)
{
    sonderik::drawRoundedBubble (g, bubble, body);
}

//==============================================================================
SK_TextButton::SK_TextButton (Colour textOff, Colour textOn)
    : TextButton (String())
{
    lookAndFeel.setColour (TextButton::buttonColourId, Colour (0x00000000));
    lookAndFeel.setColour (TextButton::buttonOnColourId, Colour (0x00000000));
    lookAndFeel.setColour (TextButton::textColourOffId, textOff);
    lookAndFeel.setColour (TextButton::textColourOnId, textOn);
    setLookAndFeel (&lookAndFeel);

    hoverHelp.isEnabled = [this] { return bubbleEnabled; };
    hoverHelp.getText = [this] { return helpText; };
    hoverHelp.getFont = [this] { return Font (smallBubble ? 12.0f : 24.0f); };
    hoverHelp.getParent = [this] { return bubbleParent; };
    hoverHelp.getLookAndFeel = [this]() -> LookAndFeel& { return lookAndFeel; };
}

SK_TextButton::~SK_TextButton()
{
    // The bubble goes first because it draws with lookAndFeel. The button must then let go of that
    // member too, since the member is destroyed before the Component base.
    hoverHelp.hideBubble();
    setLookAndFeel (nullptr);
}

// These setters do not repaint, so a new font or frame appears at the next paint.
void SK_TextButton::setFont (Font f)                       { lookAndFeel.buttonFont = f; }
void SK_TextButton::setHelpText (const String& t)          { helpText = t; }
void SK_TextButton::enableFrame (bool b)                   { lookAndFeel.frame = b; }

void SK_TextButton::setTextColours (Colour off, Colour on)
{
    lookAndFeel.setColour (TextButton::textColourOffId, off);
    lookAndFeel.setColour (TextButton::textColourOnId, on);
}

void SK_TextButton::setHelpPopupColours (Colour background, Colour textColour, float alpha)
{
    lookAndFeel.setColour (BubbleComponent::backgroundColourId, withAlphaByte (background, alpha));
    // The outline takes the text colour, and one alpha applies to all three parts.
    lookAndFeel.setColour (BubbleComponent::outlineColourId, withAlphaByte (textColour, alpha));
    lookAndFeel.setColour (TooltipWindow::textColourId, withAlphaByte (textColour, alpha));
}

void SK_TextButton::setHelpPopupParent (bool enable, Component* parent)
{
    bubbleEnabled = enable;
    bubbleParent = parent;
}

void SK_TextButton::mouseEnter (const MouseEvent&)
{
    // No base call: the button keeps its resting look while hovered.
    if (helpLabel != nullptr)
        helpLabel->setText (helpText, dontSendNotification);
    hoverHelp.mouseEntered();
}

void SK_TextButton::mouseExit (const MouseEvent& e)
{
    if (helpLabel != nullptr)
        helpLabel->setText ({}, dontSendNotification);
    hoverHelp.mouseExited();
    TextButton::mouseExit (e);
}
