/*
 * Plays a processor with both cabinets on while their impulse responses are replaced, and adds up
 * the allocations counted around each processBlock call. One lambda renders the blocks and keeps
 * the running totals; the test calls it after swaps on its own thread, then beside a loader
 * thread. The totals are checked once, after that thread has been joined.
 */
#include "AllocationCounter.h"
#include "Z9300Parameters.h"
#include "Z9300TestSupport.h"

#include <atomic>
#include <thread>

using namespace Z9300Parameters;
using z9300test::param;

// Cabinet responses replaced again and again, from the test thread between
// blocks and from a loader thread while blocks run, at host blocks of varying
// length: processBlock never allocates and the output stays finite.
TEST (Z9300CabinetSwaps, ProcessBlockNeverAllocatesWhileResponsesAreSwapped)
{
    const juce::File files[] = {
        z9300test::impulseFolder().getChildFile ("swap-short.wav"),
        z9300test::impulseFolder().getChildFile ("swap-long.wav"),
        z9300test::impulseFolder().getChildFile ("swap-resampled.wav"),
    };
    // Three different loads for a processor at 48 kHz: about 31 ms, half a second, and a file at
    // 44.1 kHz whose rate does not match.
    ASSERT_TRUE (z9300test::writeImpulseFile (files[0], 48000.0, 1500));
    ASSERT_TRUE (z9300test::writeImpulseFile (files[1], 48000.0, 24000));
    ASSERT_TRUE (z9300test::writeImpulseFile (files[2], 44100.0, 20000));

    auto p = std::make_unique<Z9300AudioProcessor>();
    p->prepareToPlay (48000.0, 512);
    param (*p, CAB)->setValue (1.0f);
    param (*p, CAB2)->setValue (1.0f);

    juce::AudioBuffer<float> storage (2, 512);
    juce::MidiBuffer midi;
    const int lengths[] = { 512, 64, 1, 333, 128, 17, 512, 256 };
    std::size_t allocations = 0;
    juce::int64 position = 0;
    bool finite = true;

    const auto runBlocks = [&] (int count)
    {
        for (int b = 0; b < count; ++b)
        {
            // Picks the length from the sample position, so it changes irregularly: position 0
            // gives 512, 512 gives 64 (73 % 8 = 1), and 576 to 580 give five blocks of one sample
            // before 333.
            const int n = lengths[(size_t) (position / 7) % std::size (lengths)];
            juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), 2, n);
            z9300test::fillGuitarLike (block, 48000.0, position);
            position += n;

            // Created after the input is filled, so the test's own work on the block stays out of
            // the total.
            AllocationCounter counter;
            p->processBlock (block, midi);
            allocations += counter.count();

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    finite = finite && std::isfinite (block.getSample (c, i));
        }
    };

    runBlocks (8);

    // Swaps between blocks, some while the previous cross-fade still runs.
    for (int round = 0; round < 12; ++round)
    {
        EXPECT_TRUE (p->getDualCab().cabA.loadImpulseResponse (files[round % 3].getFullPathName()));
        // Offset by one file, so the two cabinets never get the same response in a round.
        EXPECT_TRUE (p->getDualCab().cabB.loadImpulseResponse (files[(round + 1) % 3].getFullPathName()));
        runBlocks (round % 2 == 0 ? 3 : 40);
    }

    // Swaps from another thread while the blocks run.
    std::atomic<bool> stop { false };
    std::thread loader ([&]
    {
        for (int k = 0; ! stop; ++k)
        {
            p->getDualCab().cabA.loadImpulseResponse (files[k % 3].getFullPathName());
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    for (int round = 0; round < 100; ++round)
    {
        runBlocks (5);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    stop = true;
    // The loader's loop ends only on the stop flag, so the flag must be set before this join.
    loader.join();

    EXPECT_EQ (allocations, 0u);
    EXPECT_TRUE (finite);
    // Without a loaded response the checks above would prove little.
    EXPECT_GT (p->getDualCab().cabA.convolution.getCurrentIRSize(), 0);
}
