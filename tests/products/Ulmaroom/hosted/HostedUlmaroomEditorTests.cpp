// Opens the built Ulmaroom plug-in's own editor through JUCE's VST3 host,
// resizes it the way a host does and closes it, several times over; and
// reopens it at the size kept with "Save GUI Size".
#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "MessagePump.h"

#include <malloc.h>

namespace
{
    void pump (int milliseconds)    { sktest::pumpFor (milliseconds); }

    size_t heapInUse()              { return mallinfo2().uordblks; }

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

    class HostedUlmaroomEditor : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            formatManager.addFormat (new juce::VST3PluginFormat());

            juce::OwnedArray<juce::PluginDescription> found;
            formatManager.getFormat (0)->findAllTypesForFile (found, juce::File (SK_ULMAROOM_VST3_BUNDLE).getFullPathName());
            ASSERT_EQ (found.size(), 1);
            description = *found[0];
            instance = load();
            ASSERT_NE (instance, nullptr);
        }

        void TearDown() override
        {
            instance.reset();
            pump (50);
        }

        std::unique_ptr<juce::AudioPluginInstance> load()
        {
            juce::String error;
            auto loaded = formatManager.createPluginInstance (description, 48000.0, 512, error);
            EXPECT_NE (loaded, nullptr) << error;
            return loaded;
        }

        std::unique_ptr<juce::AudioProcessorEditor> open (juce::AudioPluginInstance& plugin)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditor());
            EXPECT_NE (editor, nullptr);

            if (editor != nullptr)
            {
                editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
                editor->setVisible (true);
                pump (150);
            }

            return editor;
        }

        void close (std::unique_ptr<juce::AudioProcessorEditor>& editor)
        {
            editor->setVisible (false);
            editor->removeFromDesktop();
            editor.reset();
            pump (150);
        }

        void openResizeAndClose (int openingWidth, int openingHeight)
        {
            auto editor = open (*instance);
            ASSERT_NE (editor, nullptr);
            EXPECT_EQ (dynamic_cast<juce::GenericAudioProcessorEditor*> (editor.get()), nullptr);
            // The host's window and the fixed aspect ratio may round by one pixel.
            EXPECT_NEAR (editor->getWidth(), openingWidth, 1);
            EXPECT_NEAR (editor->getHeight(), openingHeight, 1);

            struct Step { int w, h; int expectedW, expectedH; };
            const Step steps[] = {
                { 975, 672, 975, 672 },
                { 2000, 1400, 975, 672 },     // above the limit
                { 100, 100, 433, 298 },       // below it
                { 433, 298, 433, 298 },
                { 800, 551, 800, 551 },
            };

            for (const auto& s : steps)
            {
                editor->setSize (s.w, s.h);
                pump (60);
                EXPECT_NEAR (editor->getWidth(), s.expectedW, 1) << s.w << " x " << s.h;
                EXPECT_NEAR (editor->getHeight(), s.expectedH, 1) << s.w << " x " << s.h;
            }

            close (editor);
        }

        juce::AudioPluginFormatManager formatManager;
        juce::PluginDescription description;
        std::unique_ptr<juce::AudioPluginInstance> instance;
    };
}

TEST_F (HostedUlmaroomEditor, OpensResizesAndClosesTheEditorWithoutLeaks)
{
    ASSERT_TRUE (instance->hasEditor());
    const int topLevelBefore = juce::Desktop::getInstance().getNumComponents();

    // The first opening builds what lives as long as the plug-in (typefaces,
    // image cache); later ones must give back everything they take.
    openResizeAndClose (650, 448);
    ASSERT_FALSE (HasFatalFailure());
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), topLevelBefore);

    const auto heapBefore = heapInUse();
    constexpr int cycles = 4;

    for (int i = 0; i < cycles; ++i)
        openResizeAndClose (800, 551);

    const auto heapAfter = heapInUse();
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), topLevelBefore);
    EXPECT_EQ (instance->getActiveEditor(), nullptr);

    const auto growth = heapAfter > heapBefore ? heapAfter - heapBefore : 0;
    EXPECT_LT (growth / cycles, (size_t) 64 * 1024) << "heap grew by " << growth << " bytes over " << cycles << " openings";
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
