#include "SK_FormantReverb.h"
#include "SK_Denormals.h"
#include "SK_FastSaturatingOnePoleLanes.h"
#include "SK_FastSaturatingOnePoleRuns.h"
#include "SK_FastTan.h"
#include "SK_FormantRecursionLanes.h"
#include "SK_SimdClones.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
// The oscillator's read as its own step computes it: kept out of the fused
// clone, so a grid point past the run gets the value the next run reads.
[[gnu::noinline]] float oscillatorValueAt (const double* table, int size, float phase) noexcept
{
    return (float) (double) sonderik::SK_QuadratureOsc::interpolateLinear (table, size, phase);
}

// The band-pass design of SK_BiquadFilter (gain 0 dB), done once for the
// formant's two identical biquads: the same arithmetic, so the same bits.
void setBandpassCentre (SK_BiquadFilter& a, SK_BiquadFilter& b, double centre) noexcept
{
    a.frequency = centre;
    b.frequency = centre;

    // centre is below a half (the design's own limit): skFastTan's range
    const double K = skFastTan (3.141592653589793 * centre);
    const double Q = a.q;
    const double KK = K * K;
    const double KQ = K * (1.0 / Q);   // the lane form's reciprocal, one per run
    const double n = 1.0 / (1.0 + KQ + KK);
    const double c0 = KQ * n;
    const double c2 = -c0;
    const double d1 = 2.0 * (KK - 1.0) * n;
    const double d2 = (1.0 - KQ + KK) * n;

    // a degenerate design keeps the old one
    if (! (std::isfinite (c0) && std::isfinite (c2) && std::isfinite (d1) && std::isfinite (d2)))
        return;

    for (auto* f : { &a, &b })
    {
        f->a0 = c0; f->a1 = 0.0; f->a2 = c2;
        f->b1 = d1; f->b2 = d2;
    }
}
}

SK_FormantReverb::SK_FormantReverb()
    : scratchL ((size_t) maxPiece, 0.0f), scratchR ((size_t) maxPiece, 0.0f)
{
    // the hall's band limits in their fast form, as the Hall algorithm runs them
    hall.fastFilters = true;
}

void SK_FormantReverb::setSampleRate (double fs)
{
    sampleRate = fs;

    for (int n = 0; n < numFormants; ++n)
    {
        bandA[(size_t) n].setParameters (SK_BiquadFilter::bandpass, 400.0 / fs, 0.5, 0.0);
        bandB[(size_t) n].setParameters (SK_BiquadFilter::bandpass, 400.0 / fs, 0.5, 0.0);
    }

    inputDiffuser.setSampleRate (fs);

    lfo.sampleRate = fs;
    lfo.frequency = 0.1f;
    lfo.increment = (float) (lfo.tableSize * 0.1 / fs);

    inputFilter.sampleRate = fs;
    inputFilter.setCutoff (250.0f);

    freeze.setTimeAndStart (0.001f, fs, 0.0f);
    designPhase = 0;
    cellReady = false;

    hall.setSampleRate (fs);
}

void SK_FormantReverb::reset() noexcept
{
    inputDiffuser.clear();
    hall.reset();
}

void SK_FormantReverb::setVowel (float x)
{
    const float p = 4.0f * x;

    if (! (p >= 0.0f && p <= 4.0f))   // NaN included
        return;

    const int k = std::min (3, std::max (0, (int) std::ceil (p) - 1));
    const float t = p - (float) k;

    for (int n = 0; n < numFormants; ++n)
    {
        frequency[(size_t) n] = (1.0f - t) * vowelHz[n][k] + t * vowelHz[n][k + 1];
        gainDb[(size_t) n] = (1.0f - t) * vowelDb[n][k] + t * vowelDb[n][k + 1];
    }
}

void SK_FormantReverb::setPeak (float x)
{
    const float q = 4.0f * x + 0.7071f;

    for (int n = 0; n < numFormants; ++n)
    {
        const double f = (double) frequency[(size_t) n] / sampleRate;
        bandA[(size_t) n].setParameters (SK_BiquadFilter::bandpass, f, (double) q, 0.0);
        bandB[(size_t) n].setParameters (SK_BiquadFilter::bandpass, f, (double) q, 0.0);
    }
}

