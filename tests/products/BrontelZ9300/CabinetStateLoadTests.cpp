// Cabinet files named by a host state: read by the loader thread, never by
// the thread that restores the state; hostile files are refused, the
// cabinet in use plays on, and the user is told once.
#include "Z9300TestSupport.h"
#include "HostileImpulseFiles.h"
#include "MessagePump.h"

using namespace hostile_impulse;

namespace
{
    void restoreCabinetA (Z9300AudioProcessor& p, const juce::String& path)
    {
        juce::XmlElement state ("Z9300_Preset");
        state.setAttribute ("majorVersion", 1);
        state.setAttribute ("minorVersion", 3);
        state.setAttribute ("cabFileA", path);
        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary (state, chunk);
        p.setStateInformation (chunk.getData(), (int) chunk.getSize());
    }

    // What cabinet A's convolution makes of a click, from a cleared history.
    std::vector<float> clickThroughCabinetA (Z9300AudioProcessor& p)
    {
        auto& cab = Z9300ProcessorTestAccess (p).dualCab().cabA;
        cab.convolution.reset();
        juce::AudioBuffer<float> block (2, 512);
        std::vector<float> heard;

        // The convolver takes a new response with a cross-fade over a few blocks.
        for (int b = 0; b < 8; ++b)
        {
            block.clear();

            if (b == 7)
                block.setSample (0, 0, 1.0f);

            cab.convolveChannels (block.getArrayOfWritePointers(), 2, 512);
        }

        heard.assign (block.getReadPointer (0), block.getReadPointer (0) + 512);
        return heard;
    }

    class CabinetStateLoad : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            SK_PluginProcessor::forgetRaisedWarnings();
            SK_PluginProcessor::setWarningPresenter ([] (const juce::String&) {});
            processor.prepareToPlay (48000.0, 512);
            good = folder.get().getChildFile ("in-use.wav");
            ASSERT_TRUE (folder.make (rows[9]).moveFileTo (good));
            ASSERT_TRUE (processor.loadCabinetFile (0, good.getFullPathName()));
        }

        void TearDown() override
        {
            sktest::pumpFor (20);
            SK_PluginProcessor::setWarningPresenter (nullptr);
            SK_PluginProcessor::forgetRaisedWarnings();
        }

        Folder folder;
        Z9300AudioProcessor processor;
        juce::File good;
    };
}

TEST_F (CabinetStateLoad, HostileFilesAreRefusedAndTheCabinetInUsePlaysOn)
{
    ASSERT_STREQ (rows[9].fileName, "good.wav");
    const auto goodClick = clickThroughCabinetA (processor);
    ASSERT_GT (*std::max_element (goodClick.begin(), goodClick.end()), 0.01f);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto file = folder.make (row);
        const auto peakBefore = peakResidentKb();
        SK_PluginProcessor::forgetRaisedWarnings();
        auto& cab = Z9300ProcessorTestAccess (processor).dualCab().cabA;
        cab.impulseChanged = false;

        // Restored twice, as hosts do; the loader thread may have the files
        // already, and the call waits for it.
        withinWatchdog (row.name, [&]
        {
            restoreCabinetA (processor, file.getFullPathName());
            restoreCabinetA (processor, file.getFullPathName());
            processor.loadRequestedCabinets();
        });

        EXPECT_LT (peakResidentKb() - peakBefore, 64 * 1024);

        if (row.loads)
        {
            EXPECT_EQ (processor.getCabinetFile (0), file.getFullPathName());
            EXPECT_TRUE (cab.impulseChanged.load());
            EXPECT_TRUE (SK_PluginProcessor::getRaisedWarnings().isEmpty());
            ASSERT_TRUE (processor.loadCabinetFile (0, good.getFullPathName()));
        }
        else
        {
            EXPECT_EQ (processor.getCabinetFile (0), good.getFullPathName());
            EXPECT_FALSE (cab.impulseChanged.load());
            EXPECT_EQ (clickThroughCabinetA (processor), goodClick);
            EXPECT_EQ (SK_PluginProcessor::getRaisedWarnings(), juce::StringArray ("impulse:" + file.getFullPathName()));
        }

        file.deleteFile();
    }
}

// Nobody but the loader thread reads the file, and until it has, a state
// saved meanwhile still names it.
TEST_F (CabinetStateLoad, TheLoaderThreadLoadsAStatesFile)
{
    const auto other = folder.make (rows[10]);
    ASSERT_STREQ (rows[10].fileName, "good.snkIR");
    auto& cab = Z9300ProcessorTestAccess (processor).dualCab().cabA;
    cab.impulseChanged = false;

    restoreCabinetA (processor, other.getFullPathName());
    EXPECT_EQ (processor.getCabinetFile (0), other.getFullPathName());

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto element = SK_PluginProcessor::parseStateChunk (saved.getData(), (int) saved.getSize());
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (Z9300AudioProcessor::resolveCabinetPath (element->getStringAttribute ("cabFileA"), processor.getSettings().irFilesPath),
               other);

    EXPECT_TRUE (sktest::pumpUntil ([&] { return cab.impulseChanged.load(); }, 20000));
    EXPECT_EQ (processor.getCabinetFile (0), other.getFullPathName());
}

// What the user loads after a state outranks the state's file still waiting.
TEST_F (CabinetStateLoad, AFileTheUserLoadsReplacesARequestStillWaiting)
{
    const auto other = folder.make (rows[10]);

    for (int round = 0; round < 20; ++round)
    {
        restoreCabinetA (processor, other.getFullPathName());
        ASSERT_TRUE (processor.loadCabinetFile (0, good.getFullPathName()));
        processor.loadRequestedCabinets();
        EXPECT_EQ (processor.getCabinetFile (0), good.getFullPathName()) << round;
    }
}
