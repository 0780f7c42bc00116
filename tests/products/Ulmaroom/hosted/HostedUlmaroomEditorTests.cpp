// Reopens the built Ulmaroom plug-in's editor through JUCE's VST3 host at the
// size kept with "Save GUI Size" (the resizing every product shares is in
// tests/products/hosted).
#include "HostedEditor.h"

namespace
{
    void pump (int milliseconds)    { sktest::pumpFor (milliseconds); }

    // The product's settings file, found by what it holds.
    juce::File settingsFile()
    {
        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

        for (const auto& entry : juce::RangedDirectoryIterator (home, true, "*", juce::File::findFiles))
        {
            const auto file = entry.getFile();

            if (file.getSize() < 100000 && file.loadFileAsString().contains ("guiSizeSaved")
                && file.loadFileAsString().contains ("Ulmaroom"))
                return file;
        }

        return {};
    }

    class HostedUlmaroomEditor : public sktest::HostedEditor
    {
    protected:
        // The host's window and the fixed aspect ratio may round by one pixel.
        HostedUlmaroomEditor() : HostedEditor (SK_ULMAROOM_VST3_BUNDLE)    { openingTolerance = 1; }
    };
}

TEST_F (HostedUlmaroomEditor, SaveGuiSizeGivesANewEditorTheSavedSize)
{
    // Without it, a new instance's editor opens at the default.
    {
        auto editor = open (*instance);
        ASSERT_NE (editor, nullptr);
        editor->setSize (975, 672);
        pump (60);
        close (editor);
    }

    auto second = load();
    ASSERT_NE (second, nullptr);
    {
        auto editor = open (*second);
        ASSERT_NE (editor, nullptr);
        EXPECT_NEAR (editor->getWidth(), 650, 1);
        close (editor);
    }
    second.reset();
    instance.reset();
    pump (50);

    // Switch "Save GUI Size" on in the settings file, as the settings window stores it.
    auto file = settingsFile();
    ASSERT_TRUE (file.existsAsFile());
    auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    xml->setAttribute ("guiSizeSaved", "1");
    xml->setAttribute ("savedWidth", 433);
    xml->setAttribute ("savedHeight", 298);
    ASSERT_TRUE (xml->writeTo (file));

    instance = load();
    ASSERT_NE (instance, nullptr);
    {
        auto editor = open (*instance);
        ASSERT_NE (editor, nullptr);
        EXPECT_NEAR (editor->getWidth(), 433, 1);
        EXPECT_NEAR (editor->getHeight(), 298, 1);

        // Closing keeps the size the user left it at, for the next editor of any instance.
        editor->setSize (800, 551);
        pump (60);
        close (editor);
    }

    auto third = load();
    ASSERT_NE (third, nullptr);
    auto editor = open (*third);
    ASSERT_NE (editor, nullptr);
    EXPECT_NEAR (editor->getWidth(), 800, 1);
    EXPECT_NEAR (editor->getHeight(), 551, 1);
    close (editor);
}
