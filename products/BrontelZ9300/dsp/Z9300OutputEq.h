#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "SK_SmoothedGain.h"
#include "SK_SvfFilter.h"
#include "Z9300SvfCascade.h"

// Five-band equaliser after the amp and reverb, with input and output trims;
// the power smoother cross-fades between the untrimmed input and the result.
class Z9300OutputEq
{
public:
    static constexpr int numBands = 5;

    struct Band { int type; float hz; double q; };

    static constexpr Band bandTable[numBands] = {
        { SK_SvfFilter::lowShelf,  80.8f,   0.812 },
        { SK_SvfFilter::bell,      238.8f,  0.707 },
        { SK_SvfFilter::bell,      748.2f,  0.718 },
        { SK_SvfFilter::bell,      2181.0f, 0.707 },
        { SK_SvfFilter::highShelf, 6618.0f, 0.707 },
    };

    Z9300OutputEq();
    ~Z9300OutputEq();

    // Set-up at the host rate: bands at 0 dB, the three smoothers from 0
    // (targets kept).
    void prepare (double fs);

    void setBandGain (int band, double gainDb) noexcept;

    // Switched off and faded out, the equaliser passes its input untouched
    // without running; switched on again it starts as freshly prepared
    // (cleared filters, its trims rising from 0) under its power fade.
    void processChannel (juce::AudioBuffer<float>& buffer, int channel) noexcept;

    // Both channels at once, bit for bit as processChannel on each.
    static void processStereo (Z9300OutputEq& left, Z9300OutputEq& right, juce::AudioBuffer<float>& buffer) noexcept;

    SK_SvfFilter bands[numBands];

    // The stereo pass's lane coefficients (kept by the left equaliser).
    Z9300SvfCascade::LaneCoefficients laneCoefficients;
    SK_SmoothedGain inputTrim, outputTrim, powerSmoother;

private:
    // Whether the equaliser should run this block: false while asleep;
    // waking, it first clears what it kept from before.
    bool wake() noexcept;

    bool historyStale = false;
};
