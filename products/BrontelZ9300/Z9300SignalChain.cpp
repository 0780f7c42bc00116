// The audio path of Z9300AudioProcessor: block processing, the amp section,
// the per-block parameter mapping and the DSP set-up.
#include "Z9300AudioProcessor.h"

#include <cmath>

using namespace Z9300Parameters;

namespace
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    float decibelsToGain (float dB) noexcept
    {
        return dB <= -100.0f ? 0.0f : std::pow (10.0f, dB / 20.0f);
    }

    void setSmootherRate (SK_SmoothedGain& smoother, double fs) noexcept
    {
        smoother.coefficient = (float) std::exp (-twoPi / (0.01 * fs));
        smoother.complement = 1.0f - smoother.coefficient;
        smoother.value = 0.0f;
    }
}

//==============================================================================
void Z9300AudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numIns = getTotalNumInputChannels();
    const auto numOuts = getTotalNumOutputChannels();
    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();

    for (int ch = juce::jmin (numIns, 2); ch < juce::jmin (numOuts, numChannels); ++ch)
        buffer.clear (ch, 0, numSamples);

    if (numSamples <= 0 || numChannels <= 0)
        return;

    if (preparedBlockSize <= 0 || numChannels > preparedChannels)
    {
        buffer.clear();
        return;
    }

    const bool monoToStereo = numIns == 1 && numOuts == 2;

    if (wrapperType == wrapperType_Standalone && numChannels >= 2)
    {
        // Either input is heard on both outputs.
        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getWritePointer (1);

        for (int i = 0; i < numSamples; ++i)
            left[i] = right[i] = left[i] + right[i];
    }
    else if (monoToStereo && numChannels >= 2)
    {
        buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);
    }

    buffer.applyGain (inputScale);

    updatePlayHeadInfo (getPlayHead());
    updateParameters();

    // Hosts may exceed the announced block size; the work buffers are not
    // grown on this thread, so such a block runs in slices.
    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        const auto length = juce::jmin (preparedBlockSize, numSamples - start);
        juce::AudioBuffer<float> slice (buffer.getArrayOfWritePointers(), numChannels, start, length);
        processChunk (slice);
    }
}

void Z9300AudioProcessor::processChunk (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numIns = getTotalNumInputChannels();
    const auto numOuts = getTotalNumOutputChannels();
    const auto n = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();

    const bool twoChannelPath = numOuts == 2 && (numIns == 2 || numIns == 1) && numChannels >= 2;
    const int processed = twoChannelPath ? 2 : 1;

    for (int ch = 0; ch < numChannels; ++ch)
        dryCopyA.copyFrom (ch, 0, buffer, ch, 0, n);

    const bool powerOn = normalised (POWER) != 0.0f;

    for (int i = 0; i < n; ++i)
    {
        const auto g = inputGain.tick();

        for (int c = 0; c < processed; ++c)
            buffer.getWritePointer (c)[i] *= g;
    }

    // Noise gate, overdrive pedal and input equaliser: pass-through until wired.

    for (int ch = 0; ch < numChannels; ++ch)
        dryCopyB.copyFrom (ch, 0, buffer, ch, 0, n);

    const float makeUp = cabinetActive ? cabinetMakeUp : 1.0f;

    processAmpOversampled (juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, (size_t) processed));

    for (int ch = 0; ch < numChannels; ++ch)
        reverbSend.copyFrom (ch, 0, buffer, ch, 0, n);

    if (powerOn)
        reverb.process (reverbSend.getWritePointer (0), processed == 2 ? reverbSend.getWritePointer (1) : nullptr, 1.0f, n);

    if (! twoChannelPath)
    {
        for (int ch = 1; ch < numChannels; ++ch)
        {
            buffer.copyFrom (ch, 0, buffer, 0, 0, n);
            reverbSend.copyFrom (ch, 0, reverbSend, 0, 0, n);
        }
    }

    const auto& dryCopy = twoChannelPath ? dryCopyB : dryCopyA;
    const auto dryLatency = hqActive ? (float) oversampler->getLatencyInSamples() : 0.0f;

    for (int i = 0; i < n; ++i)
    {
        const auto p = powerBlend.tick();
        const auto r = reverbReturn.tick();

        for (int c = 0; c < processed; ++c)
        {
            auto* out = buffer.getWritePointer (c);
            const auto drySample = dryCopy.getSample (c, i);
            const auto dry = hqActive ? dryDelay[c].readFractional (dryLatency) : drySample;
            const auto wet = makeUp * out[i];
            dryDelay[c].write (drySample);

            const auto blend = crossfadeLinear (dry, wet, p);
            out[i] = powerOn ? blend + r * reverbSend.getSample (c, i) : blend;
        }
    }

    // Output equaliser and cabinet: pass-through until wired.

    for (int i = 0; i < n; ++i)
    {
        const auto g = outputGain.tick();

        for (int c = 0; c < processed; ++c)
            buffer.getWritePointer (c)[i] *= g;
    }
}

