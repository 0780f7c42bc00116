#include "SK_RoomBReverb.h"

#include "SK_ExactTanhLanes.h"
#include "SK_FastTanhLanes.h"
#include "SK_SimdClones.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

SK_RoomBReverb::SK_RoomBReverb()
{
    setSampleRate (44100.0);
}

void SK_RoomBReverb::setSampleRate (double fs)
{
    sampleRate = fs;

    for (int i = 0; i < numCombsPerSide; ++i)
    {
        auto& left = combs[(size_t) i];
        auto& right = combs[(size_t) (i + numCombsPerSide)];

        left.setSampleRate (fs);
        right.setSampleRate (fs);

        // the right side is 23 samples longer so the two sides decorrelate
        left.setDelayMs (combBaseMs[(size_t) i]);
        right.setDelayMs ((float) (combBaseMs[(size_t) i] + 23000.0 / fs));

        left.disableRecirculation();
        right.disableRecirculation();

        auto& lfo = lfos[(size_t) i];
        lfo.setSampleRate (fs);
        lfo.frequency = 0.5f;
        lfo.increment = (float) (lfo.tableSize * 0.5 / fs);
        lfo.smoothedRandom = 0.0f;
    }

    for (auto& ap : outputAllpasses)
        ap.setLength ((int) (fs * 0.01));

    for (auto& f : inputFilters)
    {
        f.sampleRate = fs;
        f.state = 0.0f;
        f.setCutoff (20.0f);
    }

    freezeCoefficient = (float) std::exp (-juce::MathConstants<double>::twoPi / (0.001 * fs));
    freezeComplement = 1.0f - freezeCoefficient;
    freezeAmount = 0.0f;
    freezeTarget = 0.0f;
}

void SK_RoomBReverb::setSize (float x)
{
    sizeFactor = 0.3f * x + 0.7f;

    for (int i = 0; i < numCombsPerSide; ++i)
    {
        combs[(size_t) i].setDelayMs (sizeFactor * combBaseMs[(size_t) i]);
        combs[(size_t) (i + numCombsPerSide)].setDelayMs ((combBaseMs[(size_t) i] + rightExtraMs()) * sizeFactor);
    }
}

void SK_RoomBReverb::setDecayTime (float ms)
{
    decayTimeMs = ms;

    for (auto& c : combs)
        c.setDecayTime (ms, sizeFactor);
}

void SK_RoomBReverb::setDamping (float x)
{
    damping = dampingRange.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, 1.0f - x));
}

void SK_RoomBReverb::setModulation (float x)
{
    modulationDepth = x;

    for (auto& lfo : lfos)
    {
        lfo.frequency = 0.5f + 1.5f * x;
        lfo.increment = (float) (lfo.tableSize * lfo.frequency / lfo.sampleRate);
    }
}

void SK_RoomBReverb::setLowCut (float hz)
{
    for (auto& f : inputFilters)
        f.setCutoff (hz);
}

void SK_RoomBReverb::setRandomSeed (juce::int64 seed)
{
    for (size_t j = 0; j < lfos.size(); ++j)
        lfos[j].setRandomSeed (seed + (juce::int64) j);
}

void SK_RoomBReverb::reset() noexcept
{
    for (auto& c : combs)
        c.clear();

    for (auto& ap : outputAllpasses)
        ap.clear();

    for (auto& f : inputFilters)
        f.state = 0.0f;
}

void SK_RoomBReverb::process (float* left, float* right, float mix, int numSamples) noexcept
{
    if (left == nullptr)
        return;

    // The combs share nothing but their input, so each runs through a whole
    // slice at a time (its states stay in registers) and adds into the sums
    // in the same comb order as a sample-by-sample loop would.
    for (int start = 0; start < numSamples; start += slice)
        processSlice (left + start, right != nullptr ? right + start : nullptr, mix, juce::jmin (slice, numSamples - start));
}

