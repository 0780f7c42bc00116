/*
 * Supplies fonts, colours and drawing for the display panel, passing the painting of popup menus
 * to helpers shared with pluginLookAndFeel. Fonts are chosen by component name, so renaming a
 * label or combo box silently gives it the fallback font. The constructor sets starting colours,
 * and setColourScheme overwrites the popup menu ones and adds those for bubbles, tooltips and
 * slider text boxes.
 */
#include "QuillonLookAndFeel.h"

#include "SK_Typefaces.h"
#include "pluginLookAndFeel.h"
#include "UlmaroomFontData.h"

#include <cmath>

using namespace juce;

namespace
{
    // Turns an alpha of 0..1 into a byte: 0.85 gives 216.75 and so 217, and 0.5 gives 127.5, which
    // goes to the even 128.
    uint8 alphaByte (float alpha) noexcept
    {
        // The negated test also catches NaN, which a plain alpha <= 0 would let through to the
        // cast.
        if (! (alpha > 0.0f))
            return 0;
        if (alpha >= 1.0f)
            return 255;
        return (uint8) std::nearbyint (alpha * 255.0f);    // ties to even
    }

    // Names whose labels get the display face. algoMenu is among them because
    // createComboBoxTextBox names a box's text label after the box.
    bool isDisplayName (const String& name)
    {
        return name == "algoMenu" || name == "algoLabel" || name == "paramLabel";
    }
}

QuillonLookAndFeel::QuillonLookAndFeel()
{
    setColour (PopupMenu::highlightedBackgroundColourId, Colour (0xffe8e0cb));
    setColour (PopupMenu::highlightedTextColourId, Colour (0xff2b302c));
    setColour (PopupMenu::backgroundColourId, Colour (0xff2b302c));
    setColour (PopupMenu::textColourId, Colour (0xffe8e0cb));
    setColour (TextEditor::highlightColourId, Colour (0xffdedddd));
    setColour (TextEditor::outlineColourId, Colour (0xff313030));
}

Typeface::Ptr QuillonLookAndFeel::getTypefaceDisplay()
{
    static const Typeface::Ptr face = Typeface::createSystemTypefaceFor (UlmaroomFontData::PTN77F_ttf,
                                                                         UlmaroomFontData::PTN77F_ttfSize);
    return face;
}

void QuillonLookAndFeel::setColourScheme (Colour background, Colour text, float alpha)
{
    const auto a = alphaByte (alpha);
    const auto bg = background.withAlpha (a);
    const auto tx = text.withAlpha (a);

    // text goes in with its own alpha, so menu entries and their highlight do not fade with the
    // background. bg and tx carry the alpha argument.
    setColour (PopupMenu::highlightedBackgroundColourId, text);
    setColour (PopupMenu::highlightedTextColourId, bg);
    setColour (PopupMenu::backgroundColourId, bg);
    setColour (PopupMenu::textColourId, text);
    setColour (BubbleComponent::backgroundColourId, bg);
    setColour (BubbleComponent::outlineColourId, tx);
    setColour (TooltipWindow::textColourId, tx);
    setColour (Slider::textBoxBackgroundColourId, bg);
    setColour (Slider::textBoxOutlineColourId, tx);
    setColour (Slider::textBoxHighlightColourId, tx);
    setColour (Slider::textBoxTextColourId, tx);
}

//==============================================================================
void QuillonLookAndFeel::drawPopupMenuBackground (Graphics& g, int width, int height)
{
    pluginLookAndFeel::paintPopupMenuBackground (*this, g, width, height);
}

void QuillonLookAndFeel::drawPopupMenuItem (Graphics& g, const Rectangle<int>& area, bool isSeparator, bool isActive,
                                            bool isHighlighted, bool isTicked, bool hasSubMenu, const String& text,
                                            const String& shortcutKeyText, const Drawable* icon, const Colour* textColourToUse)
{
    // Square highlight on enabled items only; a narrower arrow slot sized from the full menu font.
    pluginLookAndFeel::PopupItemStyle style;
    style.roundedHighlight = false;
    style.highlightInactive = false;
    style.fadeByAlpha = true;
    style.arrowSpaceScale = 1.0f;
    style.arrowFromFittedFont = false;

    pluginLookAndFeel::paintPopupMenuItem (*this, g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu,
                                           text, shortcutKeyText, icon, textColourToUse, getPopupMenuFont(), style);
}

Font QuillonLookAndFeel::getPopupMenuFont()
{
    return Font (34.0f);
}

Component* QuillonLookAndFeel::getParentComponentForMenuOptions (const PopupMenu::Options& options)
{
    return pluginLookAndFeel::menuParentFor (options);
}

//==============================================================================
void QuillonLookAndFeel::drawComboBox (Graphics& g, int width, int height, bool, int, int, int, int, ComboBox& box)
{
    // Both colours come from the box, so a box that sets them transparent shows nothing but its
    // text. No arrow is drawn.
    g.fillAll (box.findColour (ComboBox::backgroundColourId));
    g.setColour (box.findColour (ComboBox::outlineColourId));
    g.drawRect (0, 0, width, height, 1);
}

Font QuillonLookAndFeel::getComboBoxFont (ComboBox& box)
{
    const auto name = box.getName();

    if (name == "presetMenu")
        return makeFont (getTypefaceRegular(), 16.0f);
    if (name == "sampleMenu")
        return Font (12.0f);
    // Follows the box height up to a limit, then scales: a height of 30 gives 25.5, while 50 would
    // give 42.5 and is held at 32, each times fontScale.
    if (name == "algoMenu")
        return makeFont (getTypefaceRegular(), jmin ((float) box.getHeight() * 0.85f, 32.0f) * fontScale);

    return Font (14.0f);
}

Label* QuillonLookAndFeel::createComboBoxTextBox (ComboBox& box)
{
    // The box takes ownership of the label. Its name has to be the box's, since getLabelFont
    // decides by it.
    return new Label (box.getName(), {});
}

void QuillonLookAndFeel::positionComboBoxText (ComboBox& box, Label& label)
{
    // The label covers all but the left column and the bottom row; no room is set aside for an
    // arrow.
    label.setBounds (1, 0, box.getWidth() - 1, box.getHeight() - 1);
    label.setFont (getComboBoxFont (box));
}

Font QuillonLookAndFeel::getLabelFont (Label& label)
{
    if (isDisplayName (label.getName()))
        return makeFont (getTypefaceDisplay(), 26.0f * fontScale).withExtraKerningFactor (0.1f);

    return makeFont (getTypefaceBold(), 22.0f);
}

void QuillonLookAndFeel::drawCornerResizer (Graphics& g, int w, int h, bool, bool)
{
    const float fw = (float) w, fh = (float) h;
    const float t = jmin (fw, fh) * 0.075f;

    // Four diagonals, from the full one between opposite corners (i = 0) to a short one near the
    // bottom right (i = 0.9). Each light line has a dark one beside it, shifted by the thickness
    // t, which is 1.5 for a 20 by 20 corner. The ends lie one pixel outside, so they are clipped
    // at the edge.
    for (float i : { 0.0f, 0.3f, 0.6f, 0.9f })
    {
        g.setColour (cornerLightColour);
        g.drawLine (fw * i, fh + 1.0f, fw + 1.0f, fh * i, t);
        g.setColour (cornerDarkColour);
        g.drawLine (fw * i + t, fh + 1.0f, fw + 1.0f, fh * i + t, t);
    }
}
