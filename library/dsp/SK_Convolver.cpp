#include "SK_Convolver.h"
#include "SK_SimdClones.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <utility>
#include <vector>


namespace
{
// Partitioning: the first level's block (the head block) follows the host's
// block size; its first partition runs in the frequency domain when a whole
// aligned block of input is at hand, else as a direct FIR. Later levels grow
// by levelGrowth up to largestBlock and start no earlier than their own block
// size. FFTs dominate the cost, so few levels with several partitions each
// measured best (tools/dsp_benchmark).
constexpr int smallestHead = 128;
constexpr int firSize = 128;   // taps of the direct FIR for parts of a head block
constexpr int largestHead = 512;
constexpr int levelGrowth = 16;
constexpr int largestBlock = 2048;

// Input below this (-200 dBFS) counts as silence for letting an engine rest.
constexpr float silenceFloor = 1.0e-10f;

// Spectrum rows are padded to whole cache lines, so every row starts aligned.
constexpr int rowAlignment = 16;

int roundUp (int n, int multiple) noexcept { return (n + multiple - 1) / multiple * multiple; }

int nextPowerOfTwo (int n) noexcept
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// Every engine runs the same plan of each transform size: FFTW's estimated
// plan, made once per process and borrowed by the engines, which run it on
// their own buffers (FFTW's new-array execute). Measured plans ran about a
// tenth faster, but FFTW picks their algorithm by timing them, so which one
// a run got, and when a running engine switched to it, changed the rounding
// of the output from one render to the next. An estimated plan is chosen
// from the sizes alone. The plans live as long as the module.
class TransformPlans
{
public:
    struct Pair { fftwf_plan forward = nullptr, inverse = nullptr; };

    static TransformPlans& instance()
    {
        static TransformPlans plans;
        return plans;
    }

    // Off the audio thread. Throws when FFTW cannot plan the size.
    Pair get (int fftSize)
    {
        fill();
        const auto& plans = slotFor (fftSize);
        if (plans.forward == nullptr || plans.inverse == nullptr)
            throw std::runtime_error ("FFT plan");
        return plans;
    }

    ~TransformPlans()
    {
        for (auto& plans : slots)
            for (auto plan : { plans.forward, plans.inverse })
                if (plan != nullptr)
                    fftwf_destroy_plan (plan);
    }

private:
    TransformPlans() = default;

    // Every size the engines use: twice each head block, the bridge level's
    // and the later levels' blocks.
    static constexpr int smallestSize = 2 * smallestHead;
    static constexpr int numSizes = 5;   // 256 .. 4096
    static_assert (smallestSize << (numSizes - 1) == 2 * largestBlock);

    Pair& slotFor (int fftSize)
    {
        for (int i = 0; i < numSizes; ++i)
            if (fftSize == smallestSize << i)
                return slots[(size_t) i];
        throw std::runtime_error ("FFT size");
    }