// processAllpassAt (x, delay, 0.7) over a run. Where the delay is a whole
// number of samples longer than the run, no read sees this run's writes: the
// reads come first, then the recursion-free step, then the writes. Same
// operations, same bits.
SK_SIMD_CLONES_EXACT
static void allpassRun (SK_SimpleDelay& ap, const float* x, float* out, int delay, int numSamples) noexcept
{
    constexpr float g = 0.7f;
    const int length = ap.length;

    if (delay <= numSamples || delay >= length || numSamples > 256 || ap.writeIndex < 0 || ap.writeIndex >= length)
    {
        for (int k = 0; k < numSamples; ++k)
            out[k] = ap.processAllpassAt (x[k], (float) delay, g);

        return;
    }

    float* const data = ap.buffer.data();
    const int start = ap.writeIndex;
    float d[256], w[256];

    // read (delay): a whole position, so the fraction is 0; runs that do not
    // reach the end of the buffer take no wrap
    for (int k = 0, r = start - delay < 0 ? start - delay + length : start - delay; k < numSamples;)
    {
        const int run = std::min (numSamples - k, length - 1 - r);

        for (int j = 0; j < run; ++j)
            d[k + j] = 1.0f * data[r + j] + 0.0f * data[r + j + 1];

        k += run;
        r += run;

        if (k < numSamples)
        {
            const int next = r + 1 < length ? r + 1 : 0;
            d[k++] = 1.0f * data[r] + 0.0f * data[next];
            r = next;
        }
    }

    int k = 0;

   #if defined(__SSE2__)
    // skFlushDenormal in lanes: without fast-math, (v + guard) - guard is never folded
    for (; k + 8 <= numSamples; k += 8)
    {
        sk_comb_rows::RowFloats xs, ds;
        std::memcpy (&xs, x + k, sizeof (xs));
        std::memcpy (&ds, d + k, sizeof (ds));
        const sk_comb_rows::RowFloats ws = ((xs - g * ds) + 0.1f) - 0.1f;
        const sk_comb_rows::RowFloats outs = g * ws + ds;
        std::memcpy (w + k, &ws, sizeof (ws));
        std::memcpy (out + k, &outs, sizeof (outs));
    }
   #endif

    for (; k < numSamples; ++k)
    {
        w[k] = skFlushDenormal (x[k] - g * d[k]);
        out[k] = g * w[k] + d[k];
    }

    const int first = std::min (numSamples, length - start);
    std::memcpy (data + start, w, sizeof (float) * (size_t) first);
    std::memcpy (data, w + first, sizeof (float) * (size_t) (numSamples - first));
    ap.writeIndex = start + numSamples < length ? start + numSamples : start + numSamples - length;
}

#define SK_STEADY_INLINE inline __attribute__ ((always_inline))

