#include "Z9300InputEq.h"

#include "SK_FastErf.h"
#include "SK_SimdClones.h"
#include "Z9300SoftCurves.h"
#include "Z9300SvfCascade.h"
#include "SK_SmoothedGainRun.h"

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{
constexpr double supplyVolts = 9.0;

// The boost's output one-pole, y = (g x + s) G and s' = 2 y - s, taken as
// y = gG x + G s and s' = 2gG x + (2G - 1) s: the state waits for itself by
// one multiply-add. Its guard runs once per block (the processor runs with
// denormals off; the output guard keeps a damaged state from being heard).
struct BoostFilter
{
    float gG, G, twoGG, twoGMinusOne, state;

    explicit BoostFilter (const SK_OnePoleFilter& f) noexcept
        : gG ((float) ((double) f.g * f.G)), G (f.G), twoGG ((float) (2.0 * f.g * f.G)),
          twoGMinusOne ((float) (2.0 * f.G - 1.0)), state (f.state) {}

    inline float lowpass (float x) noexcept
    {
        const float y = gG * x + G * state;
        state = twoGG * x + twoGMinusOne * state;
        return y;
    }

    float guardedState() const noexcept { return skFlushTinyOrInvalid (state); }
};
}

Z9300InputEq::Z9300InputEq()
{
    boost.name = "Boost OpAmp";
}

Z9300InputEq::~Z9300InputEq() = default;

void Z9300InputEq::prepare (double fs)
{
    if (! (fs > 0.0 && std::isfinite (fs)))
        return;

    for (int i = 0; i < numBands; ++i)
    {
        bands[i].prepare (fs);
        bands[i].setParameters (bandTable[i].type, (double) bandTable[i].hz, (double) bandTable[i].q, 0.0);
    }

    boost.setSampleRate (fs);
    boost.supply = supplyVolts;
    boost.positiveRail = supplyVolts * (double) 0.85f;
    boost.negativeRail = supplyVolts * (double) -0.83f;
    boost.outputFilter.setCutoff (19000.0f);
    boost.gain = (double) (1.0f + 220.0f / 100000.0f);

    powerSmoother.setTime (0.01f, fs);
    sk_fast::erfTable();   // built here, never first on the audio thread
    powerSmoother.value = 0.0f;
    historyStale = false;
    laneCoefficients.stale = true;
}

bool Z9300InputEq::wake() noexcept
{
    return Z9300SvfCascade::wake (bands, numBands, powerSmoother, historyStale, [this]
    {
        boost.outputFilter.state = 0.0f;
        boost.clipper.state = 0.0;
    });
}

void Z9300InputEq::setBandGain (int band, double gainDb) noexcept
{
    if (band >= 0 && band < numBands && std::isfinite (gainDb))
    {
        bands[band].setGainDb (gainDb);
        laneCoefficients.stale = true;
    }
}

void Z9300InputEq::processChannel (juce::AudioBuffer<float>& buffer, int channel) noexcept
{
    if (channel < 0 || channel >= buffer.getNumChannels() || ! wake())
        return;

    auto* data = buffer.getWritePointer (channel);
    const int n = buffer.getNumSamples();

    auto& b0 = bands[0]; auto& b1 = bands[1]; auto& b2 = bands[2]; auto& b3 = bands[3]; auto& b4 = bands[4];
    auto& b5 = bands[5]; auto& b6 = bands[6]; auto& b7 = bands[7]; auto& b8 = bands[8]; auto& b9 = bands[9];

    for (int i = 0; i < n; ++i)
    {
        const float x = skFiniteOrZero (data[i]);
        float y = b0.processSample (x);
        y = b1.processSample (y);
        y = b2.processSample (y);
        y = b3.processSample (y);
        y = b4.processSample (y);
        y = b5.processSample (y);
        y = b6.processSample (y);
        y = b7.processSample (y);
        y = b8.processSample (y);
        y = b9.processSample (y);

        const float b = skFiniteOrZero (boost.processSample (y, 1));
        const float p = powerSmoother.tick();
        data[i] = (1.0f - p) * x + b * p;
    }
}