    // Plans of one size on scratch buffers of FFTW's alignment, which is
    // what the engines' buffers have.
    static Pair plan (int fftSize)
    {
        Pair result;
        auto* real = static_cast<float*> (fftwf_malloc (sizeof (float) * (size_t) fftSize));
        auto* complex = static_cast<fftwf_complex*> (fftwf_malloc (sizeof (fftwf_complex) * (size_t) (fftSize / 2 + 1)));
        auto* out = static_cast<float*> (fftwf_malloc (sizeof (float) * (size_t) fftSize));

        if (real != nullptr && complex != nullptr && out != nullptr)
        {
            result.forward = fftwf_plan_dft_r2c_1d (fftSize, real, complex, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
            result.inverse = fftwf_plan_dft_c2r_1d (fftSize, complex, out, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
        }

        fftwf_free (real);
        fftwf_free (complex);
        fftwf_free (out);

        if (result.forward == nullptr || result.inverse == nullptr)
        {
            if (result.forward != nullptr) fftwf_destroy_plan (result.forward);
            if (result.inverse != nullptr) fftwf_destroy_plan (result.inverse);
            return {};
        }
        return result;
    }

    void fill()
    {
        if (filled.load (std::memory_order_acquire))
            return;

        const std::lock_guard<std::mutex> lock (fillLock);
        if (filled.load (std::memory_order_relaxed))
            return;

        // FFTW's planner is shared by everything in the process (other
        // plug-ins included); its own lock makes planning from several
        // threads safe.
        fftwf_make_planner_thread_safe();

        for (int i = 0; i < numSizes; ++i)
            slots[(size_t) i] = plan (smallestSize << i);

        filled.store (true, std::memory_order_release);
    }

    std::array<Pair, (size_t) numSizes> slots {};
    std::mutex fillLock;
    std::atomic<bool> filled { false };
};

class Floats
{
public:
    Floats() = default;
    explicit Floats (size_t n) : size (n)
    {
        data = static_cast<float*> (fftwf_malloc (sizeof (float) * juce::jmax ((size_t) 1, n)));
        if (data == nullptr)
            throw std::bad_alloc();
        std::fill (data, data + n, 0.0f);
    }
    ~Floats() { if (data != nullptr) fftwf_free (data); }
    Floats (Floats&& o) noexcept : data (std::exchange (o.data, nullptr)), size (o.size) {}
    Floats& operator= (Floats&& o) noexcept { std::swap (data, o.data); std::swap (size, o.size); return *this; }

    float* get() const noexcept { return data; }
    void clear() noexcept { std::fill (data, data + size, 0.0f); }

private:
    float* data = nullptr;
    size_t size = 0;
};

// Direct FIR over a run of outputs: out[o] = sum_k taps[k] * x[o + k], with
// the taps stored in reverse. Groups of outputs share each broadcast tap and
// give the FMA units independent chains (eight vectors of eight: enough to
// cover the FMA latency in the AVX2 clone).
typedef float FirVector __attribute__ ((vector_size (32)));

template <size_t vectors>
inline __attribute__ ((always_inline)) void firGroup (const float* __restrict taps, const float* __restrict x, float* __restrict out, int n) noexcept
{
    FirVector acc[vectors] = {};
    for (int k = 0; k < n; ++k)
    {
        const FirVector t = FirVector {} + taps[k];
        for (size_t j = 0; j < vectors; ++j)
        {
            FirVector v;
            std::memcpy (&v, x + k + 8 * (int) j, sizeof (v));
            acc[j] += t * v;
        }
    }
    std::memcpy (out, acc, sizeof (acc));
}

// count is rounded up to whole groups of 8: x must be readable that far.
SK_SIMD_CLONES
void directFir (const float* __restrict taps, const float* __restrict x, float* __restrict out, int count, int n) noexcept
{
    int o = 0;
    for (; o + 64 <= count; o += 64)
        firGroup<8> (taps, x + o, out + o, n);
    for (; o + 32 <= count; o += 32)
        firGroup<4> (taps, x + o, out + o, n);
    for (; o < count; o += 8)
        firGroup<1> (taps, x + o, out + o, n);
}

// acc += a * b on split complex rows.
SK_SIMD_CLONES
void complexMultiplyAdd (float* __restrict accRe, float* __restrict accIm,
                         const float* __restrict aRe, const float* __restrict aIm,
                         const float* __restrict bRe, const float* __restrict bIm, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        accRe[i] += aRe[i] * bRe[i] - aIm[i] * bIm[i];
        accIm[i] += aRe[i] * bIm[i] + aIm[i] * bRe[i];
    }
}

// The same for two rows at once: the accumulator is read and written once.
SK_SIMD_CLONES
void complexMultiplyAdd2 (float* __restrict accRe, float* __restrict accIm,
                          const float* __restrict aRe, const float* __restrict aIm,
                          const float* __restrict bRe, const float* __restrict bIm,
                          const float* __restrict cRe, const float* __restrict cIm,
                          const float* __restrict dRe, const float* __restrict dIm, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        accRe[i] += aRe[i] * bRe[i] - aIm[i] * bIm[i] + cRe[i] * dRe[i] - cIm[i] * dIm[i];
        accIm[i] += aRe[i] * bIm[i] + aIm[i] * bRe[i] + cRe[i] * dIm[i] + cIm[i] * dRe[i];
    }
}

// The first partitions of a pass write the accumulator instead of adding to
// zeros it would have to be cleared to first.
SK_SIMD_CLONES
void complexMultiply (float* __restrict accRe, float* __restrict accIm,
                      const float* __restrict aRe, const float* __restrict aIm,
                      const float* __restrict bRe, const float* __restrict bIm, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        accRe[i] = aRe[i] * bRe[i] - aIm[i] * bIm[i];
        accIm[i] = aRe[i] * bIm[i] + aIm[i] * bRe[i];
    }
}

SK_SIMD_CLONES
void complexMultiply2 (float* __restrict accRe, float* __restrict accIm,
                       const float* __restrict aRe, const float* __restrict aIm,
                       const float* __restrict bRe, const float* __restrict bIm,
                       const float* __restrict cRe, const float* __restrict cIm,
                       const float* __restrict dRe, const float* __restrict dIm, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        accRe[i] = aRe[i] * bRe[i] - aIm[i] * bIm[i] + cRe[i] * dRe[i] - cIm[i] * dIm[i];
        accIm[i] = aRe[i] * bIm[i] + aIm[i] * bRe[i] + cRe[i] * dIm[i] + cIm[i] * dRe[i];
    }
}

// The largest head block that the host's blocks fill whole, so the head runs
// in the frequency domain; a block that falls short runs it as a direct FIR.
int headBlockFor (int maximumBlockSize) noexcept
{
    int block = smallestHead;
    while (block < largestHead && 2 * block <= maximumBlockSize)
        block *= 2;
    return block;
}

// Resampling and normalisation as juce::dsp::Convolution does them, so that a
// response sounds the same through either.
juce::AudioBuffer<float> resampled (const juce::AudioBuffer<float>& buffer, double sourceRate, double destinationRate)
{
    if (sourceRate == destinationRate)
        return buffer;

    const auto ratio = sourceRate / destinationRate;
    juce::AudioBuffer<float> original = buffer;
    juce::MemoryAudioSource memorySource (original, false);
    juce::ResamplingAudioSource resampler (&memorySource, false, buffer.getNumChannels());

    const auto finalSize = juce::roundToInt (juce::jmax (1.0, buffer.getNumSamples() / ratio));
    resampler.setResamplingRatio (ratio);
    resampler.prepareToPlay (finalSize, sourceRate);

    juce::AudioBuffer<float> result (buffer.getNumChannels(), finalSize);
    resampler.getNextAudioBlock ({ &result, 0, result.getNumSamples() });
    return result;
}

void normalise (juce::AudioBuffer<float>& buffer)
{
    float maxSumOfSquares = 0.0f;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const auto* d = buffer.getReadPointer (c);
        maxSumOfSquares = juce::jmax (maxSumOfSquares, std::accumulate (d, d + buffer.getNumSamples(), 0.0f,
                                                                        [] (float sum, float s) { return sum + s * s; }));
    }

    const float factor = maxSumOfSquares < 1.0e-8f ? 1.0f : 0.125f / std::sqrt (maxSumOfSquares);
    buffer.applyGain (factor);
}
}

