#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The look-and-feel of the product windows. The window owns one, gives it its
// colour scheme and sets it on itself; every child without a look-and-feel of
// its own draws through it. Label and combo-box fonts are chosen by the
// component's name, so a window styles its text by naming its widgets.
class pluginLookAndFeel : public juce::LookAndFeel_V3
{
public:
    pluginLookAndFeel();
    ~pluginLookAndFeel() override;

    // Alpha is clamped to 0..1 and applied to the background and text colours.
    void setColourScheme (juce::Colour background, juce::Colour text, float alpha);

    // Image button
    void drawImageButton (juce::Graphics&, juce::Image*, int imageX, int imageY, int imageW, int imageH,
                          const juce::Colour& overlayColour, float imageOpacity, juce::ImageButton&) override;

    // Text editor
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    // Bubble
    void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                     const juce::Rectangle<float>& body) override;

    // Popup menu
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options&) override;

    // Combo box
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    // Label
    juce::Font getLabelFont (juce::Label&) override;

    // Slider
    juce::Font getSliderPopupFont (juce::Slider&) override;
    int getSliderPopupPlacement (juce::Slider&) override;

    // Resizable window
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    void drawResizableFrame (juce::Graphics&, int w, int h, const juce::BorderSize<int>&) override;

    juce::Colour lightColour { 0xffe8e0cb };
    juce::Colour darkColour { 0xff2b302c };

    // The label font rule on its own, for any component name.
    static juce::Font fontForLabelName (const juce::String& name);

    // How a look-and-feel's popup menu items differ from the plug-in windows' ones.
    struct PopupItemStyle
    {
        bool roundedHighlight = true;      // inset rounded bar, else the plain item rectangle
        bool highlightInactive = true;     // disabled items also show the highlight
        bool fadeByAlpha = false;          // disabled text: multiply the colour's alpha, else force opacity
        float arrowSpaceScale = 1.5f;      // room kept for the sub-menu arrow, in arrow heights
        bool arrowFromFittedFont = true;   // arrow sized from the fitted font, else from the unfitted one
    };

    // The popup menu drawing shared by the product look-and-feels; colours come from `lf`.
    static void paintPopupMenuBackground (juce::LookAndFeel& lf, juce::Graphics&, int width, int height);
    static void paintPopupMenuItem (juce::LookAndFeel& lf, juce::Graphics&, const juce::Rectangle<int>& area,
                                    bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                    bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                                    const juce::Drawable* icon, const juce::Colour* textColour,
                                    const juce::Font& font, const PopupItemStyle& style);
    // A menu opens over its target's parent, so it scales with the window.
    static juce::Component* menuParentFor (const juce::PopupMenu::Options&);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (pluginLookAndFeel)
};
