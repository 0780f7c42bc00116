#include "Z9300DualCab.h"

#include "SK_SimdClones.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace
{
// The four voicing chains of a stereo block (A left, A right, B left,
// B right) as lanes of one vector, so that each filter step runs on all four
// at once: the same steps as the filters' own, in the same order (equal to
// them but for fused multiply-adds in the AVX2 build).
constexpr int numLanes = 4;
using Doubles = double __attribute__ ((vector_size (4 * sizeof (double))));
using Singles = float __attribute__ ((vector_size (4 * sizeof (float))));

// The filter's step, with u = x - ic2,
//   band = a1 ic1 + a2 u,  low = ic2 + a2 ic1 + a3 u,  y = m0 x + m1 band + m2 low,
//   ic1' = 2 band - ic1,   ic2' = 2 low - ic2,
// taken straight from x and the states:
//   y = d0 x + (d1 ic1 + d2 ic2),  ic1' = k11 ic1 + k12 u,  ic2' = ic2 + k21 ic1 + k22 u.
struct SvfLanes
{
    Doubles ic1, ic2, a1, a2, a3, d0, d1, d2, k11, k12, k21, k22, band, low;

    void load (int l, const SK_SvfFilter& f) noexcept
    {
        ic1[l] = f.ic1eq; ic2[l] = f.ic2eq; a1[l] = f.a1; a2[l] = f.a2; a3[l] = f.a3;
        band[l] = f.bandOutput; low[l] = f.lowOutput;
        d0[l] = f.m0 + f.m1 * f.a2 + f.m2 * f.a3;
        d1[l] = f.m1 * f.a1 + f.m2 * f.a2;
        d2[l] = f.m2 - f.m1 * f.a2 - f.m2 * f.a3;
        k11[l] = 2.0 * f.a1 - 1.0;
        k12[l] = 2.0 * f.a2;
        k21[l] = 2.0 * f.a2;
        k22[l] = 2.0 * f.a3;
    }

    void store (int l, SK_SvfFilter& f) const noexcept
    {
        f.ic1eq = ic1[l]; f.ic2eq = ic2[l]; f.bandOutput = band[l]; f.lowOutput = low[l];
    }
};

// y = (g x + s) G and s' = 2 y - s, as y = gG x + G s and s' = 2gG x + (2G - 1) s:
// the state waits for itself by one multiply-add. In double lanes, like the
// filters around it, so the chain converts only at its ends.
struct OnePoleLanes
{
    Doubles gG, G, twoGG, twoGMinusOne, state;

    void load (int l, const SK_OnePoleFilter& f) noexcept
    {
        const double gg = (double) f.g * (double) f.G;
        gG[l] = gg;
        G[l] = f.G;
        twoGG[l] = 2.0 * gg;
        twoGMinusOne[l] = 2.0 * (double) f.G - 1.0;
        state[l] = f.state;
    }

    void store (int l, SK_OnePoleFilter& f) const noexcept { f.state = (float) state[l]; }
};

struct VoicingLanes
{
    SvfLanes delay, resonance, air;
    OnePoleLanes highPass, lowPass;
    Singles powerValue, powerTarget, powerCoefficient, powerComplement;
};

#define SK_LANE_INLINE inline __attribute__ ((always_inline))

// The absolute value by clearing the sign bit: one operation, same bits.
using DoubleBits = long long __attribute__ ((vector_size (4 * sizeof (long long))));
using SingleBits = int __attribute__ ((vector_size (4 * sizeof (int))));
#define SK_MAGNITUDE_OF_DOUBLES(v) ((Doubles) ((DoubleBits) (v) & (DoubleBits {} + 0x7fffffffffffffffLL)))
#define SK_MAGNITUDE_OF_SINGLES(v) ((Singles) ((SingleBits) (v) & (SingleBits {} + 0x7fffffff)))

// The states' guards run once per block (the processor runs with denormals
// off, so nothing slows down before): tiny values and NaN or Inf become 0,
// and the output guard below keeps a damaged state from being heard.
SK_LANE_INLINE void flushTinyOrInvalidLanes (Doubles& v) noexcept
{
    const Doubles magnitude = SK_MAGNITUDE_OF_DOUBLES (v);
    v = (magnitude >= 1.0e-30) & (magnitude <= DBL_MAX) ? v : Doubles {};
}

SK_LANE_INLINE void flushTinyOrInvalidLanes (Singles& v) noexcept
{
    const Singles magnitude = SK_MAGNITUDE_OF_SINGLES (v);
    v = (magnitude >= 1.0e-30f) & (magnitude <= FLT_MAX) ? v : Singles {};
}

SK_LANE_INLINE void finiteOrZeroLanes (Singles& v) noexcept
{
    const Singles magnitude = SK_MAGNITUDE_OF_SINGLES (v);
    v = magnitude <= FLT_MAX ? v : Singles {};
}

// The band and low outputs are state nobody reads back; they are recorded
// only where asked, the last step of a block.
template <bool record>
SK_LANE_INLINE void svfLanes (SvfLanes& f, Doubles& x) noexcept
{
    const Doubles u = x - f.ic2;

    if constexpr (record)
    {
        f.band = f.a1 * f.ic1 + f.a2 * u;
        f.low = f.ic2 + f.a2 * f.ic1 + f.a3 * u;
    }

    const Doubles y = f.d0 * x + (f.d1 * f.ic1 + f.d2 * f.ic2);
    const Doubles ic1 = f.k11 * f.ic1 + f.k12 * u;
    f.ic2 = f.ic2 + f.k21 * f.ic1 + f.k22 * u;
    f.ic1 = ic1;
    x = y;
}

SK_LANE_INLINE void onePoleLanes (OnePoleLanes& f, Doubles& x, bool highPass) noexcept
{
    const Doubles y = f.gG * x + f.G * f.state;
    f.state = f.twoGG * x + f.twoGMinusOne * f.state;
    x = highPass ? x - y : y;
}

SK_LANE_INLINE Singles powerStep (const VoicingLanes& v) noexcept
{
    Singles power = v.powerTarget * v.powerComplement + v.powerValue * v.powerCoefficient;
    flushTinyOrInvalidLanes (power);
    return power;
}

// The six stages run skewed: at step t stage k takes sample t - k, so the
// stages of one step are independent and overlap instead of waiting for each
// other. Each stage still sees its samples in order, so the result is that
// of running the chain sample by sample. A settled power smoother (its next
// value its value, bit for bit) stays where it is for the block.
template <bool powerSettled>
SK_LANE_INLINE void voiceLanesRun (VoicingLanes& state, float* const* lanes, int numSamples) noexcept
{
    // A local copy that nothing else can reach stays in registers; the
    // audio buffers written below could otherwise alias the states.
    VoicingLanes v = state;
    constexpr int lastStage = 5;
    const int n = numSamples;
    Doubles carry[lastStage] = {};

    const auto stepAll = [&] (int t, auto edgeTag) __attribute__ ((always_inline))
    {
        constexpr bool edge = decltype (edgeTag)::value;
        const auto active = [&] (int k) { return ! edge || (t - k >= 0 && t - k < n); };
        // The last sample of a stage is always taken by an edge step.
        const auto last = [&] (int k) { return edge && t - k == n - 1; };
        Doubles next[lastStage];

        for (int k = 0; k < lastStage; ++k)
            next[k] = carry[k];

        if (active (0))
        {
            // element by element: GCC widens a whole vector in two halves
            // through memory in the AVX2 clone, this form in one instruction
            const Singles in = { lanes[0][t], lanes[1][t], lanes[2][t], lanes[3][t] };
            Doubles x = { in[0], in[1], in[2], in[3] };

            if (last (0))
                svfLanes<true> (v.delay, x);
            else
                svfLanes<false> (v.delay, x);

            next[0] = x;
        }

        if (active (1))
        {
            Doubles x = carry[0];
            onePoleLanes (v.highPass, x, true);
            next[1] = x;
        }

        if (active (2))
        {
            Doubles x = carry[1];
            onePoleLanes (v.lowPass, x, false);
            next[2] = x;
        }

        if (active (3))
        {
            Doubles x = carry[2];

            if (last (3))
                svfLanes<true> (v.resonance, x);
            else
                svfLanes<false> (v.resonance, x);

            next[3] = x;
        }

        if (active (4))
        {
            Doubles x = carry[3];

            if (last (4))
                svfLanes<true> (v.air, x);
            else
                svfLanes<false> (v.air, x);

            next[4] = x;
        }

        if (active (lastStage))
        {
            if constexpr (! powerSettled)
                v.powerValue = powerStep (v);

            Singles y = __builtin_convertvector (carry[4], Singles) * v.powerValue;
            finiteOrZeroLanes (y);

            for (int l = 0; l < numLanes; ++l)
                lanes[l][t - lastStage] = y[l];
        }

        for (int k = 0; k < lastStage; ++k)
            carry[k] = next[k];
    };

    for (int t = 0; t < n + lastStage;)
    {
        if (t >= lastStage && t < n - 1)
        {
            for (; t < n - 1; ++t)
                stepAll (t, std::false_type {});
        }
        else
        {
            stepAll (t, std::true_type {});
            ++t;
        }
    }

    for (auto* f : { &v.delay, &v.resonance, &v.air })
        for (auto* s : { &f->ic1, &f->ic2, &f->band, &f->low })
            flushTinyOrInvalidLanes (*s);

    flushTinyOrInvalidLanes (v.highPass.state);
    flushTinyOrInvalidLanes (v.lowPass.state);
    state = v;
}

SK_SIMD_CLONES
void voiceLanes (VoicingLanes& state, float* const* lanes, int numSamples) noexcept
{
    const Singles next = powerStep (state);

    if (std::memcmp (&next, &state.powerValue, sizeof (next)) == 0)
        voiceLanesRun<true> (state, lanes, numSamples);
    else
        voiceLanesRun<false> (state, lanes, numSamples);
}
}

