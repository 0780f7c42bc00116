/*
 * Shows a slider as one picture cut from a film strip and runs the popups around it. In
 * layout-edit mode presses, drags and releases move the component; otherwise they go on to
 * juce::Slider, except a right press that opens the menu. The bubble and the typed-entry editor
 * exist only after enableValuePopup. One timer keeps the bubble's text current and closes an open
 * editor on its tick, so it has to be stopped before the editor opens. Typed text is parsed by the
 * parameter and set inside a drag gesture.
 */
#include "FilmStripKnob.h"

#include "SK_LayoutEdit.h"

#include <cmath>

namespace sonderik
{

FilmStripKnob::FilmStripKnob (juce::Image strip, int frames, bool horizontal, juce::AudioProcessorParameter* p)
    : filmStrip (std::move (strip)),
      numFrames (juce::jmax (1, frames)),
      isHorizontal (horizontal),
      parameter (dynamic_cast<SK_FloatParameterBase*> (p))
{
    // The cast gives null for a null pointer and for a parameter of another class. Release builds
    // carry on with parameterIndex at -1, rounded value text and 0.0 for typed text.
    jassert (parameter != nullptr);

    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

    // Integer division drops any remainder: a strip 1000 pixels high with 128 frames gives frames
    // of 7 pixels, and the last 104 pixels are not drawn. numFrames is at least 1, so the division
    // cannot fail.
    if (isHorizontal)
    {
        frameWidth = filmStrip.getWidth() / numFrames;
        frameHeight = filmStrip.getHeight();
    }
    else
    {
        frameWidth = filmStrip.getWidth();
        frameHeight = filmStrip.getHeight() / numFrames;
    }

    if (parameter != nullptr)
        parameterIndex = parameter->getParameterIndex();

    // Created for every knob; contextMenuEnabled is tested only when a right press arrives in
    // mouseDown.
    contextMenu = std::make_unique<SK_ControlContextualMenu> (parameter);
    addAndMakeVisible (*contextMenu);

    // The knob is its own key listener, which is how arrow keys reach the two-argument keyPressed
    // below.
    addKeyListener (this);
    setWantsKeyboardFocus (true);
}

FilmStripKnob::~FilmStripKnob()
{
    // Both popups hold a reference to this knob, so they are destroyed here while it is still
    // whole, with the timer that uses them already stopped.
    stopTimer();
    removeKeyListener (this);
    contextMenu.reset();
    valueEditor.reset();
    valueDisplay.reset();
}

// A null parent turns both popups into desktop windows. Either way they start hidden, and a second
// call replaces the earlier pair.
void FilmStripKnob::enableValuePopup (bool, bool, juce::Component* parent)
{
    popupParent = parent;

    auto attach = [parent] (juce::Component& popup)
    {
        if (parent != nullptr)
            parent->addChildComponent (popup);
        else
            popup.addToDesktop (0);
    };

    valueDisplay = std::make_unique<KnobPopupDisplayComponent> (*this);
    attach (*valueDisplay);

    valueEditor = std::make_unique<KnobPopupEditorComponent> (parent, *this);
    attach (*valueEditor);
}

int FilmStripKnob::getFrameIndex()
{
    // With 128 frames a proportion of 0.5 gives 127 * 0.5 = 63.5, so frame 63; the limit keeps the
    // source rectangle inside the strip.
    const auto p = (float) valueToProportionOfLength (getValue());
    return juce::jlimit (0, numFrames - 1, (int) ((float) (numFrames - 1) * p));
}

void FilmStripKnob::paint (juce::Graphics& g)
{
    const int index = getFrameIndex();
    const auto source = isHorizontal ? juce::Rectangle<int> (index * frameWidth, 0, frameWidth, frameHeight)
                                     : juce::Rectangle<int> (0, index * frameHeight, frameWidth, frameHeight);

    g.drawImage (filmStrip, 0, 0, getWidth(), getHeight(),
                 source.getX(), source.getY(), source.getWidth(), source.getHeight());
}

void FilmStripKnob::refreshEditorText()
{
    if (valueEditor == nullptr)
        return;

    // The qualified call takes the slider's own formatting and bypasses the override below.
    // Passing false sets the text without a change message.
    const auto text = juce::Slider::getTextFromValue (getValue());

    if (valueEditor->getText() != text)
        valueEditor->setText (text, false);
}

// With no decimal places to display, the value is rounded and given the slider's suffix: 12.6 with
// the suffix " dB" reads "13 dB".
juce::String FilmStripKnob::getTextFromValue (double v)
{
    if (getNumDecimalPlacesToDisplay() >= 1 && parameter != nullptr)
        return parameter->getText ((float) v, 2);

    return juce::String (juce::roundToInt (v)) + getTextValueSuffix();
}

double FilmStripKnob::getValueFromText (const juce::String& text)
{
    return parameter != nullptr ? (double) parameter->getValueForText (text) : 0.0;
}

void FilmStripKnob::lookAndFeelChanged()
{
    if (contextMenu != nullptr && &contextMenu->getLookAndFeel() != &getLookAndFeel())
        contextMenu->setLookAndFeel (&getLookAndFeel());
}

// A new value makes the text in an open editor stale, so the editor closes. This also runs inside
// returnPressed, whose setValue notifies synchronously.
void FilmStripKnob::valueChanged()
{
    if (valueEditor != nullptr && valueEditor->isVisible())
        valueEditor->setVisible (false);
}

//==============================================================================
void FilmStripKnob::positionValueBubble()
{
    // There is no null check here: callers must have tested valueDisplay first.
    valueDisplay->setText (getTextFromValue (getValue()));
    valueDisplay->setPosition (this);
    valueDisplay->repaint();
}

// A running timer means the bubble is already being followed, so the repeated calls during a drag
// neither restart it nor change its period.
void FilmStripKnob::showValueBubble (int periodMs)
{
    if (valueDisplay == nullptr || isTimerRunning() || ! editorHidden())
        return;

    valueDisplay->setVisible (true);
    startTimer (periodMs);
}

void FilmStripKnob::timerCallback()
{
    if (valueDisplay != nullptr)
        positionValueBubble();

    if (valueEditor != nullptr && valueEditor->isVisible())
        valueEditor->setVisible (false);
}

void FilmStripKnob::mouseEnter (const juce::MouseEvent& e)
{
    // The constrainer is prepared on entry because a later layout drag passes it to dragComponent.
    keepInsideParent (constrainer, *this);

    if (valueDisplay != nullptr && ! isTimerRunning() && editorHidden())
    {
        positionValueBubble();
        showValueBubble (100);
    }

    juce::Slider::mouseEnter (e);
}

void FilmStripKnob::mouseExit (const juce::MouseEvent& e)
{
    if (valueDisplay != nullptr)
    {
        valueDisplay->setVisible (false);
        stopTimer();
    }

    juce::Slider::mouseExit (e);
}

void FilmStripKnob::mouseDown (const juce::MouseEvent& e)
{
    if (layoutEditable)
    {
        dragger.startDraggingComponent (this, e);
        return;
    }

    // An empty currentModifiers falls back to the modifiers stored in the event. The menu branch
    // returns before juce::Slider sees the press, so opening the menu starts no value drag.
    const auto mods = currentModifiers ? currentModifiers() : e.mods;

    if (mods.isRightButtonDown() && contextMenuEnabled)
    {
        if (valueDisplay != nullptr)
            valueDisplay->setVisible (false);

        contextMenu->showMenu();
        return;
    }

    if (mods.isLeftButtonDown())
        showValueBubble (100);

    juce::Slider::mouseDown (e);
}

void FilmStripKnob::mouseDrag (const juce::MouseEvent& e)
{
    if (layoutEditable)
    {
        dragger.dragComponent (this, e, &constrainer);
        return;
    }

    showValueBubble (100);

    if (isEnabled())
        juce::Slider::mouseDrag (e);
}

void FilmStripKnob::mouseUp (const juce::MouseEvent& e)
{
    if (layoutEditable)
    {
        dragger.dragComponent (this, e, &constrainer);
        return;
    }

    if (valueDisplay != nullptr && ! isTimerRunning() && editorHidden())
        startTimer (300);

    juce::Slider::mouseUp (e);
}

void FilmStripKnob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    showValueBubble (100);
    juce::Slider::mouseWheelMove (e, wheel);
}

