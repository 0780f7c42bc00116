/*
 * Draws the windows' widgets for JUCE and picks their fonts and colours. The popup menu colours
 * set by the constructor or by setColourScheme() are looked up again at each paint, so a new
 * scheme shows at the next repaint. Menu drawing goes through static functions that take the
 * look-and-feel and a PopupItemStyle as arguments, so another look-and-feel can share it with its
 * own colours and variations. Label fonts come from a table searched by component name.
 */
#include "pluginLookAndFeel.h"
#include "SK_HelpBubble.h"

#include "SK_Typefaces.h"

using namespace juce;

pluginLookAndFeel::pluginLookAndFeel()
{
    // Starting colours, written as ARGB: 0xe6 is an alpha of 230 out of 255, about 90%.
    // setColourScheme() replaces the menu, bubble and tooltip ones but leaves the text editor
    // highlight, its outline and the caret as set here.
    setColour (PopupMenu::highlightedBackgroundColourId, Colour (0xffe8e0cb));
    setColour (PopupMenu::highlightedTextColourId,       Colour (0xe62b302c));
    setColour (PopupMenu::backgroundColourId,            Colour (0xe62b302c));
    setColour (PopupMenu::textColourId,                  Colour (0xffe8e0cb));
    setColour (BubbleComponent::backgroundColourId,      Colour (0xd525251d));
    setColour (BubbleComponent::outlineColourId,         Colour (0xd5eeece7));
    setColour (TooltipWindow::textColourId,              Colour (0xd5eeece7));
    setColour (TextEditor::highlightColourId,            Colour (0xffdedddd));
    setColour (TextEditor::outlineColourId,              Colour (0xff313030));
    setColour (CaretComponent::caretColourId,            Colour (0xffdedddd));
}

pluginLookAndFeel::~pluginLookAndFeel() = default;

void pluginLookAndFeel::setColourScheme (Colour background, Colour text, float alpha)
{
    // The ends are handled before the cast, since a value outside 0 to 255 doesn't fit a uint8. An
    // alpha of 0.85 gives 216.75, rounded to 217.
    const uint8 a = alpha <= 0.0f ? 0 : alpha >= 1.0f ? 255 : (uint8) roundToInt (alpha * 255.0f);
    const auto B = background.withAlpha (a);
    const auto T = text.withAlpha (a);

    // Menu text and the highlight bar use the text colour with its own alpha, so a translucent
    // menu background doesn't fade them. B and T have their alpha replaced, not multiplied.
    setColour (PopupMenu::highlightedBackgroundColourId, text);
    setColour (PopupMenu::highlightedTextColourId, B);
    setColour (PopupMenu::backgroundColourId, B);
    setColour (PopupMenu::textColourId, text);
    setColour (PopupMenu::headerTextColourId, text);
    setColour (BubbleComponent::backgroundColourId, B);
    setColour (BubbleComponent::outlineColourId, T);
    setColour (TooltipWindow::textColourId, T);
    setColour (Slider::textBoxBackgroundColourId, B);
    setColour (Slider::textBoxOutlineColourId, T);
    setColour (Slider::textBoxHighlightColourId, T);
    setColour (Slider::textBoxTextColourId, T);
    setColour (TextEditor::textColourId, T);
}

//==============================================================================
void pluginLookAndFeel::drawImageButton (Graphics& g, Image* image, int imageX, int imageY, int imageW, int imageH,
                                         const Colour& overlayColour, float imageOpacity, ImageButton& button)
{
    // Dims the image pass alone; the overlay below keeps its own alpha. An opacity of 0.5 becomes
    // 0.15.
    if (! button.isEnabled())
        imageOpacity *= 0.3f;

    AffineTransform t = RectanglePlacement (RectanglePlacement::stretchToFit)
                            .getTransformToFit (image->getBounds().toFloat(),
                                                Rectangle<int> (imageX, imageY, imageW, imageH).toFloat());

    // An opaque overlay would cover the image completely, so the image isn't drawn under it. A
    // half-transparent overlay gets both passes.
    if (! overlayColour.isOpaque())
    {
        g.setOpacity (imageOpacity);
        g.drawImageTransformed (*image, t, false);
    }

    if (! overlayColour.isTransparent())
    {
        g.setColour (overlayColour);
        // The last argument fills the image's alpha channel with the current colour, so the
        // overlay follows the image's shape and not its rectangle.
        g.drawImageTransformed (*image, t, true);
    }
}

