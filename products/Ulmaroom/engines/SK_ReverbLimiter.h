#pragma once

// Stereo wet-signal limiter: a peak envelope of |left + right| (1 ms rise,
// 130 ms fall) sets a gain reduction of twice the overshoot above full scale,
// smoothed over 200 ms, ahead of an arctangent clipper that maps +-1 to +-1.
class SK_ReverbLimiter
{
public:
    SK_ReverbLimiter() = default;

    // Clears the envelope and the smoothed gain (the target is kept).
    void setSampleRate (double fs);

    void process (float* left, float* right, int count) noexcept;

    double sampleRate = 44100.0;
    double rateCopy = 44100.0;
    float lastLevel = 0.0f;
    float envelope = 0.0f;
    float attack = 0.0f;
    float release = 0.0f;
    float gainCoefficient = 0.0f;
    float gainComplement = 0.0f;
    float smoothedGainDb = 0.0f;
    float targetGainDb = 0.0f;
};
