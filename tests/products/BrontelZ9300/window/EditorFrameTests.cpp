/*
 * Checks how the editor frame holds a window laid out at a fixed 1920 by 1080 and fits it by a
 * transform, so that a resize changes the scale and not the layout. Sizes pass from the processor
 * or its settings into a newly opened editor, from there to the window scale and back to the
 * processor, and on closing to the settings when guiSizeSaved is on. The tests close the editor
 * with editor.reset(), because closing is the moment that saves.
 */
#include "Z9300WindowFixture.h"

using widget_tests::mouseEvent;

namespace
{
    // mat00 is the horizontal factor, which stands for both axes while the scale is uniform: an
    // editor 960 wide gives 960 / 1920 = 0.5.
    float windowScale (SK_Plugin_Window& w)   { return w.getTransform().mat00; }
}

TEST_F (Z9300WindowFixture, NewEditorOpensAtHalfSizeWithTheWindowScaledByHalf)
{
    openEditor();

    EXPECT_EQ (editor->getWidth(), 960);
    EXPECT_EQ (editor->getHeight(), 540);
    EXPECT_EQ (window().getBounds(), juce::Rectangle<int> (0, 0, 1920, 1080));
    EXPECT_EQ (window().getTransform(), juce::AffineTransform::scale (0.5f));
    EXPECT_EQ (window().getBoundsInParent(), juce::Rectangle<int> (0, 0, 960, 540));

    auto* corner = editor->getCorner();
    EXPECT_EQ (corner->getBounds(), juce::Rectangle<int> (940, 520, 20, 20));
    EXPECT_EQ (corner->getAlpha(), 0.0f);
    EXPECT_EQ (corner->defaultWidth, 1280);
    EXPECT_EQ (corner->defaultHeight, 720);
    EXPECT_TRUE (editor->isTimerRunning());
    EXPECT_EQ (editor->getTimerInterval(), 50);
}

TEST_F (Z9300WindowFixture, ConstrainerKeepsLimitsAndSixteenByNine)
{
    openEditor();

    const auto& c = editor->getSizeConstrainer();
    EXPECT_EQ (editor->getConstrainer(), &c);
    EXPECT_EQ (c.getMinimumWidth(), 853);
    EXPECT_EQ (c.getMinimumHeight(), 480);
    EXPECT_EQ (c.getMaximumWidth(), 2560);
    EXPECT_EQ (c.getMaximumHeight(), 1440);
    // The ratio is 16 / 9 rounded to float and then widened to double, so it differs from 16.0 /
    // 9.0 from the eighth decimal on.
    EXPECT_EQ (c.getFixedAspectRatio(), 1.7777777910232544);

    // Requests as a host or a corner drag makes them.
    struct Case { int w, h; };
    // The cases lie below both minimums, above both maximums, too wide (1400 x 600 is 2.33), too
    // tall (1000 x 900 is 1.11), exactly at the minimum, and over the width limit alone.
    const Case requests[] = { { 100, 100 }, { 5000, 5000 }, { 1400, 600 }, { 1000, 900 }, { 853, 480 }, { 3000, 1000 } };

    for (const auto& r : requests)
    {
        editor->setBoundsConstrained ({ editor->getX(), editor->getY(), r.w, r.h });

        SCOPED_TRACE (juce::String (r.w) + " x " + juce::String (r.h) + " -> " + editor->getBounds().toString());
        EXPECT_GE (editor->getWidth(), 853);
        EXPECT_GE (editor->getHeight(), 480);
        EXPECT_LE (editor->getWidth(), 2560);
        EXPECT_LE (editor->getHeight(), 1440);
        // Whole pixels cannot hold the ratio exactly: 853 / 480 is 1.7771 against 1.7778, so the
        // tolerance leaves room for rounding by a pixel.
        EXPECT_NEAR ((double) editor->getWidth() / editor->getHeight(), 16.0 / 9.0, 0.005);

        // Every change reaches the window scale and the processor.
        EXPECT_FLOAT_EQ (windowScale (window()), (float) editor->getWidth() / 1920.0f);
        EXPECT_EQ (processor->CurrentWidth, editor->getWidth());
        EXPECT_EQ (processor->CurrentHeight, editor->getHeight());
    }

    editor->setSize (853, 480);
    EXPECT_FLOAT_EQ (windowScale (window()), 0.44427083f);
}

TEST_F (Z9300WindowFixture, CornerDoubleClickGivesDefaultSizeAndShowsOnlyUnderThePointer)
{
    openEditor();
    // The offset of 30, 40 shows that the double click keeps the position and changes the size
    // alone.
    editor->setBounds (30, 40, 2560, 1440);

    auto* corner = editor->getCorner();
    corner->mouseEnter (mouseEvent (*corner));
    EXPECT_EQ (corner->getAlpha(), 1.0f);
    corner->mouseExit (mouseEvent (*corner));
    EXPECT_EQ (corner->getAlpha(), 0.0f);

    corner->mouseDoubleClick (mouseEvent (*corner, widget_tests::leftButton, 2));
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (30, 40, 1280, 720));
    EXPECT_EQ (corner->getBounds(), juce::Rectangle<int> (1260, 700, 20, 20));
    EXPECT_FLOAT_EQ (windowScale (window()), 1280.0f / 1920.0f);
    EXPECT_EQ (processor->CurrentWidth, 1280);
    EXPECT_EQ (processor->CurrentHeight, 720);
}

