/*
 * Draws a rotary slider in two colours without images, through a look-and-feel that each knob owns
 * and that also styles its menu and typed-entry editor. One timer serves two purposes, told apart
 * by flags: the delay before hoverActive is set on entry, and the short period started by
 * showValueBriefly, which takes precedence. The menu runs asynchronously and changes only flags on
 * the knob. Typed values pass through the parameter and then setValue, wrapped in a drag gesture.
 */
#include "SK_ColorKnob.h"
#include "SK_HelpBubble.h"

#include "SK_Typefaces.h"

#include <cmath>

namespace sonderik
{

namespace
{
// Alpha of the menu colours set by setMenuColours.
constexpr juce::uint8 menuAlpha = 0xd9;
}

SK_ColorKnob::SK_ColorKnob (juce::Colour background, juce::Colour fill, SK_FloatParameterBase* p)
    : parameter (p)
{
    if (parameter != nullptr)
        parameterIndex = parameter->getParameterIndex();

    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);

    // These two colours replace the defaults set by the look-and-feel's constructor, so they must
    // come after it has run; drawRotarySlider finds them through the slider.
    lookAndFeel.setColour (juce::Slider::backgroundColourId, background);
    lookAndFeel.setColour (juce::Slider::rotarySliderFillColourId, fill);
    setLookAndFeel (&lookAndFeel);
}

SK_ColorKnob::~SK_ColorKnob()
{
    // The editor uses lookAndFeel, so it goes first; the knob then lets go of lookAndFeel before
    // that member is destroyed.
    stopTimer();
    valueEditor.reset();
    setLookAndFeel (nullptr);
}

// A highlighted item swaps the two colours. The background takes the alpha 0xd9, 217 of 255 or
// about 85 percent, in both roles, while the text colour keeps its own alpha.
void SK_ColorKnob::setMenuColours (juce::Colour background, juce::Colour text)
{
    const auto b = background.withAlpha (menuAlpha);
    lookAndFeel.setColour (juce::PopupMenu::backgroundColourId, b);
    lookAndFeel.setColour (juce::PopupMenu::textColourId, text);
    lookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, text);
    lookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, b);
}

// Without a parent the editor becomes a desktop window. It stays hidden until showAbove, and
// another call replaces it.
void SK_ColorKnob::enableValuePopup (bool, bool, juce::Component* parent)
{
    popupParent = parent;
    valueEditor = std::make_unique<KnobPopupEditorComponent> (parent, *this);

    if (parent != nullptr)
        parent->addChildComponent (*valueEditor);
    else
        valueEditor->addToDesktop (0);
}

// The parameter formats the text only when the slider displays decimals; otherwise 12.6 becomes
// "13" plus the suffix.
juce::String SK_ColorKnob::getTextFromValue (double v)
{
    if (getNumDecimalPlacesToDisplay() >= 1 && parameter != nullptr)
        return parameter->getText ((float) v, 2);

    return juce::String (juce::roundToInt (v)) + getTextValueSuffix();
}

double SK_ColorKnob::getValueFromText (const juce::String& text)
{
    return parameter != nullptr ? (double) parameter->getValueForText (text) : 0.0;
}

void SK_ColorKnob::valueChanged()
{
    // An open editor would still show the old value, so any notified change closes it, including
    // the one made by returnPressed.
    if (valueEditor != nullptr && valueEditor->isVisible())
        valueEditor->setVisible (false);
}

//==============================================================================
juce::PopupMenu SK_ColorKnob::buildContextMenu()
{
    // The item numbers 1 and 2 must match those tested in contextMenuCallback. The tick is a
    // snapshot of isLocked, so the menu is built anew for each showing.
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addItem (1, "Lock parameter", true, isLocked);
    menu.addItem (2, "Unlock All");
    return menu;
}

void SK_ColorKnob::showContextMenu()
{
    // The menu returns at once and the choice arrives later. The knob may have been deleted by
    // then, in which case the safe pointer gives null and the callback does nothing.
    juce::Component::SafePointer<SK_ColorKnob> safeThis (this);

    buildContextMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                                      [safeThis] (int result) { contextMenuCallback (result, safeThis.getComponent()); });
}