//==============================================================================
class SK_Convolver::Engine
{
public:
    Engine (const juce::AudioBuffer<float>& response, int headBlock)
        : length (response.getNumSamples()),
          responseChannels (juce::jmin (2, response.getNumChannels())),
          headSize (headBlock)
    {
        headLength = roundUp (juce::jmin (firSize, length), 16);

        // The first level starts at 0: its first partition is the head.
        for (int offset = 0, block = headSize; offset < length;)
        {
            const int next = juce::jmin (block * levelGrowth, largestBlock);
            const int remaining = (length - offset + block - 1) / block;
            const int partitions = block >= largestBlock ? remaining
                                                         : juce::jmin (remaining, juce::jmax (1, (juce::jmax (next, 2 * block) - offset + block - 1) / block));
            levels.push_back (std::make_unique<Level> (block, offset, partitions));
            offset += partitions * block;
            block = juce::jmax (next, block);
        }

        // The ring also takes a later level's output run early, up to a head
        // block ahead; the history holds every frame of the first level, so
        // its delay line can be transformed again on a new grid.
        int biggestBlock = headSize, ringLength = headSize;
        for (auto& level : levels)
        {
            biggestBlock = juce::jmax (biggestBlock, level->blockSize);
            ringLength = juce::jmax (ringLength, level->offset + level->blockSize + headSize);
        }

        // Parts of a larger head block take its taps past the FIR from a
        // level of FIR-sized blocks, transformed only while it is needed.
        if (headSize > firSize && length > firSize)
            bridge = std::make_unique<Level> (firSize, firSize, (juce::jmin (headSize, length) - 1) / firSize);

        const int headSpan = (levels.front()->partitions + 1) * headSize;
        historySize = nextPowerOfTwo (juce::jmax (2 * biggestBlock + headSize, headLength, headSpan));
        ringSize = nextPowerOfTwo (ringLength);

        frame = Floats ((size_t) 2 * (size_t) biggestBlock);
        spectrumRe = Floats ((size_t) roundUp (biggestBlock + 1, rowAlignment));
        spectrumIm = Floats ((size_t) roundUp (biggestBlock + 1, rowAlignment));
        blockOut = Floats ((size_t) 2 * (size_t) biggestBlock);
        complexBuffer = Floats ((size_t) 2 * (size_t) (biggestBlock + 1));
        firOut = Floats ((size_t) headSize);

        for (int c = 0; c < responseChannels; ++c)
        {
            headTaps[c] = Floats ((size_t) headLength);
            const auto* h = response.getReadPointer (c);
            for (int i = 0; i < juce::jmin (firSize, length); ++i)
                headTaps[c].get()[headLength - 1 - i] = h[i];
            headActive[c] = std::any_of (h, h + juce::jmin (firSize, length), [] (float s) { return s != 0.0f; });
        }

        for (auto& level : levels)
            level->build (response, responseChannels, frame, complexBuffer, blockOut);
        if (bridge != nullptr)
            bridge->build (response, responseChannels, frame, complexBuffer, blockOut);

        for (auto& s : state)
        {
            // The FIR computes whole groups of 8 outputs and may read up to
            // 7 samples past the newest one; those outputs are dropped.
            s.history = Floats ((size_t) 2 * (size_t) historySize + 8);
            s.ring = Floats ((size_t) ringSize);
            s.headOut = Floats ((size_t) headSize);
            s.bridgeOut = Floats ((size_t) firSize);
            s.bridgeFrames.assign (bridge != nullptr ? (size_t) bridge->partitions : 0, noFrame);
            s.fdlPosition.assign (levels.size(), 0);
            s.levelDone.assign (levels.size(), 0);
        }
    }

    ~Engine() = default;

    void reset() noexcept
    {
        for (auto& s : state)
        {
            s.time = 0;
            s.headPhase = 0;
            s.headSpectraUntil = 0;
            s.headOutValid = false;
            s.bridgeOutValid = false;
            std::fill (s.levelDone.begin(), s.levelDone.end(), 0);
            std::fill (s.bridgeFrames.begin(), s.bridgeFrames.end(), noFrame);
            s.history.clear();
            s.ring.clear();
            std::fill (s.fdlPosition.begin(), s.fdlPosition.end(), 0);
        }

        if (bridge != nullptr)
            for (auto& f : bridge->fdl)
                f.clear();

        for (auto& level : levels)
        {
            for (auto& f : level->fdl)
                f.clear();
            for (auto& t : level->lastFrameEnd)
                t = -1;
        }
    }

    void process (float* const* channels, int numChannels, int numSamples, const Engine* leader) noexcept
    {
        inputLeader = leader != this ? leader : nullptr;
        for (int c = 0; c < juce::jmin (numChannels, 2); ++c)
            processChannel (c, juce::jmin (c, responseChannels - 1), channels[c], numSamples);
        inputLeader = nullptr;
    }

    const int length;

private:
    struct Level
    {
        Level (int block, int start, int count)
            : blockSize (block), offset (start), partitions (count), stride (roundUp (block + 1, rowAlignment)) {}

