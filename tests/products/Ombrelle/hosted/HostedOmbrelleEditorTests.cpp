// Opens the built plug-in's own editor through JUCE's VST3 host, resizes it
// the way a host does and closes it, several times over.
#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "MessagePump.h"

#include <malloc.h>

namespace
{
    void pump (int milliseconds)    { sktest::pumpFor (milliseconds); }
    size_t heapInUse()              { return mallinfo2().uordblks; }

    class HostedOmbrelleEditor : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            formatManager.addFormat (new juce::VST3PluginFormat());

            juce::OwnedArray<juce::PluginDescription> found;
            formatManager.getFormat (0)->findAllTypesForFile (found, juce::File (SK_OMBRELLE_VST3_BUNDLE).getFullPathName());
            ASSERT_EQ (found.size(), 1);

            juce::String error;
            instance = formatManager.createPluginInstance (*found[0], 48000.0, 512, error);
            ASSERT_NE (instance, nullptr) << error;
        }

        void TearDown() override
        {
            instance.reset();
            pump (50);
        }

        void openResizeAndClose (int openingWidth, int openingHeight)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditor());
            ASSERT_NE (editor, nullptr);
            EXPECT_EQ (dynamic_cast<juce::GenericAudioProcessorEditor*> (editor.get()), nullptr);

            editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
            editor->setVisible (true);
            pump (150);

            EXPECT_EQ (editor->getWidth(), openingWidth);
            EXPECT_EQ (editor->getHeight(), openingHeight);

            struct Step { int w, h; int expectedW, expectedH; };
            const Step steps[] = {
                { 1056, 466, 1056, 466 },
                { 1584, 699, 1584, 699 },
                { 704, 310, 704, 311 },        // the host's constrainer rounds 704 / (1056 / 466) up
                { 300, 200, 704, 311 },        // below the limits
                { 4000, 4000, 1584, 699 },     // above them
                { 1200, 530, 1200, 530 },
            };

            for (const auto& s : steps)
            {
                editor->setSize (s.w, s.h);
                pump (60);
                EXPECT_EQ (editor->getWidth(), s.expectedW) << s.w << " x " << s.h;
                EXPECT_EQ (editor->getHeight(), s.expectedH) << s.w << " x " << s.h;
            }

            editor->setVisible (false);
            editor->removeFromDesktop();
            editor.reset();
            pump (150);
        }

        juce::AudioPluginFormatManager formatManager;
        std::unique_ptr<juce::AudioPluginInstance> instance;
    };
}

TEST_F (HostedOmbrelleEditor, OpensResizesAndClosesTheEditorWithoutLeaks)
{
    ASSERT_TRUE (instance->hasEditor());
    const int topLevelBefore = juce::Desktop::getInstance().getNumComponents();

    // The first opening builds what lives as long as the plug-in (typefaces,
    // image cache); later ones must give back everything they take. A new
    // instance opens at 1056 x 466, a reopened editor at its last size.
    openResizeAndClose (1056, 466);
    ASSERT_FALSE (HasFatalFailure());
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), topLevelBefore);

    const auto heapBefore = heapInUse();
    constexpr int cycles = 4;

    for (int i = 0; i < cycles; ++i)
        openResizeAndClose (1200, 530);

    const auto heapAfter = heapInUse();
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), topLevelBefore);
    EXPECT_EQ (instance->getActiveEditor(), nullptr);

    // A leaked window would keep its widgets, strips and look-and-feel.
    const auto growth = heapAfter > heapBefore ? heapAfter - heapBefore : 0;
    EXPECT_LT (growth / cycles, (size_t) 64 * 1024) << "heap grew by " << growth << " bytes over " << cycles << " openings";
}
