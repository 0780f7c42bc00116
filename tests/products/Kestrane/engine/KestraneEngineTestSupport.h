#pragma once

#include <gtest/gtest.h>

#include "SK_KestraneEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kestranetest
{
constexpr double pi = 3.141592653589793;

// The engine as the processor runs it: denormals flushed, one frame at a time.
class EngineTest : public ::testing::TestWithParam<double>
{
protected:
    double fs() const { return GetParam(); }

    std::unique_ptr<SK_KestraneEngine> makeEngine (double rate) const
    {
        auto e = std::make_unique<SK_KestraneEngine>();
        e->modOscillator.setRandomSeed (7);
        e->panOscillator.setRandomSeed (11);
        e->setSampleRate (rate);
        return e;
    }

    std::unique_ptr<SK_KestraneEngine> makeEngine() const { return makeEngine (fs()); }

    int samples (double seconds) const { return (int) std::lround (seconds * fs()); }

    juce::ScopedNoDenormals noDenormals;
};

// Names parameterised cases after their rate ("44100", "88200").
inline std::string rateName (const ::testing::TestParamInfo<double>& param)
{
    return std::to_string ((int) param.param);
}

inline std::pair<float, float> frame (SK_KestraneEngine& e, float l, float r, float level = 1.0f, float feedback = 0.0f)
{
    e.processSample (&l, &r, level, feedback, 0);
    return { l, r };
}

inline void runSilence (SK_KestraneEngine& e, int frames, float feedback = 0.0f)
{
    for (int i = 0; i < frames; ++i)
        frame (e, 0.0f, 0.0f, 1.0f, feedback);
}

// Every tap silent and the output wet only: what a test switches on is all
// that reaches the output.
inline void isolateTaps (SK_KestraneEngine& e)
{
    e.setDryLevel (0.0f);
    e.setWetLevel (1.0f);
    e.setErMix (0.0f);
    e.setDiffusion (0.0f);
    e.setEchoTime (0.0f);
    for (int i = 0; i < SK_KestraneEngine::numErTaps; ++i)
        e.setErLevel (i, 0.0f);
}

inline double msToSamples (double ms, double rate) { return ms * rate * 0.001; }

// Power at hz (Goertzel), normalised so a sine of amplitude A gives A^2 / 4.
inline double binPower (const std::vector<float>& x, double hz, double rate)
{
    const double w = 2.0 * pi * hz / rate;
    const double c = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;

    for (float v : x)
    {
        const double s0 = v + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }

    return (s1 * s1 + s2 * s2 - c * s1 * s2) / ((double) x.size() * (double) x.size());
}

// The heads' wobble spreads a shifted tone over a few hertz. Whole-hertz bins
// over a one-second record, so a tone elsewhere does not leak in.
inline double powerAround (const std::vector<float>& x, double hz, double rate)
{
    double sum = 0.0;
    for (double f = std::round (hz * 0.98); f <= hz * 1.02; f += 1.0)
        sum += binPower (x, f, rate);
    return sum;
}
}