        void build (const juce::AudioBuffer<float>& response, int responseChannels,
                    Floats& frameBuffer, Floats& complexBuffer, Floats& out)
        {
            const int fftSize = 2 * blockSize;
            frame = frameBuffer.get();
            spectrum = complexBuffer.get();
            output = out.get();
            // Shared plans, run on this engine's buffers.
            const auto plans = TransformPlans::instance().get (fftSize);
            forward = plans.forward;
            inverse = plans.inverse;

            // The inverse transform is unscaled: fold 1 / fftSize into the response.
            const float scale = 1.0f / (float) fftSize;
            const int length = response.getNumSamples();

            for (int c = 0; c < responseChannels; ++c)
            {
                responseRe[c] = Floats ((size_t) partitions * (size_t) stride);
                responseIm[c] = Floats ((size_t) partitions * (size_t) stride);
                const auto* h = response.getReadPointer (c);

                for (int p = 0; p < partitions; ++p)
                {
                    const int start = offset + p * blockSize;
                    const int count = juce::jmax (0, juce::jmin (blockSize, length - start));
                    std::fill (frame, frame + fftSize, 0.0f);
                    for (int i = 0; i < count; ++i)
                        frame[i] = h[start + i] * scale;

                    if (std::all_of (frame, frame + count, [] (float s) { return s == 0.0f; }))
                        continue;

                    active[c].push_back (p);
                    fftwf_execute_dft_r2c (forwardPlan(), frame, reinterpret_cast<fftwf_complex*> (spectrum));
                    split (responseRe[c].get() + (size_t) p * (size_t) stride,
                           responseIm[c].get() + (size_t) p * (size_t) stride);
                }
            }

            for (int c = 0; c < 2; ++c)
            {
                fdl[2 * c] = Floats ((size_t) partitions * (size_t) stride);
                fdl[2 * c + 1] = Floats ((size_t) partitions * (size_t) stride);
            }
        }

        // FFTW's interleaved spectrum to split rows and back.
        void split (float* re, float* im) const noexcept
        {
            for (int i = 0; i <= blockSize; ++i)
            {
                re[i] = spectrum[2 * i];
                im[i] = spectrum[2 * i + 1];
            }
        }

        void interleave (const float* re, const float* im) const noexcept
        {
            for (int i = 0; i <= blockSize; ++i)
            {
                spectrum[2 * i] = re[i];
                spectrum[2 * i + 1] = im[i];
            }
        }

        const int blockSize, offset, partitions, stride;
        float* frame = nullptr;
        float* spectrum = nullptr;
        float* output = nullptr;
        fftwf_plan forwardPlan() const noexcept { return forward; }
        fftwf_plan inversePlan() const noexcept { return inverse; }

        fftwf_plan forward = nullptr, inverse = nullptr;
        Floats responseRe[2], responseIm[2];
        std::vector<int> active[2];
        Floats fdl[4];   // re, im of audio channel 0, then of channel 1

        // Per audio channel: when the newest spectrum was taken (the time
        // just after its frame) and its row, for a follower to reuse.
        juce::int64 lastFrameEnd[2] = { -1, -1 };
        int lastRow[2] = { 0, 0 };
    };

    struct ChannelState
    {
        juce::int64 time = 0;
        int headPhase = 0;                  // the first level's blocks start where time % headSize == headPhase
        juce::int64 headSpectraUntil = 0;   // end of the newest frame in the first level's delay line
        Floats history;   // two copies of a ring, so that any recent stretch is contiguous
        Floats ring;      // output of the later levels, ahead of time
        Floats headOut;   // the first level's later partitions for the block under way, when it runs as a FIR
        bool headOutValid = false;
        Floats bridgeOut; // the head's taps past the FIR for the FIR-sized block under way
        bool bridgeOutValid = false;
        std::vector<juce::int64> bridgeFrames;  // end of the frame in each of the bridge's rows
        std::vector<int> fdlPosition;       // row of the newest spectrum, per level
        std::vector<juce::int64> levelDone; // end of the last frame each later level has run
    };