#if defined(__SSE2__)
namespace
{
using sk_comb_rows::RowFloats;
using sk_comb_rows::RowInts;

// The input's tanh, eight samples at a time (numSamples a multiple of 8).
template <typename Isa>
struct SaturateRun
{
    static void run (const float* x, float* y, int numSamples) noexcept
    {
        using F = sk_simd::SK_Lanes<float, 8, Isa>;
        for (int k = 0; k < numSamples; k += 8)
            sk_fast::tanhLanesSkippingLarge (F::load (x + k)).store (y + k);
    }
};

const auto saturateRun = sk_simd::dispatch<SaturateRun, const float*, float*, int>();

// The two saturating low-cut filters of processInputStage, sample by sample:
// one dependency chain, so the AVX2 clone's fused multiply-adds shorten it.
SK_SIMD_CLONES
void inputStageRun (const float* saturatedL, const float* saturatedR, const float* dryL, const float* dryR,
                    const float* open, float gL, float gR, float inputGain, float& stateL, float& stateR,
                    float* inL, float* inR, int numSamples) noexcept
{
    const __m128 g = _mm_setr_ps (gL, gR, 0.0f, 0.0f);
    const __m128 one = _mm_set1_ps (1.0f), two = _mm_set1_ps (2.0f), zero = _mm_setzero_ps();
    const __m128 inverseGPlusOne = _mm_div_ps (one, _mm_add_ps (_mm_mul_ps (g, one), one));
    const __m128 guard = _mm_set1_ps (0.1f), largest = _mm_set1_ps (FLT_MAX), magnitudeMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 gain = _mm_set1_ps (inputGain);
    const __m128 signMask = _mm_set1_ps (-0.0f), smallLimit = _mm_set1_ps (0.625f);
    __m128 state = _mm_setr_ps (stateL, stateR, 0.0f, 0.0f);

    for (int k = 0; k < numSamples; ++k)
    {
        const __m128 s = _mm_setr_ps (saturatedL[k], saturatedR[k], 0.0f, 0.0f);
        const __m128 x = _mm_setr_ps (dryL[k], dryR[k], 0.0f, 0.0f);

        // SK_SaturatingOnePole::evaluate (s, true), its divisions by g + 1
        // and by y0 taken out of the recursion's path (within a few units in
        // the last place): this loop is one chain from sample to sample.
        const __m128 numerator = _mm_add_ps (_mm_mul_ps (g, s), state);
        const __m128 y0 = _mm_mul_ps (numerator, inverseGPlusOne);
        const __m128 beyondSmall = _mm_cmpnle_ps (_mm_andnot_ps (signMask, y0), smallLimit);
        __m128 t;

        if (_mm_movemask_ps (beyondSmall) == 0)
        {
            // tanh (y) / y = 1 + z P(z), z = y^2, with the short tanh
            // polynomial's P, in Estrin's order
            const __m128 z = _mm_mul_ps (y0, y0);
            const __m128 z2 = _mm_mul_ps (z, z);
            const __m128 low = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (1.33314422036e-1f), z), _mm_set1_ps (-3.33332819422e-1f));
            const __m128 middle = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (2.06390887954e-2f), z), _mm_set1_ps (-5.37397155531e-2f));
            const __m128 high = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (-5.70498872745e-3f), z2), middle);
            t = _mm_add_ps (_mm_mul_ps (z, _mm_add_ps (_mm_mul_ps (high, z2), low)), one);
        }
        else
        {
            t = sk_exact::selectLanes (_mm_cmpneq_ps (y0, zero), _mm_div_ps (sk_fast::tanhf4 (y0), y0), one);
        }

        const __m128 lp = _mm_div_ps (numerator, _mm_add_ps (_mm_mul_ps (g, t), one));

        // skFiniteOrZero (skFlushDenormal (2 lp - state))
        __m128 next = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (two, lp), state), guard);
        skKeepValue (next);
        next = _mm_sub_ps (next, guard);
        state = _mm_and_ps (_mm_cmple_ps (_mm_and_ps (next, magnitudeMask), largest), next);

        alignas (16) float in[4];
        _mm_store_ps (in, _mm_mul_ps (_mm_mul_ps (_mm_sub_ps (x, lp), _mm_set1_ps (open[k])), gain));
        inL[k] = in[0];
        inR[k] = in[1];
    }

    alignas (16) float states[4];
    _mm_store_ps (states, state);
    stateL = states[0];
    stateR = states[1];
}
}
#endif

#if defined(__SSE2__)
namespace
{
// inputStageRun with the recursion's path cut short: the polynomial takes
// the numerator's square with its scale and g folded into the coefficients,
// so the step is numerator, square, polynomial, division and the new state;
// the state's guards are taken once per slice (finish), and the slice runs
// again with inputStageRun where a state did not stay finite. Within a few
// units in the last place of inputStageRun, apart from its guard's rounding
// of small states. Never fused, so that it gives the same bits wherever it
// is compiled.
struct FastInputStage
{
    __m128 g, gPlusOne, inverseGPlusOne, q[5], state;
    const float* saturated[2];
    float startState[2];
    float (*lps)[4];   // the caller's, one row per sample, 16-byte aligned

