#include "SK_RoomCombDelay.h"

#include <cmath>

SK_RoomCombDelay::SK_RoomCombDelay()
{
    line.size = 1323;   // 30 ms at 44.1 kHz until the owner sets the rate
    line.prepare();
    line.smoothCoefficient = std::exp (-6.2831855f / (0.01f * 44100.0f));
    line.smoothComplement = 1.0f - line.smoothCoefficient;
    line.smoothedDelay = 0.0f;
}

void SK_RoomCombDelay::setSampleRate (double fs)
{
    sampleRate = fs;
    line.prepare (fs, 80.0);

    lengthSmoother.setTime (0.05f, fs);
    lengthSmoother.value = 0.0f;
    modSmoother.setTime (0.05f, fs);
    modSmoother.value = 0.0f;
}

void SK_RoomCombDelay::setBaseDelayMs (float ms) noexcept
{
    baseDelayMs = ms;
    const int n = (int) ((double) ms * sampleRate * 0.001);

    if (n != delaySamples || lengthSmoother.target != (float) n)
    {
        delaySamples = n;
        lengthSmoother.target = (float) n;
    }
}

void SK_RoomCombDelay::setDecayTime (float decayMs, float sizeFactor) noexcept
{
    const double span = (double) decayMs * (double) sizeFactor * sampleRate * 0.001;

    // no decay time (or a negative one) would mean a growing loop: keep it silent
    if (! (span > 0.0))
    {
        feedbackGain = 0.0f;
        return;
    }

    const double n = (double) (float) (delaySamples / sampleRate) * sampleRate;
    feedbackGain = (float) std::pow (10.0, -3.0 * n / span);
}
