#include "SK_BodeReverb.h"
#include "SK_Denormals.h"
#include "SK_FloorGuard.h"
#include "SK_OnePoleFilter.h"
#include "SK_ExactTanh.h"
#include "SK_SimdClones.h"
#include "SK_SmoothedDelayWrite.h"

#include <algorithm>
#include <cmath>

namespace
{
void setOscillator (sonderik::SK_QuadratureOsc& o, float hz) noexcept
{
    o.frequency = hz;
    o.increment = (float) ((double) hz * o.tableSize / o.sampleRate);
}

// Linear up to the ceiling, then eased towards twice it.
float holdBelowCeiling (float v) noexcept
{
    constexpr float c = SK_BodeReverb::loopCeiling;
    const float a = std::abs (v);

    if (a <= c)
        return v;

    return std::copysign (c + c * sk_exact::tanhf ((a - c) / c), v);
}
}

SK_BodeReverb::SK_BodeReverb()
{
    mixer.resize (numLines);
    mixer.order = numLines;
    mixer.scale = 1.0f / std::sqrt ((float) numLines);

    const float coefficient = std::exp (-6.2831855f / (44100.0f * 0.001f));

    for (size_t i = 0; i < (size_t) numLines; ++i)
    {
        auto& l = lines[i];
        l.size = 22050;
        l.prepare();
        l.smoothCoefficient = coefficient;
        l.smoothComplement = 1.0f - coefficient;
    }

    lanes.sineTable = lfos[0].getTable (sonderik::SK_QuadratureOsc::sine);
    lanes.cosineTable = lfos[0].getTable (sonderik::SK_QuadratureOsc::cosine);

    setSampleRate (44100.0);
    setTone (14000.0f);   // the damping passes nothing until it has a corner
}

void SK_BodeReverb::setSampleRate (double fs)
{
    if (! (fs > 0.0))
        return;

    sampleRate = fs;

    // The lines' glide keeps its 44.1 kHz time constant at every rate.
    const float coefficient = std::exp (-6.2831855f / (0.001f * 44100.0f));

    for (size_t i = 0; i < (size_t) numLines; ++i)
    {
        auto& l = lines[i];
        l.size = juce::jmax (1, (int) (fs * 500.0 * 0.001));
        l.prepare();
        l.smoothCoefficient = coefficient;
        l.smoothComplement = 1.0f - coefficient;
        l.smoothedDelay = 0.0f;
        l.targetDelay = (float) ((double) lineSeconds[i] * 1000.0 * fs * 0.001);

        auto& o = lfos[i];
        o.setSampleRate (fs);
        setOscillator (o, 1.0f / lfoPeriodSeconds[i]);

        // the shift stays the same number of Hz at the new rate
        auto& so = shifters[i].oscillator;
        so.setSampleRate (fs);
        setOscillator (so, so.frequency);
    }

    lowCut.sampleRate = fs;
    lowCut.setCutoff (150.0f);

    setDecayTime (1.0f);

    freeze.setTimeAndStart (0.001f, fs, 0.0f);
}

void SK_BodeReverb::reset() noexcept
{
    for (auto& l : lines)
        l.clear();

    lineFeedback.fill (0.0f);
}

void SK_BodeReverb::setDecayTime (float ms) noexcept
{
    decayTime = ms;

    for (size_t i = 0; i < (size_t) numLines; ++i)
        lineGain[i] = std::pow (10.0f, -3000.0f * lineSeconds[i] / ms);
}

void SK_BodeReverb::setModulation (float x) noexcept
{
    for (size_t i = 0; i < (size_t) numLines; ++i)
    {
        const float p = lfoPeriodSeconds[i];
        setOscillator (lfos[i], 1.0f / (p - 0.5f * x * p));
    }

    modDepth = x;
}

void SK_BodeReverb::setModulationFromDiffusion (float x) noexcept
{
    if (x == 1.0f)
        x = 0.99f;

    for (size_t i = 0; i < (size_t) numLines; ++i)
        setOscillator (lfos[i], 1.0f / ((1.0f - x) * lfoPeriodSeconds[i]));
}

void SK_BodeReverb::setTone (float hz) noexcept
{
    // tan(pi hz / fs) leaves its valid range once hz nears fs / 2 (Tone
    // reaches 16 kHz, so below 32 kHz); the kit's cut-off rule limits it.
    const float g = SK_OnePoleFilter::designG (sampleRate, hz);

    for (auto& d : damp)
        d.g = g;

    for (int i = 0; i < numLines; ++i)
    {
        lanes.dampG[i] = (double) g;
        lanes.dampScale[i] = 1.0 / ((double) g + 1.0);
    }
}

void SK_BodeReverb::setShiftFrequency (float hz) noexcept
{
    for (auto& s : shifters)
    {
        setOscillator (s.oscillator, hz);
        s.enabled = hz > 0.0f;
    }
}

