#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "SK_OpAmpStage.h"
#include "SK_SmoothedGain.h"
#include "SK_SvfFilter.h"
#include "Z9300SvfCascade.h"

// Ten-band equaliser in front of the amp channels, followed by the soft
// "Boost OpAmp"; a power smoother cross-fades between input and result.
class Z9300InputEq
{
public:
    static constexpr int numBands = 10;

    struct Band { int type; float hz; float q; };

    // One row per band, in processing order.
    static constexpr Band bandTable[numBands] = {
        { SK_SvfFilter::lowShelf,  31.2f,    0.7f },
        { SK_SvfFilter::bell,      62.5f,    2.0f },
        { SK_SvfFilter::bell,      128.0f,   1.0f },
        { SK_SvfFilter::bell,      253.0f,   1.0f },
        { SK_SvfFilter::bell,      494.0f,   1.0f },
        { SK_SvfFilter::bell,      1076.0f,  1.2f },
        { SK_SvfFilter::bell,      1903.0f,  1.2f },
        { SK_SvfFilter::bell,      4052.0f,  1.4f },
        { SK_SvfFilter::bell,      8032.0f,  1.4f },
        { SK_SvfFilter::highShelf, 16000.0f, 0.7f },
    };

    Z9300InputEq();
    ~Z9300InputEq();

    // Set-up at the host rate: every band at 0 dB, the boost at its circuit
    // gain, the power smoother from 0 (its target kept). Allocates.
    void prepare (double fs);

    // Band 0..9, gain in dB; updates that band's coefficients.
    void setBandGain (int band, double gainDb) noexcept;

    // Switched off and faded out, the equaliser passes its input untouched
    // without running; switched on again it starts from cleared filters, as
    // freshly prepared, under its power fade.
    void processChannel (juce::AudioBuffer<float>& buffer, int channel) noexcept;

    // Channels 0 and 1 of the buffer through left and right at once: the
    // same result as left.processChannel (buffer, 0) and
    // right.processChannel (buffer, 1), but for the boost's erf, taken for
    // both channels in one vector step (within 1e-14 of the C library's).
    static void processStereo (Z9300InputEq& left, Z9300InputEq& right, juce::AudioBuffer<float>& buffer) noexcept;

    SK_SvfFilter bands[numBands];

    // The stereo pass's lane coefficients (kept by the left equaliser).
    Z9300SvfCascade::LaneCoefficients laneCoefficients;
    SK_OpAmpStage boost;
    SK_SmoothedGain powerSmoother;

private:
    // Whether the equaliser should run this block: false while asleep;
    // waking, it first clears what it kept from before.
    bool wake() noexcept;

    bool historyStale = false;
};