    SK_STEADY_INLINE void start (const float* saturatedL, const float* saturatedR, float gL, float gR, float stateL, float stateR,
                                 const float (*coefficients)[4], float (*lpRows)[4]) noexcept
    {
        lps = lpRows;

        for (int i = 0; i < 5; ++i)
            q[i] = _mm_load_ps (coefficients[i]);

        const __m128 one = _mm_set1_ps (1.0f);
        g = _mm_setr_ps (gL, gR, 0.0f, 0.0f);
        gPlusOne = _mm_add_ps (_mm_mul_ps (g, one), one);
        inverseGPlusOne = _mm_div_ps (one, gPlusOne);
        state = _mm_setr_ps (stateL, stateR, 0.0f, 0.0f);
        saturated[0] = saturatedL;
        saturated[1] = saturatedR;
        startState[0] = stateL;
        startState[1] = stateR;
    }

    SK_STEADY_INLINE void step (int k) noexcept
    {
        state = step (k, state);
    }

    // One step from the given state; returns the next.
    SK_STEADY_INLINE __m128 step (int k, __m128 from) noexcept
    {
        const __m128 one = _mm_set1_ps (1.0f), zero = _mm_setzero_ps();
        const __m128 signMask = _mm_set1_ps (-0.0f), smallLimit = _mm_set1_ps (0.625f);
        const __m128 s = _mm_setr_ps (saturated[0][k], saturated[1][k], 0.0f, 0.0f);
        const __m128 numerator = _mm_add_ps (_mm_mul_ps (g, s), from);
        const __m128 y0 = _mm_mul_ps (numerator, inverseGPlusOne);
        __m128 denominator;

        if (_mm_movemask_ps (_mm_cmpnle_ps (_mm_andnot_ps (signMask, y0), smallLimit)) == 0)
        {
            const __m128 z = _mm_mul_ps (numerator, numerator);
            const __m128 z2 = _mm_mul_ps (z, z);
            const __m128 low = _mm_add_ps (_mm_mul_ps (q[1], z), q[0]);
            const __m128 middle = _mm_add_ps (_mm_mul_ps (q[3], z), q[2]);
            const __m128 high = _mm_add_ps (_mm_mul_ps (q[4], z2), middle);
            denominator = _mm_add_ps (_mm_mul_ps (z, _mm_add_ps (_mm_mul_ps (high, z2), low)), gPlusOne);
        }
        else
        {
            const __m128 t = sk_exact::selectLanes (_mm_cmpneq_ps (y0, zero), _mm_div_ps (sk_fast::tanhf4 (y0), y0), one);
            denominator = _mm_add_ps (_mm_mul_ps (g, t), one);
        }

        const __m128 lp = _mm_div_ps (numerator, denominator);
        _mm_store_ps (lps[k], lp);
        return _mm_sub_ps (_mm_add_ps (lp, lp), from);
    }

    // false where a state did not stay finite: the caller then runs the slice again
    SK_STEADY_INLINE bool finish (const float* dryL, const float* dryR, const float* open, float inputGain,
                                  float& stateL, float& stateR, float* inL, float* inR, int numSamples) noexcept
    {
        alignas (16) float states[4];
        _mm_store_ps (states, state);

        if (! (std::abs (states[0]) <= FLT_MAX && std::abs (states[1]) <= FLT_MAX))
            return false;

        // small states flushed here instead of at every step: a state at
        // least this large cannot decay into denormals within a slice
        stateL = skFlushTinyOrInvalid (states[0]);
        stateR = skFlushTinyOrInvalid (states[1]);

        for (int k = 0; k < numSamples; ++k)
        {
            inL[k] = (dryL[k] - lps[k][0]) * open[k] * inputGain;
            inR[k] = (dryR[k] - lps[k][1]) * open[k] * inputGain;
        }

        return true;
    }
};
}
#endif