void SK_FormantReverb::setModulation (float x)
{
    lfo.frequency = 0.1f + 0.1f * x;
    lfo.increment = (float) (lfo.tableSize * (double) lfo.frequency / sampleRate);
    modDepth = x;
    hall.setModulation (x);
}

void SK_FormantReverb::setFreeze (bool on) noexcept
{
    const float t = on ? 1.0f : 0.0f;
    if (freeze.target != t)
        freeze.target = t;

    hall.setFreeze (on);
}

void SK_FormantReverb::process (float* left, float* right, float wet, int count) noexcept
{
    if (left == nullptr || right == nullptr)
        return;

    for (int start = 0; start < count; start += maxPiece)
        processPiece (left + start, right + start, wet, std::min (maxPiece, count - start));
}

SK_SIMD_CLONES_EXACT void SK_FormantReverb::processPiece (float* left, float* right, float wet, int count) noexcept
{
    inputDiffuser.process (left, right, diffusion, count);

    const float outputGain = std::pow (10.0f, 0.3f);
    float weight[numFormants];

    for (int n = 0; n < numFormants; ++n)
        weight[n] = gainDb[(size_t) n] > -100.0f ? std::pow (10.0f, 0.05f * gainDb[(size_t) n]) : 0.0f;

    const double* sine = lfo.getTable (sonderik::SK_QuadratureOsc::sine);

    // The input high-pass in the fast saturating form: its input shaping does
    // not depend on its state, so it runs four samples at a time first.
    constexpr int run = formantRun;
    alignas (16) float sums[run], shaped[run], inputs[run], vs[run];

    // a freeze whose step gives back its value bit for bit stays put: held, not stepped
    const float freezeStep = skFlushTinyOrInvalid (freeze.target * freeze.complement + freeze.value * freeze.coefficient);
    const bool holdFreeze = std::memcmp (&freezeStep, &freeze.value, sizeof freezeStep) == 0;

    for (int base = 0; base < count; base += run)
    {
        const int n = std::min (run, count - base);

        for (int j = 0; j < n; ++j)
        {
            const float e = holdFreeze ? freeze.value : freeze.tick();
            lfo.nextTableValue (sine);
            vs[j] = (float) lfo.value;
            sums[j] = skFiniteOrZero (left[base + j]) + skFiniteOrZero (right[base + j]);
            inputs[j] = (1.0f - e);
        }

       #if defined(__SSE2__)
        for (int j = n; j < ((n + 3) & ~3); ++j)
            sums[j] = 0.0f;

        for (int j = 0; j < n; j += 4)
            _mm_store_ps (shaped + j, SK_FastSaturatingOnePoleLanes::tanh4 (_mm_load_ps (sums + j)));

        // the lanes run the input filter's recursion beside the formants'
        if (runFormantsAsLanes (vs, sums, shaped, inputs, weight, outputGain, base, n))
            continue;

        alignas (16) float lp[run];
        SK_FastSaturatingOnePoleRuns::lowpassShaped (shaped, lp, n, inputFilter.g, inputFilter.state);

        for (int j = 0; j < n; ++j)
            inputs[j] = (sums[j] - lp[j]) * inputs[j] * 0.5f;
       #else
        juce::ignoreUnused (shaped);

        for (int j = 0; j < n; ++j)
            inputs[j] = inputFilter.processHighpass (sums[j]) * inputs[j] * 0.5f;
       #endif

        designPhase = (designPhase + n) % designStep;
        cellReady = false;

        for (int j = 0; j < n; ++j)
        {
            const float v = vs[j];
            const float x = inputs[j];
            float sum = 0.0f;

            for (int f = 0; f < numFormants; ++f)
            {
                const auto k = (size_t) f;
                const float fn = frequency[k];
                const double centre = (double) (fn + fn * 0.5f * v * modDepth) / sampleRate;

                // The coefficients follow from the filter's own settings: an
                // unchanged centre (no modulation) keeps them as they are.
                if (centre != bandA[k].frequency || centre != bandB[k].frequency)
                {
                    if (bandA[k].type == SK_BiquadFilter::bandpass && bandB[k].type == SK_BiquadFilter::bandpass
                        && bandA[k].q == bandB[k].q && bandA[k].frequency == bandB[k].frequency)
                    {
                        setBandpassCentre (bandA[k], bandB[k], centre);
                    }
                    else
                    {
                        bandA[k].setFrequency (centre);
                        bandB[k].setFrequency (centre);
                    }
                }

                const double yA = bandA[k].processSample ((double) x);
                const double yB = bandB[k].processSample ((double) (float) yA);
                sum += (float) yB * weight[f];
            }

            scratchL[(size_t) (base + j)] = sum * outputGain;
            scratchR[(size_t) (base + j)] = sum * outputGain;
        }
    }

    hall.process (scratchL.data(), scratchR.data(), hallTime, 1.0f, count);

    for (int i = 0; i < count; ++i)
    {
        left[i] = wet * scratchL[(size_t) i] + (1.0f - wet) * skFiniteOrZero (left[i]);
        right[i] = wet * scratchR[(size_t) i] + (1.0f - wet) * skFiniteOrZero (right[i]);
    }
}

