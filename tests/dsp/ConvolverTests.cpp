#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "SK_Convolver.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace
{
juce::AudioBuffer<float> randomSignal (int channels, int length, unsigned seed, float decaySamples = 0.0f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    juce::AudioBuffer<float> b (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, uniform (rng) * (decaySamples > 0.0f ? std::exp (-(float) i / decaySamples) : 1.0f));
    return b;
}

// Direct convolution in double precision; every step-th output only.
std::vector<double> directConvolution (const float* x, int length, const float* h, int taps, int step)
{
    std::vector<double> y ((size_t) length, 0.0);
    for (int n = 0; n < length; n += step)
    {
        double acc = 0.0;
        for (int k = 0; k < juce::jmin (taps, n + 1); ++k)
            acc += (double) h[k] * (double) x[n - k];
        y[(size_t) n] = acc;
    }
    return y;
}

// Error energy relative to signal energy, in dB, over every step-th sample from start.
double relativeErrorDb (const std::vector<double>& reference, const float* actual, int start, int step)
{
    double signal = 0.0, error = 0.0;
    for (size_t n = (size_t) start; n < reference.size(); n += (size_t) step)
    {
        signal += reference[n] * reference[n];
        error += (reference[n] - actual[n]) * (reference[n] - actual[n]);
    }
    return 10.0 * std::log10 (error / signal + 1.0e-300);
}

// Runs the whole buffer through process in blocks of the given lengths, cycling.
template <typename Process>
void processInBlocks (juce::AudioBuffer<float>& buffer, const std::vector<int>& blockLengths, Process&& process)
{
    size_t k = 0;
    for (int start = 0; start < buffer.getNumSamples();)
    {
        const int n = juce::jmin (blockLengths[k++ % blockLengths.size()], buffer.getNumSamples() - start);
        float* channels[2] = { buffer.getWritePointer (0, start),
                               buffer.getNumChannels() > 1 ? buffer.getWritePointer (1, start) : nullptr };
        process (channels, buffer.getNumChannels(), n);
        start += n;
    }
}
}

TEST (Convolver, EqualsDirectConvolutionWithZeroLatencyAtAnyBlockSize)
{
    constexpr double fs = 48000.0;

    // The head runs in the frequency domain when the host's blocks fill it
    // whole, as a FIR otherwise; blocks that drift off its grid move the grid.
    struct Case { const char* name; int responseLength; int responseChannels; std::vector<int> blocks; int step; int maximumBlock = 512; };
    const Case cases[] = {
        { "3000 taps, blocks of 64",             3000, 1, { 64 }, 1 },
        { "3000 taps, one sample at a time",     3000, 1, { 1 }, 1 },
        { "3000 taps, varying blocks",           3000, 2, { 1, 17, 512, 3, 8192, 100, 64, 1000, 255 }, 1 },
        { "3000 taps, host blocks of 8192",      3000, 2, { 8192 }, 1 },
        { "24000 taps, blocks of 512",          24000, 2, { 512 }, 7 },
        { "24000 taps, blocks of 256",          24000, 2, { 256 }, 7, 256 },
        { "24000 taps, blocks of 64",           24000, 1, { 64 }, 7, 64 },
        { "24000 taps, blocks drifting off the grid", 24000, 2, { 512, 512, 300, 512, 700, 1, 512, 1500, 511 }, 7 },
        { "24000 taps, blocks shorter than prepared", 24000, 2, { 256, 256, 128, 64, 37 }, 7 },
        { "300 taps, blocks shorter than prepared",     300, 1, { 200, 100, 3 }, 1, 1024 },
        { "40000 taps, varying blocks",         40000, 1, { 333, 4096, 31, 8192 }, 11 },
        { "90 taps, shorter than the head",        90, 1, { 64, 7 }, 1 },
        { "90 taps, whole head blocks",            90, 1, { 512, 200 }, 1 },
        { "one tap",                                1, 1, { 5 }, 1 },
    };

    for (const auto& c : cases)
    {
        const auto response = randomSignal (c.responseChannels, c.responseLength, 11u, (float) c.responseLength / 4.0f);
        const int length = c.responseLength + 30000;
        const auto input = randomSignal (2, length, 12u);

        SK_Convolver convolver;
        ASSERT_TRUE (convolver.loadImpulse (response, fs, SK_Convolver::Normalise::no));
        convolver.prepare ({ fs, (juce::uint32) c.maximumBlock, 2 });

        auto output = input;
        processInBlocks (output, c.blocks, [&] (float* const* ch, int n, int count) { convolver.process (ch, n, count); });

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* h = response.getReadPointer (juce::jmin (ch, c.responseChannels - 1));
            const auto reference = directConvolution (input.getReadPointer (ch), length, h, c.responseLength, c.step);
            // Float rounding only (about -130 dB): products with little
            // headroom against their stored renders rely on it.
            EXPECT_LT (relativeErrorDb (reference, output.getReadPointer (ch), 0, c.step), -120.0) << c.name << ", channel " << ch;
        }
    }
}

