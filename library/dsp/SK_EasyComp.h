#pragma once

#include "SK_LevelFollower.h"

#include <juce_core/juce_core.h>

namespace sonderik
{

// Per-sample compressor (or downward expander) working in decibels: soft-knee
// static curve, feed-forward or feedback detection, gain-reduction follower,
// optional crest-factor adaptation of times and knee, capped reduction and
// fixed or automatic make-up. One object per channel; allocates nothing after
// construction.
class SK_EasyComp
{
public:
    SK_EasyComp() = default;
    virtual ~SK_EasyComp() = default;

    virtual float processSampleDb (float x);
    virtual float processSampleDbKeyed (float key, float x);
    virtual float getGainReductionDb() { return gainReductionDb; }

    // Limiter form: detector always on x, a hard ceiling at the threshold past
    // the knee, no adaptation and the fixed make-up.
    float processSampleLimiter (float x);

    // Clears the follower and sets its rate; call setAttackMs/setReleaseMs after it.
    void prepare (double sampleRate);

    void setThreshold (float dB) noexcept     { thresholdDb = dB; }
    void setRatio (int newRatio) noexcept     { ratio = (float) juce::jmax (1, newRatio); }  // below 1 the curve divides by zero
    void setMakeupDb (float dB) noexcept      { makeupDb = dB; }
    void setName (const juce::String& n)      { name = n; }
    void setRmsDetection (bool on) noexcept   { rmsDetection = on; }
    void setAttackMs (float ms) noexcept;
    void setReleaseMs (float ms) noexcept;
    void setAutoRelease (bool on) noexcept;

    float getMakeupDb (int mode) const noexcept;
    void updateMakeupTerms() noexcept;

    // Static curve: output level in dB for an input level e in dB.
    float computeGainDb (float e) const noexcept;

    float thresholdDb = 0.0f;
    float ratio = 1.0f;
    float kneeWidthDb = 0.001f;
    float halfKneeDb = 0.0005f;
    float makeupDb = 1.0f;
    float maxGainReductionDb = 30.0f;
    float programAttackMs = 80.0f;
    float programReleaseMs = 1000.0f;
    float attackMs = 80.0f;
    float releaseMs = 1000.0f;
    bool rmsDetection = false;
    bool feedback = false;
    bool expander = false;
    bool programDependentTimes = false;
    bool autoRelease = false;
    bool adaptiveKnee = false;
    bool autoMakeup = false;
    float lastOutput = 0.0f;
    float gainReductionDb = 0.0f;
    int makeupMode = 1;
    float crestCoefficient = 0.0f;
    float makeupTerm1 = 0.0f;
    float makeupTerm2 = 0.0f;
    float peakSquare = 0.0f;
    float meanSquare = 0.0f;
    float smoothedTerm1 = 0.0f;
    float smoothedTerm2 = 0.0f;
    SK_LevelFollower follower;
    juce::String name;

private:
    float process (float key, float x);
    float crestSquared (float x) noexcept;
    float coefficientFor (float ms) const noexcept;
    static float levelDb (float u) noexcept;

    JUCE_LEAK_DETECTOR (SK_EasyComp)
};

} // namespace sonderik