TEST_F (Z9300WindowFixture, OpeningSizeComesFromTheSettingsOnlyWhenSaveGuiSizeIsOn)
{
    auto& settings = processor->getSettings();
    processor->CurrentWidth = 1280;     // as a restored host state sets it
    processor->CurrentHeight = 720;

    settings.guiSizeSaved = false;
    // The saved size differs from the processor's 1280 x 720, so the width shows which source was
    // used.
    settings.savedWidth = 2560;
    settings.savedHeight = 1440;
    openEditor();
    EXPECT_EQ (editor->getBounds().getWidth(), 1280);
    // Close before switching guiSizeSaved on: closing with it on would store 1280 x 720 over the
    // 2560 x 1440 that the second opening has to find.
    editor.reset();

    settings.guiSizeSaved = true;
    openEditor();
    EXPECT_EQ (editor->getWidth(), 2560);
    EXPECT_EQ (editor->getHeight(), 1440);
}

TEST_F (Z9300WindowFixture, ClosingWritesTheSizeOnlyWhenSaveGuiSizeIsOn)
{
    auto& settings = processor->getSettings();
    const auto file = settings.getSettingsFile();
    file.deleteFile();

    settings.guiSizeSaved = false;
    const int widthBefore = settings.savedWidth;
    openEditor();
    editor->setSize (1280, 720);
    editor.reset();
    EXPECT_FALSE (file.existsAsFile());
    EXPECT_EQ (settings.savedWidth, widthBefore);

    settings.guiSizeSaved = true;
    openEditor();
    editor->setSize (2560, 1440);
    // Two resizes show that the size at closing is stored, not the first or the largest.
    editor->setSize (1600, 900);
    editor.reset();
    EXPECT_EQ (settings.savedWidth, 1600);
    EXPECT_EQ (settings.savedHeight, 900);
    ASSERT_TRUE (file.existsAsFile());

    SK_PluginSettings reread;
    reread.loadSettings (file);
    EXPECT_EQ (reread.savedWidth, 1600);
    EXPECT_EQ (reread.savedHeight, 900);
    EXPECT_TRUE (reread.guiSizeSaved);
}

TEST_F (Z9300WindowFixture, ASizeThatCannotBeSavedOnClosingIsReportedOnce)
{
    auto& settings = processor->getSettings();
    const auto file = settings.getSettingsFile();
    file.deleteFile();
    ASSERT_TRUE (file.createDirectory());   // a directory where the file belongs

    // Raised warnings are remembered beyond one editor, so a key left by an earlier test would
    // keep this one from being shown.
    SK_PluginProcessor::forgetRaisedWarnings();
    juce::StringArray shown;
    SK_PluginProcessor::setWarningPresenter ([&] (const juce::String& text) { shown.add (text); });

    settings.guiSizeSaved = true;

    for (int i = 0; i < 2; ++i)
    {
        openEditor();
        editor->setSize (1600, 900);
        editor.reset();
    }

    EXPECT_EQ (SK_PluginProcessor::getRaisedWarnings(), juce::StringArray ("settings-save"));
    EXPECT_TRUE (sktest::pumpUntil ([&] { return shown.size() == 1; }, 2000));
    sktest::pumpFor (30);
    EXPECT_EQ (shown.size(), 1);
    EXPECT_TRUE (file.isDirectory());

    // The presenter captures the local shown by reference, so it has to be removed before the test
    // returns.
    SK_PluginProcessor::setWarningPresenter (nullptr);
    SK_PluginProcessor::forgetRaisedWarnings();
    file.deleteRecursively();
}

TEST_F (Z9300WindowFixture, ADamagedSavedSizeStillOpensAUsableWindow)
{
    auto& settings = processor->getSettings();
    settings.guiSizeSaved = true;

    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (-5, 20000) })
    {
        settings.savedWidth = size.x;
        settings.savedHeight = size.y;
        openEditor();
        EXPECT_GE (editor->getWidth(), 853);
        EXPECT_LE (editor->getHeight(), 1440);
        // Even the smallest allowed width gives 853 / 1920 = 0.444, while a saved width of 0 taken
        // as it stands would scale the window to nothing.
        EXPECT_GT (windowScale (window()), 0.4f);
        editor.reset();
    }
}

TEST_F (Z9300WindowFixture, ProcessorCreatesTheProductEditor)
{
    std::unique_ptr<juce::AudioProcessorEditor> created (processor->createEditorIfNeeded());
    ASSERT_NE (created, nullptr);
    EXPECT_NE (dynamic_cast<Z9300AudioProcessorEditor*> (created.get()), nullptr);
    EXPECT_EQ (created->getWidth(), 960);
    // JUCE expects the processor to be told before its editor is deleted; created destroys the
    // editor just after this, at the end of the scope.
    processor->editorBeingDeleted (created.get());
}

TEST_F (Z9300WindowFixture, AboutWindowShowsTheProductsBuildIds)
{
    openEditor();
    ASSERT_NE (window().aboutComponent, nullptr);

    EXPECT_EQ (window().aboutComponent->panel.versionLabel.getText(),
               "v1.3\r\n(b0042.201e46c)\r\nFramework version: b0772.3b2e829");
}
