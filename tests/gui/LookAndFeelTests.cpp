/*
 * Checks the embedded typefaces and the look and feel that styles the plugin's controls. Label
 * fonts are looked up by component name, and a combo box reaches the same lookup because its text
 * label carries the box's name. The typeface getters hand out shared objects, so fonts are
 * compared by pointer. The remaining tests cover the colour scheme, the parent chosen for popup
 * menus, and the corner resizer, which is drawn into an image and read back.
 */
#include "GuiTestHelpers.h"

#include "SK_Typefaces.h"
#include "pluginLookAndFeel.h"

namespace
{
    struct FontCase { const char* name; bool bold; float height; };

    // Rows cover three outcomes: a full name with its own style, a name that merely contains a
    // known fragment, such as cab_lw_list, which gets regular at 24, and everything else, the
    // empty name included, which falls back to bold at 24.
    constexpr FontCase labelFonts[] = {
        { "presetMenu",         false, 28.0f },
        { "pluginVersion",      false, 18.0f },
        { "circuitMenu",        true,  20.0f },
        { "about_title",        true,  24.0f },
        { "about_contentBox",   false, 20.0f },
        { "about_versionLabel", false, 20.0f },
        { "about_footerLabel",  false, 20.0f },
        { "lw_main",            true,  20.0f },   // exact row wins over "contains lw_"
        { "loaw_main",          true,  20.0f },
        { "cab_lw_list",        false, 24.0f },
        { "xloaw_y",            false, 24.0f },
        { "fwcLabel",           true,  24.0f },
        { "",                   true,  24.0f },
        { "About_Title",        true,  24.0f },   // case matters
    };
}

TEST (Typefaces, AreEmbeddedAndShared)
{
    auto regular = getTypefaceRegular();
    auto bold = getTypefaceBold();
    auto icons = getTypefaceIcons();
    ASSERT_NE (regular, nullptr);
    ASSERT_NE (bold, nullptr);
    ASSERT_NE (icons, nullptr);

    // Repeated calls must return the same object, because the font tests below compare raw
    // typeface pointers.
    EXPECT_EQ (regular.get(), getTypefaceRegular().get());
    EXPECT_NE (regular.get(), bold.get());
    EXPECT_EQ (regular->getName(), bold->getName());   // one family, two styles
    EXPECT_EQ (icons->getName(), "FontAwesome");

    // Every glyph the windows draw from the icon font exists.
    for (juce::juce_wchar code : { 0xf0a2, 0xf07b, 0xf026, 0xf0d9, 0xf0da, 0xf0c7, 0xf00d, 0xf013, 0xf074, 0xf01e })
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        icons->getGlyphPositions (juce::String::charToString (code), glyphs, offsets);
        // Asserted because glyphs[0] is read next.
        ASSERT_EQ (glyphs.size(), 1);
        juce::Path outline;
        EXPECT_TRUE (icons->getOutlineForGlyph (glyphs[0], outline));
        // Having a glyph is not enough, since one with an empty outline would draw nothing. A
        // failure prints the code in hex to match the list above.
        EXPECT_FALSE (outline.isEmpty()) << std::hex << (int) code;
    }
}

TEST (PluginLookAndFeel, LabelFontIsChosenByComponentName)
{
    pluginLookAndFeel laf;
    for (const auto& c : labelFonts)
    {
        SCOPED_TRACE (c.name);
        juce::Label label (c.name);
        label.setFont (juce::Font (50.0f));   // the label's own font is ignored
        const auto font = laf.getLabelFont (label);
        EXPECT_EQ (font.getTypefacePtr().get(), (c.bold ? getTypefaceBold() : getTypefaceRegular()).get());
        EXPECT_FLOAT_EQ (font.getHeight(), c.height);
    }
}

