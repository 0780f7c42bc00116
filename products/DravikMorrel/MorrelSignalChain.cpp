// The audio path of MorrelAudioProcessor: block processing, the per-block
// parameter mapping and the DSP set-up.
#include "MorrelAudioProcessor.h"
#include "SK_Denormals.h"

#include <cmath>

using namespace MorrelParameters;

namespace
{
    float decibelsToGain (float dB) noexcept
    {
        return dB > -100.0f ? std::pow (10.0f, dB * 0.05f) : 0.0f;
    }

    template <typename Smoother, typename Value>
    void setTargetIfChanged (Smoother& smoother, Value target) noexcept
    {
        if (smoother.target != target)
            smoother.target = target;
    }
}

//==============================================================================
void MorrelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numIns = getTotalNumInputChannels();
    const auto numOuts = getTotalNumOutputChannels();
    const auto n = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();

    // The main buses decide: a one-channel sidechain beside a stereo main bus
    // must not turn the right channel into an unprocessed one.
    const auto mainIns = getMainBusNumInputChannels();
    const auto mainOuts = getMainBusNumOutputChannels();
    const bool stereo = mainIns >= 2 && mainOuts == 2 && numChannels >= 2;
    const bool monoToStereo = numIns == 1 && numOuts == 2;

    if (! buffer.hasBeenCleared())
        for (int ch = juce::jmin (numIns, 2); ch < juce::jmin (numOuts, numChannels); ++ch)
            buffer.clear (ch, 0, n);

    updateParameters();

    if (n <= 0 || numChannels <= 0)
        return;

    if (preparedBlockSize <= 0)
    {
        buffer.clear();
        return;
    }

    // A host's NaN or Inf never reaches a stage, nor a value so large that a
    // gain or a square inside the circuit overflows: ±1e4 is 80 dB above full
    // scale, far beyond any signal the circuit models.
    constexpr float inputLimit = 1.0e4f;

    for (int ch = 0; ch < juce::jmin (numIns, numChannels); ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);

        for (int i = 0; i < n; ++i)
            samples[i] = skFiniteAndLimited (samples[i], inputLimit);
    }

    // A host may exceed the announced block size: such a block runs in slices,
    // the work buffers are never grown here.
    for (int start = 0; start < n; start += preparedBlockSize)
    {
        const auto length = juce::jmin (preparedBlockSize, n - start);
        juce::AudioBuffer<float> slice (buffer.getArrayOfWritePointers(), numChannels, start, length);
        processChunk (slice, numIns, numOuts, stereo, monoToStereo);
    }
}

void MorrelAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer, int numIns, int numOuts,
                                         bool stereo, bool monoToStereo) noexcept
{
    const auto n = buffer.getNumSamples();
    const int processed = stereo ? 2 : 1;

    // Input meter: the whole buffer after the input gain.
    const auto meterChannels = juce::jmin (buffer.getNumChannels(), meterBuffer.getNumChannels());
    juce::AudioBuffer<float> meterView (meterBuffer.getArrayOfWritePointers(), meterChannels, n);

    for (int ch = 0; ch < meterChannels; ++ch)
    {
        meterView.copyFrom (ch, 0, buffer, ch, 0, n);
        meterView.applyGain (ch, 0, n, inputGain);
    }

    inputMeter.measureBlock (meterView);

    // Bus views that never reach past the channels the host handed over.
    const auto numChannels = buffer.getNumChannels();
    const auto mainIns = juce::jmin (getMainBusNumInputChannels(), numChannels);
    const auto* sidechain = getBus (true, 1);
    auto loopChannels = sidechain != nullptr && sidechain->isEnabled() ? sidechain->getNumberOfChannels() : 0;

    if (mainIns + loopChannels > numChannels)
        loopChannels = 0;

    juce::AudioBuffer<float> main (buffer.getArrayOfWritePointers(), juce::jmin (getMainBusNumOutputChannels(), numChannels), n);
    juce::AudioBuffer<float> loop (buffer.getArrayOfWritePointers() + mainIns, loopChannels, n);
    const bool loopActive = isFxLoopActive (loopChannels);

    const auto latency = currentLatency (loopActive);
    requestLatencySamples (latency);

    float* const out[2] = { buffer.getWritePointer (0), stereo ? buffer.getWritePointer (1) : nullptr };

    for (int c = 0; c < processed; ++c)
        juce::FloatVectorOperations::multiply (out[c], inputGain, n);

    for (int c = 0; c < processed; ++c)
        dryBuffer.copyFrom (c, 0, buffer, c, 0, n);

    // Wet path: the circuit at 1x or 4x.
    {
        const int loopUsed = juce::jmin (2, loopChannels);
        float* const mainIo[2] = { out[0], out[1] };
        float* const loopIn[2] = { loopUsed > 0 ? loop.getWritePointer (0) : nullptr,
                                   loopUsed > 1 ? loop.getWritePointer (1) : nullptr };
        float* work[2] = { mainIo[0], mainIo[1] };
        const float* r[2] = { nullptr, nullptr };
        int samples = n;

        if (hqActive)
        {
            mainLanes.processUp (mainIo[0], mainIo[1], n);
            work[0] = mainLanes.channel (0);
            work[1] = mainLanes.channel (1);
            samples = 4 * n;

            if (loopActive)
                loopLanes.processUp (loopIn[0], loopIn[1], n);
        }

        if (loopActive)
            for (int c = 0; c < processed; ++c)
            {
                const int source = juce::jmin (c, loopUsed - 1);
                r[c] = hqActive ? loopLanes.channel (source) : loopIn[source];
            }

        auto* chains = ampChain[ampSet];

        // A block at a time, both channels side by side: inside a block the
        // circuit's stages run one after another, which overlaps their
        // recursions.
        if (processed == 2)
            MorrelAmpChain::processBlocks (chains[0], work[0], r[0], chains[1], work[1], r[1], samples);
        else if (loopActive)
            chains[0].processBlockWithReturn (work[0], r[0], samples);
        else
            chains[0].processBlock (work[0], samples);

        if (hqActive)
        {
            mainLanes.processDown (mainIo[0], mainIo[1], n);

            if (loopActive)
                loopLanes.processDown (loopIn[0], loopIn[1], n);
        }
    }

    // Soft power switch against the latency-aligned dry signal, then the gate
    // keyed by the undelayed dry input.
    const float* const dry[2] = { dryBuffer.getReadPointer (0), dryBuffer.getReadPointer (1) };

    for (int i = 0; i < n; ++i)
    {
        const auto u = powerSmoother.tick();

        for (int c = 0; c < processed; ++c)
        {
            // Written before read: with HQ the dry sample is the input of
            // exactly the reported latency ago.
            auto& line = dryDelay[c];
            line.write (dry[c][i]);
            const auto drySample = hqActive ? line.buffer[(size_t) skWrapIndex (line.writeIndex - 1 - latency, line.size)] : dry[c][i];
            const auto blended = crossfadeLinear (drySample, out[c][i], u);
            out[c][i] = skFiniteOrZero (gateUnit[c].processSample (dry[c][i], blended));
        }
    }

    if (processed == 2)
        MorrelPostEq::processPair (postEq[0], out[0], postEq[1], out[1], n);
    else
        postEq[0].processChannel (buffer, 0);

    if (normalised (CABPOW) >= 0.5f)
    {
        auto mainBlock = juce::dsp::AudioBlock<float> (main);
        cabinet.process (juce::dsp::ProcessContextReplacing<float> (mainBlock));
    }

    for (int c = 0; c < processed; ++c)
        juce::FloatVectorOperations::multiply (out[c], outputGain, n);

    if (wrapperType == wrapperType_Standalone && monoToStereo && buffer.getNumChannels() >= 2)
        buffer.copyFrom (1, 0, buffer, 0, 0, n);

    juce::ignoreUnused (numIns, numOuts);
    outputMeter.measureBlock (buffer);
}

bool MorrelAudioProcessor::isFxLoopActive (int loopChannels) const noexcept
{
    return wrapperType != wrapperType_Standalone && loopChannels > 0 && fxLoopEnabled;
}

int MorrelAudioProcessor::currentLatency (bool loopActive) const noexcept
{
    if (! hqActive)
        return 0;

    auto latency = mainOversampler->getLatencyInSamples();

    if (loopActive)
        latency += loopOversampler->getLatencyInSamples();

    return (int) latency;
}