Z9300DualCab::Z9300DualCab()
{
    // Both cabinets convolve the same block, A first.
    cabB.convolution.shareInputSpectraWith (&cabA.convolution);

    for (auto& s : blendSmoother)
        s.setTime (0.01f, 44100.0);
}

Z9300DualCab::~Z9300DualCab() = default;

void Z9300DualCab::prepare (double fs)
{
    if (! (fs > 0.0 && std::isfinite (fs)))
        return;

    cabA.prepare (fs);
    cabB.prepare (fs);

    for (auto& s : blendSmoother)
    {
        s.setTime (0.01f, fs);
        s.value = 0.0f;
    }
}

void Z9300DualCab::prepare (const juce::dsp::ProcessSpec& spec)
{
    cabA.prepareConvolution (spec);
    cabB.prepareConvolution (spec);

    const auto channels = juce::jmax (1, (int) spec.numChannels);
    const auto samples = juce::jmax (1, (int) spec.maximumBlockSize);
    workBufferA.setSize (channels, samples, false, true, true);
    workBufferB.setSize (channels, samples, false, true, true);
}

void Z9300DualCab::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numChannels = juce::jmin (buffer.getNumChannels(), workBufferA.getNumChannels(), 2);
    const int numSamples = buffer.getNumSamples();
    const int capacity = workBufferA.getNumSamples();

    if (numChannels == 0 || capacity == 0)
        return;

    for (int start = 0; start < numSamples; start += capacity)
        processSlice (buffer, start, juce::jmin (capacity, numSamples - start), numChannels);
}