    // The channel's copies, sums and transform hand-overs run eight floats
    // wide in the AVX2 clone (no arithmetic that could fuse).
    SK_SIMD_CLONES
    void processChannel (int channel, int responseChannel, float* data, int numSamples) noexcept
    {
        auto& s = state[channel];
        const auto historyMask = (juce::int64) historySize - 1;
        const auto ringMask = (juce::int64) ringSize - 1;
        float* history = s.history.get();
        float* ring = s.ring.get();
        const float* taps = headTaps[responseChannel].get();
        const bool head = headActive[responseChannel];
        Level& first = *levels.front();
        const int laterBlock = levels.size() > 1 ? levels[1]->blockSize : 0;

        for (int done = 0; done < numSamples;)
        {
            int into = (int) ((s.time - s.headPhase) % headSize);

            // A whole block at hand that starts off the first level's grid:
            // move the grid here (a few transforms from the history), so
            // hosts whose blocks drift stay on the fast path.
            if (into != 0 && numSamples - done >= headSize)
            {
                realignHead (s, channel, responseChannel);
                into = 0;
            }

            const bool whole = into == 0 && numSamples - done >= headSize;
            const auto h = (int) (s.time & historyMask);
            const auto r = (int) (s.time & ringMask);

            // A part runs up to the next block of the first level or the
            // later ones, and never across the end of the history or ring.
            int chunk = juce::jmin (numSamples - done, headSize - into);
            if (! whole)
            {
                if (laterBlock > 0)
                    chunk = juce::jmin (chunk, laterBlock - (int) (s.time % laterBlock));
                if (bridge != nullptr)
                    chunk = juce::jmin (chunk, firSize - into % firSize);
                chunk = juce::jmin (chunk, historySize - h, ringSize - r);
            }

            float* x = data + done;

            // Before the block's input overwrites the oldest history.
            if (into == 0 && s.headSpectraUntil < s.time)
                pushSpectrum (0, s, channel, responseChannel, s.time);

            const int straight = juce::jmin (chunk, historySize - h);
            for (int i = 0; i < straight; ++i)
            {
                const float v = std::isfinite (x[i]) ? x[i] : 0.0f;
                history[h + i] = history[h + i + historySize] = v;
            }
            for (int i = straight; i < chunk; ++i)
            {
                const float v = std::isfinite (x[i]) ? x[i] : 0.0f;
                history[h + i - historySize] = history[h + i] = v;
            }

            if (whole)
            {
                // Its own spectrum joins the first level's sum, and the
                // head needs no FIR. Later levels whose frame ends in this
                // block run first: their output may be due inside it.
                pushSpectrum (0, s, channel, responseChannel, s.time + headSize);
                runLaterLevels (s, channel, responseChannel, s.time + headSize);

                const bool summed = sumPartitions (first, s.fdlPosition[0], channel, responseChannel, 0);
                for (int part = 0, done2 = 0; part < 2 && done2 < chunk; ++part)
                {
                    const int at = (r + done2) & (int) ringMask;
                    const int n = juce::jmin (chunk - done2, ringSize - at);
                    if (summed)
                        juce::FloatVectorOperations::add (x + done2, ring + at, blockOut.get() + headSize + done2, n);
                    else
                        std::copy (ring + at, ring + at + n, x + done2);
                    std::fill (ring + at, ring + at + n, 0.0f);
                    done2 += n;
                }
                s.headOutValid = false;
            }
            else
            {
                // Part of a block: the first level's later partitions are
                // due now, the head runs as a FIR sample by sample.
                if (into == 0)
                {
                    s.headOutValid = sumPartitions (first, s.fdlPosition[0], channel, responseChannel, 1);
                    if (s.headOutValid)
                        std::copy (blockOut.get() + headSize, blockOut.get() + 2 * headSize, s.headOut.get());
                }

                if (bridge != nullptr && into % firSize == 0)
                    s.bridgeOutValid = runBridge (s, channel, responseChannel);

                if (head)
                    directFir (taps, history + h + historySize - headLength + 1, firOut.get(), chunk, headLength);
                else
                    std::fill (firOut.get(), firOut.get() + chunk, 0.0f);

                const float* tail = s.headOut.get() + into;
                if (s.headOutValid)
                    for (int i = 0; i < chunk; ++i)
                        x[i] = firOut.get()[i] + ring[r + i] + tail[i];
                else
                    for (int i = 0; i < chunk; ++i)
                        x[i] = firOut.get()[i] + ring[r + i];

                if (bridge != nullptr && s.bridgeOutValid)
                {
                    const float* b = s.bridgeOut.get() + into % firSize;
                    for (int i = 0; i < chunk; ++i)
                        x[i] += b[i];
                }

                std::fill (ring + r, ring + r + chunk, 0.0f);
            }

            s.time += chunk;
            done += chunk;

            if (laterBlock > 0 && s.time % laterBlock == 0)
                runLaterLevels (s, channel, responseChannel, s.time);
        }
    }

    // Every later level whose block ends at or before frameEnd and has not
    // run yet (its input is in the history).
    void runLaterLevels (ChannelState& s, int channel, int responseChannel, juce::int64 until) noexcept
    {
        for (size_t l = 1; l < levels.size(); ++l)
        {
            const int block = levels[l]->blockSize;
            const auto end = until - until % block;
            if (end > s.levelDone[l])
            {
                s.levelDone[l] = end;
                runLevel (l, s, channel, responseChannel, end);
            }
        }
    }