// The AVX2 clone fuses the boost filters' multiply-adds: a shorter chain
// from sample to sample (within -120 dB).
SK_SIMD_CLONES
void Z9300InputEq::processStereo (Z9300InputEq& left, Z9300InputEq& right, juce::AudioBuffer<float>& buffer) noexcept
{
   #if defined(__SSE2__)
    if (buffer.getNumChannels() < 2)
    {
        left.processChannel (buffer, 0);
        return;
    }

    // The two sides share their settings, so they sleep and wake together.
    const bool leftAwake = left.wake();
    const bool rightAwake = right.wake();

    if (! leftAwake && ! rightAwake)
        return;

    // The left side's lanes hold both sides' bands: combined again after a
    // band of either side moved.
    left.laneCoefficients.stale |= std::exchange (right.laneCoefficients.stale, false);

    auto* dataL = buffer.getWritePointer (0);
    auto* dataR = buffer.getWritePointer (1);
    const int n = buffer.getNumSamples();

    constexpr int slice = 256;
    float xL[slice], xR[slice], yL[slice], yR[slice], pL[slice], pR[slice];

    const bool erfCurves = left.boost.softCurve == SK_OpAmpStage::SoftCurve::erf
                        && right.boost.softCurve == SK_OpAmpStage::SoftCurve::erf;
    if (! erfCurves)
    {
        left.processChannel (buffer, 0);
        right.processChannel (buffer, 1);
        return;
    }

    const float gainOverRailL = (float) (left.boost.gain / left.boost.positiveRail);
    const float gainOverRailR = (float) (right.boost.gain / right.boost.positiveRail);
    const float railL = (float) left.boost.positiveRail, railR = (float) right.boost.positiveRail;
    float curveL[slice], curveR[slice];
    BoostFilter filterL (left.boost.outputFilter), filterR (right.boost.outputFilter);

    for (int start = 0; start < n; start += slice)
    {
        const int m = std::min (slice, n - start);
        float* const l = dataL + start;
        float* const r = dataR + start;

        // one channel per loop, so each runs eight samples wide
        for (int i = 0; i < m; ++i)
            xL[i] = skFiniteOrZero (l[i]);

        for (int i = 0; i < m; ++i)
            xR[i] = skFiniteOrZero (r[i]);

        std::memcpy (yL, xL, sizeof (float) * (size_t) m);
        std::memcpy (yR, xR, sizeof (float) * (size_t) m);

        Z9300SvfCascade::process (left.bands, right.bands, numBands, yL, yR, m, left.laneCoefficients);
        skSmootherRun (left.powerSmoother, pL, m);
        skSmootherRun (right.powerSmoother, pR, m);

        // the boost's erf curve (clip type 1) for the whole slice
        Z9300SoftCurves::channel (yL, curveL, m, gainOverRailL, railL);
        Z9300SoftCurves::channel (yR, curveR, m, gainOverRailR, railR);

        // the filters' recursions alone, then the mixes eight samples wide
        for (int i = 0; i < m; ++i)
        {
            curveL[i] = skFiniteOrZero (filterL.lowpass (curveL[i]));
            curveR[i] = skFiniteOrZero (filterR.lowpass (curveR[i]));
        }

        for (int i = 0; i < m; ++i)
            l[i] = (1.0f - pL[i]) * xL[i] + curveL[i] * pL[i];

        for (int i = 0; i < m; ++i)
            r[i] = (1.0f - pR[i]) * xR[i] + curveR[i] * pR[i];
    }

    left.boost.outputFilter.state = filterL.guardedState();
    right.boost.outputFilter.state = filterR.guardedState();
   #else
    left.processChannel (buffer, 0);
    right.processChannel (buffer, 1);
   #endif
}
