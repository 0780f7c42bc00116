#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The look of the Ulmaroom display panel: the "ALGORITHM: " caption, the
// algorithm selector with its dark popup menu and the value line, in the
// display face; decisions keyed on component names like the library's.
class QuillonLookAndFeel : public juce::LookAndFeel_V3
{
public:
    QuillonLookAndFeel();
    ~QuillonLookAndFeel() override = default;

    void setColourScheme (juce::Colour background, juce::Colour text, float alpha);

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options&) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    juce::Font getLabelFont (juce::Label&) override;

    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;

    // The embedded display face, made once on first use.
    static juce::Typeface::Ptr getTypefaceDisplay();

    float fontScale = 1.0f;
    juce::Colour cornerDarkColour { 0xff2b302c };
    juce::Colour cornerLightColour { 0xffe8e0cb };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillonLookAndFeel)
};