void SK_ColorKnob::contextMenuCallback (int result, SK_ColorKnob* knob)
{
    if (knob == nullptr)
        return;

    // A dismissed menu gives 0 and changes nothing. The second item only raises a request flag and
    // leaves isLocked as it is.
    if (result == 1)
        knob->isLocked = ! knob->isLocked;
    else if (result == 2)
        knob->unlockAllRequested = true;
}

//==============================================================================
void SK_ColorKnob::mouseEnter (const juce::MouseEvent& e)
{
    if (helpLabel != nullptr)
        helpLabel->setText (helpText, juce::dontSendNotification);

    // hoverTimerRunning stays set after the first tick until the mouse leaves, so it marks the
    // whole hover and not just the wait.
    if (! hoverTimerRunning)
    {
        hoverTimerRunning = true;
        startTimer (300);
    }

    juce::Slider::mouseEnter (e);
}

void SK_ColorKnob::mouseExit (const juce::MouseEvent& e)
{
    if (helpLabel != nullptr)
        helpLabel->setText ({}, juce::dontSendNotification);

    if (hoverTimerRunning)
    {
        // With hoverTimerRunning cleared, a tick that is still pending no longer sets hoverActive.
        hoverActive = false;
        hoverTimerRunning = false;
    }

    // The slider's own exit handling also removes its value popup.
    juce::Slider::mouseExit (e);
}

// Calling this again restarts the count: a second call after 200 ms ends the period 500 ms after
// the first one, unless a held button extends it.
void SK_ColorKnob::showValueBriefly()
{
    hoverActive = true;
    valuePeriodRunning = true;
    startTimer (300);
}

void SK_ColorKnob::timerCallback()
{
    // Tested before the hover flag, because a value period started during the hover delay takes
    // over the same timer. Its end clears the hover state too.
    if (valuePeriodRunning)
    {
        // Held by a drag: keep showing the value until the button is released.
        if (isMouseButtonDown())
            return;

        valuePeriodRunning = false;
        hoverActive = false;
        hoverTimerRunning = false;
        stopTimer();
        return;
    }

    // The mouse may have left before the first tick.
    if (hoverTimerRunning)
    {
        hoverActive = true;
        stopTimer();
    }
}

void SK_ColorKnob::mouseDown (const juce::MouseEvent& e)
{
    // An empty currentModifiers falls back to the event's own modifiers. A right press that opens
    // the menu never reaches juce::Slider, so no drag begins.
    const auto mods = currentModifiers ? currentModifiers() : e.mods;

    if (mods.isRightButtonDown() && contextMenuEnabled)
    {
        showContextMenu();
        return;
    }

    juce::Slider::mouseDown (e);
}

void SK_ColorKnob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    juce::Slider::mouseWheelMove (e, wheel);
}

void SK_ColorKnob::mouseDoubleClick (const juce::MouseEvent& e)
{
    // A plain double click keeps the slider's own behaviour and needs an enabled knob; with shift
    // held the editor opens instead.
    if (! e.mods.isShiftDown())
    {
        if (isEnabled())
            juce::Slider::mouseDoubleClick (e);

        return;
    }

    if (valueEditor != nullptr)
        valueEditor->showAbove();
}

//==============================================================================
SK_ColorKnob::KnobPopupEditorComponent::KnobPopupEditorComponent (juce::Component*, SK_ColorKnob& k)
    : knob (k), font (k.getLookAndFeel().getSliderPopupFont (k))
{
    setFont (font);
    setAlwaysOnTop (true);
    setLookAndFeel (&k.getLookAndFeel());
    setSelectAllWhenFocused (true);
    // At most 10 characters can be typed, and the minus sign is accepted so that negative values
    // can be entered.
    setInputRestrictions (10, "0123456789.-");
    setJustification (juce::Justification::centred);
}

void SK_ColorKnob::KnobPopupEditorComponent::showAbove()
{
    setText (knob.getTextFromValue (knob.getValue()), true);
    text = getText();

    // The 18 extra pixels leave room beside the text. A font height of 24 gives a height of 38 and
    // a top edge 45.6 pixels above the knob's, in the coordinates of the knob's parent.
    const int width = (int) std::ceil (font.getStringWidthFloat (text)) + 18;
    const int height = (int) (font.getHeight() * 1.6f);

    setBounds (knob.getX() + knob.getWidth() / 2 - width / 2,
               (int) ((float) knob.getY() - (float) height * 1.2f),
               width, height);

    repaint();
    // Focus comes last, since a hidden component cannot take it.
    setVisible (true);
    grabKeyboardFocus();
}

