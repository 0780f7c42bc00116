#include "SK_FormantReverb.h"
#include "SK_Denormals.h"
#include "SK_FastSaturatingOnePoleLanes.h"
#include "SK_FastTan.h"

#include <algorithm>
#include <cmath>

namespace
{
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
    const double n = 1.0 / (1.0 + K / Q + KK);
    const double c0 = K / Q * n;
    const double c2 = -c0;
    const double d1 = 2.0 * (KK - 1.0) * n;
    const double d2 = (1.0 - K / Q + KK) * n;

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

void SK_FormantReverb::processPiece (float* left, float* right, float wet, int count) noexcept
{
    inputDiffuser.process (left, right, diffusion, count);

    const float outputGain = std::pow (10.0f, 0.3f);
    float weight[numFormants];

    for (int n = 0; n < numFormants; ++n)
        weight[n] = gainDb[(size_t) n] > -100.0f ? std::pow (10.0f, 0.05f * gainDb[(size_t) n]) : 0.0f;

    const double* sine = lfo.getTable (sonderik::SK_QuadratureOsc::sine);

    // The input high-pass in the fast saturating form: its input shaping does
    // not depend on its state, so it runs four samples at a time first.
    constexpr int run = 256;
    alignas (16) float sums[run], shaped[run], inputs[run], vs[run];
    int filled = 0, base = 0;

    for (int i = 0; i < count; ++i)
    {
        if (i == filled)
        {
            base = i;
            const int n = std::min (run, count - i);

            for (int j = 0; j < n; ++j)
            {
                const float e = freeze.tick();
                lfo.nextTableValue (sine);
                vs[j] = (float) lfo.value;
                sums[j] = skFiniteOrZero (left[i + j]) + skFiniteOrZero (right[i + j]);
                inputs[j] = (1.0f - e);
            }

           #if defined(__SSE2__)
            for (int j = n; j < ((n + 3) & ~3); ++j)
                sums[j] = 0.0f;

            for (int j = 0; j < n; j += 4)
                _mm_store_ps (shaped + j, SK_FastSaturatingOnePoleLanes::tanh4 (_mm_load_ps (sums + j)));

            const __m128 g = _mm_set_ss (inputFilter.g);
            const __m128 recip = SK_FastSaturatingOnePoleLanes::reciprocalGains (g);
            __m128 state = _mm_set_ss (inputFilter.state);

            for (int j = 0; j < n; ++j)
            {
                const float lp = _mm_cvtss_f32 (SK_FastSaturatingOnePoleLanes::processLowpassShaped (_mm_set_ss (shaped[j]), g, recip, state));
                inputs[j] = (sums[j] - lp) * inputs[j] * 0.5f;
            }

            inputFilter.state = _mm_cvtss_f32 (state);
           #else
            for (int j = 0; j < n; ++j)
                inputs[j] = inputFilter.processHighpass (sums[j]) * inputs[j] * 0.5f;
           #endif

            filled = i + n;
        }

        const float v = vs[i - base];
        const float x = inputs[i - base];

        float sum = 0.0f;

        for (int n = 0; n < numFormants; ++n)
        {
            const auto k = (size_t) n;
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
            sum += (float) yB * weight[n];
        }

        scratchL[(size_t) i] = sum * outputGain;
        scratchR[(size_t) i] = sum * outputGain;
    }

    hall.process (scratchL.data(), scratchR.data(), hallTime, 1.0f, count);

    for (int i = 0; i < count; ++i)
    {
        left[i] = wet * scratchL[(size_t) i] + (1.0f - wet) * skFiniteOrZero (left[i]);
        right[i] = wet * scratchR[(size_t) i] + (1.0f - wet) * skFiniteOrZero (right[i]);
    }
}