// The input high-pass's step and the three formants as lanes (their designs
// with formants 0 and 1 in one double vector, 2 in the other; the band-passes
// as four lanes), every step of the per-sample loop above in its order; the AVX2
// clone fuses multiply-adds (no delay position is set here), the baseline
// keeps the loop's bits. Only while each formant's two band-passes share
// type, Q, centre and design, as setBandpassCentre keeps them.
SK_SIMD_CLONES bool SK_FormantReverb::runFormantsAsLanes (const float* vs, const float* sums, const float* shaped, const float* fades,
                                                          const float* weight, float outputGain, int base, int n) noexcept
{
   #if defined(__SSE2__)
    for (int f = 0; f < numFormants; ++f)
    {
        const auto& a = bandA[(size_t) f];
        const auto& b = bandB[(size_t) f];
        if (! (a.type == SK_BiquadFilter::bandpass && b.type == SK_BiquadFilter::bandpass && a.q == b.q && a.frequency == b.frequency
               && a.a0 == b.a0 && a.a1 == b.a1 && a.a2 == b.a2 && a.b1 == b.b1 && a.b2 == b.b2))
            return false;
    }

    auto pairOf = [] (double SK_BiquadFilter::* field, const std::array<SK_BiquadFilter, numFormants>& bands, int r)
    {
        return r == 0 ? _mm_setr_pd (bands[0].*field, bands[1].*field) : _mm_set1_pd (bands[2].*field);
    };

    // lanes: formants {0, 1} in the first vector, {2, 2 again (unused)} in the second;
    // both band-passes of a formant share the design
    __m128d a0[2], a1[2], a2[2], b1[2], b2[2], zA1[2], zA2[2], zB1[2], zB2[2], centres[2], qs[2];

    for (int r = 0; r < 2; ++r)
    {
        a0[r] = pairOf (&SK_BiquadFilter::a0, bandA, r);
        a1[r] = pairOf (&SK_BiquadFilter::a1, bandA, r);
        a2[r] = pairOf (&SK_BiquadFilter::a2, bandA, r);
        b1[r] = pairOf (&SK_BiquadFilter::b1, bandA, r);
        b2[r] = pairOf (&SK_BiquadFilter::b2, bandA, r);
        zA1[r] = pairOf (&SK_BiquadFilter::z1, bandA, r);
        zA2[r] = pairOf (&SK_BiquadFilter::z2, bandA, r);
        zB1[r] = pairOf (&SK_BiquadFilter::z1, bandB, r);
        zB2[r] = pairOf (&SK_BiquadFilter::z2, bandB, r);
        centres[r] = pairOf (&SK_BiquadFilter::frequency, bandA, r);
        qs[r] = pairOf (&SK_BiquadFilter::q, bandA, r);
    }

    const __m128 hz = _mm_setr_ps (frequency[0], frequency[1], frequency[2], frequency[2]);
    const __m128 hzHalf = _mm_mul_ps (hz, _mm_set1_ps (0.5f)), depth = _mm_set1_ps (modDepth);
    const __m128d rate = _mm_set1_pd (sampleRate), pi = _mm_set1_pd (3.141592653589793);
    const __m128d one = _mm_set1_pd (1.0), two = _mm_set1_pd (2.0), zero = _mm_setzero_pd();
    const __m128d magnitude = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL));
    const __m128d largest = _mm_set1_pd (DBL_MAX);
    auto select = [] (__m128d m, __m128d x, __m128d y) { return _mm_or_pd (_mm_and_pd (m, x), _mm_andnot_pd (m, y)); };
    const __m128d quarterTurn = _mm_set1_pd (0.78539816339744830962);
    auto finite = [=] (__m128d v) { return _mm_cmple_pd (_mm_and_pd (v, magnitude), largest); };

    jassert (n <= formantRun);

    // a cell designed with other settings is not continued
    const double settings[9] { frequency[0], frequency[1], frequency[2], modDepth, lfo.increment, bandA[0].q, bandA[1].q, bandA[2].q, sampleRate };
    if (! std::equal (settings, settings + 9, cellSettings))
    {
        cellReady = false;
        std::copy (settings, settings + 9, cellSettings);
    }

    // the oscillator's value k samples after the run (its phase steps, then its read)
    const double* const sine = lfo.getTable (sonderik::SK_QuadratureOsc::sine);
    auto valueAfterRun = [this, sine] (int k)
    {
        float p = lfo.phase;
        const float size = (float) lfo.tableSize;

        for (int i = 0; i < k; ++i)
        {
            p += lfo.increment;
            if (p >= size)      p -= size;
            else if (p < 0.0f)  p += size;
        }

        return oscillatorValueAt (sine, lfo.tableSize, p);
    };

    const __m128 hzRows[2] { hz, _mm_movehl_ps (hz, hz) };
    const __m128 hzHalfRows[2] { hzHalf, _mm_movehl_ps (hzHalf, hzHalf) };
    const __m128d inverseQs[2] { _mm_div_pd (one, qs[0]), _mm_div_pd (one, qs[1]) };

    auto redesign = [&] (__m128d now, __m128d& d0, __m128d& d1, __m128d& d2, __m128d& e1, __m128d& e2, __m128d& at,
                         __m128d qv, __m128d inverseQv)
    {
        const __m128d changed = _mm_cmpneq_pd (now, at);

        if (_mm_movemask_pd (changed) == 0)
            return;

        const __m128d angle = _mm_mul_pd (pi, now);
        __m128d c0, n1, n2;

        if (_mm_movemask_pd (_mm_cmple_pd (_mm_and_pd (angle, magnitude), quarterTurn)) == 3)
        {
            // below a quarter of pi skFastTan is K = N / P, one rational: with it
            // the design's coefficients share one denominator (one division)
            const __m128d zz = _mm_mul_pd (angle, angle);
            const __m128d P = skFastTanDenominator2 (zz);
            const __m128d N = _mm_add_pd (_mm_mul_pd (angle, P), _mm_mul_pd (angle, _mm_mul_pd (zz, skFastTanNumerator2 (zz))));
            const __m128d PP = _mm_mul_pd (P, P), NN = _mm_mul_pd (N, N), NP = _mm_mul_pd (N, P);
            const __m128d inverse = _mm_div_pd (one, _mm_add_pd (_mm_add_pd (_mm_mul_pd (PP, qv), NP), _mm_mul_pd (NN, qv)));
            c0 = _mm_mul_pd (NP, inverse);
            n1 = _mm_mul_pd (_mm_mul_pd (_mm_mul_pd (two, qv), _mm_sub_pd (NN, PP)), inverse);
            n2 = _mm_mul_pd (_mm_add_pd (_mm_sub_pd (_mm_mul_pd (PP, qv), NP), _mm_mul_pd (NN, qv)), inverse);
        }
        else
        {
            const __m128d K = skFastTan2 (angle);
            const __m128d KQ = _mm_mul_pd (K, inverseQv);
            const __m128d KK = _mm_mul_pd (K, K);
            const __m128d norm = _mm_div_pd (one, _mm_add_pd (_mm_add_pd (one, KQ), KK));
            c0 = _mm_mul_pd (KQ, norm);
            n1 = _mm_mul_pd (_mm_mul_pd (two, _mm_sub_pd (KK, one)), norm);
            n2 = _mm_mul_pd (_mm_add_pd (_mm_sub_pd (one, KQ), KK), norm);
        }

        const __m128d c2 = _mm_sub_pd (zero, c0);
        const __m128d update = _mm_and_pd (changed, _mm_and_pd (_mm_and_pd (finite (c0), finite (c2)), _mm_and_pd (finite (n1), finite (n2))));

        if (_mm_movemask_pd (update) == 3)
        {
            d0 = c0; d1 = zero; d2 = c2; e1 = n1; e2 = n2;
            at = now;
            return;
        }

        d0 = select (update, c0, d0);
        d1 = select (update, zero, d1);
        d2 = select (update, c2, d2);
        e1 = select (update, n1, e1);
        e2 = select (update, n2, e2);
        at = select (changed, now, at);
    };

    // (double) (fn + fn * 0.5 * v * modDepth) / rate
    auto centreFor = [&] (int r, float v)
    {
        return _mm_div_pd (_mm_cvtps_pd (_mm_add_ps (hzRows[r], _mm_mul_ps (_mm_mul_ps (hzHalfRows[r], _mm_set1_ps (v)), depth))), rate);
    };

    // per vector: the design in use (c0, c1, c2, d1, d2), its centre, and the
    // current cell's start, end and slope
    __m128d D[2][5], S[2][5], E[2][5], slope[2][5], centre[2], endCentre[2];

    for (int r = 0; r < 2; ++r)
    {
        D[r][0] = a0[r]; D[r][1] = a1[r]; D[r][2] = a2[r]; D[r][3] = b1[r]; D[r][4] = b2[r];
        centre[r] = centres[r];
        endCentre[r] = _mm_load_pd (cellCentre[r]);

        for (int c = 0; c < 5; ++c)
        {
            S[r][c] = _mm_load_pd (cellStart[r][c]);
            E[r][c] = _mm_load_pd (cellEnd[r][c]);
            slope[r][c] = _mm_sub_pd (E[r][c], S[r][c]);
        }
    }

    int phase = designPhase;
    bool ready = cellReady;

    // One loop: the designs (they do not depend on the audio), the input
    // high-pass's step and the band-passes' step, so the input filter's long
    // recursion overlaps the rest. Each lane steps as the two-lane form did
    // (the same operations in the same order), so the baseline keeps its bits.
    using Lanes = SK_FormantRecursionLanes;
    Lanes::Vector za1, za2, zb1, zb2;
    Lanes::join (zA1[0], zA1[1], za1);
    Lanes::join (zA2[0], zA2[1], za2);
    Lanes::join (zB1[0], zB1[1], zb1);
    Lanes::join (zB2[0], zB2[1], zb2);

    const __m128 gain = _mm_set_ss (inputFilter.g);
    const __m128 reciprocal = SK_FastSaturatingOnePoleLanes::reciprocalGains (gain);
    __m128 state = _mm_set_ss (inputFilter.state);

    for (int j = 0; j < n; ++j)
    {
        if (phase == 0)
        {
            // a grid point: its design (the last cell's end), and the next one's
            const int ahead = j + designStep;
            const float aheadValue = ahead < n ? vs[ahead] : valueAfterRun (ahead - n);

            for (int r = 0; r < 2; ++r)
            {
                if (ready)
                {
                    for (int c = 0; c < 5; ++c)
                        D[r][c] = E[r][c];
                    centre[r] = endCentre[r];
                }
                else
                {
                    redesign (centreFor (r, vs[j]), D[r][0], D[r][1], D[r][2], D[r][3], D[r][4], centre[r], qs[r], inverseQs[r]);
                }

                for (int c = 0; c < 5; ++c)
                    S[r][c] = E[r][c] = D[r][c];

                endCentre[r] = centre[r];
                redesign (centreFor (r, aheadValue), E[r][0], E[r][1], E[r][2], E[r][3], E[r][4], endCentre[r], qs[r], inverseQs[r]);

                for (int c = 0; c < 5; ++c)
                    slope[r][c] = _mm_sub_pd (E[r][c], S[r][c]);
            }

            ready = true;
        }
        else if (ready)
        {
            const __m128d t = _mm_set1_pd ((double) phase / (double) designStep);

            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < 5; ++c)
                    D[r][c] = _mm_add_pd (S[r][c], _mm_mul_pd (slope[r][c], t));
        }
        else
        {
            for (int r = 0; r < 2; ++r)
                redesign (centreFor (r, vs[j]), D[r][0], D[r][1], D[r][2], D[r][3], D[r][4], centre[r], qs[r], inverseQs[r]);
        }

        phase = phase + 1 < designStep ? phase + 1 : 0;

        // the input high-pass's step (the formants' input), as lowpassShaped takes it
        const float lp = _mm_cvtss_f32 (SK_FastSaturatingOnePoleLanes::processLowpassShaped (_mm_set_ss (shaped[j]), gain, reciprocal, state));
        const float x = (sums[j] - lp) * fades[j] * 0.5f;

        alignas (16) float y[4];
        Lanes::step ((double) x, D[0], D[1], za1, za2, zb1, zb2, y);

        float sum = 0.0f;
        for (int f = 0; f < numFormants; ++f)
            sum += y[f] * weight[f];

        scratchL[(size_t) (base + j)] = sum * outputGain;
        scratchR[(size_t) (base + j)] = sum * outputGain;
    }

    inputFilter.state = _mm_cvtss_f32 (state);

    Lanes::split (za1, zA1[0], zA1[1]);
    Lanes::split (za2, zA2[0], zA2[1]);
    Lanes::split (zb1, zB1[0], zB1[1]);
    Lanes::split (zb2, zB2[0], zB2[1]);

    for (int r = 0; r < 2; ++r)
    {
        for (int c = 0; c < 5; ++c)
        {
            _mm_store_pd (cellStart[r][c], S[r][c]);
            _mm_store_pd (cellEnd[r][c], E[r][c]);
        }

        _mm_store_pd (cellCentre[r], endCentre[r]);
        a0[r] = D[r][0]; a1[r] = D[r][1]; a2[r] = D[r][2]; b1[r] = D[r][3]; b2[r] = D[r][4];
        centres[r] = centre[r];
    }

    designPhase = phase;
    cellReady = ready;

    alignas (16) double v[2][11][2];

    for (int r = 0; r < 2; ++r)
    {
        const __m128d all[11] { a0[r], a1[r], a2[r], b1[r], b2[r], centres[r], zA1[r], zA2[r], zB1[r], zB2[r], qs[r] };
        for (int i = 0; i < 11; ++i)
            _mm_store_pd (v[r][i], all[i]);
    }

    for (int f = 0; f < numFormants; ++f)
    {
        const int r = f / 2, lane = f % 2;
        auto& a = bandA[(size_t) f];
        auto& b = bandB[(size_t) f];

        for (auto* band : { &a, &b })
        {
            band->a0 = v[r][0][lane]; band->a1 = v[r][1][lane]; band->a2 = v[r][2][lane];
            band->b1 = v[r][3][lane]; band->b2 = v[r][4][lane]; band->frequency = v[r][5][lane];
        }

        a.z1 = v[r][6][lane]; a.z2 = v[r][7][lane];
        b.z1 = v[r][8][lane]; b.z2 = v[r][9][lane];
    }

    return true;
   #else
    juce::ignoreUnused (vs, sums, shaped, fades, weight, outputGain, base, n);
    return false;
   #endif
}