void SK_ColorKnob::KnobPopupEditorComponent::returnPressed()
{
    // The comparison below uses the snapped value, so retyping the current value sends no gesture.
    const auto newValue = knob.snapValue (knob.getValueFromText (getText()), juce::Slider::notDragging);

    if (newValue != knob.getValue())
    {
        // The change is delivered synchronously so that it falls inside the gesture, which ends
        // with this block.
        juce::Slider::ScopedDragNotification drag (knob);
        knob.setValue (newValue, juce::sendNotificationSync);
    }

    // Taken after setValue, so it reflects the accepted value. The qualified call uses the
    // slider's own formatting instead of the knob's override.
    const auto refreshed = knob.juce::Slider::getTextFromValue (knob.getValue());

    if (getText() != refreshed)
        setText (refreshed, false);

    setVisible (false);
}

void SK_ColorKnob::KnobPopupEditorComponent::escapePressed()
{
    setVisible (false);
}

void SK_ColorKnob::KnobPopupEditorComponent::focusLost (FocusChangeType cause)
{
    // Losing focus closes the editor without applying the text, as escape does.
    juce::TextEditor::focusLost (cause);
    setVisible (false);
}

//==============================================================================
SK_ColorKnob::SK_ColorKnobLAF::SK_ColorKnobLAF()
{
    // The first two digits of each colour are its alpha, so 0x00000000 is fully transparent.
    setColour (juce::Slider::backgroundColourId, juce::Colour (0x00000000));
    setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xff0000ff));
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xd92b302c));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xffe8e0cb));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xffe8e0cb));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xd92b302c));
    setColour (juce::BubbleComponent::backgroundColourId, juce::Colour (0xd525251d));
    setColour (juce::BubbleComponent::outlineColourId, juce::Colour (0xd5eeece7));
    setColour (juce::TooltipWindow::textColourId, juce::Colour (0xd5eeece7));
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0xffdedddd));
    setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff313030));
    setColour (juce::CaretComponent::caretColourId, juce::Colour (0xffdedddd));
}

void SK_ColorKnob::SK_ColorKnobLAF::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float pos,
                                                      float startAngle, float endAngle, juce::Slider& slider)
{
    const float centreX = (float) width * 0.5f + (float) x;
    const float centreY = (float) height * 0.5f + (float) y;
    // The radius is the pointer's length: a 64 by 64 knob gives 32 - 2 = 30, just short of the
    // rim.
    const float radius = (float) (juce::jmin (width / 2, height / 2) - 2);
    const float w = (float) width, h = (float) height;

    const auto background = slider.findColour (juce::Slider::backgroundColourId);
    const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);

    // This full ellipse remains visible as a ring around the smaller cap. In style 2 the ring has
    // the fill colour and the cap the background colour.
    g.setColour (knobStyle == 2 ? fill : background);
    g.fillEllipse ((float) x, (float) y, w, h);

    if (knobStyle == 0)
    {
        // A disc that grows with the value, from nothing to the whole knob.
        g.setColour (fill);
        // At pos 0.5 a knob 60 pixels wide gets a centred disc 30 pixels wide. This style has no
        // cap or pointer.
        g.fillEllipse (centreX - w * pos * 0.5f, centreY - h * pos * 0.5f, w * pos, h * pos);
        return;
    }

    auto cap = background;

    if (knobStyle == 1)
    {
        constexpr float darken = 0.71428573f;
        // Each channel is scaled and truncated, so 200 becomes 142; the alpha is kept.
        cap = juce::Colour ((juce::uint8) (int) ((float) background.getRed() * darken),
                            (juce::uint8) (int) ((float) background.getGreen() * darken),
                            (juce::uint8) (int) ((float) background.getBlue() * darken),
                            background.getAlpha());
    }

    // On a knob 64 pixels wide the cap is about 55 wide, leaving a ring of a little over 4 pixels,
    // and the pointer is 4 wide.
    const float capW = w * 0.865f, capH = h * 0.865f;
    g.setColour (cap);
    g.fillEllipse (centreX - capW * 0.5f, centreY - capH * 0.5f, capW, capH);

    const float thickness = w * 0.0625f;
    // Angles run clockwise from straight up. From 1.2 pi to 2.8 pi, a pos of 0.5 gives 2 pi, which
    // points up.
    const float angle = startAngle + pos * (endAngle - startAngle);

    juce::Path pointer;
    // The pointer is built upright with its inner end at the origin. Rotation has to come before
    // the translation, or it would swing around the component's corner instead of the knob's
    // centre.
    pointer.addRectangle (-thickness * 0.5f, -radius, thickness, radius);
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (centreX, centreY));

    g.setColour (fill.withAlpha ((juce::uint8) 230));
    g.fillPath (pointer);
}