    // The head's taps past the FIR for the FIR-sized block starting now,
    // into bridgeOut. Rows are kept by the end of their frame, so only the
    // frames not yet transformed are (one per block in a run of parts).
    SK_SIMD_CLONES
    bool runBridge (ChannelState& s, int channel, int responseChannel) noexcept
    {
        Level& level = *bridge;
        const auto& active = level.active[responseChannel];
        if (active.empty())
            return false;

        const auto floorDiv = [] (juce::int64 a, juce::int64 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
        const auto blockIndex = floorDiv (s.time, firSize);
        const auto rowOf = [&] (juce::int64 index) { return (int) (((index % level.partitions) + level.partitions) % level.partitions); };

        for (const int p : active)
        {
            const auto frameEnd = s.time - (juce::int64) p * firSize;
            const int row = rowOf (blockIndex - p);
            if (s.bridgeFrames[(size_t) row] != frameEnd)
            {
                transformFrame (level, s, channel, frameEnd, row);
                s.bridgeFrames[(size_t) row] = frameEnd;
            }
        }

        if (! sumPartitions (level, rowOf (blockIndex), channel, responseChannel, 0))
            return false;

        std::copy (blockOut.get() + firSize, blockOut.get() + 2 * firSize, s.bridgeOut.get());
        return true;
    }

    // Puts the first level's grid at the current time: its delay line is
    // transformed again from the history, frame by frame, and the FIR's
    // pending partitions for the old grid are dropped.
    void realignHead (ChannelState& s, int channel, int responseChannel) noexcept
    {
        Level& level = *levels.front();
        s.headPhase = (int) (s.time % headSize);
        s.headOutValid = false;
        s.headSpectraUntil = s.time;
        level.lastFrameEnd[channel] = -1;

        if (level.active[responseChannel].empty())
            return;

        const int newest = s.fdlPosition[0];
        for (int k = 0; k < level.partitions; ++k)
        {
            const int row = (newest - k + level.partitions) % level.partitions;
            transformFrame (level, s, channel, s.time - (juce::int64) k * headSize, row);
        }
    }

    // The frame of the level ending at frameEnd into the given delay line row.
    SK_SIMD_CLONES
    void transformFrame (Level& level, ChannelState& s, int channel, juce::int64 frameEnd, int row) noexcept
    {
        const int block = level.blockSize;
        const auto historyMask = (juce::int64) historySize - 1;
        const float* recent = s.history.get() + ((frameEnd - 1) & historyMask) + historySize - 2 * block + 1;
        float* re = level.fdl[2 * channel].get() + (size_t) row * (size_t) level.stride;
        float* im = level.fdl[2 * channel + 1].get() + (size_t) row * (size_t) level.stride;

        // The frame is read where it lies in the history when that is
        // aligned as the plan's (a whole number of blocks into an FFTW
        // allocation), else from a copy.
        if (fftwf_alignment_of (const_cast<float*> (recent)) == fftwf_alignment_of (level.frame))
        {
            fftwf_execute_dft_r2c (level.forwardPlan(), const_cast<float*> (recent), reinterpret_cast<fftwf_complex*> (level.spectrum));
        }
        else
        {
            std::copy (recent, recent + 2 * block, frame.get());
            fftwf_execute_dft_r2c (level.forwardPlan(), level.frame, reinterpret_cast<fftwf_complex*> (level.spectrum));
        }

        level.split (re, im);
    }

    // The frame ending at frameEnd (its input is in the history) enters the
    // level's delay line as its newest row.
    void pushSpectrum (size_t levelIndex, ChannelState& s, int channel, int responseChannel, juce::int64 frameEnd) noexcept
    {
        Level& level = *levels[levelIndex];
        int& position = s.fdlPosition[levelIndex];
        position = (position + 1) % level.partitions;

        if (levelIndex == 0)
            s.headSpectraUntil = frameEnd;

        if (level.active[responseChannel].empty())
            return;

        const float* recent = s.history.get() + ((frameEnd - 1) & ((juce::int64) historySize - 1)) + historySize - 2 * level.blockSize + 1;
        float* re = level.fdl[2 * channel].get() + (size_t) position * (size_t) level.stride;
        float* im = level.fdl[2 * channel + 1].get() + (size_t) position * (size_t) level.stride;

        if (! takeLeaderSpectrum (levelIndex, frameEnd, recent, channel, re, im))
            transformFrame (level, s, channel, frameEnd, position);

        level.lastFrameEnd[channel] = frameEnd;
        level.lastRow[channel] = position;
    }

    // Sums the level's active partitions from firstPartition on, partition
    // p taking the spectrum (p - firstPartition) rows before the newest, and
    // transforms the sum back into blockOut. False when nothing was summed.
    SK_SIMD_CLONES
    bool sumPartitions (Level& level, int newest, int channel, int responseChannel, int firstPartition) noexcept
    {
        const auto& active = level.active[responseChannel];
        size_t k = 0;
        while (k < active.size() && active[k] < firstPartition)
            ++k;
        if (k == active.size())
            return false;

        const int stride = level.stride;
        float* fdlRe = level.fdl[2 * channel].get();
        float* fdlIm = level.fdl[2 * channel + 1].get();
        float* accRe = spectrumRe.get();
        float* accIm = spectrumIm.get();

        const float* hRe = level.responseRe[responseChannel].get();
        const float* hIm = level.responseIm[responseChannel].get();
        const auto row = [&] (const float* base, int index) { return base + (size_t) index * (size_t) stride; };
        const auto slot = [&] (int p) { return (newest - (p - firstPartition) + level.partitions) % level.partitions; };

        const size_t start = k;
        for (; k + 1 < active.size(); k += 2)
        {
            const int p = active[k], q = active[k + 1];
            (k == start ? complexMultiply2 : complexMultiplyAdd2) (accRe, accIm,
                                 row (hRe, p), row (hIm, p), row (fdlRe, slot (p)), row (fdlIm, slot (p)),
                                 row (hRe, q), row (hIm, q), row (fdlRe, slot (q)), row (fdlIm, slot (q)), stride);
        }
        if (k < active.size())
        {
            const int p = active[k];
            (k == start ? complexMultiply : complexMultiplyAdd) (accRe, accIm, row (hRe, p), row (hIm, p),
                                                                 row (fdlRe, slot (p)), row (fdlIm, slot (p)), stride);
        }

        level.interleave (accRe, accIm);
        fftwf_execute_dft_c2r (level.inversePlan(), reinterpret_cast<fftwf_complex*> (level.spectrum), level.output);
        return true;
    }

    // A later level: the block ending at frameEnd is convolved with every
    // partition; the result belongs offset - blockSize samples after it.
    void runLevel (size_t levelIndex, ChannelState& s, int channel, int responseChannel, juce::int64 frameEnd) noexcept
    {
        Level& level = *levels[levelIndex];
        if (level.active[responseChannel].empty())
            return;

        pushSpectrum (levelIndex, s, channel, responseChannel, frameEnd);

        if (! sumPartitions (level, s.fdlPosition[levelIndex], channel, responseChannel, 0))
            return;

        const int block = level.blockSize;
        const auto ringMask = (juce::int64) ringSize - 1;
        const auto start = (int) ((frameEnd - block + level.offset) & ringMask);
        const int first = juce::jmin (block, ringSize - start);
        juce::FloatVectorOperations::add (s.ring.get() + start, blockOut.get() + block, first);
        juce::FloatVectorOperations::add (s.ring.get(), blockOut.get() + block + first, block - first);
    }

    // The leader's spectrum of the same level and the same moment (the
    // leader ran the whole block first, so it may be a few rows back), when
    // the frame it was taken from is still in the leader's history and
    // equals this one sample for sample.
    bool takeLeaderSpectrum (size_t levelIndex, juce::int64 time, const float* frameStart, int channel, float* re, float* im) const noexcept
    {
        if (inputLeader == nullptr || levelIndex >= inputLeader->levels.size())
            return false;

        const Level& mine = *levels[levelIndex];
        const Level& theirs = *inputLeader->levels[levelIndex];
        const int block = mine.blockSize;
        const int frameLength = 2 * block;

        if (theirs.blockSize != block || theirs.stride != mine.stride || theirs.lastFrameEnd[channel] < 0)
            return false;

        // Rows back from the leader's newest; engines of different ages
        // are not in step, and only the newest row is tried.
        const auto ahead = theirs.lastFrameEnd[channel] - time;
        const auto back = ahead >= 0 && ahead % block == 0 && ahead / block < theirs.partitions ? ahead / block : 0;
        const auto end = theirs.lastFrameEnd[channel] - back * block;
        const auto& leaderState = inputLeader->state[channel];

        if (end < frameLength || leaderState.time - end + frameLength > (juce::int64) inputLeader->historySize)
            return false;

        const auto leaderMask = (juce::int64) inputLeader->historySize - 1;
        const float* leaderFrame = leaderState.history.get() + ((end - 1) & leaderMask) + inputLeader->historySize - frameLength + 1;

        if (std::memcmp (leaderFrame, frameStart, sizeof (float) * (size_t) frameLength) != 0)
            return false;

        const int rowIndex = (int) ((theirs.lastRow[channel] - back + theirs.partitions) % theirs.partitions);
        const auto row = (size_t) rowIndex * (size_t) theirs.stride;
        const float* sourceRe = theirs.fdl[2 * channel].get() + row;
        const float* sourceIm = theirs.fdl[2 * channel + 1].get() + row;
        std::copy (sourceRe, sourceRe + block + 1, re);
        std::copy (sourceIm, sourceIm + block + 1, im);
        return true;
    }

    const Engine* inputLeader = nullptr;
    const int responseChannels;
    const int headSize;
    int headLength = 16;
    int historySize = 0, ringSize = 0;
    Floats headTaps[2];
    bool headActive[2] = { false, false };
    std::vector<std::unique_ptr<Level>> levels;
    std::unique_ptr<Level> bridge;
    static constexpr juce::int64 noFrame = std::numeric_limits<juce::int64>::min();
    ChannelState state[2];
    Floats frame, spectrumRe, spectrumIm, blockOut, complexBuffer, firOut;
};

//==============================================================================
SK_Convolver::SK_Convolver() = default;

SK_Convolver::~SK_Convolver()
{
    delete incoming.exchange (nullptr);
    delete current;
    delete previous;
    for (auto& r : retired)
        delete r.exchange (nullptr);
}

void SK_Convolver::prepare (const juce::dsp::ProcessSpec& spec)
{
    if (! (spec.sampleRate > 0.0 && std::isfinite (spec.sampleRate)))
        return;

    const std::lock_guard<std::mutex> lock (loaderLock);

    sampleRate = spec.sampleRate;
    headBlock = headBlockFor ((int) spec.maximumBlockSize);
    fadeBuffer.setSize (2, juce::jmax (1, (int) spec.maximumBlockSize), false, false, true);
    fadeLength = juce::jmax (1, (int) std::floor (crossFadeSeconds * sampleRate));

    delete incoming.exchange (nullptr);
    delete previous;
    previous = nullptr;
    fading = false;
    freeRetired();

    delete current;
    current = nullptr;
    current = buildEngine (source, sourceRate, sourceNormalise).release();
    silentRun = 0;
    prepared = true;
}

bool SK_Convolver::loadImpulse (const juce::AudioBuffer<float>& response, double responseSampleRate, Normalise normaliseMode)
{
    const int channels = juce::jmin (2, response.getNumChannels());

    if (channels <= 0 || response.getNumSamples() <= 0
        || ! (responseSampleRate > 0.0 && std::isfinite (responseSampleRate)))
        return false;

    juce::AudioBuffer<float> copy (channels, response.getNumSamples());
    for (int c = 0; c < channels; ++c)
        copy.copyFrom (c, 0, response, c, 0, response.getNumSamples());

    {
        const std::lock_guard<std::mutex> lock (loaderLock);
        freeRetired();

        std::unique_ptr<Engine> engine;

        if (prepared)
        {
            engine = buildEngine (copy, responseSampleRate, normaliseMode);
            if (engine == nullptr)
                return false;
        }

        source = std::move (copy);
        sourceRate = responseSampleRate;
        sourceNormalise = normaliseMode;

        if (engine != nullptr)
            publish (std::move (engine));
    }

    return true;
}

std::unique_ptr<SK_Convolver::Engine> SK_Convolver::buildEngine (const juce::AudioBuffer<float>& response,
                                                                double responseRate, Normalise mode) const
{
    if (response.getNumSamples() == 0 || ! (sampleRate > 0.0))
        return {};

    try
    {
        auto atRate = resampled (response, responseRate, sampleRate);

        if (mode == Normalise::yes)
            normalise (atRate);
        else
            atRate.applyGain ((float) (responseRate / sampleRate));

        return std::make_unique<Engine> (atRate, headBlock);
    }
    catch (const std::exception&)
    {
        return {};
    }
}

void SK_Convolver::publish (std::unique_ptr<Engine> engine)
{
    // A response the audio thread never picked up is replaced.
    delete incoming.exchange (engine.release(), std::memory_order_acq_rel);
}

void SK_Convolver::freeRetired()
{
    for (auto& r : retired)
        delete r.exchange (nullptr, std::memory_order_acq_rel);
}

bool SK_Convolver::retire (Engine* engine) noexcept
{
    for (auto& r : retired)
    {
        Engine* expected = nullptr;
        if (r.compare_exchange_strong (expected, engine, std::memory_order_acq_rel))
            return true;
    }

    return false;
}

void SK_Convolver::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (! prepared || numChannels <= 0 || numSamples <= 0)
        return;

