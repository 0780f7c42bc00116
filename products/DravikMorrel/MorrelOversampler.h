#pragma once

#include <emmintrin.h>
#include <vector>

// Four times oversampling for up to two channels, as juce::dsp::Oversampling
// (two half-band polyphase IIR stages, maximum quality, no integer-latency
// delay) computes it: the same coefficients, order of operations and
// snapping, so the same bits and the same latency. Each stage runs both
// channels and both polyphase paths as the four lanes of one vector.
class MorrelOversampler
{
public:
    MorrelOversampler();

    // Allocates: message thread only.
    void prepare (int maximumBlockSize);
    void reset() noexcept;

    // One channel when b is null. Results at 4x in channel (0) and (1).
    void processUp (const float* a, const float* b, int n) noexcept;
    float* channel (int c) noexcept   { return high[c].data(); }

    // From channel (0) and (1) back to n samples; b may be null.
    void processDown (float* a, float* b, int n) noexcept;

private:
    static constexpr int maxSteps = 16;

    // One direction of one stage: step k runs the direct path's stage k in
    // lanes 0-1 and the delayed path's stage k in lanes 2-3; an odd count
    // leaves the direct path one last step of its own.
    struct Chain
    {
        __m128 alpha[maxSteps];
        __m128 state[maxSteps];
        int steps = 0;
        bool extra = false;

        void set (const float* coefficients, int count) noexcept;
        void clear() noexcept;
        void snap() noexcept;
    };

    struct Stage
    {
        Chain up, down;
        __m128 delay;

        void design (float widthUp, float dBUp, float widthDown, float dBDown);
        void processUp (const float* a, const float* b, float* outA, float* outB, int n) noexcept;
        void processDown (const float* a, const float* b, float* outA, float* outB, int n) noexcept;
    };

    Stage stages[2];
    std::vector<float> middle[2], high[2], scratch;
};
