#pragma once

#include <juce_core/juce_core.h>

// Grain timing shared by both pools: grain length and the spacing between
// grain starts, in samples at the engine rate, with the length bounds.
class SK_GrainScheduler
{
public:
    static constexpr int defaultMaxActiveGrains = 32;
    static constexpr float shortestGrainMs = 16.0f;
    static constexpr float longestGrainMs = 500.0f;

    SK_GrainScheduler();

    void setSampleRate (double fs) noexcept;

    // length = size * rate / 1000; spacing = length / (maximum active grains *
    // max(0.015, distance + distance modulation)).
    void setGrainTiming (float sizeMs, float distance) noexcept;
    void setLengthBounds (float minMs, float maxMs) noexcept;

    void setSeed (juce::int64 seed) noexcept { random.setSeed (seed); }

    double rate = 44100.0;
    double spacing = 441.0;
    int grainLength = 441;
    int maxActiveGrains = defaultMaxActiveGrains;
    int minLength = 705;
    int maxLength = 22050;
    float jitter = 0.0f;
    float distanceModulation = 0.0f;
    bool freeze = false;
    juce::Random random;
};
