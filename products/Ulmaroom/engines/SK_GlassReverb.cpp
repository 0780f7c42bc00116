#include "SK_GlassReverb.h"
#include "SK_Denormals.h"
#include "SK_FastSaturatingOnePoleLanes.h"
#include "SK_FloorGuard.h"
#include "SK_LineReadRun.h"
#include "SK_OnePoleFilter.h"
#include "SK_SimdClones.h"
#include "SK_VariableDiffuser.h"
#include "SK_WholeAllpass.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

SK_GlassReverb::SK_GlassReverb()
{
    mixer.resize (numLines);
    mixer.order = numLines;
    mixer.scale = 1.0f / std::sqrt ((float) numLines);
    setSampleRate (44100.0);
    setTone (14000.0f);   // the damping passes nothing until it has a corner
}

void SK_GlassReverb::setSampleRate (double fs)
{
    if (! (fs > 0.0))
        return;

    sampleRate = fs;

    // The lines' glide keeps its 44.1 kHz time constant at every rate.
    const float lineCoefficient = std::exp (-6.2831855f / (0.001f * 44100.0f));

    for (size_t k = 0; k < (size_t) numLines; ++k)
    {
        auto& l = line[k];
        l.size = juce::jmax (1, (int) (fs * 150.0 * 0.001));
        l.prepare();
        l.smoothCoefficient = lineCoefficient;
        l.smoothComplement = 1.0f - lineCoefficient;

        nA[k] = SK_VariableDiffuser::nextPrimeAbove ((int) std::floor ((float) (allpassSeconds[k] * fs + 0.5)));
        allpass[k].setSmoothingTime (1.0f, fs);
        allpass[k].smoothedDelay = 0.0f;
        allpass[k].targetDelay = 0.1f;
        allpass[k].setLength (nA[k]);

        nL[k] = SK_VariableDiffuser::nextPrimeAbove ((int) std::floor ((float) (lineSeconds[k] * fs + 0.5)));
        l.targetDelay = (float) (nL[k] - nA[k]);

        auto& o = lfo[k];
        o.setSampleRate (fs);
        o.frequency = 1.0f / modulationPeriods[k];
        o.increment = (float) (o.tableSize / (double) modulationPeriods[k] / fs);
    }

    inputFilter.sampleRate = fs;
    inputFilter.setCutoff (20.0f);

    for (auto& m : mid)
        m.setParameters (SK_BiquadFilter::peak, 1500.0 / fs, 0.618, 0.0);

    setDecayTime (1.0f);

    freeze.setTimeAndStart (0.001f, fs, 0.0f);
}

void SK_GlassReverb::reset() noexcept
{
    for (auto& l : line)
        l.clear();

    for (auto& ap : allpass)
        std::fill (ap.buffer.begin(), ap.buffer.end(), 0.0f);

    fb.fill (0.0f);
}

void SK_GlassReverb::setDecayTime (float ms) noexcept
{
    decayTime = ms;
    const float T = ms * 0.001f;

    for (size_t k = 0; k < (size_t) numLines; ++k)
        g[k] = std::pow (10.0f, -3.0f * lineSeconds[k] / T);
}

void SK_GlassReverb::setTone (float hz) noexcept
{
    // tan(pi hz / fs) unclamped turns the in-loop damping unstable once hz
    // nears fs / 2 (a pole near -13 for 16 kHz at 22.05 kHz); the kit's
    // cut-off rule keeps the corner inside the valid range.
    const float G = SK_OnePoleFilter::designG (sampleRate, hz);

    for (auto& d : damping)
        d.G = G;

    for (int k = 0; k < numLines; ++k)
    {
        dampingG[k] = (double) G;
        dampingScale[k] = 1.0 / ((double) G + 1.0);
    }
}

void SK_GlassReverb::setMidGain (float db) noexcept
{
    for (auto& m : mid)
        m.setParameters (SK_BiquadFilter::peak, 1500.0 / sampleRate, 0.618, (double) db);
}

void SK_GlassReverb::setLowCut (float hz) noexcept
{
    inputFilter.setCutoff (hz);
}

void SK_GlassReverb::setModulation (float x) noexcept
{
    for (size_t k = 0; k < (size_t) numLines; ++k)
    {
        auto& o = lfo[k];
        const float period = modulationPeriods[k] * (1.0f - 0.5f * x);
        o.frequency = 1.0f / period;
        o.increment = (float) (o.tableSize / (double) period / sampleRate);
    }

    modDepth = x;
}

