#include "Z9300DualCab.h"

#include "SK_SimdClones.h"

#include <cfloat>
#include <cmath>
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

struct SvfLanes
{
    Doubles ic1, ic2, a1, a2, a3, m0, m1, m2, band, low;

    void load (int l, const SK_SvfFilter& f) noexcept
    {
        ic1[l] = f.ic1eq; ic2[l] = f.ic2eq; a1[l] = f.a1; a2[l] = f.a2; a3[l] = f.a3;
        m0[l] = f.m0; m1[l] = f.m1; m2[l] = f.m2; band[l] = f.bandOutput; low[l] = f.lowOutput;
    }

    void store (int l, SK_SvfFilter& f) const noexcept
    {
        f.ic1eq = ic1[l]; f.ic2eq = ic2[l]; f.bandOutput = band[l]; f.lowOutput = low[l];
    }
};

struct OnePoleLanes
{
    Singles g, G, state;

    void load (int l, const SK_OnePoleFilter& f) noexcept { g[l] = f.g; G[l] = f.G; state[l] = f.state; }
    void store (int l, SK_OnePoleFilter& f) const noexcept { f.state = state[l]; }
};

struct VoicingLanes
{
    SvfLanes delay, resonance, air;
    OnePoleLanes highPass, lowPass;
    Singles powerValue, powerTarget, powerCoefficient, powerComplement;
};

// The kit's guards (SK_Denormals.h) on four lanes. The flush needs no
// register barrier here: the build never reassociates (v + g) - g.
#define SK_LANE_INLINE inline __attribute__ ((always_inline))

SK_LANE_INLINE void flushLanes (Doubles& v) noexcept
{
    const Doubles guard = Doubles {} + 0.10000000149011612;
    v = (v + guard) - guard;
}

// The absolute value by clearing the sign bit: one operation, same bits.
using DoubleBits = long long __attribute__ ((vector_size (4 * sizeof (long long))));
using SingleBits = int __attribute__ ((vector_size (4 * sizeof (int))));
#define SK_MAGNITUDE_OF_DOUBLES(v) ((Doubles) ((DoubleBits) (v) & (DoubleBits {} + 0x7fffffffffffffffLL)))
#define SK_MAGNITUDE_OF_SINGLES(v) ((Singles) ((SingleBits) (v) & (SingleBits {} + 0x7fffffff)))

SK_LANE_INLINE void finiteOrZeroLanes (Doubles& v) noexcept
{
    const Doubles magnitude = SK_MAGNITUDE_OF_DOUBLES (v);
    v = magnitude <= DBL_MAX ? v : Doubles {};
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
// (flushed) only where asked, the last step of a block, and the output mixes
// them before the flush (within -200 dB of the filter's own step).
template <bool record>
SK_LANE_INLINE void svfLanes (SvfLanes& f, Singles& x) noexcept
{
    // element by element: GCC widens a whole vector in two halves through
    // memory in the AVX2 clone, this form in one instruction
    const Doubles in = Doubles { x[0], x[1], x[2], x[3] };
    const Doubles u = in - f.ic2;
    const Doubles band = f.a1 * f.ic1 + f.a2 * u;
    const Doubles low = f.ic2 + f.a2 * f.ic1 + f.a3 * u;

    if constexpr (record)
    {
        f.band = band;
        f.low = low;
        flushLanes (f.band);
        flushLanes (f.low);
    }

    Doubles ic1 = 2.0 * band - f.ic1, ic2 = 2.0 * low - f.ic2;
    flushLanes (ic1);
    flushLanes (ic2);
    finiteOrZeroLanes (ic1);
    finiteOrZeroLanes (ic2);
    f.ic1 = ic1;
    f.ic2 = ic2;
    x = __builtin_convertvector (f.m0 * in + f.m1 * band + f.m2 * low, Singles);
}

SK_LANE_INLINE void onePoleLanes (OnePoleLanes& f, Singles& x, bool highPass) noexcept
{
    const Singles y = (f.g * x + f.state) * f.G;
    Singles state = 2.0f * y - f.state;
    flushTinyOrInvalidLanes (state);
    f.state = state;
    x = highPass ? x - y : y;
}

// The six stages run skewed: at step t stage k takes sample t - k, so the
// stages of one step are independent and overlap instead of waiting for each
// other. Each stage still sees its samples in order, so the result is that
// of running the chain sample by sample.
SK_SIMD_CLONES
void voiceLanes (VoicingLanes& state, float* const* lanes, int numSamples) noexcept
{
    // A local copy that nothing else can reach stays in registers; the
    // audio buffers written below could otherwise alias the states.
    VoicingLanes v = state;
    constexpr int lastStage = 5;
    const int n = numSamples;
    Singles carry[lastStage] = {};

    const auto stepAll = [&] (int t, auto edgeTag) __attribute__ ((always_inline))
    {
        constexpr bool edge = decltype (edgeTag)::value;
        const auto active = [&] (int k) { return ! edge || (t - k >= 0 && t - k < n); };
        // The last sample of a stage is always taken by an edge step.
        const auto last = [&] (int k) { return edge && t - k == n - 1; };
        Singles next[lastStage];

        for (int k = 0; k < lastStage; ++k)
            next[k] = carry[k];

        if (active (0))
        {
            Singles x = { lanes[0][t], lanes[1][t], lanes[2][t], lanes[3][t] };

            if (last (0))
                svfLanes<true> (v.delay, x);
            else
                svfLanes<false> (v.delay, x);

            next[0] = x;
        }

        if (active (1))
        {
            Singles x = carry[0];
            onePoleLanes (v.highPass, x, true);
            next[1] = x;
        }

        if (active (2))
        {
            Singles x = carry[1];
            onePoleLanes (v.lowPass, x, false);
            next[2] = x;
        }

        if (active (3))
        {
            Singles x = carry[2];

            if (last (3))
                svfLanes<true> (v.resonance, x);
            else
                svfLanes<false> (v.resonance, x);

            next[3] = x;
        }

        if (active (4))
        {
            Singles x = carry[3];

            if (last (4))
                svfLanes<true> (v.air, x);
            else
                svfLanes<false> (v.air, x);

            next[4] = x;
        }

        if (active (lastStage))
        {
            Singles power = v.powerTarget * v.powerComplement + v.powerValue * v.powerCoefficient;
            flushTinyOrInvalidLanes (power);
            v.powerValue = power;

            Singles y = carry[4] * power;
            finiteOrZeroLanes (y);

            for (int l = 0; l < numLanes; ++l)
                lanes[l][t - lastStage] = y[l];
        }

        for (int k = 0; k < lastStage; ++k)
            carry[k] = next[k];
    };

    for (int t = 0; t < n + lastStage; ++t)
    {
        if (t >= lastStage && t < n - 1)
            stepAll (t, std::false_type {});
        else
            stepAll (t, std::true_type {});
    }

    state = v;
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