    const juce::ScopedNoDenormals noDenormals;

    // An engine parked because every retire slot was taken leaves first.
    if (! fading && previous != nullptr && retire (previous))
        previous = nullptr;

    if (! fading && previous == nullptr)
    {
        // A plain load first: the exchange is a locked instruction, and
        // almost every block finds nothing new.
        if (auto* next = incoming.load (std::memory_order_relaxed) != nullptr ? incoming.exchange (nullptr, std::memory_order_acq_rel) : nullptr)
        {
            previous = current;
            current = next;
            fading = true;
            fadePosition = 0;
        }
    }

    // Once the input has been silent for longer than the response (and the
    // longest partition), the output is silence and the engine rests; it
    // starts again from a cleared state with the next sound, so the
    // partition grid, and with it the rounding, follows the sound and not
    // how long the silence before it lasted. A circuit's decaying state
    // (far below the floor) counts as silence.
    const int heard = juce::jmin (numChannels, 2);
    const bool silentBlock = isSilent (channels, heard, numSamples);
    const bool rested = current != nullptr && silentRun >= (juce::int64) current->length + 2 * largestBlock;

    if (fading)
        crossFade (channels, numChannels, numSamples);
    else if (current != nullptr && rested && silentBlock)
    {
        for (int c = 0; c < heard; ++c)
            juce::FloatVectorOperations::clear (channels[c], numSamples);
    }
    else if (current != nullptr)
    {
        if (rested)
            current->reset();
        current->process (channels, numChannels, numSamples, leaderEngine());
    }

