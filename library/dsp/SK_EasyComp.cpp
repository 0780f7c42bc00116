/*
 * Computes a dynamics gain per sample and applies it to the signal. The key's level in dB goes
 * through a static curve, the follower smooths the resulting reduction, and make-up is added
 * before the conversion to a linear gain. The reduction and output of one sample are kept for the
 * next, where they feed the make-up terms and the feedback detector. The limiter path shares the
 * follower and this state but has its own curve and uses only the manual make-up.
 */
#include "SK_EasyComp.h"
#include "SK_Denormals.h"

#include <cmath>

namespace sonderik
{

void SK_EasyComp::prepare (double sampleRate)
{
    follower.setSampleRate (sampleRate);
    crestCoefficient = (float) std::exp (-1.0 / (sampleRate * 200.0 * 0.001));
}

float SK_EasyComp::coefficientFor (float ms) const noexcept
{
    return std::exp (-1.0f / (ms * (float) follower.sampleRate * 0.001f));
}

void SK_EasyComp::setAttackMs (float ms) noexcept
{
    attackMs = ms;
    follower.setAttackMs (ms);
}

void SK_EasyComp::setReleaseMs (float ms) noexcept
{
    releaseMs = ms;
    follower.setReleaseMs (ms);
}

void SK_EasyComp::setAutoRelease (bool on) noexcept
{
    autoRelease = on;

    // process overwrites the follower's release coefficient while auto release is on, so the
    // stored time has to be handed back.
    if (! on)
        follower.setReleaseMs (releaseMs);
}

void SK_EasyComp::updateMakeupTerms() noexcept
{
    // Threshold -20 dB and ratio 4 give terms of 7.5 and -7.5. gainReductionDb is still the
    // previous sample's here.
    const float inverse = 1.0f / ratio;
    makeupTerm1 = (inverse - 1.0f) * thresholdDb * 0.5f;
    makeupTerm2 = (1.0f - inverse) * thresholdDb * 0.5f;

    const float k = crestCoefficient;
    smoothedTerm1 = (makeupTerm1 + gainReductionDb) * (1.0f - k) + k * smoothedTerm1;
    smoothedTerm2 = (makeupTerm2 + gainReductionDb) * (1.0f - k) + k * smoothedTerm2;
}

float SK_EasyComp::getMakeupDb (int mode) const noexcept
{
    switch (mode)
    {
        case 0:  return -(smoothedTerm2 + makeupTerm2);
        case 2:  return std::abs (thresholdDb / ratio) * 0.5f;
        case 3:  return std::abs (thresholdDb / ratio);
        default: return makeupTerm1;
    }
}

// Returns the curve's output level, not a gain; process subtracts it from e to get the reduction.
float SK_EasyComp::computeGainDb (float e) const noexcept
{
    const float over = e - thresholdDb;
    const float h = halfKneeDb;

    if (expander)
        return over > -h ? e : e + (ratio - 1.0f) * over;

    // In feedback the detector sees the output: at ratio 4, 1 dB over there takes 3 dB of
    // reduction, which means 4 dB over at the input.
    const float slope = feedback ? 1.0f - ratio : 1.0f / ratio - 1.0f;

    if (over <= -h)
        return e;

    if (over <= h)
        return e + slope * (h + over) * (h + over) / (2.0f * kneeWidthDb);

    return e + slope * over;
}

float SK_EasyComp::crestSquared (float x) noexcept
{
    const float k = crestCoefficient;
    const float q = x * x;
    // The peak rises at once and decays slowly, so a steady sine settles near a ratio of 2, which
    // makes tA in process equal programAttackMs.
    peakSquare = std::max (q, (1.0f - k) * std::abs (q) + k * peakSquare);
    meanSquare = k * meanSquare + (1.0f - k) * q + 1.0e-13f;
    return peakSquare / meanSquare + 1.0e-13f;
}

float SK_EasyComp::levelDb (float u) noexcept
{
    if (u == 0.0f)
        return -100.0f;

    return std::max (-100.0f, 20.0f * std::log10 (u));
}

float SK_EasyComp::process (float key, float x)
{
    // a NaN or Inf sample would stick in the crest detector and the make-up terms
    key = skFiniteOrZero (key);
    x = skFiniteOrZero (x);

    updateMakeupTerms();

    if (programDependentTimes)
    {
        const float c = crestSquared (key);
        const float tA = 2.0f * programAttackMs / c;
        follower.attackCoefficient = coefficientFor (std::max (0.001f, tA));
        const float tR = 2.0f * programReleaseMs / c - tA;
        follower.releaseCoefficient = coefficientFor (std::max (0.001f, tR));
    }

    if (autoRelease)
    {
        const float c = crestSquared (key);
        const float tR = 2.0f * programReleaseMs / c - attackMs;
        follower.releaseCoefficient = coefficientFor (std::max (0.001f, tR));
    }

    if (adaptiveKnee)
    {
        // Called for its update of peakSquare and meanSquare, which the next line reads.
        crestSquared (key);
        kneeWidthDb = juce::jlimit (0.0f, 60.0f, 2.5f * (smoothedTerm1 + makeupTerm1) - 2.5f * peakSquare / meanSquare);
        halfKneeDb = kneeWidthDb * 0.5f;
    }

    const float u = (feedback && ! expander) ? std::abs (lastOutput) : std::abs (key);
    const float e = levelDb (u);
    const float grRaw = e - computeGainDb (e);

    const float gr = std::min (maxGainReductionDb, follower.process (grRaw, rmsDetection));
    const float m = autoMakeup ? getMakeupDb (makeupMode) : makeupDb;

    const float gain = std::pow (10.0f, (m - gr) / 20.0f);
    gainReductionDb = gr;
    lastOutput = gain * x;
    return lastOutput;
}

float SK_EasyComp::processSampleDb (float x)                 { return process (x, x); }
float SK_EasyComp::processSampleDbKeyed (float key, float x) { return process (key, x); }

float SK_EasyComp::processSampleLimiter (float x)
{
    x = skFiniteOrZero (x);

    const float e = levelDb (std::abs (x));
    const float over = e - thresholdDb;
    const float h = halfKneeDb;

    float curve = e;
    // Above the knee the output is held at the threshold, as with an infinite ratio; at over = h
    // the knee formula meets that line.
    if (over > h)        curve = thresholdDb;
    else if (over > -h)  curve = e - (h + over) * (h + over) / (2.0f * kneeWidthDb);

    const float gr = std::min (maxGainReductionDb, follower.process (e - curve, rmsDetection));
    gainReductionDb = gr;
    lastOutput = std::pow (10.0f, (makeupDb - gr) / 20.0f) * x;
    return lastOutput;
}

} // namespace sonderik