void FilmStripKnob::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! e.mods.isShiftDown())
    {
        if (isEnabled())
            juce::Slider::mouseDoubleClick (e);

        return;
    }

    // The timer must stop before the editor opens, or the next tick of timerCallback would hide
    // the editor again.
    if (valueDisplay != nullptr)
    {
        valueDisplay->setVisible (false);
        stopTimer();
    }

    if (valueEditor != nullptr)
        valueEditor->showAbove (*this);
}

bool FilmStripKnob::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    return layoutEditable && nudgeWithArrowKey (key, this);
}

//==============================================================================
FilmStripKnob::KnobPopupDisplayComponent::KnobPopupDisplayComponent (FilmStripKnob& o)
    : SK_HelpBubble (o, o.getLookAndFeel().getSliderPopupFont (o))
{
    // Font, placement and look-and-feel are read once, so the knob needs its final look-and-feel
    // before enableValuePopup is called.
    setAlwaysOnTop (true);
    setAllowedPlacement (o.getLookAndFeel().getSliderPopupPlacement (o));
    setLookAndFeel (&o.getLookAndFeel());
}

//==============================================================================
FilmStripKnob::KnobPopupEditorComponent::KnobPopupEditorComponent (juce::Component*, FilmStripKnob& k)
    : knob (k), font (k.getLookAndFeel().getSliderPopupFont (k))
{
    setFont (font);
    setAlwaysOnTop (true);
    setLookAndFeel (&k.getLookAndFeel());
    setSelectAllWhenFocused (true);
    setInputRestrictions (10, "0123456789.");
    setJustification (juce::Justification::centred);
}

