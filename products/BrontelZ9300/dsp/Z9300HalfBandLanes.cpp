/*
 * Doubles the rate of a stereo signal into internal buffers and halves it back, using two chains
 * of allpass stages per channel. prepare must come first, as it designs both paths and sizes the
 * buffers. processUp then fills those buffers and processDown folds whatever they hold back into
 * left and right. Each call selects a kernel built for its path's stage count, which loads the
 * saved states, runs the block and writes them back for the next one. The up and down paths share
 * no coefficients or states.
 */
#include "Z9300HalfBandLanes.h"

#include "simd/SK_Lanes.h"

#include <algorithm>
#include <cstring>

namespace
{
// The stage's coefficients as the JUCE stage collects them: every filter of
// the direct path, then the delayed path's after its pure delay; the first
// count - count / 2 form the direct chain.
void design (Z9300HalfBandLanes::Path& path, float transitionWidth, float stopbandDb)
{
    auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth, stopbandDb);
    path.alphas.clear();

    for (int i = 0; i < structure.directPath.size(); ++i)
        path.alphas.push_back (structure.directPath.getObjectPointer (i)->coefficients[0]);

    // Starts at 1 because entry 0 is the pure delay, which the kernels realise themselves: upRun
    // by writing to the odd output slot, downRun by holding a result for one step.
    for (int i = 1; i < structure.delayedPath.size(); ++i)
        path.alphas.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

    const int count = (int) path.alphas.size();
    // Rounds up, so the direct chain gets the odd filter. Five alphas give three direct stages and
    // two delayed ones, with 4 * 3 = 12 state floats.
    path.directStages = count - count / 2;
    path.states.assign ((size_t) (4 * path.directStages), 0.0f);
    jassert (path.directStages >= 1 && path.directStages <= 8);
}

// JUCE's snap of the allpass states after each block (below 1e-8 to 0).
void snap (Z9300HalfBandLanes::Path& path) noexcept
{
    for (auto& s : path.states)
        if (! (s < -1.0e-8f || s > 1.0e-8f))
            s = 0.0f;
}

// Lanes 0 and 1 run the direct chain of left and right, lanes 2 and 3 the
// delayed chain; a last direct stage without a delayed partner leaves lanes 2
// and 3 as they are. Each stage: out = a in + s, s = in - a out, never fused.
// The stage count is a template argument, so the states stay in registers.
template <typename Isa, int stages, bool lastUnpaired>
struct Chains
{
    using Floats = sk_simd::SK_Lanes<float, 4, Isa>;
    Floats alpha[(size_t) stages];
    Floats state[(size_t) stages];

    explicit Chains (const Z9300HalfBandLanes::Path& path) noexcept
    {
        const int direct = path.directStages;

        for (int k = 0; k < stages; ++k)
        {
            // With five alphas, stage 0 pairs alphas 0 and 3, stage 1 pairs 1 and 4, and stage 2
            // has only alpha 2. Reading a partner for it would run past the end, so its lanes 2
            // and 3 get 0.
            const bool paired = ! (lastUnpaired && k == stages - 1);
            const float d = path.alphas[(size_t) k];
            const float e = paired ? path.alphas[(size_t) (direct + k)] : 0.0f;
            alpha[k] = typename Floats::Native { d, d, e, e };
            state[k] = Floats::load (path.states.data() + 4 * k);
        }
    }

    void store (Z9300HalfBandLanes::Path& path) const noexcept
    {
        for (int k = 0; k < stages; ++k)
            state[k].store (path.states.data() + 4 * k);
    }

    inline __attribute__ ((always_inline)) Floats run (Floats x) noexcept
    {
       #pragma GCC unroll 16
        for (int k = 0; k < stages; ++k)
        {
            const Floats y = alpha[k] * x + state[k];
            // Uses the stage's input and its new output, so it must come before x is overwritten.
            // With alpha 0.5, state 0 and input 1, y is 0.5 and the new state 1 - 0.25 = 0.75.
            const Floats s = x - alpha[k] * y;

            if (lastUnpaired && k == stages - 1)
            {
                // All bits set selects the new value in lanes 0 and 1; zero keeps the old one in
                // lanes 2 and 3. Without the mask, an alpha of 0 would replace the delayed output
                // with the old state.
                const typename Floats::Mask direct (typename Floats::Mask::Native { -1, -1, 0, 0 });
                state[k] = sk_simd::select<float> (direct, s, state[k]);
                x = sk_simd::select<float> (direct, y, x);
            }
            else
            {
                state[k] = s;
                x = y;
            }
        }

        return x;
    }
};

template <typename Isa, int stages, bool lastUnpaired>
SK_LANES_INLINE void upRun (Z9300HalfBandLanes::Path& path, const float* left, const float* right,
            float* upLeft, float* upRight, int n) noexcept
{
    using Floats = sk_simd::SK_Lanes<float, 4, Isa>;
    Chains<Isa, stages, lastUnpaired> chains (path);

    for (int i = 0; i < n; ++i)
    {
        // Both chains take the same input sample. The direct result becomes the even output sample
        // and the delayed result the odd one.
        const Floats y = chains.run (typename Floats::Native { left[i], right[i], left[i], right[i] });
        upLeft[2 * i] = y[0];
        upRight[2 * i] = y[1];
        upLeft[2 * i + 1] = y[2];
        upRight[2 * i + 1] = y[3];
    }

    chains.store (path);
}

