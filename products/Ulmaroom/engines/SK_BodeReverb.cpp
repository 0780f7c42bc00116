#include "SK_BodeReverb.h"
#include "SK_Denormals.h"
#include "SK_FloorGuard.h"
#include "SK_OnePoleFilter.h"
#include "SK_ExactTanh.h"
#include "SK_ExactTanhLanes.h"
#include "SK_FastSaturatingOnePoleLanes.h"
#include "SK_SimdClones.h"
#include "SK_SmoothedDelayWrite.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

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

inline void advancePhase (float& phase, float increment) noexcept
{
    // the oscillator's own wrap, so the phase runs bit for bit as before
    phase += increment;
    if (phase >= 4096.0f)
        phase -= 4096.0f;
    else if (phase < 0.0f)
        phase += 4096.0f;
}

// The oscillator's linear table read (the table has 4096 rows), of two
// tables at one position.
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

// Two chains of four z^-2 all-passes for every line at once. A stage's two
// inputs and two outputs sit in slots that take turns: slot `older` holds
// the ones from two samples back and takes the new ones (no copying).
[[gnu::always_inline]] inline LaneVector runChainLanes (float (*stage)[4][lineCount], const std::array<float, 4>& k, LaneVector x, int older) noexcept
{
    for (int n = 0; n < 4; ++n)
    {
        auto& x2 = lanesAt (stage[n][older]);
        auto& y2 = lanesAt (stage[n][2 + older]);
        const LaneVector y = flushLanes (k[(size_t) n] * (x + y2) - x2);
        x2 = x;
        y2 = y;
        x = y;
    }

    return x;
}

typedef double HalfLanes __attribute__ ((vector_size (32), may_alias));
typedef float HalfFloats __attribute__ ((vector_size (16), may_alias));

[[gnu::always_inline]] inline HalfLanes lowHalf (LaneVector v) noexcept  { return __builtin_convertvector (__builtin_shufflevector (v, v, 0, 1, 2, 3), HalfLanes); }
[[gnu::always_inline]] inline HalfLanes highHalf (LaneVector v) noexcept { return __builtin_convertvector (__builtin_shufflevector (v, v, 4, 5, 6, 7), HalfLanes); }
[[gnu::always_inline]] inline HalfLanes lowHalf (LaneMask v) noexcept    { return __builtin_convertvector (__builtin_shufflevector (v, v, 0, 1, 2, 3), HalfLanes); }
[[gnu::always_inline]] inline HalfLanes highHalf (LaneMask v) noexcept   { return __builtin_convertvector (__builtin_shufflevector (v, v, 4, 5, 6, 7), HalfLanes); }

[[gnu::always_inline]] inline LaneVector joinFloats (HalfLanes a, HalfLanes b) noexcept
{
    const HalfFloats fa = __builtin_convertvector (a, HalfFloats);
    const HalfFloats fb = __builtin_convertvector (b, HalfFloats);
    return __builtin_shufflevector (fa, fb, 0, 1, 2, 3, 4, 5, 6, 7);
}