void FilmStripKnob::KnobPopupEditorComponent::showAbove (FilmStripKnob& target)
{
    setText (target.getTextFromValue (target.getValue()), true);
    text = getText();

    // Text 40.2 pixels wide gives 41 + 18 = 59. A font height of 20 gives 32, and the top lies
    // 38.4 above the knob's, leaving a gap of about 6 pixels. Positions are in the coordinates of
    // the knob's parent.
    const int width = (int) std::ceil (font.getStringWidthFloat (text)) + 18;
    const int height = (int) (font.getHeight() * 1.6f);

    setBounds (target.getX() + target.getWidth() / 2 - width / 2,
               (int) ((float) target.getY() - (float) height * 1.2f),
               width, height);

    repaint();
    // The editor has to be visible before it can take keyboard focus.
    setVisible (true);
    grabKeyboardFocus();
}

void FilmStripKnob::KnobPopupEditorComponent::returnPressed()
{
    const auto newValue = knob.snapValue (knob.getValueFromText (getText()), juce::Slider::notDragging);

    // Only a real change reaches the host, wrapped in a gesture like the
    // slider's own text box does.
    if (newValue != knob.getValue())
    {
        // The synchronous notification makes listeners run between the drag start and the drag
        // end, which is sent when this scope closes.
        juce::Slider::ScopedDragNotification drag (knob);
        knob.setValue (newValue, juce::sendNotificationSync);
    }

    // Read back after setValue, so the text is the value the slider accepted. The hiding below is
    // still needed when the value did not change.
    knob.refreshEditorText();
    setVisible (false);
}

void FilmStripKnob::KnobPopupEditorComponent::escapePressed()
{
    setVisible (false);
}

void FilmStripKnob::KnobPopupEditorComponent::focusLost (FocusChangeType cause)
{
    // Clicking elsewhere closes the editor like escape does: the typed text is not applied.
    juce::TextEditor::focusLost (cause);
    setVisible (false);
}

} // namespace sonderik
