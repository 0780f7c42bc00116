/*
 * Checks the editor of KestraneWindowFixture from the outside: its size limits, the scaled window
 * inside it, the header controls, the painted images and a few knob settings. The window is laid
 * out at a fixed design size of 1960 x 592, and the editor fits it by setting a scale transform,
 * so child bounds here are design coordinates while editor bounds are real pixels. Each test calls
 * openEditor() first, because editor, window() and the find helpers are used on the opened editor.
 * Menu choices are sent synchronously, so their effect can be checked on the next line.
 */
#include "KestraneWindowFixture.h"

using widget_tests::mouseEvent;

namespace
{
    // mat00 is the horizontal factor of the transform. Reading it alone is enough because the
    // constrainer test also checks that mat11, the vertical factor, equals it.
    float windowScale (SK_Plugin_Window& w)   { return w.getTransform().mat00; }
}

TEST_F (KestraneWindowFixture, NewEditorOpensAtHalfTheDesignWithTheWindowScaledByHalf)
{
    openEditor();

    EXPECT_EQ (editor->getWidth(), 980);
    EXPECT_EQ (editor->getHeight(), 296);
    // getBounds() ignores the component's own transform and getBoundsInParent() applies it. The
    // window therefore reports 1960 x 592 here and 980 x 296 two lines further down, both at a
    // scale of 0.5.
    EXPECT_EQ (window().getBounds(), juce::Rectangle<int> (0, 0, 1960, 592));
    EXPECT_EQ (window().getTransform(), juce::AffineTransform::scale (0.5f));
    EXPECT_EQ (window().getBoundsInParent(), juce::Rectangle<int> (0, 0, 980, 296));

    auto* corner = editor->getCorner();
    // The corner fills the last 20 pixels on both axes of the editor: 980 - 20 = 960 and 296 - 20
    // = 276. Its default size is what a double-click returns to.
    EXPECT_EQ (corner->getBounds(), juce::Rectangle<int> (960, 276, 20, 20));
    EXPECT_EQ (corner->getAlpha(), 0.0f);
    EXPECT_EQ (corner->defaultWidth, 980);
    EXPECT_EQ (corner->defaultHeight, 296);
    EXPECT_TRUE (editor->isTimerRunning());
    EXPECT_EQ (editor->getTimerInterval(), 50);
    EXPECT_EQ (window().currentPage, 0);
}

TEST_F (KestraneWindowFixture, ConstrainerKeepsLimitsAndTheWideRatio)
{
    openEditor();

    const auto& c = editor->getSizeConstrainer();
    EXPECT_EQ (editor->getConstrainer(), &c);
    // The limits are two thirds and one and a half times the default size, in whole pixels: 980 *
    // 2 / 3 = 653.3 gives 653, 296 * 2 / 3 = 197.3 gives 197, and the maximum is 1470 x 444.
    EXPECT_EQ (c.getMinimumWidth(), 653);
    EXPECT_EQ (c.getMinimumHeight(), 197);
    EXPECT_EQ (c.getMaximumWidth(), 1470);
    EXPECT_EQ (c.getMaximumHeight(), 444);
    // The division is done in float and widened afterwards. 980.0 / 296.0 in double rounds
    // differently, so this exact comparison would fail with it.
    EXPECT_EQ (c.getFixedAspectRatio(), (double) (980.0f / 296.0f));

    struct Case { int w, h; };
    // The requests are, in order: below both minimums, above both maximums, far too wide, too
    // tall, exactly the minimum, and too wide at the maximum height.
    const Case requests[] = { { 100, 100 }, { 5000, 5000 }, { 1400, 200 }, { 700, 400 }, { 653, 197 }, { 3000, 444 } };

    for (const auto& r : requests)
    {
        // setBoundsConstrained() sends the request through the constrainer, which a plain
        // setBounds() would bypass.
        editor->setBoundsConstrained ({ editor->getX(), editor->getY(), r.w, r.h });

        SCOPED_TRACE (juce::String (r.w) + " x " + juce::String (r.h) + " -> " + editor->getBounds().toString());
        EXPECT_GE (editor->getWidth(), 653);
        EXPECT_GE (editor->getHeight(), 197);
        EXPECT_LE (editor->getWidth(), 1470);
        EXPECT_LE (editor->getHeight(), 444);
        // Whole pixels can't hold the ratio exactly, hence the tolerance: 653 / 197 is 3.3147
        // against the ideal 3.3108.
        EXPECT_NEAR ((double) editor->getWidth() / editor->getHeight(), 980.0 / 296.0, 0.02);

        // Both axes scale by the width ratio; the processor keeps the size for the state.
        EXPECT_FLOAT_EQ (windowScale (window()), (float) editor->getWidth() / 1960.0f);
        EXPECT_EQ (window().getTransform().mat11, window().getTransform().mat00);
        EXPECT_EQ (processor->CurrentWidth, editor->getWidth());
        EXPECT_EQ (processor->CurrentHeight, editor->getHeight());
    }
}

