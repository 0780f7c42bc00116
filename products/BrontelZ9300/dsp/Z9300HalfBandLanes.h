#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

// The HQ path's two-times up- and down-sampler: the half-band polyphase
// allpass filters of juce::dsp::Oversampling (one stage, normal quality, no
// integer latency), with its coefficients, operations and state snapping,
// for a left and a right channel at once. The two channels and the direct and
// delayed paths run as the four lanes of one vector: the same bits as the
// JUCE stage, a quarter of the steps.
class Z9300HalfBandLanes
{
public:
    // Designs the filters and sizes the up-sampled buffers; allocates.
    void prepare (int maximumBlockSize);

    void reset() noexcept;

    // left and right (numSamples each, at most the prepared size) to
    // 2 numSamples samples per channel in upLeft() and upRight().
    void processUp (const float* left, const float* right, int numSamples) noexcept;

    // upLeft() and upRight() (2 numSamples each) back to left and right.
    void processDown (float* left, float* right, int numSamples) noexcept;

    float* upLeft() noexcept { return up[0].data(); }
    float* upRight() noexcept { return up[1].data(); }

    int getMaximumBlockSize() const noexcept { return maximumBlock; }

    struct Path
    {
        std::vector<float> alphas;   // direct path first, then the delayed one
        int directStages = 0;
        std::vector<float> states;   // four lanes per stage: direct L, R, delayed L, R
    };

private:
    Path upPath, downPath;
    std::vector<float> up[2];
    float delayDown[2] = {};
    int maximumBlock = 0;
};