void Z9300AudioProcessor::processAmpOversampled (juce::dsp::AudioBlock<float> block) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const auto latency = hqActive ? juce::roundToInt (oversampler->getLatencyInSamples()) : 0;

    if (latency != getLatencySamples())
        setLatencySamples (latency);

    auto work = hqActive ? oversampler->processSamplesUp (block) : block;
    const auto numChannels = (int) work.getNumChannels();
    const auto numSamples = (int) work.getNumSamples();

    for (int i = 0; i < numSamples; ++i)
    {
        const auto volume = normalised (VOL_M);

        for (int c = 0; c < numChannels; ++c)
        {
            auto* samples = work.getChannelPointer ((size_t) c);
            // Amp channels: pass-through until wired.
            samples[i] = volume * samples[i];
        }
    }

    if (hqActive)
        oversampler->processSamplesDown (block);
}

//==============================================================================
void Z9300AudioProcessor::updateParameters() noexcept
{
    const bool hq = normalised (HQ) >= 0.5f;
    bool remap = false;

    if (hq != hqActive)
    {
        hqActive = hq;
        oversampler->reset();
        prepareDsp (hq ? lastSampleRate * 2.0 : lastSampleRate);
        remap = true;   // the set-up just reset every stage setting
    }

    // Cleared before mapping, so a change arriving meanwhile maps next block.
    if (! parametersChanged.exchange (false) && ! remap)
        return;

    inputGain.target = decibelsToGain (plain (IGAIN));
    outputGain.target = decibelsToGain (plain (OGAIN));

    channelBActive = normalised (CH) >= 0.5f;
    cabinetActive = normalised (CAB) >= 0.5f;
    powerBlend.target = normalised (POWER);
    reverbReturn.target = normalised (REVERB) * 3.9810717f;
}

void Z9300AudioProcessor::prepareDsp (double rate)
{
    const auto baseRate = hqActive ? lastSampleRate : rate;

    for (auto& line : dryDelay)
    {
        line.sampleRate = rate;
        line.size = juce::jmax (1, (int) (rate * 10.0 * 0.001));
        line.prepare();
    }

    for (auto* smoother : { &powerBlend, &reverbReturn, &inputGain, &outputGain })
        setSmootherRate (*smoother, baseRate);

    reverb.setSampleRate (baseRate);
    reverb.setInputGain (0.25f);
    reverb.setSize (0.5f);
    reverb.setDecayTime (1250.0f);
    reverb.setDamping (1.0f);

    for (auto& lfo : reverb.lfos)
    {
        lfo.frequency = 0.5f;
        lfo.increment = (float) (lfo.tableSize * 0.5 / baseRate);
    }

    reverb.modulationDepth = 0.0f;
    reverb.setLowCut (75.0f);
}