// Compiled for AVX2 as well, never fused: the same bits, VEX encodings.
SK_SIMD_CLONES_EXACT
void SK_RoomBReverb::processSlice (float* left, float* right, float mix, int numSamples) noexcept
{
    jassert (numSamples <= slice);

    const float fs = (float) sampleRate;
    const float modScaleLeft = 0.5f * fs * 0.001f;
    const float modScaleRight = 0.45f * fs * 0.001f;

    constexpr int numCombs = 2 * numCombsPerSide;
    auto& work = scratch;
    float* __restrict const inL = work.inL;
    float* __restrict const inR = work.inR;
    float* __restrict const damp = work.damp;
    float* __restrict const sumL = work.sumL;
    float* __restrict const sumR = work.sumR;
    bool* __restrict const frozen = work.frozen;
    float (*__restrict const dry)[slice + 4] = work.dry;
    float* __restrict const open = work.open;

    for (int k = 0; k < numSamples; ++k)
    {
        // a NaN or Inf sample would poison every loop for good
        dry[0][k] = skFiniteOrZero (left[k]);
        dry[1][k] = right != nullptr ? skFiniteOrZero (right[k]) : dry[0][k];
        sumL[k] = 0.0f;
        sumR[k] = 0.0f;
    }

    // Released and at rest, the freeze glide stays exactly 0.
    const bool atRest = freezeAmount == 0.0f && freezeTarget == 0.0f;

    const float dampingNow = damping;

    if (atRest)
    {
        for (int k = 0; k < numSamples; ++k)
        {
            open[k] = 1.0f;
            frozen[k] = false;
            damp[k] = dampingNow;
        }
    }
    else
    {
        const float coefficient = freezeCoefficient, complement = freezeComplement, target = freezeTarget;
        float amount = freezeAmount;

        for (int k = 0; k < numSamples; ++k)
        {
            // flushed so that a released freeze reaches exactly 0 (and the set
            // loop gains return) without relying on flush-to-zero
            amount = skFlushTinyOrInvalid (coefficient * amount + complement * target);
            open[k] = 1.0f - amount;
            frozen[k] = amount != 0.0f;
            damp[k] = open[k] * dampingNow;
        }

        freezeAmount = amount;
    }

    // the input tanh takes four or eight samples at a time
    for (int k = numSamples; k < std::max (numSamples + 3, (numSamples + 7) & ~7); ++k)
        dry[0][k] = dry[1][k] = 0.0f;

    const bool stopped = modulatorsStopped && modulationDepth == 0.0f;

    for (auto& comb : combs)
        comb.modulationDepth = modulationDepth;

    SK_CombDelay* all[numCombs];

    for (int c = 0; c < numCombs; ++c)
        all[c] = &combs[(size_t) c];

   #if defined(__SSE2__)
    // Unmodulated and not frozen, the combs run along their lines (the usual
    // case where the modulators stand still).
    if (stopped && atRest)
    {
        // Group g takes the left combs 2 g, 2 g + 1 and the right ones as its
        // lanes, so that the weighted lanes add up to the two sums.
        SK_CombDelay* paired[numCombs];
        const float* ins[numCombs];
        alignas (16) static constexpr float weights[numCombs / 4][4] = { { 0.7f, 0.7f, 0.7f, -0.7f },
                                                                          { 0.7f, 0.7f, 0.7f, -0.7f },
                                                                          { 0.7f, 0.7f, 0.7f, -0.7f } };
        static_assert (numCombsPerSide == 6);

        for (int g = 0; g < numCombs / 4; ++g)
        {
            for (int l = 0; l < 4; ++l)
            {
                const int c = 2 * g + (l & 1) + (l < 2 ? 0 : numCombsPerSide);
                paired[4 * g + l] = all[c];
                ins[4 * g + l] = l < 2 ? inL : inR;
            }
        }

        // The input stage's recursion is one long chain from sample to
        // sample; the combs' work fills its waits.
        float (*__restrict const saturated)[slice + 4] = work.saturated;

        for (int c = 0; c < 2; ++c)
            saturateRun (dry[c], saturated[c], numSamples);

        struct InputSide
        {
            SK_RoomBReverb& reverb;
            FastInputStage fast;
            const float* dryL;
            const float* dryR;
            const float* open;
            float* inL;
            float* inR;
            const float* saturatedL;
            const float* saturatedR;
            int numSamples;

            SK_STEADY_INLINE __m128 begin() noexcept { return fast.state; }
            SK_STEADY_INLINE __m128 step (int k, __m128 from) noexcept { return fast.step (k, from); }

            SK_STEADY_INLINE void finish (__m128 last) noexcept
            {
                auto& filters = reverb.inputFilters;
                fast.state = last;

                if (! fast.finish (dryL, dryR, open, reverb.inputGain, filters[0].state, filters[1].state, inL, inR, numSamples))
                    inputStageRun (saturatedL, saturatedR, dryL, dryR, open, filters[0].g, filters[1].g, reverb.inputGain,
                                   filters[0].state, filters[1].state, inL, inR, numSamples);
            }
        };

        InputSide side { *this, {}, dry[0], dry[1], open, inL, inR, saturated[0], saturated[1], numSamples };
        updateInputPolynomial();
        side.fast.start (saturated[0], saturated[1], inputFilters[0].g, inputFilters[1].g, inputFilters[0].state, inputFilters[1].state,
                         inputPolynomial, work.lps);

        // the sums add the combs in the order of the lane loops below
        if (SK_CombDelay::processSteadyRowsSummedWith (paired, numCombs, ins, damp, weights, sumL, sumR, numSamples, side, combScratch))
        {
            mixSlice (left, right, mix, dry[0], dry[1], sumL, sumR, numSamples);
            return;
        }
    }
   #endif

    // (the path above leaves the input stage undone where it returns false)
    processInputStage (dry[0], dry[1], open, inL, inR, numSamples);

    // Four combs to a group, each group's values lane-interleaved: comb c is
    // lane c % 4 of group c / 4.
    constexpr int numGroups = numCombs / 4;
    float (*__restrict const groupIn)[4 * slice] = work.groupIn;
    float (*__restrict const groupOut)[4 * slice] = work.groupOut;
    int (*__restrict const groupTargets)[4 * slice] = work.groupTargets;

    // Stopped modulators aim every comb at 0: the combs read one table of
    // zeros instead of a cleared copy per slice.
    alignas (16) static constexpr int stoppedTargets[4 * slice] = {};

    if (! stopped)
    {
        for (int j = 0; j < numCombsPerSide; ++j)
        {
            auto& lfo = lfos[(size_t) j];
            const int cl = j, cr = j + numCombsPerSide;
            int* const targetsL = groupTargets[cl / 4] + cl % 4;
            int* const targetsR = groupTargets[cr / 4] + cr % 4;

            // the held value only changes where the phase wraps
            float* const held = work.held;
            lfo.nextHeldRandoms (held, work.second, numSamples);

            for (int k = 0; k < numSamples; ++k)
            {
                targetsL[4 * k] = (int) (held[k] * modScaleLeft);
                targetsR[4 * k] = (int) (held[k] * modScaleRight);
            }
        }
    }

    // Left combs 0..5, right combs 6..11.
    static_assert (numCombs % 4 == 0);

   #if defined(__SSE2__)
    // group 0 all left, group 1 two left and two right, group 2 all right
    static_assert (numCombsPerSide == 6 && numGroups == 3);

    for (int k = 0; k < numSamples; ++k)
    {
        const __m128 l = _mm_set1_ps (inL[k]), r = _mm_set1_ps (inR[k]);
        _mm_store_ps (groupIn[0] + 4 * k, l);
        _mm_store_ps (groupIn[1] + 4 * k, _mm_shuffle_ps (l, r, _MM_SHUFFLE (0, 0, 0, 0)));
        _mm_store_ps (groupIn[2] + 4 * k, r);
    }
   #else
    for (int c = 0; c < numCombs; ++c)
    {
        const float* const source = c < numCombsPerSide ? inL : inR;
        float* const lane = groupIn[c / 4] + c % 4;

        for (int k = 0; k < numSamples; ++k)
            lane[4 * k] = source[k];
    }
   #endif

    static_assert (numGroups == 3);
    const float* const groupIns[numGroups] = { groupIn[0], groupIn[1], groupIn[2] };
    const int* const groupTargetSets[numGroups] = { stopped ? stoppedTargets : groupTargets[0],
                                                    stopped ? stoppedTargets : groupTargets[1],
                                                    stopped ? stoppedTargets : groupTargets[2] };
    float* const groupOuts[numGroups] = { groupOut[0], groupOut[1], groupOut[2] };
    SK_CombDelay::processBlock4x3 (all, groupIns, damp, frozen, groupTargetSets, groupOuts, numSamples, combScratch);

   #if defined(__SSE2__)
    // Four samples at a time, each comb's four outputs a row; the sums add
    // the combs in the same order as the loops below.
    for (int k = 0; k < numSamples; k += 4)
    {
        __m128 rows[numGroups][4];

        for (int g = 0; g < numGroups; ++g)
        {
            for (int j = 0; j < 4; ++j)
                rows[g][j] = _mm_load_ps (groupOut[g] + 4 * (k + j));

            _MM_TRANSPOSE4_PS (rows[g][0], rows[g][1], rows[g][2], rows[g][3]);
        }

        // the steady path's order: even and odd combs of a side summed
        // apart, then together
        const __m128 plus = _mm_set1_ps (0.7f), minus = _mm_set1_ps (-0.7f);
        const auto comb = [&rows] (int c) { return rows[c / 4][c % 4]; };
        __m128 half[4];

        for (int l = 0; l < 4; ++l)
        {
            const int first = (l & 1) + (l < 2 ? 0 : numCombsPerSide);
            const __m128 weight = l == 3 ? minus : plus;
            half[l] = _mm_mul_ps (weight, comb (first));

            for (int j = 2; j < numCombsPerSide; j += 2)
                half[l] = _mm_add_ps (half[l], _mm_mul_ps (weight, comb (first + j)));
        }

        _mm_store_ps (sumL + k, _mm_add_ps (half[0], half[1]));
        _mm_store_ps (sumR + k, _mm_add_ps (half[2], half[3]));
    }
   #else
    for (int j = 0; j < numCombsPerSide; ++j)
    {
        const int cl = j, cr = j + numCombsPerSide;
        const float* const outL = groupOut[cl / 4] + cl % 4;
        const float* const outR = groupOut[cr / 4] + cr % 4;

        for (int k = 0; k < numSamples; ++k)
            sumL[k] += 0.7f * outL[4 * k];

        if ((j & 1) == 0)
            for (int k = 0; k < numSamples; ++k)
                sumR[k] += 0.7f * outR[4 * k];
        else
            for (int k = 0; k < numSamples; ++k)
                sumR[k] += -0.7f * outR[4 * k];
    }
   #endif

    mixSlice (left, right, mix, dry[0], dry[1], sumL, sumR, numSamples);
}