[[gnu::always_inline]] inline LaneVector loadLanes (const float* p) noexcept
{
    LaneVector v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

[[gnu::always_inline]] inline bool anyLane (LaneMask m) noexcept
{
    m |= __builtin_shufflevector (m, m, 4, 5, 6, 7, 0, 1, 2, 3);
    m |= __builtin_shufflevector (m, m, 2, 3, 0, 1, 6, 7, 4, 5);
    m |= __builtin_shufflevector (m, m, 1, 0, 3, 2, 5, 4, 7, 6);
    return m[0] != 0;
}

// SK_HadamardMixer::transform8 with the lanes of one vector: every lane takes
// the same sum or difference of the same two values.
[[gnu::always_inline]] inline LaneVector hadamardLanes (LaneVector v) noexcept
{
    LaneVector a = __builtin_shufflevector (v, v, 0, 0, 2, 2, 4, 4, 6, 6);
    LaneVector b = __builtin_shufflevector (v, v, 1, 1, 3, 3, 5, 5, 7, 7);
    v = __builtin_shufflevector (a + b, a - b, 0, 9, 2, 11, 4, 13, 6, 15);
    a = __builtin_shufflevector (v, v, 0, 1, 0, 1, 4, 5, 4, 5);
    b = __builtin_shufflevector (v, v, 2, 3, 2, 3, 6, 7, 6, 7);
    v = __builtin_shufflevector (a + b, a - b, 0, 1, 10, 11, 4, 5, 14, 15);
    a = __builtin_shufflevector (v, v, 0, 1, 2, 3, 0, 1, 2, 3);
    b = __builtin_shufflevector (v, v, 4, 5, 6, 7, 4, 5, 6, 7);
    return __builtin_shufflevector (a + b, a - b, 0, 1, 2, 3, 12, 13, 14, 15);
}

// Lane indices as plain integers: one store and a load per index, cheaper
// than taking each lane out of the register (the empty asm keeps the
// compiler from doing that anyway).
struct LaneIndices
{
    explicit LaneIndices (LaneMask v) noexcept
    {
        std::memcpy (index, &v, sizeof (index));
        __asm__ ("" : "+m" (index));
    }

    int operator[] (int k) const noexcept { return index[k]; }

    alignas (32) int index[lineCount];
};

// The linear table read on every lane: the same double arithmetic per lane.
[[gnu::always_inline]] inline LaneVector tableReadLanes (const double* table, LaneVector position) noexcept
{
    const LaneMask whole = __builtin_convertvector (position, LaneMask);
    const LaneIndices i (whole & 4095);
    const LaneIndices j ((whole + 1) & 4095);
    HalfLanes r[2];

    for (int h = 0; h < 2; ++h)
    {
        const int o = 4 * h;
        const HalfLanes t = (h == 0 ? lowHalf (position) : highHalf (position)) - (h == 0 ? lowHalf (whole) : highHalf (whole));
        const HalfLanes a { table[i[o]], table[i[o + 1]], table[i[o + 2]], table[i[o + 3]] };
        const HalfLanes b { table[j[o]], table[j[o + 1]], table[j[o + 2]], table[j[o + 3]] };
        r[h] = (1.0 - t) * a + t * b;
    }

    return joinFloats (r[0], r[1]);
}

// The linear table read on every lane for a slow phase: a lane's two table
// values change only when its phase passes a row, so they are fetched again
// only then (the same values, the same arithmetic).
struct SlowTableReadLanes
{
    [[gnu::always_inline]] inline LaneVector read (const double* table, LaneVector position) noexcept
    {
        const LaneMask whole = __builtin_convertvector (position, LaneMask);

        if (anyLane (whole != row))
        {
            row = whole;
            const LaneIndices i (whole & 4095);
            const LaneIndices j ((whole + 1) & 4095);

            for (int h = 0; h < 2; ++h)
            {
                const int o = 4 * h;
                a[h] = HalfLanes { table[i[o]], table[i[o + 1]], table[i[o + 2]], table[i[o + 3]] };
                b[h] = HalfLanes { table[j[o]], table[j[o + 1]], table[j[o + 2]], table[j[o + 3]] };
            }
        }

        const HalfLanes t0 = lowHalf (position) - lowHalf (whole);
        const HalfLanes t1 = highHalf (position) - highHalf (whole);
        return joinFloats ((1.0 - t0) * a[0] + t0 * b[0], (1.0 - t1) * a[1] + t1 * b[1]);
    }

    LaneMask row = LaneMask {} - 1;   // no row yet
    HalfLanes a[2] {}, b[2] {};
};

// advancePhase on every lane.
[[gnu::always_inline]] inline LaneVector advancePhaseLanes (LaneVector phase, LaneVector increment) noexcept
{
    const LaneVector p = phase + increment;
    return p >= 4096.0f ? p - 4096.0f : (p < 0.0f ? p + 4096.0f : p);
}

// skFloorGuard on every lane. Its compare is in double; a float v passes
// (double) v <= limit exactly when v <= floorLimit(), the float at or below it.
float floorLimit() noexcept
{
    return skRunawayBoundFloat;
}

[[gnu::always_inline]] inline LaneVector floorGuardLanes (LaneVector v, float limit) noexcept
{
    return v <= limit ? LaneVector {} : v;
}

// The low cut's input saturation depends on the input alone: it runs ahead
// of the loop, four samples at a time (the same bits as the scalar tanh).
constexpr int saturationRun = 64;

[[gnu::always_inline]] inline void saturateInputs (const float* left, const float* right, int from, int to, float* out) noexcept
{
    int n = from;

    for (; n + 4 <= to; n += 4)
    {
        alignas (16) float sum[4];
        for (int i = 0; i < 4; ++i)
            sum[i] = skFiniteOrZero (left[n + i]) + skFiniteOrZero (right[n + i]);
        _mm_storeu_ps (out + (n - from), sk_exact::tanhf4 (_mm_load_ps (sum)));
    }

    for (; n < to; ++n)
        out[n - from] = SK_SaturatingOnePole::saturateInput (skFiniteOrZero (left[n]) + skFiniteOrZero (right[n]));
}

// The per-sample step of every line as lanes: modulation, Hadamard mix,
// delay, damping and shifter. The lines share their size and write position
// (prepared and written together), so one index serves all eight.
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
    const float guardLimit = floorLimit();

    // Any change of rounding here grows in the shifted loop: the clones keep
    // every multiply and add apart, and the oscillators read their own tables.
    const double* sineTable = L.sineTable;
    const double* cosineTable = L.cosineTable;
    const LaneVector depth { 0.16f, -0.16f, 0.16f, -0.16f, 0.16f, -0.16f, 0.16f, -0.16f };

    LaneVector lfoIncrement, shiftIncrement, gain, seconds, coefficient, complement, smoothed, target;
    float* data[lineCount];

    for (int i = 0; i < lineCount; ++i)
    {
        const auto& line = e.lines[(size_t) i];
        lfoIncrement[i] = e.lfos[(size_t) i].increment;
        shiftIncrement[i] = e.shifters[(size_t) i].oscillator.increment;
        gain[i] = e.lineGain[(size_t) i];
        seconds[i] = SK_BodeReverb::lineSeconds[(size_t) i] * 1000.0f;
        coefficient[i] = line.smoothCoefficient;
        complement[i] = line.smoothComplement;
        smoothed[i] = line.smoothedDelay;
        target[i] = line.targetDelay;
        data[i] = e.lines[(size_t) i].buffer.data();
        jassert (line.size == e.lines[0].size && line.writeIndex == e.lines[0].writeIndex);
    }

    const int size = e.lines[0].size;
    const float sizeF = (float) size;
    int writeIndex = e.lines[0].writeIndex;

    LaneVector lfoPhase = loadLanes (L.lfoPhase);
    LaneVector shiftPhase = loadLanes (L.shiftPhase);

    // The shifters share their frequency, and their phases start together, so
    // normally every lane reads the same row: then one read serves all eight.
    const bool oneShiftPhase = ! anyLane ((shiftPhase != shiftPhase[0]) | (shiftIncrement != shiftIncrement[0]));
    float sharedShiftPhase = shiftPhase[0];
    const float sharedShiftIncrement = shiftIncrement[0];
    LaneVector dampState = loadLanes (L.dampState);
    LaneVector feedback = loadLanes (e.lineFeedback.data());
    HalfLanes dampG[2], dampScale[2];
    std::memcpy (dampG, L.dampG, sizeof (dampG));
    std::memcpy (dampScale, L.dampScale, sizeof (dampScale));

    const float lowCutG = e.lowCut.g;
    const float lowCutReciprocal = _mm_cvtss_f32 (SK_FastSaturatingOnePoleLanes::reciprocalGains (_mm_set_ss (lowCutG)));
    float lowCutState = e.lowCut.state;
    int older = L.olderSlot;
    SlowTableReadLanes lfoRead;
    float saturated[saturationRun];
    int saturatedIndex = saturationRun;

    for (int n = from; n < to; ++n)
    {
        if (saturatedIndex == saturationRun)
        {
            saturateInputs (left, right, n, std::min (to, n + saturationRun), saturated);
            saturatedIndex = 0;
        }

        const float dryL = skFiniteOrZero (left[n]);
        const float dryR = skFiniteOrZero (right[n]);

        const float fz = e.freeze.tick();
        const bool frozen = fz != 0.0f;
        // The low cut ahead of the loop saturates through one rational in y0^2
        // (within float rounding of its exact step): its per-sample chain is
        // a third as long, and the loop it feeds keeps its bits.
        __m128 state = _mm_set_ss (lowCutState);
        const float y = _mm_cvtss_f32 (SK_FastSaturatingOnePoleLanes::processLowpassShaped (
                            _mm_set_ss (saturated[saturatedIndex++]), _mm_set_ss (lowCutG), _mm_set_ss (lowCutReciprocal), state));
        lowCutState = _mm_cvtss_f32 (state);
        const float x = ((dryL + dryR) - y) * (1.0f - fz) * e.inputGain;

        const LaneVector s = lfoRead.read (sineTable, lfoPhase) * depth;
        lfoPhase = advancePhaseLanes (lfoPhase, lfoIncrement);
        target = (floorGuardLanes (s * e.modDepth, guardLimit) + seconds) * msToSamples;

        LaneVector v = (frozen ? LaneVector {} + 1.0f : gain) * feedback + x;
        v = hadamardLanes (v);

        // into the lines: (t + 1) - 1 flushes a denormal before it enters the loop
        const LaneVector t = v * scale;
        const LaneVector in = (t + 1.0f) - 1.0f;

        LaneVector p = coefficient * smoothed + complement * target;
        p = (p <= guardLimit) | (p != p) ? LaneVector {} : p;
        smoothed = p;

        // SK_DelayLine::readFractionalAt on every lane
        const LaneVector delay = (p >= 0.0f) & (p <= FLT_MAX) ? p : LaneVector {};
        LaneVector position = (float) writeIndex - delay;
        position = position >= sizeF ? position - sizeF : position;
        position = position < 0.0f ? position + sizeF : position;
        const LaneMask whole = __builtin_convertvector (position, LaneMask);
        const LaneVector fraction = position - __builtin_convertvector (whole, LaneVector);
        LaneMask i0 = whole - 1, i1 = whole;
        i0 = i0 < 0 ? i0 + size : (i0 >= size ? i0 - size : i0);
        i1 = i1 < 0 ? i1 + size : (i1 >= size ? i1 - size : i1);

        // a position further than one length out (never in practice) takes skWrapIndex's division
        if (anyLane ((i0 < 0) | (i0 >= size) | (i1 < 0) | (i1 >= size)))
            for (int i = 0; i < lineCount; ++i)
            {
                i0[i] = skWrapIndex (whole[i] - 1, size);
                i1[i] = skWrapIndex (whole[i], size);
            }

        const LaneIndices j0 (i0), j1 (i1);
        LaneVector a, b;
        for (int i = 0; i < lineCount; ++i)
        {
            a[i] = data[i][j0[i]];
            b[i] = data[i][j1[i]];
        }

        const LaneVector read = (1.0f - fraction) * a + fraction * b;
        const LaneVector out = p > 0.0001f ? read : t;

        if (writeIndex >= size || writeIndex < 0)
            writeIndex = ((writeIndex % size) + size) % size;

        for (int i = 0; i < lineCount; ++i)
            data[i][writeIndex] = in[i];

        ++writeIndex;
        const LaneVector d = floorGuardLanes (out, guardLimit);

        // damping, in double as the one-pole runs
        const HalfLanes y0 = (dampG[0] * lowHalf (d) + lowHalf (dampState)) * dampScale[0];
        const HalfLanes y1 = (dampG[1] * highHalf (d) + highHalf (dampState)) * dampScale[1];
        dampState = flushLanes (joinFloats (2.0 * y0 - lowHalf (dampState), 2.0 * y1 - highHalf (dampState)));
        v = joinFloats (y0, y1) * (1.0f - fz) + d * fz;
        std::memcpy (e.lineValue.data(), &v, sizeof (v));
        const LaneVector lineValue = v;

        if (shifting)
        {
            const LaneVector xs = (LaneVector) ((LaneMask) v & (((LaneMask) v & 0x7fffffff) <= 0x7f7fffff));
            const LaneVector ca = runChainLanes (L.stage, SK_FrequencyShifter::coefficientsA, xs, older);
            const LaneVector cb = runChainLanes (L.stage + 4, SK_FrequencyShifter::coefficientsB, lanesAt (L.delayedInput), older);
            older ^= 1;
            lanesAt (L.delayedInput) = xs;

            LaneVector sn, cs;

            if (oneShiftPhase)
            {
                float sine, cosine;
                tableReadPair (sineTable, cosineTable, sharedShiftPhase, sine, cosine);
                advancePhase (sharedShiftPhase, sharedShiftIncrement);
                sn = LaneVector {} + sine;
                cs = LaneVector {} + cosine;
            }
            else
            {
                sn = tableReadLanes (sineTable, shiftPhase);
                cs = tableReadLanes (cosineTable, shiftPhase);
                shiftPhase = advancePhaseLanes (shiftPhase, shiftIncrement);
            }

            const LaneVector sum = cs * ca + sn * cb;
            const LaneVector difference = cs * ca - sn * cb;
            v = v + amount * (differenceWeight * difference + sumWeight * sum);

            if (anyLane ((LaneVector) ((LaneMask) v & 0x7fffffff) > SK_BodeReverb::loopCeiling))
                for (int i = 0; i < lineCount; ++i)
                    v[i] = holdBelowCeiling (v[i]);
        }

        feedback = v;

        const double outL = (double) lineValue[0] + lineValue[2] + lineValue[4] + lineValue[6];
        const double outR = 0.5 * lineValue[0] + lineValue[1] + lineValue[3] + lineValue[5] + lineValue[7];

        left[n] = (float) (outL * wet + (double) dryL * (1.0 - wet));
        right[n] = (float) (outR * wet + (double) dryR * (1.0 - wet));
    }

    e.lowCut.state = lowCutState;
    L.olderSlot = older;
    std::memcpy (L.lfoPhase, &lfoPhase, sizeof (lfoPhase));
    if (oneShiftPhase)
        shiftPhase = LaneVector {} + sharedShiftPhase;

    std::memcpy (L.shiftPhase, &shiftPhase, sizeof (shiftPhase));
    std::memcpy (L.dampState, &dampState, sizeof (dampState));
    std::memcpy (e.lineFeedback.data(), &feedback, sizeof (feedback));

    for (int i = 0; i < lineCount; ++i)
    {
        auto& line = e.lines[(size_t) i];
        line.smoothedDelay = smoothed[i];
        line.targetDelay = target[i];
        line.writeIndex = writeIndex;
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