// Compiled for AVX2 as well, never fused (the same bits).
SK_SIMD_CLONES_EXACT
void Z9300DualCab::processSlice (juce::AudioBuffer<float>& buffer, int start, int length, int numChannels) noexcept
{
    // Views onto the preallocated work buffers, cut to this slice.
    juce::AudioBuffer<float> sideA (workBufferA.getArrayOfWritePointers(), numChannels, length);
    juce::AudioBuffer<float> sideB (workBufferB.getArrayOfWritePointers(), numChannels, length);

    for (int c = 0; c < numChannels; ++c)
    {
        sideA.copyFrom (c, 0, buffer, c, start, length);
        sideB.copyFrom (c, 0, buffer, c, start, length);
    }

    cabA.convolveChannels (sideA.getArrayOfWritePointers(), numChannels, length);
    cabB.convolveChannels (sideB.getArrayOfWritePointers(), numChannels, length);

    constexpr double halfPi = 1.5707963267948966;

    if (numChannels == 2)
        voiceStereo (sideA, sideB, length);
    else
        for (int i = 0; i < length; ++i)
        {
            sideA.getWritePointer (0)[i] = cabA.voiceSample (0, sideA.getReadPointer (0)[i]);
            sideB.getWritePointer (0)[i] = cabB.voiceSample (0, sideB.getReadPointer (0)[i]);
        }

    float gainA[2], gainB[2];
    bool settled[2];
    double fadeA[2], fadeB[2];

    for (int c = 0; c < numChannels; ++c)
    {
        gainA[c] = panGains[c][0] * volume[0];
        gainB[c] = panGains[c][1] * volume[1];

        // A smoother whose next value equals its value stays there: the
        // cross-fade gains are then the same for the whole slice.
        auto probe = blendSmoother[c];
        settled[c] = probe.tick() == blendSmoother[c].value;
        const double e = blendSmoother[c].value;
        fadeA[c] = std::sin ((1.0 - e) * halfPi);
        fadeB[c] = std::sin (e * halfPi);
    }

    for (int c = 0; c < numChannels; ++c)
    {
        const auto* a = sideA.getReadPointer (c);
        const auto* b = sideB.getReadPointer (c);
        auto* out = buffer.getWritePointer (c, start);

        if (settled[c])
        {
            for (int i = 0; i < length; ++i)
                out[i] = skFiniteOrZero ((float) (fadeA[c] * (a[i] * gainA[c]) + fadeB[c] * (b[i] * gainB[c])));

            continue;
        }

        for (int i = 0; i < length; ++i)
        {
            const double e = blendSmoother[c].tick();
            const double mixed = std::sin ((1.0 - e) * halfPi) * (a[i] * gainA[c])
                               + std::sin (e * halfPi) * (b[i] * gainB[c]);
            out[i] = skFiniteOrZero ((float) mixed);
        }
    }
}

