#include "SK_CombDelay.h"

#include <cmath>

SK_CombDelay::SK_CombDelay()
{
    line.size = 1323;   // 30 ms at 44.1 kHz until the owner sets the rate
    line.prepare();
    line.smoothCoefficient = std::exp (-6.2831855f / (0.010000001f * 44100.0f));
    line.smoothComplement = 1.0f - line.smoothCoefficient;
}

void SK_CombDelay::setSampleRate (double fs)
{
    sampleRate = fs;
    line.prepare (fs, 80.0);

    modulationCoefficient = (float) std::exp (-juce::MathConstants<double>::twoPi / (0.05 * fs));
    modulationComplement = 1.0f - modulationCoefficient;
    smoothedModulation = 0.0f;

    allpassInput = allpassOutput = dampingState = 0.0f;
}

void SK_CombDelay::setDelayMs (float ms) noexcept
{
    delayMs = ms;
    delaySamples = (int) (delayMs * sampleRate * 0.001);
}

void SK_CombDelay::setDecayTime (float decayMs, float sizeFactor) noexcept
{
    const double span = (double) decayMs * (double) sizeFactor * sampleRate * 0.001;

    // a zero or negative span would mean no decay (or growth): keep the loop silent
    if (! (span > 0.0))
    {
        feedbackGain = 0.0f;
        return;
    }

    const float seconds = (float) (delaySamples / sampleRate);
    feedbackGain = (float) std::pow (10.0, (double) seconds * sampleRate * -3.0 / span);
}

void SK_CombDelay::disableRecirculation() noexcept
{
    feedbackGain = (float) std::pow (10.0, -3.0 * delaySamples / (sampleRate * 0.0001));
}

void SK_CombDelay::clear() noexcept
{
    line.clear();
    line.smoothedDelay = 0.0f;
    allpassInput = allpassOutput = dampingState = 0.0f;
    smoothedModulation = 0.0f;
}