template <typename Isa, int stages, bool lastUnpaired>
SK_LANES_INLINE void downRun (Z9300HalfBandLanes::Path& path, float* delay, const float* upLeft, const float* upRight,
              float* left, float* right, int n) noexcept
{
    using Floats = sk_simd::SK_Lanes<float, 4, Isa>;
    Chains<Isa, stages, lastUnpaired> chains (path);
    // The delayed chain's last outputs from the previous block, needed by this block's first
    // sample. They are written back after the loop so that block boundaries leave no break.
    float delayL = delay[0], delayR = delay[1];

    for (int i = 0; i < n; ++i)
    {
        const Floats y = chains.run (typename Floats::Native { upLeft[2 * i], upRight[2 * i], upLeft[2 * i + 1], upRight[2 * i + 1] });
        // Averages the current direct output with the delayed output of the step before: 0.2 held
        // and 0.6 new give 0.4. The held value must be read before it is replaced below.
        left[i] = (delayL + y[0]) * 0.5f;
        right[i] = (delayR + y[1]) * 0.5f;
        delayL = y[2];
        delayR = y[3];
    }

    delay[0] = delayL;
    delay[1] = delayR;
    chains.store (path);
}

// The designs of this stage have up to eight direct filters.
#define SK_HALF_BAND_DISPATCH(call)                                                         \
    switch (2 * path.directStages + ((int) path.alphas.size() - 2 * path.directStages < 0 ? 1 : 0)) \
    {                                                                                       \
        case 2:  call (1, false); break;  case 3:  call (1, true); break;                   \
        case 4:  call (2, false); break;  case 5:  call (2, true); break;                   \
        case 6:  call (3, false); break;  case 7:  call (3, true); break;                   \
        case 8:  call (4, false); break;  case 9:  call (4, true); break;                   \
        case 10: call (5, false); break;  case 11: call (5, true); break;                   \
        case 12: call (6, false); break;  case 13: call (6, true); break;                   \
        case 14: call (7, false); break;  case 15: call (7, true); break;                   \
        case 16: call (8, false); break;  case 17: call (8, true); break;                   \
        default: break;                                                                     \
    }

// Exact kernels (no multiply-add fused): the JUCE stage's bits on every path.
template <typename Isa>
struct UpLanes
{
    static void run (Z9300HalfBandLanes::Path& path, const float* left, const float* right,
                     float* upLeft, float* upRight, int n) noexcept
    {
       #define SK_UP(stages, unpaired) upRun<Isa, stages, unpaired> (path, left, right, upLeft, upRight, n)
        // The switch key is twice the direct stage count, plus 1 if the last stage is unpaired:
        // three direct and two delayed filters give 7, hence three stages, unpaired. An undesigned
        // path gives 0 and runs nothing.
        SK_HALF_BAND_DISPATCH (SK_UP)
       #undef SK_UP
    }
};

template <typename Isa>
struct DownLanes
{
    static void run (Z9300HalfBandLanes::Path& path, float* delay, const float* upLeft, const float* upRight,
                     float* left, float* right, int n) noexcept
    {
       #define SK_DOWN(stages, unpaired) downRun<Isa, stages, unpaired> (path, delay, upLeft, upRight, left, right, n)
        SK_HALF_BAND_DISPATCH (SK_DOWN)
       #undef SK_DOWN
    }
};

const auto upLanes = sk_simd::dispatch<UpLanes, Z9300HalfBandLanes::Path&, const float*, const float*, float*, float*, int>();
const auto downLanes = sk_simd::dispatch<DownLanes, Z9300HalfBandLanes::Path&, float*, const float*, const float*, float*, float*, int>();
}

void Z9300HalfBandLanes::prepare (int maximumBlockSize)
{
    // juce::dsp::Oversampling's first stage at normal quality.
    design (upPath, 0.12f * 0.5f, -70.0f);
    // A wider transition and a lower stopband demand than the up path, so the stage counts may
    // differ; each path is dispatched on its own.
    design (downPath, 0.15f * 0.5f, -60.0f);

    maximumBlock = std::max (1, maximumBlockSize);

    for (auto& u : up)
        u.assign ((size_t) (2 * maximumBlock), 0.0f);

    // The designs already zeroed the filter states; this also clears the samples held in
    // delayDown.
    reset();
}

void Z9300HalfBandLanes::reset() noexcept
{
    std::fill (upPath.states.begin(), upPath.states.end(), 0.0f);
    std::fill (downPath.states.begin(), downPath.states.end(), 0.0f);
    delayDown[0] = delayDown[1] = 0.0f;
}

void Z9300HalfBandLanes::processUp (const float* left, const float* right, int numSamples) noexcept
{
    // Keeps the 2 n output samples within the up buffers. Input beyond the prepared size is not
    // read, so callers must split longer blocks.
    const int n = std::min (numSamples, maximumBlock);
    upLanes (upPath, left, right, up[0].data(), up[1].data(), n);
    snap (upPath);
}

void Z9300HalfBandLanes::processDown (float* left, float* right, int numSamples) noexcept
{
    // Pass the same count as to processUp, since the up buffers hold only that many fresh pairs.
    // Samples of left and right past n stay as they were.
    const int n = std::min (numSamples, maximumBlock);
    downLanes (downPath, delayDown, up[0].data(), up[1].data(), left, right, n);
    snap (downPath);
}