// The output all-passes, and the wet signal mixed with the dry input.
SK_SIMD_CLONES_EXACT
void SK_RoomBReverb::mixSlice (float* left, float* right, float mix, const float* dryL, const float* dryR,
                               const float* sumL, const float* sumR, int numSamples) noexcept
{
    const int allpassDelay = (int) (sampleRate * 6.0 * 0.001);
    const float dryGain = 1.0f - mix;
    float (*__restrict const wet)[slice] = scratch.wet;
    allpassRun (outputAllpasses[0], sumL, wet[0], allpassDelay, numSamples);
    allpassRun (outputAllpasses[1], sumR, wet[1], allpassDelay, numSamples);

    // Each output is mixed exactly once: in mono the left buffer gets the
    // right side's wet signal, as the stereo right output would.
    if (right != nullptr)
    {
        for (int k = 0; k < numSamples; ++k)
        {
            left[k] = dryGain * dryL[k] + mix * wet[0][k];
            right[k] = mix * wet[1][k] + dryGain * dryR[k];
        }
    }
    else
    {
        for (int k = 0; k < numSamples; ++k)
            left[k] = dryGain * dryL[k] + mix * wet[1][k];
    }
}


// tanh (y) / y = 1 + z P(z), z = y^2 (the short tanh polynomial's P); with
// y = N / (g + 1), g tanh (y) / y + 1 = (g + 1) + N^2 Q(N^2), Q's coefficients
// those of g P scaled by powers of 1 / (g + 1)^2.
void SK_RoomBReverb::updateInputPolynomial() noexcept
{
    const float gs[2] = { inputFilters[0].g, inputFilters[1].g };

    if (gs[0] == polynomialForG[0] && gs[1] == polynomialForG[1])
        return;

    constexpr double p[5] = { -3.33332819422e-1, 1.33314422036e-1, -5.37397155531e-2, 2.06390887954e-2, -5.70498872745e-3 };

    for (int lane = 0; lane < 4; ++lane)
    {
        const double g = lane < 2 ? (double) gs[lane] : 0.0;
        const double inverseSquare = 1.0 / ((g + 1.0) * (g + 1.0));
        double scale = g * inverseSquare;

        for (int i = 0; i < 5; ++i, scale *= inverseSquare)
            inputPolynomial[i][lane] = (float) (p[i] * scale);
    }

    polynomialForG[0] = gs[0];
    polynomialForG[1] = gs[1];
}

