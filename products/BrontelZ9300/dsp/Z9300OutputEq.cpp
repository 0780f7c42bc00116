/*
 * Runs five filters in series on a channel and fades between the cleaned input and the trimmed
 * result. One object serves one channel: prepare comes first, setBandGain then moves single bands,
 * and each block goes through processChannel or, for two objects together, processStereo. Both
 * paths ask wake once per block and carry the filter states on in bands, but the stereo path reads
 * its coefficients from a cache in the left object.
 */
#include "Z9300OutputEq.h"

#include "SK_SimdClones.h"
#include "Z9300SvfCascade.h"
#include "SK_SmoothedGainRun.h"

#include <algorithm>
#include <cmath>
#include <utility>

Z9300OutputEq::Z9300OutputEq() = default;
Z9300OutputEq::~Z9300OutputEq() = default;

void Z9300OutputEq::prepare (double fs)
{
    // Written as a negation so that NaN is refused along with zero, negative and infinite rates;
    // the previous set-up then stays.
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

    historyStale = false;
    laneCoefficients.stale = true;
}

bool Z9300OutputEq::wake() noexcept
{
    // Only the values drop to 0; the targets stay, so both trims climb back to their settings.
    return Z9300SvfCascade::wake (bands, numBands, powerSmoother, historyStale, [this]
    {
        inputTrim.value = outputTrim.value = 0.0f;
    });
}

void Z9300OutputEq::setBandGain (int band, double gainDb) noexcept
{
    if (band >= 0 && band < numBands && std::isfinite (gainDb))
    {
        bands[band].setGainDb (gainDb);
        // Without this mark processStereo would keep the old gain; processChannel runs the bands
        // directly and does not need it.
        laneCoefficients.stale = true;
    }
}

void Z9300OutputEq::processChannel (juce::AudioBuffer<float>& buffer, int channel) noexcept
{
    if (channel < 0 || channel >= buffer.getNumChannels() || ! wake())
        return;

    auto* data = buffer.getWritePointer (channel);
    const int n = buffer.getNumSamples();
    auto& b0 = bands[0]; auto& b1 = bands[1]; auto& b2 = bands[2]; auto& b3 = bands[3]; auto& b4 = bands[4];

    for (int i = 0; i < n; ++i)
    {
        // The cleaned x also feeds the dry share below, so a NaN in the buffer cannot reach the
        // output that way.
        const float x = skFiniteOrZero (data[i]);
        float y = x * inputTrim.tick();
        y = b0.processSample (y);
        y = b1.processSample (y);
        y = b2.processSample (y);
        y = b3.processSample (y);
        y = b4.processSample (y);

        const float gOut = outputTrim.tick();
        const float p = powerSmoother.tick();
        // At p = 0.25 a quarter of the equalised signal joins three quarters of x; if the filters
        // yield NaN, only the dry share is left.
        data[i] = skFiniteOrZero (gOut * y * p) + (1.0f - p) * x;
    }
}

// Compiled for AVX2 as well, never fused (the same bits).
SK_SIMD_CLONES_EXACT
void Z9300OutputEq::processStereo (Z9300OutputEq& left, Z9300OutputEq& right, juce::AudioBuffer<float>& buffer) noexcept
{
   #if defined(__SSE2__)
    if (buffer.getNumChannels() < 2)
    {
        left.processChannel (buffer, 0);
        return;
    }

    // The two sides share their settings, so they sleep and wake together.
    const bool leftAwake = left.wake();
    // Called before the test, since a short-circuited condition could skip the right side's wake.
    const bool rightAwake = right.wake();

    if (! leftAwake && ! rightAwake)
        return;

    // The left side's lanes hold both sides' bands: combined again after a
    // band of either side moved.
    left.laneCoefficients.stale |= std::exchange (right.laneCoefficients.stale, false);

    auto* dataL = buffer.getWritePointer (0);
    auto* dataR = buffer.getWritePointer (1);
    const int n = buffer.getNumSamples();

    // Bounds the stack arrays whatever the block size: 600 samples pass as 256, 256 and 88.
    constexpr int slice = 256;
    float xL[slice], xR[slice], yL[slice], yR[slice];
    float trimL[slice], trimR[slice], gOutL[slice], gOutR[slice], pL[slice], pR[slice];

    for (int start = 0; start < n; start += slice)
    {
        const int m = std::min (slice, n - start);
        float* const l = dataL + start;
        float* const r = dataR + start;

        skSmootherRun (left.inputTrim, trimL, m);
        skSmootherRun (right.inputTrim, trimR, m);
        skSmootherRun (left.outputTrim, gOutL, m);
        skSmootherRun (right.outputTrim, gOutR, m);
        skSmootherRun (left.powerSmoother, pL, m);
        skSmootherRun (right.powerSmoother, pR, m);

        // one channel per loop, so each runs eight samples wide
        for (int i = 0; i < m; ++i)
        {
            xL[i] = skFiniteOrZero (l[i]);
            yL[i] = xL[i] * trimL[i];
        }

        for (int i = 0; i < m; ++i)
        {
            xR[i] = skFiniteOrZero (r[i]);
            yR[i] = xR[i] * trimR[i];
        }

        // Filters yL and yR in place, which is why xL and xR keep the dry input for the fade.
        Z9300SvfCascade::process (left.bands, right.bands, numBands, yL, yR, m, left.laneCoefficients);

        for (int i = 0; i < m; ++i)
            l[i] = skFiniteOrZero (gOutL[i] * yL[i] * pL[i]) + (1.0f - pL[i]) * xL[i];

        for (int i = 0; i < m; ++i)
            r[i] = skFiniteOrZero (gOutR[i] * yR[i] * pR[i]) + (1.0f - pR[i]) * xR[i];
    }
   #else
    left.processChannel (buffer, 0);
    right.processChannel (buffer, 1);
   #endif
}