//==============================================================================
void pluginLookAndFeel::fillTextEditorBackground (Graphics& g, int width, int height, TextEditor& editor)
{
    // The 2-unit stroke is centred on the path, so the inset of 1 keeps it inside the editor: at
    // width 100 the path runs from 1 to 99 and the stroke from 0 to 100.
    Rectangle<float> r (1.0f, 1.0f, (float) width - 2.0f, (float) height - 2.0f);
    // Text editors borrow the slider text box colours, which setColourScheme() sets.
    g.setColour (editor.findColour (Slider::textBoxBackgroundColourId));
    g.fillRoundedRectangle (r, 6.0f);
    Path p;
    p.addRoundedRectangle (r, 6.0f);
    g.setColour (editor.findColour (Slider::textBoxOutlineColourId));
    g.strokePath (p, PathStrokeType (2.0f, PathStrokeType::curved, PathStrokeType::rounded));
}

// Left empty because fillTextEditorBackground() has already stroked the rounded outline; the
// inherited version would add a rectangular one.
void pluginLookAndFeel::drawTextEditorOutline (Graphics&, int, int, TextEditor&) {}

//==============================================================================
void pluginLookAndFeel::drawBubble (Graphics& g, BubbleComponent& bubble, const Point<float>&, const Rectangle<float>& body)
{
    sonderik::drawRoundedBubble (g, bubble, body);
}

//==============================================================================
void pluginLookAndFeel::drawPopupMenuBackground (Graphics& g, int width, int height)
{
    paintPopupMenuBackground (*this, g, width, height);
}

void pluginLookAndFeel::drawPopupMenuItem (Graphics& g, const Rectangle<int>& area, bool isSeparator, bool isActive,
                                           bool isHighlighted, bool isTicked, bool hasSubMenu, const String& text,
                                           const String& shortcutKeyText, const Drawable* icon, const Colour* textColourToUse)
{
    // The defaults of PopupItemStyle are this look-and-feel's own choices, so changing a default
    // changes these menus.
    paintPopupMenuItem (*this, g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text,
                        shortcutKeyText, icon, textColourToUse, getPopupMenuFont(), PopupItemStyle {});
}

Font pluginLookAndFeel::getPopupMenuFont()
{
    return Font (34.0f);
}

Component* pluginLookAndFeel::getParentComponentForMenuOptions (const PopupMenu::Options& options)
{
    return menuParentFor (options);
}

void pluginLookAndFeel::paintPopupMenuBackground (LookAndFeel& lf, Graphics& g, int width, int height)
{
    g.setColour (lf.findColour (PopupMenu::backgroundColourId));
    // At width 200 the panel runs from 0.5 to 199.5. jmax() keeps an empty menu from giving a
    // negative size.
    g.fillRoundedRectangle (0.5f, 0.5f, (float) jmax (width - 1, 0), (float) jmax (height - 1, 0), 8.0f);
}