TEST (PluginLookAndFeel, ComboBoxTextFonts)
{
    pluginLookAndFeel laf;

    juce::ComboBox preset ("presetMenu"), logo ("logoMenu"), other ("eqFivePresetMenu");
    for (auto* box : { &preset, &logo, &other })
        box->setLookAndFeel (&laf);

    // The box font sets the label's own font...
    auto boxFont = laf.getComboBoxFont (preset);
    EXPECT_EQ (boxFont.getTypefacePtr().get(), getTypefaceRegular().get());
    EXPECT_FLOAT_EQ (boxFont.getHeight(), 24.0f);
    EXPECT_FLOAT_EQ (laf.getComboBoxFont (other).getHeight(), 28.0f);

    // ...but the text label is named after the box, so the label table draws it.
    std::unique_ptr<juce::Label> presetLabel (laf.createComboBoxTextBox (preset));
    std::unique_ptr<juce::Label> logoLabel (laf.createComboBoxTextBox (logo));
    EXPECT_EQ (presetLabel->getName(), "presetMenu");
    // The boxes have no size yet. This first call matters for the font it gives each label; the
    // bounds are checked after a second call, once the boxes are sized.
    laf.positionComboBoxText (preset, *presetLabel);
    laf.positionComboBoxText (logo, *logoLabel);
    EXPECT_FLOAT_EQ (presetLabel->getFont().getHeight(), 24.0f);
    // One label, two answers: its own font is 24 high, but the presetMenu row of the name table
    // gives 28.
    EXPECT_FLOAT_EQ (laf.getLabelFont (*presetLabel).getHeight(), 28.0f);
    EXPECT_EQ (laf.getLabelFont (*presetLabel).getTypefacePtr().get(), getTypefaceRegular().get());
    EXPECT_EQ (logoLabel->getFont().getTypefacePtr().get(), getTypefaceRegular().get());
    // logoMenu has no row in the table, so its label falls back to bold although its own font is
    // regular.
    EXPECT_EQ (laf.getLabelFont (*logoLabel).getTypefacePtr().get(), getTypefaceBold().get());

    // Label bounds: the logo menu leaves room on the right.
    preset.setSize (450, 54);
    logo.setSize (206, 58);
    laf.positionComboBoxText (preset, *presetLabel);
    laf.positionComboBoxText (logo, *logoLabel);
    EXPECT_EQ (presetLabel->getBounds(), juce::Rectangle<int> (1, 0, 449, 53));
    // The width is the box width less its height plus 15, here 163, and the height is 58 - 2 = 56.
    // The preset label instead loses a single pixel each way, 450 x 54 becoming 449 x 53.
    EXPECT_EQ (logoLabel->getBounds(), juce::Rectangle<int> (1, 1, 206 - 58 + 15, 56));

    // A component must not be left pointing at a destroyed look and feel, and this reset ensures
    // that whatever the order of the declarations above.
    for (auto* box : { &preset, &logo, &other })
        box->setLookAndFeel (nullptr);
}

TEST (PluginLookAndFeel, ColourSchemeAlphaIsClampedAndRounded)
{
    struct Case { float alpha; juce::uint8 expected; };
    // 0.5 * 255 = 127.5 rounds up to 128 and 0.95 * 255 = 242.25 rounds down to 242. Values
    // outside 0 to 1 are clamped first.
    const Case cases[] = { { 0.5f, 128 }, { 1.2f, 255 }, { -1.0f, 0 }, { 0.95f, 242 }, { 0.0f, 0 }, { 1.0f, 255 } };

    const juce::Colour background (0xff353535), text (0xffdcdcdc);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.alpha);
        // A new object for each case keeps colours set by the previous alpha from hiding a missing
        // update.
        pluginLookAndFeel laf;
        laf.setColourScheme (background, text, c.alpha);
        EXPECT_EQ (laf.findColour (juce::PopupMenu::backgroundColourId), background.withAlpha (c.expected));
        EXPECT_EQ (laf.findColour (juce::PopupMenu::highlightedTextColourId), background.withAlpha (c.expected));
        EXPECT_EQ (laf.findColour (juce::BubbleComponent::outlineColourId), text.withAlpha (c.expected));
        EXPECT_EQ (laf.findColour (juce::TooltipWindow::textColourId), text.withAlpha (c.expected));
        EXPECT_EQ (laf.findColour (juce::Slider::textBoxTextColourId), text.withAlpha (c.expected));
        EXPECT_EQ (laf.findColour (juce::TextEditor::textColourId), text.withAlpha (c.expected));
        // Menu text stays opaque.
        EXPECT_EQ (laf.findColour (juce::PopupMenu::textColourId), text);
        // A highlighted row swaps the two colours, but only its text takes the alpha; the bar
        // behind it stays opaque like the normal menu text.
        EXPECT_EQ (laf.findColour (juce::PopupMenu::highlightedBackgroundColourId), text);
    }
}

TEST (PluginLookAndFeel, MenusOpenInsideTheTargetsParent)
{
    pluginLookAndFeel laf;
    juce::Component window, control;
    window.addAndMakeVisible (control);

    auto options = juce::PopupMenu::Options().withTargetComponent (&control);
    EXPECT_EQ (laf.getParentComponentForMenuOptions (options), &window);

    juce::Component lone;
    // A target without a parent leaves nothing to open inside, so the result is null and not the
    // target itself.
    EXPECT_EQ (laf.getParentComponentForMenuOptions (juce::PopupMenu::Options().withTargetComponent (&lone)), nullptr);
    // An explicit parent in the options is returned as it is, with no target needed.
    EXPECT_EQ (laf.getParentComponentForMenuOptions (juce::PopupMenu::Options().withParentComponent (&window)), &window);
}

TEST (PluginLookAndFeel, CornerResizerDrawsFourLinePairs)
{
    pluginLookAndFeel laf;
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    {
        juce::Graphics g (image);
        laf.drawCornerResizer (g, 40, 40, false, false);
    }
    // Walk the bottom row: a light run starts at x = 0, 12, 24 and 36.
    int lightRuns = 0;
    bool inLight = false;
    for (int x = 0; x < 40; ++x)
    {
        const auto c = image.getPixelAt (x, 39);
        // Needs a pixel more than half opaque and fairly bright, so dark or faint pixels end a
        // run.
        const bool light = c.getAlpha() > 128 && c.getBrightness() > 0.6f;
        // Counts only the step from dark to light, so a run several pixels wide counts once.
        // inLight starts out false so that the run beginning at x = 0 is counted too.
        if (light && ! inLight)
            ++lightRuns;
        inLight = light;
    }
    EXPECT_EQ (lightRuns, 4);
}