juce::Font SK_ColorKnob::SK_ColorKnobLAF::getSliderPopupFont (juce::Slider&)
{
    return makeFont (getTypefaceBold(), 24.0f);
}

int SK_ColorKnob::SK_ColorKnobLAF::getSliderPopupPlacement (juce::Slider&)
{
    return juce::BubbleComponent::above;
}

void SK_ColorKnob::SK_ColorKnobLAF::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (findColour (juce::PopupMenu::backgroundColourId));
    // The half-pixel inset centres the shape: a width of 200 is filled from 0.5 to 199.5. The
    // lower limit of 0 keeps an empty menu from giving a negative size.
    g.fillRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (width - 1, 0), (float) juce::jmax (height - 1, 0), 8.0f);
}

void SK_ColorKnob::SK_ColorKnobLAF::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                       bool isSeparator, bool isActive, bool isHighlighted,
                                                       bool isTicked, bool hasSubMenu, const juce::String& text,
                                                       const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                                       const juce::Colour* textColour)
{
    // JUCE's classic item, but a tick is a small dot.
    juce::LookAndFeel_V2::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, false, hasSubMenu,
                                             text, shortcutKeyText, icon, textColour);

    // An icon occupies the same column as the dot, so an item with an icon gets no dot.
    if (isSeparator || ! isTicked || icon != nullptr)
        return;

    auto colour = isHighlighted ? findColour (juce::PopupMenu::highlightedTextColourId)
                                : (textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId));

    if (! isActive)
        colour = colour.withMultipliedAlpha (0.3f);

    // An item 42 pixels high is reduced to 40, which gives a column 40 * 5 / 4 = 50 wide; the dot,
    // 5 pixels across, goes in its middle.
    auto r = area.reduced (1);
    const auto iconArea = r.removeFromLeft ((r.getHeight() * 5) / 4).reduced (3).toFloat();

    g.setColour (colour);
    g.fillEllipse (iconArea.getCentreX() - 2.0f, iconArea.getCentreY() - 2.0f, 5.0f, 5.0f);
}

juce::Font SK_ColorKnob::SK_ColorKnobLAF::getPopupMenuFont()
{
    return juce::Font (34.0f);
}

void SK_ColorKnob::SK_ColorKnobLAF::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // The inset of 1 matches half the 2 pixel stroke, so the outline reaches the editor's edge
    // without being cut off.
    const juce::Rectangle<float> r (1.0f, 1.0f, (float) width - 2.0f, (float) height - 2.0f);

    g.setColour (editor.findColour (juce::Slider::textBoxBackgroundColourId));
    g.fillRoundedRectangle (r, 6.0f);

    juce::Path outline;
    outline.addRoundedRectangle (r, 6.0f);
    g.setColour (editor.findColour (juce::Slider::textBoxOutlineColourId));
    g.strokePath (outline, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// Left empty because fillTextEditorBackground already strokes the outline; drawing here would add
// a second one.
void SK_ColorKnob::SK_ColorKnobLAF::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&)
{
}

// The tip position is ignored, so the bubble is drawn from its body rectangle alone.
void SK_ColorKnob::SK_ColorKnobLAF::drawBubble (juce::Graphics& g, juce::BubbleComponent& bubble,
                                                const juce::Point<float>&, const juce::Rectangle<float>& body)
{
    drawRoundedBubble (g, bubble, body);
}

} // namespace sonderik
