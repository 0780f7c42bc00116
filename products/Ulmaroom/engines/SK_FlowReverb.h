#pragma once

#include "SK_AllpassChain.h"
#include "SK_ModulatedTank.h"

#include <juce_core/juce_core.h>

#include <array>

// Flow: the fifty-all-pass dispersion chain (blended in by Bloom) smears the
// input, the modulated tank turns it into the tail.
class SK_FlowReverb
{
public:
    static constexpr int maxPiece = 4096;

    SK_FlowReverb() = default;

    void setSampleRate (double fs);
    void reset() noexcept;

    void setBloom (float x) noexcept              { bloom = x; }
    void setLowCut (float hz)                     { tank.setLowCut (hz); }
    void setTone (float hz)                       { tank.setTone (hz); }
    void setTime (float x) noexcept               { tank.setTime (x); }
    void setModulation (float x) noexcept         { tank.setModulation (x); }
    void setFreeze (bool on) noexcept             { tank.setFreeze (on); }
    void setRandomSeed (juce::int64 seed)         { tank.setRandomSeed (seed); }

    // In place, any count: worked in pieces of at most maxPiece samples.
    void process (float* left, float* right, float wet, int count) noexcept;

    double sampleRate = 44100.0;
    float bloom = 0.0f;
    SK_AllpassChain chain;
    SK_ModulatedTank tank;

private:
    std::array<float, maxPiece> scratchL {}, scratchR {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_FlowReverb)
};