TEST (Convolver, PartitionsOfZerosAreSkippedWithoutChangingTheResult)
{
    // Sparse taps: most partitions of every level hold only zeros.
    constexpr double fs = 44100.0;
    juce::AudioBuffer<float> response (1, 30000);
    response.clear();
    for (const int at : { 0, 130, 2100, 9000, 29999 })
        response.setSample (0, at, at == 0 ? 1.0f : -0.5f);

    const auto input = randomSignal (1, 60000, 3u);
    SK_Convolver convolver;
    convolver.loadImpulse (response, fs, SK_Convolver::Normalise::no);
    convolver.prepare ({ fs, 256, 1 });
    auto output = input;
    processInBlocks (output, { 256, 77 }, [&] (float* const* ch, int n, int count) { convolver.process (ch, n, count); });

    const auto reference = directConvolution (input.getReadPointer (0), 60000, response.getReadPointer (0), 30000, 5);
    EXPECT_LT (relativeErrorDb (reference, output.getReadPointer (0), 0, 5), -100.0);
}

TEST (Convolver, SoundsLikeJuceConvolutionForTheSameResponse)
{
    struct Case { double responseRate, hostRate; int responseLength, responseChannels, inputChannels, block; };
    const Case cases[] = {
        { 48000.0, 48000.0, 24000, 2, 2, 512 },
        { 44100.0, 48000.0, 22050, 1, 2, 256 },   // resampled and normalised the same way
        { 96000.0, 44100.0, 48000, 2, 1, 64 },
        { 48000.0, 48000.0,   700, 1, 1, 128 },
    };

    for (const auto& c : cases)
    {
        const auto response = randomSignal (c.responseChannels, c.responseLength, 21u, (float) c.responseLength / 6.0f);
        const juce::dsp::ProcessSpec spec { c.hostRate, (juce::uint32) c.block, (juce::uint32) c.inputChannels };

        juce::dsp::Convolution juceConvolution (juce::dsp::Convolution::NonUniform { 1024 });
        juceConvolution.prepare (spec);
        juceConvolution.loadImpulseResponse (juce::AudioBuffer<float> (response), c.responseRate,
                                             juce::dsp::Convolution::Stereo::yes,
                                             juce::dsp::Convolution::Trim::no,
                                             juce::dsp::Convolution::Normalise::yes);

        SK_Convolver convolver;
        convolver.prepare (spec);
        ASSERT_TRUE (convolver.loadImpulse (response, c.responseRate, SK_Convolver::Normalise::yes));

        // JUCE builds its engine on its own thread; run silence through both
        // until it is in and past its cross-fade, then start both afresh.
        juce::AudioBuffer<float> silence (c.inputChannels, c.block);
        for (int tries = 0; tries < 4000 && juceConvolution.getCurrentIRSize() <= 1; ++tries)
        {
            silence.clear();
            juce::dsp::AudioBlock<float> block (silence);
            juceConvolution.process (juce::dsp::ProcessContextReplacing<float> (block));
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        ASSERT_GT (juceConvolution.getCurrentIRSize(), 1);

        for (int i = 0; i < (int) (0.2 * c.hostRate) / c.block; ++i)
        {
            silence.clear();
            juce::dsp::AudioBlock<float> block (silence);
            juceConvolution.process (juce::dsp::ProcessContextReplacing<float> (block));
            convolver.process (silence.getArrayOfWritePointers(), c.inputChannels, c.block);
        }
        juceConvolution.reset();
        convolver.reset();
        EXPECT_EQ (convolver.getCurrentIRSize(), juceConvolution.getCurrentIRSize());

        const int length = 40 * c.block + c.responseLength;
        const auto input = randomSignal (c.inputChannels, length, 22u);
        auto ours = input, theirs = input;

        processInBlocks (ours, { c.block }, [&] (float* const* ch, int n, int count) { convolver.process (ch, n, count); });
        processInBlocks (theirs, { c.block }, [&] (float* const* ch, int n, int count)
        {
            juce::dsp::AudioBlock<float> block (ch, (size_t) n, (size_t) count);
            juceConvolution.process (juce::dsp::ProcessContextReplacing<float> (block));
        });

        for (int ch = 0; ch < c.inputChannels; ++ch)
        {
            std::vector<double> reference (theirs.getReadPointer (ch), theirs.getReadPointer (ch) + length);
            EXPECT_LT (relativeErrorDb (reference, ours.getReadPointer (ch), c.block, 1), -100.0)
                << c.responseRate << " -> " << c.hostRate << ", channel " << ch;
        }
    }
}

TEST (Convolver, SwapsResponsesWithoutAllocatingOrWaitingOnTheAudioThread)
{
    constexpr double fs = 48000.0;
    constexpr int block = 128;
    SK_Convolver convolver;
    convolver.prepare ({ fs, block, 2 });

    const auto first = randomSignal (2, 24000, 31u, 3000.0f);
    const auto second = randomSignal (1, 3000, 32u, 500.0f);

    // A loader thread keeps replacing the response while blocks run.
    std::atomic<bool> stop { false };
    std::atomic<int> loads { 0 };
    std::thread loader ([&]
    {
        while (! stop)
        {
            convolver.loadImpulse (loads % 2 == 0 ? first : second, fs, SK_Convolver::Normalise::yes);
            ++loads;
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
        }
    });

    juce::AudioBuffer<float> buffer (2, block);
    const auto input = randomSignal (2, block, 33u);
    size_t allocations = 0;
    bool finite = true;

    // Blocks run until the loader has swapped enough responses in, however
    // slowly a loaded machine lets it plan (a bound keeps a stuck loader from
    // hanging the test; it then fails on the load count).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (60);

    for (int i = 0; i < 3000 || (loads.load() <= 10 && std::chrono::steady_clock::now() < giveUp); ++i)
    {
        buffer.makeCopyOf (input, true);
        {
            AllocationCounter counter;
            convolver.process (buffer.getArrayOfWritePointers(), 2, (i % 3) == 0 ? block : block / 2);
            allocations += counter.count();
        }
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < block; ++k)
                finite = finite && std::isfinite (buffer.getSample (c, k));
        if (i % 50 == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    stop = true;
    loader.join();

    EXPECT_GT (loads.load(), 10);
    EXPECT_EQ (allocations, 0u);
    EXPECT_TRUE (finite);

    // After the swaps settle, the last response loaded is the one heard.
    convolver.loadImpulse (second, fs, SK_Convolver::Normalise::no);
    juce::AudioBuffer<float> silence (2, block);
    for (int i = 0; i < (int) (0.1 * fs) / block + 2; ++i)
    {
        silence.clear();
        convolver.process (silence.getArrayOfWritePointers(), 2, block);
    }
    convolver.reset();

    const auto signal = randomSignal (1, 8000, 34u);
    auto output = signal;
    processInBlocks (output, { block }, [&] (float* const* ch, int n, int count) { convolver.process (ch, n, count); });
    const auto reference = directConvolution (signal.getReadPointer (0), 8000, second.getReadPointer (0), 3000, 1);
    EXPECT_LT (relativeErrorDb (reference, output.getReadPointer (0), 0, 1), -100.0);
}

TEST (Convolver, PassesThroughWithoutAResponseAndRefusesEmptyOnes)
{
    SK_Convolver convolver;
    const auto input = randomSignal (2, 300, 41u);

    // Before prepare and without a response the signal is untouched.
    auto out = input;
    convolver.process (out.getArrayOfWritePointers(), 2, 300);
    convolver.prepare ({ 48000.0, 300, 2 });
    convolver.process (out.getArrayOfWritePointers(), 2, 300);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ (out.getSample (1, i), input.getSample (1, i));

    EXPECT_FALSE (convolver.loadImpulse (juce::AudioBuffer<float> (1, 0), 48000.0, SK_Convolver::Normalise::yes));
    EXPECT_FALSE (convolver.loadImpulse (juce::AudioBuffer<float> (0, 10), 48000.0, SK_Convolver::Normalise::yes));
    EXPECT_FALSE (convolver.loadImpulse (randomSignal (1, 10, 1u), 0.0, SK_Convolver::Normalise::yes));
    EXPECT_FALSE (convolver.loadImpulse (randomSignal (1, 10, 1u), std::numeric_limits<double>::quiet_NaN(), SK_Convolver::Normalise::yes));
    EXPECT_EQ (convolver.getLoadedLength(), 0);
    EXPECT_EQ (SK_Convolver::getLatencySamples(), 0);
}

TEST (Convolver, BadInputSamplesNeverPoisonTheHistory)
{
    SK_Convolver convolver;
    convolver.loadImpulse (randomSignal (1, 20000, 51u, 4000.0f), 48000.0, SK_Convolver::Normalise::yes);
    convolver.prepare ({ 48000.0, 256, 1 });

    juce::AudioBuffer<float> b (1, 256);
    for (int k = 0; k < 200; ++k)
    {
        b.makeCopyOf (randomSignal (1, 256, (unsigned) k), true);
        if (k == 3)
        {
            b.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
            b.setSample (0, 11, std::numeric_limits<float>::infinity());
        }
        convolver.process (b.getArrayOfWritePointers(), 1, 256);
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE (std::isfinite (b.getSample (0, i))) << k << " " << i;
    }
}

TEST (Convolver, TakingAnotherConvolversInputSpectraLeavesTheOutputBitIdentical)
{
    // The follower is processed right after its leader, on the same block
    // or (last case) on another signal; its output must equal that of a
    // convolver of its own, bit for bit, across a response swap on either side.
    constexpr double fs = 48000.0;

    struct Case { const char* name; int leaderLength, followerLength; std::vector<int> blocks; bool sameInput; };
    const Case cases[] = {
        { "equal lengths, blocks of 64",        24000, 24000, { 64 }, true },
        { "equal lengths, blocks of 512",       24000, 24000, { 512 }, true },
        { "different lengths, varying blocks",  30000, 9000, { 1, 300, 4096, 64, 17, 2048 }, true },
        { "different input",                    24000, 24000, { 256 }, false },
    };

    for (const auto& c : cases)
    {
        const auto leaderResponse = randomSignal (2, c.leaderLength, 31u, (float) c.leaderLength / 4.0f);
        const auto followerResponse = randomSignal (2, c.followerLength, 32u, (float) c.followerLength / 4.0f);
        const auto swapResponse = randomSignal (2, 12000, 33u, 3000.0f);
        const int length = 4 * 48000;
        const auto input = randomSignal (2, length, 34u);
        const auto otherInput = randomSignal (2, length, 35u);

        SK_Convolver leader, follower, alone;
        for (auto* conv : { &leader, &follower, &alone })
            conv->prepare ({ fs, 4096, 2 });
        ASSERT_TRUE (leader.loadImpulse (leaderResponse, fs, SK_Convolver::Normalise::yes));
        ASSERT_TRUE (follower.loadImpulse (followerResponse, fs, SK_Convolver::Normalise::yes));
        ASSERT_TRUE (alone.loadImpulse (followerResponse, fs, SK_Convolver::Normalise::yes));
        follower.shareInputSpectraWith (&leader);

        auto leaderOut = input;
        auto followerOut = c.sameInput ? input : otherInput;
        auto aloneOut = followerOut;

        size_t k = 0;
        for (int start = 0, blocks = 0; start < length; ++blocks)
        {
            const int n = juce::jmin (c.blocks[k++ % c.blocks.size()], length - start);

            if (start >= length / 4 && start - n < length / 4)
                leader.loadImpulse (swapResponse, fs, SK_Convolver::Normalise::yes);
            if (start >= length / 2 && start - n < length / 2)
            {
                follower.loadImpulse (swapResponse, fs, SK_Convolver::Normalise::yes);
                alone.loadImpulse (swapResponse, fs, SK_Convolver::Normalise::yes);
            }
            if (start >= 3 * length / 4 && start - n < 3 * length / 4)
            {
                // Both reset together: in step again, spectra shared again.
                for (auto* conv : { &leader, &follower, &alone })
                    conv->reset();
            }

            const auto run = [&] (SK_Convolver& conv, juce::AudioBuffer<float>& buffer)
            {
                float* ch[2] = { buffer.getWritePointer (0, start), buffer.getWritePointer (1, start) };
                conv.process (ch, 2, n);
            };
            run (leader, leaderOut);
            run (follower, followerOut);
            run (alone, aloneOut);
            start += n;
        }

        for (int ch = 0; ch < 2; ++ch)
        {
            int firstDifference = -1;
            for (int i = 0; i < length && firstDifference < 0; ++i)
                if (followerOut.getSample (ch, i) != aloneOut.getSample (ch, i))
                    firstDifference = i;
            EXPECT_EQ (firstDifference, -1) << c.name << ", channel " << ch;
        }
    }
}

namespace
{
// A convolver of its own, built, fed and checked against a direct convolution.
double convolveOnce (unsigned seed, int block)
{
    constexpr double fs = 48000.0;
    const auto response = randomSignal (1, 3000, seed, 500.0f);
    SK_Convolver convolver;
    convolver.prepare ({ fs, (juce::uint32) block, 1 });
    convolver.loadImpulse (response, fs, SK_Convolver::Normalise::no);
    convolver.prepare ({ fs, (juce::uint32) block, 1 });   // no cross-fade to wait for

    const auto signal = randomSignal (1, 6000, seed + 1u);
    auto output = signal;
    processInBlocks (output, { block }, [&] (float* const* ch, int n, int count) { convolver.process (ch, n, count); });
    const auto reference = directConvolution (signal.getReadPointer (0), 6000, response.getReadPointer (0), 3000, 1);
    return relativeErrorDb (reference, output.getReadPointer (0), 0, 1);
}

// One render of a fixed session: a stereo response with partitions of every
// transform size, an input in uneven blocks. A convolver made before is
// passed in to show that its age plays no part.
std::vector<float> sessionRender (SK_Convolver& convolver)
{
    constexpr double fs = 48000.0;
    convolver.prepare ({ fs, 4096, 2 });
    convolver.loadImpulse (randomSignal (2, 30000, 61u, 6000.0f), fs, SK_Convolver::Normalise::yes);
    convolver.prepare ({ fs, 4096, 2 });   // no cross-fade: the render starts on the response

    auto output = randomSignal (2, 3 * 48000, 62u);
    processInBlocks (output, { 1, 300, 4096, 64, 17, 2048, 512, 441 },
                     [&] (float* const* ch, int n, int count) { convolver.process (ch, n, count); });

    std::vector<float> interleaved;
    for (int i = 0; i < output.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            interleaved.push_back (output.getSample (c, i));
    return interleaved;
}

// Other convolver work: convolvers built, run and dropped on several threads
// at once, each checked against a direct convolution.
bool otherConvolverWork()
{
    std::atomic<int> failures { 0 };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t)
        threads.emplace_back ([t, &failures]
        {
            for (unsigned i = 0; i < 6; ++i)
                if (! (convolveOnce (100u * t + 2u * i, (int) (64u << (i % 4))) < -100.0))
                    ++failures;
        });
    for (auto& thread : threads)
        thread.join();
    return failures == 0;
}

// Run in a process of its own, where no convolver did anything before: the
// session rendered by the first convolver of the process, by one made then
// but run only after other work, and by one made after it, all equal; the
// first render goes to `path` for the parent process to compare. The exit
// runs the library's static destructors (a host unloading the module).
[[noreturn]] void rendersInAFreshProcess (const std::string& path)
{
    SK_Convolver first;
    const auto firstRender = sessionRender (first);

    SK_Convolver madeBefore;
    if (! otherConvolverWork())
        std::_Exit (2);

    SK_Convolver madeAfter;
    if (sessionRender (madeBefore) != firstRender || sessionRender (madeAfter) != firstRender)
        std::_Exit (3);

    // Still the same while others build engines meanwhile.
    std::vector<float> duringWork;
    std::thread worker ([&duringWork] { SK_Convolver c; duringWork = sessionRender (c); });
    const bool othersPassed = otherConvolverWork();
    worker.join();
    if (! othersPassed)
        std::_Exit (2);
    if (duringWork != firstRender)
        std::_Exit (4);

    if (! juce::File (path).replaceWithData (firstRender.data(), firstRender.size() * sizeof (float)))
        std::_Exit (5);

    std::exit (0);
}
}

TEST (ConvolverDeathTest, TheSameSessionRendersTheSameBitsInEveryProcessAtAnyTime)
{
    // 2: other work wrong, 3: a convolver made before or after the other
    // work renders other bits, 4: one run alongside the other work does,
    // 5: the render could not be written.
    // Beside the test program: the child process runs this body again and
    // must find the same name.
    const auto file = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                          .getSiblingFile ("convolver-session-render.raw");
    file.deleteFile();
    const auto path = file.getFullPathName().toStdString();
    GTEST_FLAG_SET (death_test_style, "threadsafe");   // a fresh process: nothing planned yet
    EXPECT_EXIT (rendersInAFreshProcess (path), ::testing::ExitedWithCode (0), "");

    // Here, after every other convolver test of this process.
    juce::MemoryBlock stored;
    ASSERT_TRUE (file.loadFileAsData (stored));
    file.deleteFile();
    SK_Convolver late;
    const auto render = sessionRender (late);
    ASSERT_EQ (stored.getSize(), render.size() * sizeof (float));
    EXPECT_EQ (std::memcmp (stored.getData(), render.data(), stored.getSize()), 0);
}

// After a silence longer than the response a convolver rests, and the next
// sound starts it from a cleared state: that sound comes out bit for bit the
// same whatever came before the silence and however long the silence was,
// and still equals a direct convolution.
TEST (Convolver, ASoundAfterALongSilenceRendersTheSameWhateverCameBefore)
{
    constexpr double fs = 48000.0;
    constexpr int responseLength = 6000, soundLength = 20000, block = 441;
    const auto response = randomSignal (2, responseLength, 71u, 1500.0f);
    const auto sound = randomSignal (2, soundLength, 72u);

    struct Case { const char* name; int leadIn; float leadInLevel; int silence; };
    const Case cases[] = {
        { "fresh, short silence",                 0,     0.0f,    20000 },
        { "fresh, long silence",                  0,     0.0f,    90000 },
        { "after a sound",                        30000, 0.5f,    20000 },
        { "after a sound, off the block grid",    30017, 0.5f,    41000 },
        { "after a circuit's decaying hiss",      30000, 1.0e-12f, 20000 },
    };

    std::vector<float> first;
    for (const auto& c : cases)
    {
        SK_Convolver convolver;
        convolver.loadImpulse (response, fs, SK_Convolver::Normalise::no);
        convolver.prepare ({ fs, (juce::uint32) block, 2 });

        // Lead-in, silence, then the sound starting on a block boundary.
        const int start = (c.leadIn + c.silence + block - 1) / block * block;
        juce::AudioBuffer<float> buffer (2, start + soundLength);
        buffer.clear();
        auto leadIn = randomSignal (2, juce::jmax (1, c.leadIn), 73u);
        for (int ch = 0; ch < 2; ++ch)
        {
            buffer.addFrom (ch, 0, leadIn, ch, 0, c.leadIn, c.leadInLevel);
            buffer.copyFrom (ch, start, sound, ch, 0, soundLength);
        }

        processInBlocks (buffer, { block }, [&] (float* const* ch, int n, int count) { convolver.process (ch, n, count); });

        std::vector<float> heard;
        for (int ch = 0; ch < 2; ++ch)
        {
            heard.insert (heard.end(), buffer.getReadPointer (ch, start), buffer.getReadPointer (ch, start) + soundLength);
            const auto reference = directConvolution (sound.getReadPointer (ch), soundLength, response.getReadPointer (ch), responseLength, 1);
            EXPECT_LT (relativeErrorDb (reference, buffer.getReadPointer (ch, start), 0, 1), -100.0) << c.name << ", channel " << ch;
        }

        if (first.empty())
            first = heard;
        else
            EXPECT_TRUE (heard == first) << c.name;
    }
}