//==============================================================================
void MorrelAudioProcessor::updateParameters() noexcept
{
    // "On when not 0", but only a change of that state restarts the circuit:
    // a host holding HQ at 0.5 must not restart it every block.
    const bool hq = normalised (HQ) != 0.0f;
    bool remap = false;

    if (hq != hqActive)
    {
        hqActive = hq;
        mainOversampler->reset();
        loopOversampler->reset();
        mainLanes.reset();
        loopLanes.reset();
        restartDsp();
        remap = true;   // the restart put the post EQ bands back to 0 dB
    }

    // Cleared before mapping, so a change arriving meanwhile maps next block.
    if (! parametersChanged.exchange (false) && ! remap)
        return;

    const bool boostOn = normalised (NGATEBPOW) >= 0.5f;
    const bool gateOn = normalised (NGATEPOW) >= 0.5f;
    const auto boostGain = ((double) normalised (NGATEB) * 50000.0 + 1.0) / 47000.0 + 1.0;
    const auto taper = std::pow (3.4489799f, normalised (NGATE));
    const auto threshold = (float) std::pow (10.0, (1.0 - 0.9 * ((double) taper * 0.4083333 - 0.4083333)) * -100.0 / 20.0);

    for (auto& unit : gateUnit)
    {
        unit.boostEnabled = boostOn;
        unit.gateEnabled = gateOn;
        unit.boostAmp.gain = boostGain;
        unit.gate.threshold = threshold;
    }

    fxLoopEnabled = normalised (MRFX) > 0.5f;
    setTargetIfChanged (powerSmoother, normalised (POWER) >= 0.5f ? 1.0f : 0.0f);

    for (auto& set : ampChain)
    {
        for (auto& chain : set)
        {
            chain.setHmWarm (normalised (HMWARM) >= 0.5f);
            chain.setBoostBypassed (normalised (TSBYP) > 0.5f);
            chain.setBoost (normalised (BOOST));
            chain.setGain (normalised (GAIN));
            chain.setToneControls (normalised (BASS), normalised (TREB));
            chain.setHmControls (normalised (MCUT), normalised (GRIND), normalised (HMHI));
            chain.setMix (normalised (MRMIX));
            chain.setMasterLevel (normalised (MRMST));
            chain.setPolarityInverted (normalised (MRPH) != 1.0f);
        }
    }

    inputGain = decibelsToGain (plain (IGAIN));
    outputGain = decibelsToGain (plain (OGAIN));

    for (auto& eq : postEq)
    {
        setTargetIfChanged (eq.onOff, normalised (EQFPOW) >= 0.5f ? 1.0f : 0.0f);
        setTargetIfChanged (eq.inputGain, decibelsToGain (plain (EQFIN)));

        for (int k = 0; k < MorrelPostEq::numBands; ++k)
            eq.setBandAmount (k, normalised (EQF1 + k));

        setTargetIfChanged (eq.outputGain, decibelsToGain (plain (EQFOUT)));
    }

    cabinetIndex = (int) plain (CABSEL);
    cabinet.select (cabinetIndex);
}

// Both circuit rates are built here (this allocates: message thread only), so
// that an HQ switch on the audio thread only selects and restarts a set.
void MorrelAudioProcessor::prepareDsp()
{
    const auto h = currentSampleRate;

    for (int set = 0; set < 2; ++set)
    {
        freshAmpChain[set].prepare (set == 0 ? h : 4.0 * h);

        for (auto& chain : ampChain[set])
            chain = freshAmpChain[set];
    }

    freshGateUnit.prepare (h);

    for (auto& unit : gateUnit)
        unit = freshGateUnit;

    for (auto& line : dryDelay)
        line.buffer.reserve ((size_t) (4.0 * h * 10.0 * 0.001) + 2);

    restartDsp();
}

// Every per-channel object back to a cleared state at the processing rate of
// the current HQ mode. Copies into storage sized by prepareDsp: no allocation.
void MorrelAudioProcessor::restartDsp() noexcept
{
    const auto h = currentSampleRate;
    const auto r = hqActive ? 4.0 * h : h;
    ampSet = hqActive ? 1 : 0;

    for (int c = 0; c < 2; ++c)
    {
        dryDelay[c].sampleRate = r;
        dryDelay[c].size = juce::jmax (1, (int) (r * 10.0 * 0.001));
        dryDelay[c].prepare();

        gateUnit[c] = freshGateUnit;
        ampChain[ampSet][c] = freshAmpChain[ampSet];
        postEq[c].prepare (h);
    }

    powerSmoother.coefficient = (float) std::exp (-juce::MathConstants<double>::twoPi / (r * 0.01));
    powerSmoother.complement = 1.0f - powerSmoother.coefficient;
    powerSmoother.value = 0.0f;
}