void Z9300DualCab::voiceStereo (juce::AudioBuffer<float>& sideA, juce::AudioBuffer<float>& sideB, int length) noexcept
{
    VoicingLanes v;
    Z9300CabChannel* cabs[numLanes] = { &cabA, &cabA, &cabB, &cabB };
    float* lanes[numLanes] = { sideA.getWritePointer (0), sideA.getWritePointer (1),
                               sideB.getWritePointer (0), sideB.getWritePointer (1) };

    for (int l = 0; l < numLanes; ++l)
    {
        auto& cab = *cabs[l];
        const int c = l % 2;
        v.delay.load (l, cab.delay[c]);
        v.resonance.load (l, cab.resonance[c]);
        v.air.load (l, cab.air[c]);
        v.highPass.load (l, cab.highPass[c]);
        v.lowPass.load (l, cab.lowPass[c]);
        v.powerValue[l] = cab.powerSmoother[c].value;
        v.powerTarget[l] = cab.powerSmoother[c].target;
        v.powerCoefficient[l] = cab.powerSmoother[c].coefficient;
        v.powerComplement[l] = cab.powerSmoother[c].complement;
    }

    voiceLanes (v, lanes, length);

    for (int l = 0; l < numLanes; ++l)
    {
        auto& cab = *cabs[l];
        const int c = l % 2;
        v.delay.store (l, cab.delay[c]);
        v.resonance.store (l, cab.resonance[c]);
        v.air.store (l, cab.air[c]);
        v.highPass.store (l, cab.highPass[c]);
        v.lowPass.store (l, cab.lowPass[c]);
        cab.powerSmoother[c].value = v.powerValue[l];
    }
}