void pluginLookAndFeel::paintPopupMenuItem (LookAndFeel& lf, Graphics& g, const Rectangle<int>& area, bool isSeparator,
                                            bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                            const String& text, const String& shortcutKeyText, const Drawable* icon,
                                            const Colour* textColourToUse, const Font& menuFont, const PopupItemStyle& style)
{
    if (isSeparator)
    {
        // Two 1-unit lines, dark above light, across the middle: in a row 10 high, 4 units are
        // skipped and the lines fall at 4 and 5.
        auto r = area.reduced (5, 0);
        r.removeFromTop (r.getHeight() / 2 - 1);
        g.setColour (Colour (0x33000000));
        g.fillRect (r.removeFromTop (1));
        g.setColour (Colour (0x66ffffff));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    auto textColour = textColourToUse != nullptr ? *textColourToUse : lf.findColour (PopupMenu::textColourId);
    auto r = area.reduced (2);

    if (isHighlighted && (isActive || style.highlightInactive))
    {
        g.setColour (lf.findColour (PopupMenu::highlightedBackgroundColourId));
        if (style.roundedHighlight)
            g.fillRoundedRectangle ((float) r.getX() + 4.0f, (float) r.getY() + 2.0f,
                                    (float) jmax (r.getWidth() - 8, 0), (float) jmax (r.getHeight() - 4, 0), 8.0f);
        else
            g.fillRect (r);
        // Replaces even a colour given for this item, as that one may not show against the
        // highlight bar.
        textColour = lf.findColour (PopupMenu::highlightedTextColourId);
    }

    // The two ways differ for colours that are already translucent: at alpha 0.9, multiplying
    // gives 0.27, while setOpacity() replaces the alpha and gives 0.3.
    if (style.fadeByAlpha)
    {
        g.setColour (isActive ? textColour : textColour.withMultipliedAlpha (0.3f));
    }
    else
    {
        g.setColour (textColour);
        if (! isActive)
            g.setOpacity (0.3f);
    }

    auto font = menuFont;
    // Shrinks the font to fit the row but never enlarges it: a row 26 high allows 20, so a font of
    // 34 is drawn at 20.
    const auto maxFontHeight = (float) area.getHeight() / 1.3f;
    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);
    g.setFont (font);

    // The icon column is taken from every item, with or without an icon, so the texts line up. A
    // row 40 high leaves 36 after the inset, and so a column 45 wide.
    auto iconArea = r.removeFromLeft ((r.getHeight() * 5) / 4).reduced (3).toFloat();
    if (icon != nullptr)
        icon->drawWithin (g, iconArea, RectanglePlacement::centred | RectanglePlacement::onlyReduceInSize, 1.0f);
    else if (isTicked)
        g.fillEllipse (iconArea.getCentreX() - 4.0f, iconArea.getCentreY() - 4.0f, 10.0f, 10.0f);

    if (hasSubMenu)
    {
        // An ascent of 20 gives an arrow 12 high and 7.2 wide. With arrowSpaceScale at 1.5 it
        // takes 18 units off the row, which keeps the text clear of it.
        const auto arrowH = 0.6f * (style.arrowFromFittedFont ? font : menuFont).getAscent();
        const auto x = (float) r.removeFromRight ((int) (arrowH * style.arrowSpaceScale)).getX();
        const auto cy = (float) r.getCentreY();
        Path arrow;
        arrow.addTriangle (x, cy - arrowH * 0.5f, x, cy + arrowH * 0.5f, x + arrowH * 0.6f, cy);
        g.fillPath (arrow);
    }

    r.removeFromRight (3);
    g.drawFittedText (text, r, Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto f2 = font;
        f2.setHeight (f2.getHeight() * 0.75f);
        f2.setHorizontalScale (0.95f);
        g.setFont (f2);
        g.drawText (shortcutKeyText, r, Justification::centredRight, true);
    }
}

Component* pluginLookAndFeel::menuParentFor (const PopupMenu::Options& options)
{
    if (auto* target = options.getTargetComponent())
        if (auto* parent = target->getParentComponent())
            return parent;

    // Reached when there is no target or the target has no parent. A null result makes JUCE open
    // the menu as a desktop window.
    return options.getParentComponent();
}

