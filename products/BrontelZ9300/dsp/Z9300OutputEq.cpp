#include "Z9300OutputEq.h"

#include <cmath>

Z9300OutputEq::Z9300OutputEq() = default;
Z9300OutputEq::~Z9300OutputEq() = default;

void Z9300OutputEq::prepare (double fs)
{
    if (! (fs > 0.0 && std::isfinite (fs)))
        return;

    for (int i = 0; i < numBands; ++i)
    {
        bands[i].prepare (fs);
        bands[i].setParameters (bandTable[i].type, (double) bandTable[i].hz, bandTable[i].q, 0.0);
    }

    for (auto* s : { &inputTrim, &outputTrim, &powerSmoother })
    {
        s->setTime (0.01f, fs);
        s->value = 0.0f;
    }
}

void Z9300OutputEq::setBandGain (int band, double gainDb) noexcept
{
    if (band >= 0 && band < numBands && std::isfinite (gainDb))
        bands[band].setGainDb (gainDb);
}

void Z9300OutputEq::processChannel (juce::AudioBuffer<float>& buffer, int channel) noexcept
{
    if (channel < 0 || channel >= buffer.getNumChannels())
        return;

    auto* data = buffer.getWritePointer (channel);
    const int n = buffer.getNumSamples();
    auto& b0 = bands[0]; auto& b1 = bands[1]; auto& b2 = bands[2]; auto& b3 = bands[3]; auto& b4 = bands[4];

    for (int i = 0; i < n; ++i)
    {
        const float x = skFiniteOrZero (data[i]);
        float y = x * inputTrim.tick();
        y = b0.processSample (y);
        y = b1.processSample (y);
        y = b2.processSample (y);
        y = b3.processSample (y);
        y = b4.processSample (y);

        const float gOut = outputTrim.tick();
        const float p = powerSmoother.tick();
        data[i] = skFiniteOrZero (gOut * y * p) + (1.0f - p) * x;
    }
}