TEST_F (KestraneWindowFixture, CornerDoubleClickAndSizeItemsKeepTheTopLeftPosition)
{
    openEditor();
    // Starts at the largest size and away from the origin, so both a missing size change and a
    // reset position would show in the checks below.
    editor->setBounds (30, 40, 1470, 444);

    auto* corner = editor->getCorner();
    corner->mouseDoubleClick (mouseEvent (*corner, widget_tests::leftButton, 2));
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (30, 40, 980, 296));
    EXPECT_FLOAT_EQ (windowScale (window()), 0.5f);

    struct Item { int id; juce::Rectangle<int> expected; };
    // The order makes each choice a real change: from 980 left by the double-click to 653, then
    // 1470, then back to 980.
    const Item items[] = {
        { 203, { 30, 40, 653, 197 } },     // Small
        { 205, { 30, 40, 1470, 444 } },    // Big
        { 204, { 30, 40, 980, 296 } },     // Default
    };

    auto& logoMenu = *findAs<juce::ComboBox> ("logoMenu");

    for (const auto& item : items)
    {
        logoMenu.setSelectedId (item.id, juce::sendNotificationSync);
        EXPECT_EQ (editor->getBounds(), item.expected) << item.id;
        // The selection is checked after messages have been pumped, so the menu may clear itself
        // asynchronously. An id of 0 means that a ComboBox has nothing selected.
        widget_tests::pumpMessages (20);
        EXPECT_EQ (logoMenu.getSelectedId(), 0) << "the menu is cleared for the next choice";
    }
}

TEST_F (KestraneWindowFixture, HeaderSitsAtItsDesignPlaces)
{
    openEditor();

    struct Row { const char* name; juce::Rectangle<int> bounds; };
    // Places in design coordinates, independent of the window's scale. From hqButton to delButton
    // the controls touch edge to edge: prevButton ends at 701 + 54 = 755, where presetMenu starts,
    // and that ends at 755 + 450 = 1205, where nextButton starts. Moving one means moving its
    // neighbours.
    const Row rows[] = {
        { "logoMenu",      { 64, 22, 206, 58 } },
        { "presetMenu",    { 755, 18, 450, 54 } },
        { "prevButton",    { 701, 18, 54, 54 } },
        { "nextButton",    { 1205, 18, 54, 54 } },
        { "saveButton",    { 1259, 18, 54, 54 } },
        { "delButton",     { 1313, 18, 54, 54 } },
        { "resetButton",   { 647, 18, 54, 54 } },
        { "randButton",    { 593, 18, 54, 54 } },
        { "hqButton",      { 539, 16, 54, 54 } },
        { "pluginVersion", { 1407, 18, 496, 54 } },
    };

    for (const auto& r : rows)
    {
        auto* c = find (r.name);
        ASSERT_NE (c, nullptr) << r.name;
        EXPECT_EQ (c->getBounds(), r.bounds) << r.name;
        EXPECT_TRUE (c->isVisible()) << r.name;
    }

    auto* bell = find ("newsBell");
    ASSERT_NE (bell, nullptr);
    // The bell is required to exist in either case; the newsfeed setting decides its visibility,
    // and its place is checked when it is shown.
    EXPECT_EQ (bell->isVisible(), processor->isNewsfeedEnabled());

    if (processor->isNewsfeedEnabled())
    {
        EXPECT_EQ (bell->getBounds(), juce::Rectangle<int> (1347, 6, 80, 80));
    }

    // The version label names the product, and the refresh writes the same.
    auto* version = findAs<juce::Label> ("pluginVersion");
    EXPECT_EQ (version->getText(), "Kestrane - v1.9");
    window().refreshFromProcessor();
    EXPECT_EQ (version->getText(), "Kestrane - v1.9");

    // The logo lies under the logo menu, scaled to a quarter.
    ASSERT_NE (window().logo, nullptr);
    EXPECT_TRUE (window().logo->getBoundsInParent().intersects (juce::Rectangle<int> (64, 22, 206, 58)));
    // A lower child index is painted earlier, so the logo must come before the menu in the child
    // list to lie beneath it.
    EXPECT_EQ (window().getIndexOfChildComponent (window().logo.get()) < window().getIndexOfChildComponent (&*window().logoMenu), true);
}

