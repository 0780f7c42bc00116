#include "Z9300OutputEq.h"

#include "SK_SvfFilterPair.h"

#include <algorithm>
#include <cmath>

Z9300OutputEq::Z9300OutputEq() = default;
Z9300OutputEq::~Z9300OutputEq() = default;

void Z9300OutputEq::prepare (double fs)
{
    if (! (fs > 0.0 && std::isfinite (fs)))
        return;

    for (int i = 0; i < numBands; ++i)
    {
        bands[i].prepare (fs);
        bands[i].setParameters (bandTable[i].type, (double) bandTable[i].hz, bandTable[i].q, 0.0);
    }

    for (auto* s : { &inputTrim, &outputTrim, &powerSmoother })
    {
        s->setTime (0.01f, fs);
        s->value = 0.0f;
    }
}

void Z9300OutputEq::setBandGain (int band, double gainDb) noexcept
{
    if (band >= 0 && band < numBands && std::isfinite (gainDb))
        bands[band].setGainDb (gainDb);
}

void Z9300OutputEq::processChannel (juce::AudioBuffer<float>& buffer, int channel) noexcept
{
    if (channel < 0 || channel >= buffer.getNumChannels())
        return;

    auto* data = buffer.getWritePointer (channel);
    const int n = buffer.getNumSamples();
    auto& b0 = bands[0]; auto& b1 = bands[1]; auto& b2 = bands[2]; auto& b3 = bands[3]; auto& b4 = bands[4];

    for (int i = 0; i < n; ++i)
    {
        const float x = skFiniteOrZero (data[i]);
        float y = x * inputTrim.tick();
        y = b0.processSample (y);
        y = b1.processSample (y);
        y = b2.processSample (y);
        y = b3.processSample (y);
        y = b4.processSample (y);

        const float gOut = outputTrim.tick();
        const float p = powerSmoother.tick();
        data[i] = skFiniteOrZero (gOut * y * p) + (1.0f - p) * x;
    }
}

void Z9300OutputEq::processStereo (Z9300OutputEq& left, Z9300OutputEq& right, juce::AudioBuffer<float>& buffer) noexcept
{
   #if defined(__SSE2__)
    if (buffer.getNumChannels() < 2)
    {
        left.processChannel (buffer, 0);
        return;
    }

    auto* dataL = buffer.getWritePointer (0);
    auto* dataR = buffer.getWritePointer (1);
    const int n = buffer.getNumSamples();

    SK_SvfFilterPair pairs[numBands];

    for (int b = 0; b < numBands; ++b)
        pairs[b].load (left.bands[b], right.bands[b]);

    constexpr int slice = 256;
    __m128 xs[slice], ys[slice];

    for (int start = 0; start < n; start += slice)
    {
        const int m = std::min (slice, n - start);
        float* const l = dataL + start;
        float* const r = dataR + start;

        for (int i = 0; i < m; ++i)
        {
            xs[i] = SK_SvfFilterPair::finiteOrZero (_mm_setr_ps (l[i], r[i], 0.0f, 0.0f));
            ys[i] = _mm_mul_ps (xs[i], _mm_setr_ps (left.inputTrim.tick(), right.inputTrim.tick(), 0.0f, 0.0f));
        }

        SK_SvfFilterPair::processCascade (pairs, ys, ys, m);

        for (int i = 0; i < m; ++i)
        {
            const __m128 gOut = _mm_setr_ps (left.outputTrim.tick(), right.outputTrim.tick(), 0.0f, 0.0f);
            const __m128 p = _mm_setr_ps (left.powerSmoother.tick(), right.powerSmoother.tick(), 0.0f, 0.0f);
            const __m128 wet = SK_SvfFilterPair::finiteOrZero (_mm_mul_ps (_mm_mul_ps (gOut, ys[i]), p));
            const __m128 out = _mm_add_ps (wet, _mm_mul_ps (_mm_sub_ps (_mm_set1_ps (1.0f), p), xs[i]));

            alignas (16) float result[4];
            _mm_store_ps (result, out);
            l[i] = result[0];
            r[i] = result[1];
        }
    }

    for (int b = 0; b < numBands; ++b)
        pairs[b].store (left.bands[b], right.bands[b]);
   #else
    left.processChannel (buffer, 0);
    right.processChannel (buffer, 1);
   #endif
}