// The saturating low-cut of both inputs: in = (x - lp) * open * inputGain,
// lp the saturating one-pole's output for tanh (x). The input tanh of four
// samples is taken at once, and the two filters run as two lanes
// (inputStageRun); the tanh is a fast one within 2 units in the last place of
// the C library's, and the filter step moves by a few more units where it
// multiplies by reciprocals and fuses, so the output stays within -120 dB of
// the exact.
SK_SIMD_CLONES_EXACT
void SK_RoomBReverb::processInputStage (const float* dryL, const float* dryR, const float* open,
                                        float* inL, float* inR, int numSamples) noexcept
{
   #if defined(__SSE2__)
    float (*__restrict const saturated)[slice + 4] = scratch.saturated;
    const float* const dry[2] = { dryL, dryR };

    for (int c = 0; c < 2; ++c)
        saturateRun (dry[c], saturated[c], numSamples);

    FastInputStage fast;
    updateInputPolynomial();
    fast.start (saturated[0], saturated[1], inputFilters[0].g, inputFilters[1].g, inputFilters[0].state, inputFilters[1].state,
                inputPolynomial, scratch.lps);

    for (int k = 0; k < numSamples; ++k)
        fast.step (k);

    if (! fast.finish (dryL, dryR, open, inputGain, inputFilters[0].state, inputFilters[1].state, inL, inR, numSamples))
        inputStageRun (saturated[0], saturated[1], dryL, dryR, open, inputFilters[0].g, inputFilters[1].g, inputGain,
                       inputFilters[0].state, inputFilters[1].state, inL, inR, numSamples);
   #else
    auto inputStage = [this] (SK_SaturatingOnePole& filter, float x, float openness)
    {
        const float lp = filter.evaluate (std::tanh (x), true);
        filter.state = skFiniteOrZero (skFlushDenormal (2.0f * lp - filter.state));
        return (x - lp) * openness * inputGain;
    };

    for (int k = 0; k < numSamples; ++k)
    {
        inL[k] = inputStage (inputFilters[0], dryL[k], open[k]);
        inR[k] = inputStage (inputFilters[1], dryR[k], open[k]);
    }
   #endif
}