//==============================================================================
void pluginLookAndFeel::drawComboBox (Graphics& g, int width, int height, bool, int, int, int, int, ComboBox& box)
{
    g.fillAll (box.findColour (ComboBox::backgroundColourId));

    if (box.isEnabled() && box.hasKeyboardFocus (false))
    {
        g.setColour (box.findColour (ComboBox::buttonColourId));
        g.drawRect (0, 0, width, height, 2);
    }
    else
    {
        g.setColour (box.findColour (ComboBox::outlineColourId));
        g.drawRect (0, 0, width, height, 1);
    }

    // Drawn over the focus frame as well, so an opaque outline leaves just the inner unit of that
    // 2-unit frame in view.
    g.setColour (box.findColour (ComboBox::outlineColourId));
    g.drawRect (0, 0, width, height, 1);
}

Font pluginLookAndFeel::getComboBoxFont (ComboBox& box)
{
    const auto name = box.getName();
    if (name == "presetMenu" || name == "logoMenu")
        return makeFont (getTypefaceRegular(), 24.0f);
    return Font (28.0f);
}

Label* pluginLookAndFeel::createComboBoxTextBox (ComboBox& box)
{
    // The label takes the box's name because getLabelFont() looks fonts up by it: "presetMenu"
    // gives 28 there, against 24 from getComboBoxFont(). The combo box takes ownership of the
    // label.
    return new Label (box.getName(), String());
}

void pluginLookAndFeel::positionComboBoxText (ComboBox& box, Label& label)
{
    // The logo menu's text stops short of the right end: a box of 206 by 58 gets a label 163 wide
    // and 56 high.
    if (box.getName().contains ("logoMenu"))
        label.setBounds (1, 1, box.getWidth() - box.getHeight() + 15, box.getHeight() - 2);
    else
        label.setBounds (1, 0, box.getWidth() - 1, box.getHeight() - 1);

    label.setFont (getComboBoxFont (box));
}

//==============================================================================
Font pluginLookAndFeel::fontForLabelName (const String& name)
{
    struct Row { const char* name; bool bold; float height; };
    static constexpr Row exact[] = {
        { "presetMenu",         false, 28.0f },
        { "pluginVersion",      false, 18.0f },
        { "circuitMenu",        true,  20.0f },
        { "about_title",        true,  24.0f },
        { "about_contentBox",   false, 20.0f },
        { "about_versionLabel", false, 20.0f },
        { "about_footerLabel",  false, 20.0f },
        { "lw_main",            true,  20.0f },
        { "loaw_main",          true,  20.0f },
    };

    // Whole names are tried before the fragments below, so "lw_main" gets bold 20 although it also
    // contains "lw_", which alone gives regular 24. A name that matches nothing, such as an empty
    // one, ends at bold 24.
    for (const auto& row : exact)
        if (name == row.name)
            return makeFont (row.bold ? getTypefaceBold() : getTypefaceRegular(), row.height);

    if (name.contains ("lw_") || name.contains ("loaw_"))
        return makeFont (getTypefaceRegular(), 24.0f);

    return makeFont (getTypefaceBold(), 24.0f);
}

Font pluginLookAndFeel::getLabelFont (Label& label)
{
    return fontForLabelName (label.getName());
}

Font pluginLookAndFeel::getSliderPopupFont (Slider&)
{
    return makeFont (getTypefaceBold(), 24.0f);
}

int pluginLookAndFeel::getSliderPopupPlacement (Slider&)
{
    return BubbleComponent::above;
}

//==============================================================================
void pluginLookAndFeel::drawCornerResizer (Graphics& g, int w, int h, bool, bool)
{
    const float fw = (float) w, fh = (float) h;
    const float t = jmin (fw, fh) * 0.075f;

    for (float i : { 0.0f, 0.3f, 0.6f, 0.9f })
    {
        g.setColour (lightColour);
        g.drawLine (fw * i, fh + 1.0f, fw + 1.0f, fh * i, t);
        g.setColour (darkColour);
        g.drawLine (fw * i + t, fh + 1.0f, fw + 1.0f, fh * i + t, t);
    }
}

void pluginLookAndFeel::drawResizableFrame (Graphics&, int, int, const BorderSize<int>&) {}