void SK_BodeReverb::setFreeze (bool on) noexcept
{
    const float t = on ? 1.0f : 0.0f;
    if (freeze.target != t)
        freeze.target = t;
}

void SK_BodeReverb::setRandomSeed (juce::int64 seed)
{
    for (size_t i = 0; i < (size_t) numLines; ++i)
    {
        lfos[i].setRandomSeed (seed + (juce::int64) i);
        shifters[i].oscillator.setRandomSeed (seed + 100 + (juce::int64) i);
    }
}

void SK_BodeReverb::advanceModulation() noexcept
{
    const float msToSamples = (float) (sampleRate * 0.001);

    for (size_t i = 0; i < (size_t) numLines; ++i)
    {
        lfos[i].tickThree();
        const float s = (float) lfos[i].sineOut * (i % 2 == 0 ? 0.16f : -0.16f);
        const float target = (skFloorGuard (s * modDepth) + lineSeconds[i] * 1000.0f) * msToSamples;
        if (lines[i].targetDelay != target)
            lines[i].targetDelay = target;
    }
}

namespace
{
constexpr int lineCount = SK_BodeReverb::numLines;

inline float flushLane (float y) noexcept
{
    const float a = std::abs (y);
    return (a >= 1.0e-30f && a <= FLT_MAX) ? y : 0.0f;
}

inline void advancePhase (float& phase, float increment) noexcept
{
    // the oscillator's own wrap, so the phase runs bit for bit as before
    phase += increment;
    if (phase >= 4096.0f)
        phase -= 4096.0f;
    else if (phase < 0.0f)
        phase += 4096.0f;
}

// The oscillator's linear table read, inline (the table has 4096 rows).
inline float tableRead (const double* table, float position) noexcept
{
    const int whole = (int) position;
    const int i = whole & 4095;
    const int j = (whole + 1) & 4095;
    const double t = (double) position - whole;
    return (float) ((1.0 - t) * table[i] + t * table[j]);
}

// tableRead of two tables at one position.
inline void tableReadPair (const double* a, const double* b, float position, float& outA, float& outB) noexcept
{
    const int whole = (int) position;
    const int i = whole & 4095;
    const int j = (whole + 1) & 4095;
    const double t = (double) position - whole;
    outA = (float) ((1.0 - t) * a[i] + t * a[j]);
    outB = (float) ((1.0 - t) * b[i] + t * b[j]);
}

// Eight lines as one vector (two SSE registers in the baseline clone). The
// helpers are inlined into the one step, so no vector crosses a call.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef float LaneVector __attribute__ ((vector_size (32), may_alias));
typedef int LaneMask __attribute__ ((vector_size (32), may_alias));
static_assert (lineCount == 8, "one lane per line");

inline LaneVector& lanesAt (float* p) noexcept { return *reinterpret_cast<LaneVector*> (p); }

[[gnu::always_inline]] inline LaneVector flushLanes (LaneVector y) noexcept
{
    const LaneVector a = (LaneVector) ((LaneMask) y & 0x7fffffff);
    const LaneMask keep = (a >= 1.0e-30f) & (a <= FLT_MAX);
    return (LaneVector) ((LaneMask) y & keep);
}

// Two chains of four z^-2 all-passes for every line at once.
[[gnu::always_inline]] inline LaneVector runChainLanes (float (*stage)[4][lineCount], const std::array<float, 4>& k, LaneVector x) noexcept
{
    for (int n = 0; n < 4; ++n)
    {
        auto& x1 = lanesAt (stage[n][0]);
        auto& x2 = lanesAt (stage[n][1]);
        auto& y1 = lanesAt (stage[n][2]);
        auto& y2 = lanesAt (stage[n][3]);
        const LaneVector y = flushLanes (k[(size_t) n] * (x + y2) - x2);
        x2 = x1; x1 = x;
        y2 = y1; y1 = y;
        x = y;
    }

    return x;
}

// The per-sample step of every line as lanes: modulation, Hadamard mix,
// delay, damping and shifter.
SK_SIMD_CLONES_EXACT void runBode (SK_BodeReverb& e, float* left, float* right, float wet, int from, int to) noexcept
{
    auto& L = e.lanes;
    const float msToSamples = (float) (e.sampleRate * 0.001);
    const bool shifting = e.shiftAmount > 0.0f && e.shifters[0].enabled;
    const float B = e.bandMix;
    const float sumWeight = B < 0.5f ? 1.0f : 2.0f - 2.0f * B;
    const float differenceWeight = B < 0.5f ? 2.0f * B : 1.0f;
    const float amount = 0.5f * e.shiftAmount;
    const float scale = e.mixer.scale;

    // Any change of rounding here grows in the shifted loop: the clones keep
    // every multiply and add apart, and the oscillators read their own tables.
    const double* sineTable = L.sineTable;
    const double* cosineTable = L.cosineTable;
    constexpr float depth[lineCount] { 0.16f, -0.16f, 0.16f, -0.16f, 0.16f, -0.16f, 0.16f, -0.16f };

    for (int n = from; n < to; ++n)
    {
        const float dryL = skFiniteOrZero (left[n]);
        const float dryR = skFiniteOrZero (right[n]);

        const float fz = e.freeze.tick();
        const bool frozen = fz != 0.0f;
        const float x = e.lowCut.processHighpass (dryL + dryR) * (1.0f - fz) * e.inputGain;

        float target[lineCount], v[lineCount], d[lineCount];

        for (int i = 0; i < lineCount; ++i)
        {
            const float s = tableRead (sineTable, L.lfoPhase[i]) * depth[i];
            advancePhase (L.lfoPhase[i], e.lfos[(size_t) i].increment);
            target[i] = (skFloorGuard (s * e.modDepth) + SK_BodeReverb::lineSeconds[(size_t) i] * 1000.0f) * msToSamples;
            v[i] = (frozen ? 1.0f : e.lineGain[(size_t) i]) * e.lineFeedback[(size_t) i] + x;
        }

        SK_HadamardMixer::transform8 (v);

        for (int i = 0; i < lineCount; ++i)
        {
            auto& line = e.lines[(size_t) i];
            const float t = v[i] * scale;

            // (t + 1) - 1 flushes a denormal before it enters the loop
            float guarded = t + 1.0f;
            skKeepValue (guarded);
            const float in = guarded - 1.0f;

            line.targetDelay = target[i];
            float p = line.stepSmoothedDelay();
            if (skFloorGuard (p) != p || p != p)
            {
                p = 0.0f;
                line.smoothedDelay = 0.0f;
            }

            const float out = p > 0.0001f ? SK_DelayLine::readFractionalAt (line.buffer.data(), line.size, line.writeIndex, p) : t;
            line.writeIndex = SK_DelayLine::writeAt (line.buffer.data(), line.size, line.writeIndex, in);
            d[i] = skFloorGuard (out);
        }

        for (int i = 0; i < lineCount; ++i)
        {
            const double y = (L.dampG[i] * d[i] + L.dampState[i]) * L.dampScale[i];
            L.dampState[i] = flushLane ((float) (2.0 * y - L.dampState[i]));
            v[i] = (float) y * (1.0f - fz) + d[i] * fz;
            e.lineValue[(size_t) i] = v[i];
        }

        if (shifting)
        {
            LaneVector xs;
            for (int i = 0; i < lineCount; ++i)
                xs[i] = skFiniteOrZero (v[i]);

            const LaneVector a = runChainLanes (L.stage, SK_FrequencyShifter::coefficientsA, xs);
            const LaneVector b = runChainLanes (L.stage + 4, SK_FrequencyShifter::coefficientsB, lanesAt (L.delayedInput));
            lanesAt (L.delayedInput) = xs;

            LaneVector sn, cs;
            for (int i = 0; i < lineCount; ++i)
            {
                tableReadPair (sineTable, cosineTable, L.shiftPhase[i], sn[i], cs[i]);
                advancePhase (L.shiftPhase[i], e.shifters[(size_t) i].oscillator.increment);
            }

            const LaneVector sum = cs * a + sn * b;
            const LaneVector difference = cs * a - sn * b;
            LaneVector w;
            for (int i = 0; i < lineCount; ++i)
                w[i] = v[i];
            w = w + amount * (differenceWeight * difference + sumWeight * sum);

            int over = 0;
            for (int i = 0; i < lineCount; ++i)
            {
                v[i] = w[i];
                over += std::abs (v[i]) > SK_BodeReverb::loopCeiling ? 1 : 0;
            }

            if (over != 0)
                for (int i = 0; i < lineCount; ++i)
                    v[i] = holdBelowCeiling (v[i]);
        }

        for (int i = 0; i < lineCount; ++i)
            e.lineFeedback[(size_t) i] = v[i];

        const auto& lv = e.lineValue;
        const double outL = (double) lv[0] + lv[2] + lv[4] + lv[6];
        const double outR = 0.5 * lv[0] + lv[1] + lv[3] + lv[5] + lv[7];

        left[n] = (float) (outL * wet + (double) dryL * (1.0 - wet));
        right[n] = (float) (outR * wet + (double) dryR * (1.0 - wet));
    }
}
}

void SK_BodeReverb::processSample (float* left, float* right, float wet, int index) noexcept
{
    runBode (*this, left, right, wet, index, index + 1);
}

void SK_BodeReverb::processBlock (float* left, float* right, float wet, int count) noexcept
{
    if (left == nullptr || right == nullptr)
        return;

    runBode (*this, left, right, wet, 0, count);
}
