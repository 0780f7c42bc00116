#pragma once

#include "SK_ControlContextualMenu.h"
#include "SK_FloatParameterBase.h"
#include "SK_HelpBubble.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace sonderik
{

// The rotary control of the product windows: draws the frame of a pre-rendered
// film strip chosen by its value, shows a value bubble while hovered or
// dragged, takes a typed value on shift + double click, opens the parameter
// menu on right click and can be moved around in layout-edit mode.
class FilmStripKnob : public juce::Slider,
                      public juce::KeyListener,
                      public juce::Timer
{
public:
    FilmStripKnob (juce::Image filmStrip, int numFrames, bool isHorizontal, juce::AudioProcessorParameter* parameter);
    ~FilmStripKnob() override;

    void enableValuePopup (bool, bool typedEntry, juce::Component* parent);
    void enableContextMenu()                        { contextMenuEnabled = true; }
    void setLayoutEditable (bool editable)          { layoutEditable = editable; }

    int getFrameWidth (float scale) const           { return (int) ((float) frameWidth * scale); }
    int getFrameHeight (float scale) const          { return (int) ((float) frameHeight * scale); }

    // Index of the frame drawn for the current value (truncated, so the last
    // frame shows only at the maximum).
    int getFrameIndex();

    void refreshEditorText();

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void valueChanged() override;
    double getValueFromText (const juce::String&) override;
    juce::String getTextFromValue (double) override;

    using juce::Slider::keyPressed;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    void timerCallback() override;

    // The value bubble: the widgets' help bubble with the slider popup font
    // and placement of the look-and-feel; its own timer is not used.
    class KnobPopupDisplayComponent : public SK_HelpBubble
    {
    public:
        explicit KnobPopupDisplayComponent (FilmStripKnob& owner);

        void setText (const juce::String& newText)  { text = newText; }
    };

    // The typed-entry editor shown above the knob.
    class KnobPopupEditorComponent : public juce::TextEditor
    {
    public:
        KnobPopupEditorComponent (juce::Component* popupParent, FilmStripKnob& knob);

        void showAbove (FilmStripKnob& target);
        void returnPressed() override;
        void escapePressed() override;
        void focusLost (FocusChangeType) override;

        FilmStripKnob& knob;
        juce::Font font;
        juce::String text;
    };

    // Mouse buttons and modifiers as read at the press (real-time state);
    // replaceable so tests can stand in for a real pointer.
    std::function<juce::ModifierKeys()> currentModifiers = [] { return juce::ModifierKeys::getCurrentModifiersRealtime(); };

    juce::Image filmStrip;
    int numFrames;
    bool isHorizontal;
    int frameWidth = 0, frameHeight = 0;
    SK_FloatParameterBase* parameter;
    int parameterIndex = -1;
    std::unique_ptr<SK_ControlContextualMenu> contextMenu;
    std::unique_ptr<KnobPopupDisplayComponent> valueDisplay;
    std::unique_ptr<KnobPopupEditorComponent> valueEditor;
    juce::Component* popupParent = nullptr;
    bool layoutEditable = false;
    bool contextMenuEnabled = false;
    juce::ComponentDragger dragger;
    juce::ComponentBoundsConstrainer constrainer;

private:
    bool editorHidden() const       { return valueEditor == nullptr || ! valueEditor->isVisible(); }
    void showValueBubble (int periodMs);
    void positionValueBubble();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripKnob)
};

} // namespace sonderik
