#pragma once

#include "SK_DelayLine.h"
#include "SK_OnePoleFilter.h"
#include "SK_QuadratureOsc.h"

#include <array>

// Delay-line pitch shifter for shimmer reverbs: two read heads sweep a 114 ms
// window half a sweep apart, each wobbled by a slow sine, and are crossfaded so
// the head near its wrap point is silent. The mix with the input is high-passed
// at 30 Hz and soft-limited. One object per channel.
class SK_ShimmerPitchShifter
{
public:
    SK_ShimmerPitchShifter();
    ~SK_ShimmerPitchShifter() = default;

    // Sizes both lines (the only allocation) and resets the heads.
    void setSampleRate (double fs);

    void setPitch (float newSemitones, float newMix) noexcept;

    // Shifts by semitones + amount * depth without changing the stored setting.
    void modulatePitch (float amount, float depth) noexcept;

    // Clears the audio history; pitch, heads and write positions are kept.
    void reset() noexcept;

    // The heads and their wobble back to where set-up puts them (a restart of
    // the modulation, so that runs from the same point are the same); the
    // audio history stays.
    void restartHeads() noexcept;

    float processSample (float x) noexcept;   // skShimmerProcessBlock (SK_ShimmerPitchShifterBlock.h) runs blocks

    std::array<SK_DelayLine, 2> lines;
    SK_OnePoleFilter outputFilter;
    std::array<sonderik::SK_QuadratureOsc, 2> lfos;
    float headPosition1 = 0.0f;
    float headPosition2 = 0.0f;
    float gain1 = 0.0f;
    float gain2 = 0.0f;
    float rate = 1.0f;
    float mix = 0.5f;
    float headSum = 0.0f;
    float smoothedSum = 0.0f;
    float output = 0.0f;
    float semitones = 0.0f;
    float pitchRate = 0.0f;     // rateForSemitones (semitones), worked out when the pitch is set
    int range = 0;
    int halfRange = 0;
    int window = 0;
    int edge = 0;
    int margin = 0;
    int wobbleDepth = 0;
    double sampleRate = 44100.0;

    // The head speed for a shift of st semitones (not 0): 1 - 2^(st / 12).
    static float rateForSemitones (float st) noexcept;

    // The head speed for the pitch plus an offset: the stored one while the
    // offset is 0, so an unmodulated shifter takes no power per sample.
    float rateForOffset (float offset) const noexcept
    {
        const float effective = semitones + offset;

        if (effective == semitones)
            return pitchRate;

        return effective != 0.0f ? rateForSemitones (effective) : 0.0f;
    }

private:

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_ShimmerPitchShifter)
};
