#pragma once

#include "SK_SvfFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// Five fixed bands in series between a smoothed input and output gain, blended
// with the untouched signal by a smoothed on/off weight. One per channel.
class MorrelPostEq
{
public:
    static constexpr int numBands = 5;

    struct Band { int type; float frequency, q, maxGainDb; };

    static constexpr std::array<Band, numBands> bandTable {{
        { SK_SvfFilter::bell,      120.0f, 1.5f,   8.0f },
        { SK_SvfFilter::bell,      400.0f, 2.5f, -10.0f },
        { SK_SvfFilter::bell,      700.0f, 1.5f,  -8.0f },
        { SK_SvfFilter::bell,     1400.0f, 1.5f,  10.0f },
        { SK_SvfFilter::highShelf, 5000.0f, 0.3f, 10.0f },
    }};

    MorrelPostEq() = default;

    // Clears filters and smoothers; the band gains go back to 0 dB until the
    // next mapping. Allocates nothing.
    void prepare (double sampleRate) noexcept;

    // Band k (0..4) at the given share (0..1) of its maximum gain.
    void setBandAmount (int band, float amount) noexcept;

    // Switched off and faded out, the equaliser passes its input untouched
    // without running; switched on again it starts as freshly prepared
    // (cleared bands, its gains rising from 0) under its on/off fade.
    void processChannel (juce::AudioBuffer<float>& buffer, int channel) noexcept;

    // Two channels' equalisers (distinct) over their samples, side by side:
    // the same results as one processChannel each.
    static void processPair (MorrelPostEq& a, float* xa, MorrelPostEq& b, float* xb, int n) noexcept;

    inline float processSample (float x) noexcept
    {
        float v = (float) (inputGain.tick() * x);

        for (auto& f : bands)
            v = f.processSample (v);

        const double b = outputGain.tick();
        const double e = onOff.tick();
        return (float) (b * v * e + (1.0 - e) * x);
    }

    // One-pole glide (state = state * coefficient + complement * target), in
    // double: a float glide can stall a few millionths short of its target.
    struct Smoother
    {
        double tick() noexcept  { value = value * coefficient + complement * target; return value; }

        double coefficient = 0.0, complement = 0.0, value = 0.0, target = 0.0;
    };

    std::array<SK_SvfFilter, numBands> bands;
    Smoother inputGain, outputGain, onOff;

private:
    // Whether the equaliser runs this block: not while its on/off fade rests
    // at 0; the first block after, it clears what it kept from before.
    bool wake() noexcept;

    bool historyStale = false;
};
