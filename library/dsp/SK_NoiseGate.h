#pragma once

#include "SK_SvfFilter.h"
#include "SK_SmoothedGain.h"
#include "SK_Denormals.h"

#include <cmath>
#include <cstdint>

// Noise gate with a band-filtered detector, an asymmetric envelope and a hold
// counter: the gain changes direction only after the new direction has lasted
// holdSamples samples. Optionally the crest factor of the detector signal
// adapts both time constants. Owners set rate, threshold, hold and the
// coefficients directly.
class SK_NoiseGate
{
public:
    SK_NoiseGate() = default;

    // General form: returns signal times the gate gain.
    inline float processSample (float detectorInput, float signal) noexcept
    {
        if (adaptive)
            adaptCoefficients (detectorInput);

        const float d = band == 2 ? detectorInput : detectorFilter.processSample (detectorInput);
        followEnvelope (d);
        moveGain (gain);
        return signal * gain;
    }

    // Set-up of the amp-simulator form: 3 ms hold, threshold 10^-4.5, detector
    // low-pass at the cap, 10 ms enable smoother, attack 10 ms, release 100 ms.
    void prepare (double fs) noexcept;

    // 0 hiss (high-pass 1 kHz), 1 mid (band-pass 500 Hz), 2 full (no filter).
    // The detector state is kept.
    void setBand (int newBand) noexcept;

    // Amp-simulator form: the input is its own detector and the enable
    // smoother fades the gate in and out.
    inline float processWithEnable (float x) noexcept
    {
        const float d = band == 2 ? x : detectorFilter.processSample (x);
        followEnvelope (d);
        moveGain (gainState);
        const float e = enableSmoother.tick();
        return (1.0f - e) * x + e * (x * gain);
    }

    double sampleRate = 44100.0;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    float threshold = 0.0f;
    float holdSamples = 0.0f;
    int32_t fallingRun = 0, risingRun = 0;
    int32_t band = 0;
    float envelope = 0.0f;
    float target = 0.0f;
    float gain = 0.0f, gainState = 0.0f;
    bool adaptive = false;
    float crestCoefficient = 0.0f;
    float peakSquare = 0.0f;
    float meanSquare = 1.0f;
    float adaptiveAttackMs = 1.0f, adaptiveReleaseMs = 1.0f;
    float attackMs = 10.0f, releaseMs = 100.0f;
    SK_SvfFilter detectorFilter;
    SK_SmoothedGain enableSmoother;

private:
    inline void followEnvelope (float d) noexcept
    {
        const double excess = std::fmax ((double) std::abs (d) - (double) envelope, 0.0);
        envelope = skFlushTinyOrInvalid ((float) ((1.0 - (double) attackCoefficient) * excess
                                                  + (double) releaseCoefficient * envelope));
        target = threshold > envelope ? 0.0f : 1.0f;
    }

    // from is the gain the step starts from (gain and gainState are equal
    // after every sample; the two forms name different copies).
    inline void moveGain (float from) noexcept
    {
        float next = gain;

        if (gain > target)
        {
            ++fallingRun;
            risingRun = 0;
            if (! (holdSamples > (float) fallingRun))
                next = attackCoefficient * from + (1.0f - attackCoefficient) * target;
        }
        else
        {
            ++risingRun;
            fallingRun = 0;
            if (! (holdSamples > (float) risingRun))
                next = releaseCoefficient * from + (1.0f - releaseCoefficient) * target;
        }

        // Runs saturate instead of wrapping after hours of one direction.
        if (fallingRun > 0x3fffffff) fallingRun = 0x3fffffff;
        if (risingRun > 0x3fffffff) risingRun = 0x3fffffff;

        gain = gainState = skFlushTinyOrInvalid (next);
    }

    void adaptCoefficients (float detectorInput) noexcept;
};