void SK_GlassReverb::setFreeze (bool on) noexcept
{
    const float t = on ? 1.0f : 0.0f;
    if (freeze.target != t)
        freeze.target = t;
}

void SK_GlassReverb::setRandomSeed (juce::int64 seed)
{
    for (size_t k = 0; k < (size_t) numLines; ++k)
        lfo[k].setRandomSeed (seed + (juce::int64) k);
}

namespace
{
#if defined(__SSE2__)
// The input low cut's step on one lane of the short tanh filter lanes
// (within float rounding of the exact step), given its shaped input.
inline __m128 glassLowCutRecip (const SK_SaturatingOnePole& f) noexcept
{
    return SK_FastSaturatingOnePoleLanes::reciprocalGains (_mm_set_ss (f.g));
}

inline float glassLowCut (SK_SaturatingOnePole& f, float shaped, __m128 recip) noexcept
{
    __m128 state = _mm_set_ss (f.state);
    const __m128 y = SK_FastSaturatingOnePoleLanes::processLowpassShaped (_mm_set_ss (shaped), _mm_set_ss (f.g), recip, state);
    f.state = _mm_cvtss_f32 (state);
    return _mm_cvtss_f32 (y);
}
#endif

// Every line's step; the clones keep each multiply and add apart, so both
// give the per-sample form's bits.
SK_SIMD_CLONES_EXACT void runGlass (SK_GlassReverb& e, float* left, float* right, float wet, int from, int to) noexcept
{
    constexpr int lines = SK_GlassReverb::numLines;
    const float scale = e.mixer.scale;

    for (int i = from; i < to; ++i)
    {
        const float dryL = skFiniteOrZero (left[i]);
        const float dryR = skFiniteOrZero (right[i]);

        const float fz = e.freeze.tick();
       #if defined(__SSE2__)
        const float dry = dryL + dryR;
        const float shaped = _mm_cvtss_f32 (SK_FastSaturatingOnePoleLanes::tanh4 (_mm_set_ss (dry)));
        const float u = (dry - glassLowCut (e.inputFilter, shaped, glassLowCutRecip (e.inputFilter))) * (1.0f - fz) * e.inputGain;
       #else
        const float u = e.inputFilter.processHighpass (dryL + dryR) * (1.0f - fz) * e.inputGain;
       #endif

        for (size_t k = 0; k < (size_t) lines; ++k)
        {
            auto& o = e.lfo[k];
            o.nextValue (sonderik::SK_QuadratureOsc::randomHeld);
            const float m = (k % 2 == 0) ? ((float) o.heldRandom + 1.0f) * 0.5f
                                         : (float) o.secondRandom * 0.25f - 0.125f;
            e.line[k].targetDelay = (float) e.nL[k] + skFloorGuard (m * 7.0f * e.modDepth);
        }

        const bool frozen = fz != 0.0f;
        float h[lines], y[lines];

        for (size_t k = 0; k < (size_t) lines; ++k)
        {
            e.v[k] = (frozen ? 1.0f : e.g[k]) * e.fb[k] + u;
            h[k] = e.v[k];
        }

        SK_HadamardMixer::transform8 (h);

        for (size_t k = 0; k < (size_t) lines; ++k)
        {
            float xk = h[k] * scale + 1.0f;
            skKeepValue (xk);
            xk -= 1.0f;

            auto& l = e.line[k];
            const float d = l.stepSmoothedDelay();
            const float out = skFloorGuard (d > 0.0001f ? SK_DelayLine::readFractionalAt (l.buffer.data(), l.size, l.writeIndex, d) : xk);
            l.writeIndex = SK_DelayLine::writeAt (l.buffer.data(), l.size, l.writeIndex, xk);

            const float q = (k % 2 == 0) ? 0.6f : -0.6f;
            y[k] = SK_WholeAllpass::step (e.allpass[k], out, e.nA[k], q);
        }

        for (int k = 0; k < lines; ++k)
        {
            const double lp = (e.dampingG[k] * y[k] + e.dampingState[k]) * e.dampingScale[k];
            const float s = (float) (2.0 * lp - e.dampingState[k]);
            const float a = std::abs (s);
            e.dampingState[k] = (a >= 1.0e-30f && a <= FLT_MAX) ? s : 0.0f;
            e.fb[(size_t) k] = e.v[(size_t) k] = (1.0f - fz) * (float) lp + fz * y[k];
        }

        const auto& v = e.v;
        const float L = 0.4f * (v[0] + v[1] + v[2] + v[3] + v[4] + v[5] + v[6] + v[7]);
        const float R = 0.5f * (v[0] - v[1] + v[2] - v[3] + v[4] - v[5] + v[6] - v[7]);
        const double yL = e.mid[0].processSample ((double) L);
        const double yR = e.mid[1].processSample ((double) R);

        left[i] = (float) (yL * wet + (double) dryL * (1.0 - wet));
        right[i] = (float) (yR * wet + (double) dryR * (1.0 - wet));
    }
}

constexpr int glassPiece = 128;

// Whether every line read of a piece of n samples lies before the piece's
// first write, and every smoothed delay stays inside the buffer: the target
// moves at most 7 modDepth around nL, and the glide stays between where it
// is and its targets (a few samples of margin cover the roundings).
bool glassPieceIsSafe (const SK_GlassReverb& e, int n) noexcept
{
    const float swing = std::abs (7.0f * e.modDepth) + 1.0f;

    for (size_t k = 0; k < (size_t) SK_GlassReverb::numLines; ++k)
    {
        const auto& l = e.line[k];
        const float floor = (float) (n + 4);
        const float ceiling = (float) (l.size - 4);
        const float lowest = (float) e.nL[k] - swing;
        const float highest = (float) e.nL[k] + swing;
        const float d = l.smoothedDelay;

        if (! (lowest >= floor && highest <= ceiling && d >= floor && d <= ceiling && (size_t) l.size == l.buffer.size()))
            return false;
    }

    return true;
}

// The line modulators of a piece. The held random only changes when an
// oscillator wraps, so the targets stand still for seconds; once a glide
// has arrived (its step gives back its value) at the piece's last target,
// the rest of the piece holds that value.
void glassDelays (SK_GlassReverb& e, float (*d)[glassPiece], int n) noexcept
{
    for (size_t k = 0; k < (size_t) SK_GlassReverb::numLines; ++k)
    {
        auto& o = e.lfo[k];
        auto& l = e.line[k];
        float* dk = d[k];
        float t[glassPiece];

        auto target = [&]
        {
            const float m = (k % 2 == 0) ? ((float) o.heldRandom + 1.0f) * 0.5f
                                         : (float) o.secondRandom * 0.25f - 0.125f;
            return (float) e.nL[k] + skFloorGuard (m * 7.0f * e.modDepth);
        };

        // nextValue (randomHeld) step by step: the phase in a local, and the
        // oscillator's own step (which draws the new values) where it wraps
        float p = o.phase, current = target();
        const float step = o.increment, size = (float) o.tableSize;
        int last = 0;
        bool wrappedLast = false;

        for (int i = 0; i < n; ++i)
        {
            const float q = p + step;
            wrappedLast = ! (q < size && q >= 0.0f);

            if (wrappedLast)
            {
                o.phase = p;
                o.nextValue (sonderik::SK_QuadratureOsc::randomHeld);
                p = o.phase;
                const float next = target();
                last = next != current ? i : last;
                current = next;
            }
            else
            {
                p = q;
            }

            t[i] = current;
        }

        o.phase = p;

        if (! wrappedLast)
            o.value = o.heldRandom;

        float s = l.smoothedDelay;
        const float c = l.smoothCoefficient, complement = l.smoothComplement;
        int i = 0;

        for (; i < n; ++i)
        {
            const float next = c * s + complement * t[i];

            if (next == s && i >= last)
                break;

            s = next;
            dk[i] = s;
        }

        std::fill (dk + i, dk + n, s);
        l.targetDelay = t[n - 1];
        l.smoothedDelay = s;
    }
}

// The line reads of a piece, with runGlass's guard on each.
SK_SIMD_CLONES_EXACT void glassLineReads (const float* data, int size, int w, const float* d, float* out, int n) noexcept
{
    SK_LineReadRun::read (data, size, w, d, out, n);

    for (int i = 0; i < n; ++i)
        out[i] = skFloorGuard (out[i]);
}

#if defined(__SSE2__)
// glassLoop's lines as the lanes of two vectors, each lane with its line's
// operations: a difference is the sum with the negated value (the same
// rounding), the matrix's butterflies pair lanes by shuffles, the damping
// runs in double pairs. Built for SSE2 only, so nothing fuses.
void glassLoopLanes (SK_GlassReverb& e, float* left, float* right, float wet,
                     const float* fzs, const float* us, const float (*y)[glassPiece], int n) noexcept
{
    constexpr int lines = SK_GlassReverb::numLines;
    float* buffers[lines];
    int sizes[lines], writes[lines];

    for (size_t k = 0; k < (size_t) lines; ++k)
    {
        buffers[k] = e.line[k].buffer.data();
        sizes[k] = e.line[k].size;
        writes[k] = e.line[k].writeIndex;
    }

    alignas (16) float x[glassPiece][lines];
    const __m128 scale = _mm_set1_ps (e.mixer.scale);
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 negateOdd = _mm_castsi128_ps (_mm_setr_epi32 (0, (int) 0x80000000u, 0, (int) 0x80000000u));
    const __m128 negateHigh = _mm_castsi128_ps (_mm_setr_epi32 (0, 0, (int) 0x80000000u, (int) 0x80000000u));
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 tiny = _mm_set1_ps (1.0e-30f), largest = _mm_set1_ps (FLT_MAX);
    const __m128 g0 = _mm_loadu_ps (e.g.data()), g1 = _mm_loadu_ps (e.g.data() + 4);
    const __m128d two = _mm_set1_pd (2.0);
    __m128d G[4], S[4];

    for (int j = 0; j < 4; ++j)
    {
        G[j] = _mm_loadu_pd (e.dampingG + 2 * j);
        S[j] = _mm_loadu_pd (e.dampingScale + 2 * j);
    }

    __m128 fb0 = _mm_loadu_ps (e.fb.data()), fb1 = _mm_loadu_ps (e.fb.data() + 4);
    __m128 state0 = _mm_loadu_ps (e.dampingState), state1 = _mm_loadu_ps (e.dampingState + 4);

    auto butterflies = [&] (__m128 a)
    {
        a = _mm_add_ps (_mm_shuffle_ps (a, a, _MM_SHUFFLE (2, 2, 0, 0)), _mm_xor_ps (_mm_shuffle_ps (a, a, _MM_SHUFFLE (3, 3, 1, 1)), negateOdd));
        return _mm_add_ps (_mm_shuffle_ps (a, a, _MM_SHUFFLE (1, 0, 1, 0)), _mm_xor_ps (_mm_shuffle_ps (a, a, _MM_SHUFFLE (3, 2, 3, 2)), negateHigh));
    };

    // one damping step on four lines: lp in double, the state flushed, the
    // output blended with the dry all-pass output by freeze
    auto damp = [&] (__m128 yk, __m128& state, int j, __m128 fz, __m128 unfrozen)
    {
        const __m128d yLo = _mm_cvtps_pd (yk), yHi = _mm_cvtps_pd (_mm_movehl_ps (yk, yk));
        const __m128d sLo = _mm_cvtps_pd (state), sHi = _mm_cvtps_pd (_mm_movehl_ps (state, state));
        const __m128d lpLo = _mm_mul_pd (_mm_add_pd (_mm_mul_pd (G[j], yLo), sLo), S[j]);
        const __m128d lpHi = _mm_mul_pd (_mm_add_pd (_mm_mul_pd (G[j + 1], yHi), sHi), S[j + 1]);
        const __m128 s = _mm_movelh_ps (_mm_cvtpd_ps (_mm_sub_pd (_mm_mul_pd (two, lpLo), sLo)),
                                        _mm_cvtpd_ps (_mm_sub_pd (_mm_mul_pd (two, lpHi), sHi)));
        const __m128 a = _mm_and_ps (s, magnitude);
        state = _mm_and_ps (s, _mm_and_ps (_mm_cmpge_ps (a, tiny), _mm_cmple_ps (a, largest)));
        const __m128 lp = _mm_movelh_ps (_mm_cvtpd_ps (lpLo), _mm_cvtpd_ps (lpHi));
        return _mm_add_ps (_mm_mul_ps (unfrozen, lp), _mm_mul_ps (fz, yk));
    };

    for (int i = 0; i < n; ++i)
    {
        const float dryL = skFiniteOrZero (left[i]);
        const float dryR = skFiniteOrZero (right[i]);
        const float fzValue = fzs[i];
        const __m128 u = _mm_set1_ps (us[i]);
        const bool frozen = fzValue != 0.0f;

        const __m128 v0 = _mm_add_ps (_mm_mul_ps (frozen ? one : g0, fb0), u);
        const __m128 v1 = _mm_add_ps (_mm_mul_ps (frozen ? one : g1, fb1), u);
        const __m128 b0 = butterflies (v0), b1 = butterflies (v1);
        __m128 x0 = _mm_add_ps (_mm_mul_ps (_mm_add_ps (b0, b1), scale), one);
        __m128 x1 = _mm_add_ps (_mm_mul_ps (_mm_add_ps (b0, _mm_xor_ps (b1, _mm_castsi128_ps (_mm_set1_epi32 ((int) 0x80000000u)))), scale), one);
        skKeepValue (x0);
        skKeepValue (x1);
        _mm_store_ps (x[i], _mm_sub_ps (x0, one));
        _mm_store_ps (x[i] + 4, _mm_sub_ps (x1, one));

        const __m128 fz = _mm_set1_ps (fzValue);
        const __m128 unfrozen = _mm_set1_ps (1.0f - fzValue);
        fb0 = damp (_mm_setr_ps (y[0][i], y[1][i], y[2][i], y[3][i]), state0, 0, fz, unfrozen);
        fb1 = damp (_mm_setr_ps (y[4][i], y[5][i], y[6][i], y[7][i]), state1, 2, fz, unfrozen);

        alignas (16) float v[lines];
        _mm_store_ps (v, fb0);
        _mm_store_ps (v + 4, fb1);
        const float L = 0.4f * (v[0] + v[1] + v[2] + v[3] + v[4] + v[5] + v[6] + v[7]);
        const float R = 0.5f * (v[0] - v[1] + v[2] - v[3] + v[4] - v[5] + v[6] - v[7]);
        const double yL = e.mid[0].processSample ((double) L);
        const double yR = e.mid[1].processSample ((double) R);

        left[i] = (float) (yL * wet + (double) dryL * (1.0 - wet));
        right[i] = (float) (yR * wet + (double) dryR * (1.0 - wet));
    }

    _mm_storeu_ps (e.fb.data(), fb0);
    _mm_storeu_ps (e.fb.data() + 4, fb1);
    _mm_storeu_ps (e.v.data(), fb0);
    _mm_storeu_ps (e.v.data() + 4, fb1);
    _mm_storeu_ps (e.dampingState, state0);
    _mm_storeu_ps (e.dampingState + 4, state1);

    // The piece's line inputs into the lines, as writeAt would have stored
    // them one by one (nothing of the piece reads them).
    for (size_t k = 0; k < (size_t) lines; ++k)
    {
        const int size = sizes[k];
        int w = writes[k];

        if (w >= size || w < 0)
            w = ((w % size) + size) % size;

        float* b = buffers[k] + w;
        const int before = std::min (n, size - w);

        for (int i = 0; i < before; ++i)
            b[i] = x[i][k];

        b = buffers[k] - before;

        for (int i = before; i < n; ++i)
            b[i] = x[i][k];

        e.line[k].writeIndex = before < n ? n - before : w + n;
    }
}
#endif

// The piece after its reads: the inputs into the matrix and the lines, the
// damping and the outputs, sample by sample with runGlass's operations.
[[maybe_unused]] SK_SIMD_CLONES_EXACT void glassLoop (SK_GlassReverb& e, float* left, float* right, float wet,
                                     const float* fzs, const float* us, const float (*y)[glassPiece], int n) noexcept
{
    constexpr int lines = SK_GlassReverb::numLines;
    const float scale = e.mixer.scale;
    float* buffers[lines];
    int sizes[lines], writes[lines];

    for (size_t k = 0; k < (size_t) lines; ++k)
    {
        buffers[k] = e.line[k].buffer.data();
        sizes[k] = e.line[k].size;
        writes[k] = e.line[k].writeIndex;
    }

    for (int i = 0; i < n; ++i)
    {
        const float dryL = skFiniteOrZero (left[i]);
        const float dryR = skFiniteOrZero (right[i]);
        const float fz = fzs[i];
        const float u = us[i];
        const bool frozen = fz != 0.0f;
        float h[lines];

        for (size_t k = 0; k < (size_t) lines; ++k)
        {
            e.v[k] = (frozen ? 1.0f : e.g[k]) * e.fb[k] + u;
            h[k] = e.v[k];
        }

        SK_HadamardMixer::transform8 (h);

        for (size_t k = 0; k < (size_t) lines; ++k)
        {
            float xk = h[k] * scale + 1.0f;
            skKeepValue (xk);
            xk -= 1.0f;
            writes[k] = SK_DelayLine::writeAt (buffers[k], sizes[k], writes[k], xk);
        }

        for (int k = 0; k < lines; ++k)
        {
            const float yk = y[k][i];
            const double lp = (e.dampingG[k] * yk + e.dampingState[k]) * e.dampingScale[k];
            const float s = (float) (2.0 * lp - e.dampingState[k]);
            const float a = std::abs (s);
            e.dampingState[k] = (a >= 1.0e-30f && a <= FLT_MAX) ? s : 0.0f;
            e.fb[(size_t) k] = e.v[(size_t) k] = (1.0f - fz) * (float) lp + fz * yk;
        }

        const auto& v = e.v;
        const float L = 0.4f * (v[0] + v[1] + v[2] + v[3] + v[4] + v[5] + v[6] + v[7]);
        const float R = 0.5f * (v[0] - v[1] + v[2] - v[3] + v[4] - v[5] + v[6] - v[7]);
        const double yL = e.mid[0].processSample ((double) L);
        const double yR = e.mid[1].processSample ((double) R);

        left[i] = (float) (yL * wet + (double) dryL * (1.0 - wet));
        right[i] = (float) (yR * wet + (double) dryR * (1.0 - wet));
    }

    for (size_t k = 0; k < (size_t) lines; ++k)
        e.line[k].writeIndex = writes[k];
}

// A piece shorter than every line's delay: no read of it sees a write of it,
// and the all-passes are longer still, so the reads and the all-passes run
// line by line over the piece ahead of the sample loop that writes the
// lines. Each sample sees runGlass's operations in its order.
void runGlassPiece (SK_GlassReverb& e, float* left, float* right, float wet, int n) noexcept
{
    constexpr int lines = SK_GlassReverb::numLines;
    float fzs[glassPiece], us[glassPiece];
    float d[lines][glassPiece];

    float dry[glassPiece + 3] {};

    for (int j = 0; j < n; ++j)
        dry[j] = skFiniteOrZero (left[j]) + skFiniteOrZero (right[j]);

   #if defined(__SSE2__)
    // the low cut's input shaping is stateless: four at a time
    alignas (16) float shaped[glassPiece + 3];
    const __m128 recip = glassLowCutRecip (e.inputFilter);

    for (int j = 0; j < n; j += 4)
        _mm_store_ps (shaped + j, SK_FastSaturatingOnePoleLanes::tanh4 (_mm_loadu_ps (dry + j)));

    for (int j = 0; j < n; ++j)
    {
        const float fz = e.freeze.tick();
        fzs[j] = fz;
        us[j] = (dry[j] - glassLowCut (e.inputFilter, shaped[j], recip)) * (1.0f - fz) * e.inputGain;
    }
   #else
    for (int j = 0; j < n; ++j)
    {
        const float fz = e.freeze.tick();
        fzs[j] = fz;
        us[j] = e.inputFilter.processHighpass (dry[j]) * (1.0f - fz) * e.inputGain;
    }
   #endif

    glassDelays (e, d, n);

    for (size_t k = 0; k < (size_t) lines; ++k)
    {
        auto& l = e.line[k];
        glassLineReads (l.buffer.data(), l.size, l.writeIndex, d[k], d[k], n);
        const float q = (k % 2 == 0) ? 0.6f : -0.6f;
        SK_WholeAllpass::processBlock (e.allpass[k], e.nA[k], q, d[k], n);
    }

   #if defined(__SSE2__)
    glassLoopLanes (e, left, right, wet, fzs, us, d, n);
   #else
    glassLoop (e, left, right, wet, fzs, us, d, n);
   #endif
}
}

void SK_GlassReverb::processSample (float* left, float* right, float wet, int i) noexcept
{
    runGlass (*this, left, right, wet, i, i + 1);
}

void SK_GlassReverb::process (float* left, float* right, float wet, int count) noexcept
{
    if (left == nullptr || right == nullptr)
        return;

    for (int start = 0; start < count; start += glassPiece)
    {
        const int n = std::min (glassPiece, count - start);

        if (glassPieceIsSafe (*this, n))
            runGlassPiece (*this, left + start, right + start, wet, n);
        else
            runGlass (*this, left, right, wet, start, start + n);
    }
}