TEST_F (KestraneWindowFixture, PaintsHeaderStripAndThePageBackground)
{
    openEditor();

    const auto& c = controls();
    ASSERT_TRUE (c.headerStrip.isValid());
    EXPECT_EQ (c.headerStrip.getBounds(), juce::Rectangle<int> (0, 0, 1960, 86));

    for (const auto& image : c.pageImages)
    {
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 1960, 592));
        // Row 40 falls inside the 86 rows of the header strip. A page image that was opaque there
        // could cover the strip, depending on the order of painting.
        EXPECT_EQ (image.getPixelAt (100, 40).getAlpha(), 0) << "the top rows are left to the header strip";
        EXPECT_EQ (image.getPixelAt (100, 300).getAlpha(), 255);
    }

    // The same size as the bounds of echoTimeModeBg in the page tests, so these pictures fit it
    // unscaled.
    for (const auto& image : c.echoModeImages)
        EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 56, 52));

    // Each page draws its own picture under the header.
    window().showPage (0);
    const auto main = widget_tests::render (window());
    window().showPage (2);
    const auto diffusion = widget_tests::render (window());
    // The point (500, 40) lies in the strip between logoMenu, which ends at x 270, and hqButton,
    // which starts at 539, so no header control from the table above covers it.
    EXPECT_EQ (main.getPixelAt (500, 40), diffusion.getPixelAt (500, 40));
    EXPECT_NE (main.getPixelAt (980, 140), diffusion.getPixelAt (980, 140));
}

TEST_F (KestraneWindowFixture, KnobStripsHaveTheirFrameSizes)
{
    openEditor();

    struct Row { const char* id; int w, h; };
    // Two frame sizes are in use, and they equal the knob bounds expected in the page tests, so at
    // scale 1 a frame fills its knob without stretching.
    const Row rows[] = { { "INPUT", 88, 90 }, { "LFCUT", 88, 90 }, { "ER12", 116, 118 }, { "DIFF", 116, 118 },
                         { "MODAMT", 116, 118 }, { "ER1S", 88, 90 }, { "DIFF16S", 88, 90 }, { "DEQG", 88, 90 } };

    for (const auto& r : rows)
    {
        auto* knob = findAs<sonderik::FilmStripKnob> (r.id);
        ASSERT_NE (knob, nullptr) << r.id;
        EXPECT_EQ (knob->getFrameWidth (1.0f), r.w) << r.id;
        EXPECT_EQ (knob->getFrameHeight (1.0f), r.h) << r.id;
    }
}

TEST_F (KestraneWindowFixture, DoubleClickValuesFollowTheKnobTable)
{
    openEditor();

    struct Row { const char* id; double value; };
    // Values are on the slider's own scale. Neighbours can differ, as DIFF14S returns to 0.01 and
    // DIFF13S to 0.5, so a shared value for the whole row would fail here.
    const Row rows[] = { { "INPUT", 0.5 }, { "LFCUT", 1.0 }, { "PREDLY", 0.0 }, { "ERMIX", 1.0 }, { "SMOOTH", 0.3 },
                         { "DIFF14S", 0.01 }, { "DIFF13S", 0.5 }, { "DLOWF", 0.5 } };

    for (const auto& r : rows)
    {
        auto* knob = findAs<juce::Slider> (r.id);
        ASSERT_NE (knob, nullptr) << r.id;
        EXPECT_TRUE (knob->isDoubleClickReturnEnabled()) << r.id;
        EXPECT_NEAR (knob->getDoubleClickReturnValue(), r.value, 1.0e-6) << r.id;
    }

    auto* diff = findAs<juce::Slider> ("DIFF");
    // DIFF is compared with the parameter's own default instead of a literal, so the two have to
    // change together.
    EXPECT_NEAR (diff->getDoubleClickReturnValue(), param (KestraneParameters::diffusion).getDefaultValue(), 1.0e-6);
}

TEST_F (KestraneWindowFixture, AboutAndSettingsFitTheProduct)
{
    openEditor();
    auto& logoMenu = *findAs<juce::ComboBox> ("logoMenu");
    // Item 4 of the logo menu opens the about view, which must cover the whole window, while its
    // panel stays within the 592 rows of the design height.
    logoMenu.setSelectedId (4, juce::sendNotificationSync);

    auto& about = *window().aboutComponent;
    EXPECT_TRUE (about.isVisible());
    EXPECT_EQ (about.getBounds(), window().getLocalBounds());
    EXPECT_EQ (about.panel.getWidth(), 285);
    EXPECT_EQ (about.panel.getHeight(), 582);
    EXPECT_TRUE (about.panel.contentBox.getText().startsWith ("Echo/Reverb based on early digital reverbs of the late 70s.\r\n\r\n"));
    EXPECT_TRUE (about.panel.versionLabel.getText().contains ("v1.9"));

    auto& panel = window().settingsWindow->panel;
    // isVisible() reports a component's own flag and not whether its parents are showing, so the
    // rows can be checked without opening the settings window.
    EXPECT_TRUE (panel.presetsRow.isVisible());
    EXPECT_TRUE (panel.legacyParametersSwitch.isVisible());
    EXPECT_FALSE (panel.settingsRow.isVisible());
    EXPECT_FALSE (panel.samplesRow.isVisible());
    EXPECT_FALSE (panel.irRow.isVisible());
}
