#pragma once

#include "SK_FloatParameterBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace sonderik
{

// A vector-drawn rotary knob in two colours, used where a window has no film
// strip for a control. It carries its own two-item lock menu, a hover flag, an
// optional help label and, when attached, a typed-entry editor.
class SK_ColorKnob : public juce::Slider,
                     public juce::Timer
{
public:
    SK_ColorKnob (juce::Colour background, juce::Colour fill, SK_FloatParameterBase* parameter);
    ~SK_ColorKnob() override;

    void useDarkCapStyle()                          { lookAndFeel.knobStyle = 1; repaint(); }
    void useRingStyle()                             { lookAndFeel.knobStyle = 2; repaint(); }
    void enableContextMenu()                        { contextMenuEnabled = true; }
    void setMenuColours (juce::Colour background, juce::Colour text);
    bool isHoverActive() const noexcept             { return hoverActive; }
    // Shows the value as if hovered, until the mouse leaves the knob.
    void showValueDisplay()                         { hoverActive = true; hoverTimerRunning = true; stopTimer(); }
    // Shows the value (hover-active) for 300 ms after a change; the flag is
    // cleared on the first tick after that with no mouse button held.
    void showValueBriefly();
    void enableValuePopup (bool, bool, juce::Component* parent);

    void showContextMenu();
    juce::PopupMenu buildContextMenu();
    static void contextMenuCallback (int result, SK_ColorKnob* knob);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void valueChanged() override;
    double getValueFromText (const juce::String&) override;
    juce::String getTextFromValue (double) override;
    void timerCallback() override;

    class SK_ColorKnobLAF : public juce::LookAndFeel_V3
    {
    public:
        SK_ColorKnobLAF();

        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float pos,
                               float startAngle, float endAngle, juce::Slider&) override;
        juce::Font getSliderPopupFont (juce::Slider&) override;
        int getSliderPopupPlacement (juce::Slider&) override;
        void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
        void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                const juce::Colour* textColour) override;
        juce::Font getPopupMenuFont() override;
        void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
        void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
        void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                         const juce::Rectangle<float>& body) override;

        int knobStyle = 0;
    };

    // The typed-entry editor: like the film-strip knob's, but a minus sign is allowed.
    class KnobPopupEditorComponent : public juce::TextEditor
    {
    public:
        KnobPopupEditorComponent (juce::Component* popupParent, SK_ColorKnob& knob);

        void showAbove();
        void returnPressed() override;
        void escapePressed() override;
        void focusLost (FocusChangeType) override;

        SK_ColorKnob& knob;
        juce::Font font;
        juce::String text;
    };

    // Mouse buttons as read at the press (real-time state); replaceable in tests.
    std::function<juce::ModifierKeys()> currentModifiers = [] { return juce::ModifierKeys::getCurrentModifiersRealtime(); };

    juce::String helpText;
    juce::Label* helpLabel = nullptr;
    bool hoverActive = false;
    bool hoverTimerRunning = false;
    bool valuePeriodRunning = false;
    std::unique_ptr<KnobPopupEditorComponent> valueEditor;
    juce::Component* popupParent = nullptr;
    bool contextMenuEnabled = true;
    bool isLocked = false;
    bool unlockAllRequested = false;
    int parameterIndex = -1;
    SK_ColorKnobLAF lookAndFeel;
    SK_FloatParameterBase* parameter;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_ColorKnob)
};

} // namespace sonderik
