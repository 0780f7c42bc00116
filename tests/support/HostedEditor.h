// Opens a built plug-in's own editor through JUCE's VST3 host, resizes it the
// way a host does and closes it, several times over, watching for leaks.
#pragma once

#include "HostedPlugin.h"
#include "MessagePump.h"

#include <malloc.h>

#include <vector>

namespace sktest
{
    class HostedEditor : public HostedPlugin
    {
    public:
        // A size the host asks for and the size the editor takes.
        struct Step { int w, h; int expectedW, expectedH; };

    protected:
        explicit HostedEditor (const char* path) : HostedPlugin (path) {}

        void SetUp() override
        {
            HostedPlugin::SetUp();

            if (HasFatalFailure())
                return;

            instance = load();
            ASSERT_NE (instance, nullptr);
        }

        void TearDown() override
        {
            instance.reset();
            pumpFor (50);
        }

        static size_t heapInUse()    { return mallinfo2().uordblks; }

        // The plug-in's editor, shown in a desktop window as a host shows it.
        static std::unique_ptr<juce::AudioProcessorEditor> open (juce::AudioPluginInstance& plugin)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditor());
            EXPECT_NE (editor, nullptr);

            if (editor != nullptr)
            {
                editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
                editor->setVisible (true);
                pumpFor (150);
            }

            return editor;
        }

        static void close (std::unique_ptr<juce::AudioProcessorEditor>& editor)
        {
            editor->setVisible (false);
            editor->removeFromDesktop();
            editor.reset();
            pumpFor (150);
        }

        // Opens the editor, resizes it through the plug-in's own limits and
        // closes it. Sizes may be off by tolerance pixels where the
        // constrainer rounds; the opening size too where openingTolerance says.
        void openResizeAndClose (int openingWidth, int openingHeight, const std::vector<Step>& steps, int tolerance)
        {
            auto editor = open (*instance);
            ASSERT_NE (editor, nullptr);
            EXPECT_EQ (dynamic_cast<juce::GenericAudioProcessorEditor*> (editor.get()), nullptr);

            EXPECT_NEAR (editor->getWidth(), openingWidth, openingTolerance);
            EXPECT_NEAR (editor->getHeight(), openingHeight, openingTolerance);

            for (const auto& s : steps)
            {
                editor->setSize (s.w, s.h);
                pumpFor (60);
                EXPECT_NEAR (editor->getWidth(), s.expectedW, tolerance) << s.w << " x " << s.h;
                EXPECT_NEAR (editor->getHeight(), s.expectedH, tolerance) << s.w << " x " << s.h;
            }

            close (editor);
        }

        // The first opening builds what lives as long as the plug-in
        // (typefaces, image cache); later ones must give back everything they
        // take. A new instance opens at its default size, a reopened editor
        // at the last size of the steps.
        void expectOpensResizesAndClosesWithoutLeaks (int defaultWidth, int defaultHeight,
                                                      const std::vector<Step>& steps, int tolerance = 0)
        {
            ASSERT_TRUE (instance->hasEditor());
            ASSERT_FALSE (steps.empty());
            const int topLevelBefore = juce::Desktop::getInstance().getNumComponents();

            openResizeAndClose (defaultWidth, defaultHeight, steps, tolerance);
            ASSERT_FALSE (HasFatalFailure());
            EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), topLevelBefore);

            const auto heapBefore = heapInUse();
            constexpr int cycles = 4;

            for (int i = 0; i < cycles; ++i)
                openResizeAndClose (steps.back().expectedW, steps.back().expectedH, steps, tolerance);

            const auto heapAfter = heapInUse();
            EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), topLevelBefore);
            EXPECT_EQ (instance->getActiveEditor(), nullptr);

            // A leaked window would keep its widgets, pages and look-and-feel.
            const auto growth = heapAfter > heapBefore ? heapAfter - heapBefore : 0;
            EXPECT_LT (growth / cycles, (size_t) 64 * 1024) << "heap grew by " << growth << " bytes over " << cycles << " openings";
        }

        std::unique_ptr<juce::AudioPluginInstance> instance;
        int openingTolerance = 0;
    };
}