    silentRun = silentBlock ? silentRun + numSamples : 0;
}

bool SK_Convolver::isSilent (const float* const* channels, int numChannels, int numSamples) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            if (! (std::abs (channels[c][i]) < silenceFloor))
                return false;
    return true;
}

void SK_Convolver::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    const int numChannels = juce::jmin (2, (int) block.getNumChannels());
    float* channels[2] = { nullptr, nullptr };

    for (int c = 0; c < numChannels; ++c)
        channels[c] = block.getChannelPointer ((size_t) c);

    process (channels, numChannels, (int) block.getNumSamples());
}

// The old response (or the dry signal when there was none) fades out
// linearly while the new one fades in.
void SK_Convolver::crossFade (float* const* channels, int numChannels, int numSamples) noexcept
{
    numChannels = juce::jmin (numChannels, 2, fadeBuffer.getNumChannels());
    const int capacity = fadeBuffer.getNumSamples();

    for (int start = 0; start < numSamples; start += capacity)
    {
        const int count = juce::jmin (capacity, numSamples - start);
        float* slice[2] = { nullptr, nullptr };
        float* old[2] = { nullptr, nullptr };

        for (int c = 0; c < numChannels; ++c)
        {
            slice[c] = channels[c] + start;
            old[c] = fadeBuffer.getWritePointer (c);
            std::copy (slice[c], slice[c] + count, old[c]);
        }

        if (previous != nullptr)
            previous->process (old, numChannels, count, leaderEngine());

        current->process (slice, numChannels, count, leaderEngine());

        for (int i = 0; i < count; ++i)
        {
            float oldGain = 0.0f;
            if (fadePosition < fadeLength)
                oldGain = 1.0f - (float) ++fadePosition / (float) fadeLength;

            for (int c = 0; c < numChannels; ++c)
                slice[c][i] = slice[c][i] * (1.0f - oldGain) + old[c][i] * oldGain;
        }
    }

    if (fadePosition >= fadeLength)
    {
        fading = false;
        if (previous != nullptr && retire (previous))
            previous = nullptr;
    }
}

void SK_Convolver::reset() noexcept
{
    if (fading)
    {
        fading = false;
        if (previous != nullptr && retire (previous))
            previous = nullptr;
    }

    if (current != nullptr)
        current->reset();
    silentRun = 0;
}

int SK_Convolver::getCurrentIRSize() const noexcept
{
    return current != nullptr ? current->length : 0;
}

int SK_Convolver::getLoadedLength() const
{
    const std::lock_guard<std::mutex> lock (loaderLock);
    return source.getNumSamples();
}

int SK_Convolver::getLoadedChannels() const
{
    const std::lock_guard<std::mutex> lock (loaderLock);
    return source.getNumChannels();
}

double SK_Convolver::getLoadedSampleRate() const
{
    const std::lock_guard<std::mutex> lock (loaderLock);
    return sourceRate;
}
