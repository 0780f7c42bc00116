// The holder's block path, driven through a stand-in device so block sizes
// and input data are exactly what the test hands in.
#include "FakeAudioDevice.h"
#include "StandaloneTestSupport.h"

#include <gtest/gtest.h>

using namespace standalone_tests;
using sonderik::SK_StandalonePluginHolder;

namespace
{
// A holder without settings and without a JACK server: no device opens, so
// only the stand-in device drives it.
struct HolderWithFakeDevice : public ::testing::Test
{
    // The order matters: the server name is cleared before the holder is built, the processor is
    // picked up from lastCreated straight after, and the device start comes once the callback
    // belongs to the test alone.
    void SetUp() override
    {
        unsetenv ("JACK_DEFAULT_SERVER");
        holder = std::make_unique<SK_StandalonePluginHolder> (nullptr, false);
        probe = ProbeProcessor::lastCreated;
        ASSERT_NE (probe, nullptr);
        // With the manager out of the way, start, blocks and stop reach the callback through the
        // fixture's own calls and cannot mix with another source.
        holder->deviceManager.removeAudioCallback (&holder->getDeviceCallback());
        holder->getDeviceCallback().audioDeviceAboutToStart (&device);
        // The reset follows the start, so nothing counted during construction shows up in a test.
        // It has to leave preparedBlock and preparedRate alone, because the first test reads them
        // afterwards.
        probe->resetCounters();
    }

    // The callback lives inside the holder, so it is stopped before the holder is released. probe
    // points into the holder too and dangles from then on.
    void TearDown() override
    {
        holder->getDeviceCallback().audioDeviceStopped();
        holder = nullptr;
    }

    // Sends one block of constant input on both channels through the holder. out is not cleared,
    // so the peak taken afterwards depends on the callback writing all of it.
    void runBlock (int numSamples, float inputValue)
    {
        juce::AudioBuffer<float> in (2, numSamples), out (2, numSamples);
        in.clear();

        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (in.getWritePointer (ch), inputValue, numSamples);

        holder->getDeviceCallback().audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2,
                                                                      out.getArrayOfWritePointers(), 2,
                                                                      numSamples, {});
        lastOutputPeak = out.getMagnitude (0, numSamples);
    }

    FakeDevice device { "Fake Device", {} };
    std::unique_ptr<SK_StandalonePluginHolder> holder;
    ProbeProcessor* probe = nullptr;
    float lastOutputPeak = 0.0f;
};
} // namespace

TEST_F (HolderWithFakeDevice, ProcessorIsPreparedWithTheDeviceBufferSize)
{
    EXPECT_EQ (probe->preparedBlock.load(), 512);
    EXPECT_DOUBLE_EQ (probe->preparedRate.load(), 44100.0);
}

// The processor was prepared for 512 samples and must not be handed more. A device block of 1025
// becomes 512, 512 and 1, a shorter one passes as it is, and one of 0 samples makes no call at
// all.
TEST_F (HolderWithFakeDevice, DeviceBlocksAreSplitToTheBufferSize)
{
    struct Case { int deviceBlock; std::vector<int> expected; };
    const Case cases[] = {
        { 1000, { 512, 488 } },
        { 512,  { 512 } },
        { 100,  { 100 } },
        { 1536, { 512, 512, 512 } },
        { 1025, { 512, 512, 1 } },
        { 0,    {} },
    };

    for (const auto& c : cases)
    {
        probe->resetCounters();
        runBlock (c.deviceBlock, 0.0f);
        EXPECT_EQ (probe->getBlockSizes(), c.expected) << "device block " << c.deviceBlock;
    }
}

TEST_F (HolderWithFakeDevice, SplitBlocksCarryConsecutiveSamples)
{
    // Input muted off, so the pass-through processor's output is the input.
    holder->getMuteInputValue() = false;
    pumpUntil ([this] { return ! holder->isInputMutedOnAudioThread(); }, 2000);

    // 1000 samples are split into 512 and 488. The ramp gives each position its own value, so a
    // second piece read or written at the wrong offset would not match.
    const int n = 1000;
    juce::AudioBuffer<float> in (2, n), out (2, n);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            in.setSample (ch, i, (float) i / (float) n);

    holder->getDeviceCallback().audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2,
                                                                  out.getArrayOfWritePointers(), 2, n, {});
    // Steps of 37 land on both sides of the split, for example on 481 in the first piece and 518
    // in the second.
    for (int i = 0; i < n; i += 37)
        ASSERT_FLOAT_EQ (out.getSample (1, i), in.getSample (1, i)) << i;
}

TEST_F (HolderWithFakeDevice, InputIsMutedByDefaultAndReachesTheProcessorFromTheNextBlockAfterUnmuting)
{
    EXPECT_TRUE ((bool) holder->getMuteInputValue().getValue());
    EXPECT_TRUE (holder->isInputMutedOnAudioThread());

    runBlock (512, 0.25f);
    EXPECT_EQ (probe->blocksWithInput.load(), 0);
    EXPECT_EQ (lastOutputPeak, 0.0f);

    holder->getMuteInputValue() = false;
    ASSERT_TRUE (pumpUntil ([this] { return ! holder->isInputMutedOnAudioThread(); }, 2000));

    runBlock (512, 0.25f);
    EXPECT_EQ (probe->blocksWithInput.load(), 1);
    EXPECT_FLOAT_EQ (probe->lastInputPeak.load(), 0.25f);

    holder->getMuteInputValue() = true;
    ASSERT_TRUE (pumpUntil ([this] { return holder->isInputMutedOnAudioThread(); }, 2000));

    // The count stays at 1 while the last peak drops from 0.25 to 0, which shows that the
    // processor was still called, but with silence.
    runBlock (512, 0.25f);
    EXPECT_EQ (probe->blocksWithInput.load(), 1);
    EXPECT_EQ (probe->lastInputPeak.load(), 0.0f);
}

TEST_F (HolderWithFakeDevice, ProcessorWithInputsAndOutputsHasAPotentialFeedbackLoop)
{
    EXPECT_TRUE (holder->getProcessorHasPotentialFeedbackLoop());
    EXPECT_EQ (holder->getNumInputChannels(), 2);
    EXPECT_EQ (holder->getNumOutputChannels(), 2);
    // JUCE fixes a processor's wrapperType at construction, so the holder has to announce the
    // standalone type before it creates the processor.
    EXPECT_EQ (juce::PluginHostType::getPluginLoadedAs(), juce::AudioProcessor::wrapperType_Standalone);
    EXPECT_EQ (probe->wrapperType, juce::AudioProcessor::wrapperType_Standalone);
}

TEST (CallbackMaxSizeEnforcer, DeviceWithoutReportedSizePassesBlocksWhole)
{
    struct Counter : juce::AudioIODeviceCallback
    {
        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int n,
                                               const juce::AudioIODeviceCallbackContext&) override { sizes.push_back (n); }
        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}
        std::vector<int> sizes;
    } counter;

    SK_StandalonePluginHolder::CallbackMaxSizeEnforcer enforcer (counter);
    // A size of 0 stands for no reported size and must not act as a limit, since pieces of 0
    // samples would never use up the block. The 700 samples arrive in one call.
    enforcer.prepare (0, 0, 0);
    enforcer.audioDeviceIOCallbackWithContext (nullptr, 0, nullptr, 0, 700, {});
    EXPECT_EQ (counter.sizes, std::vector<int> { 700 });
}
