// The audio path of Z9300AudioProcessor: block processing, the amp section,
// the per-block parameter mapping and the DSP set-up.
#include "Z9300AudioProcessor.h"
#include "SK_Denormals.h"
#include "SK_SmoothedGainRun.h"
#include "SK_SimdClones.h"
#include "Z9300AmpStages.h"

#include <algorithm>
#include <cmath>

using namespace Z9300Parameters;

namespace
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    constexpr auto circuitSupply = (float) z9300amp::supplyVolts;

    float decibelsToGain (float dB) noexcept
    {
        return dB <= -100.0f ? 0.0f : std::pow (10.0f, dB / 20.0f);
    }

    // The audio taper of the gain and boost pots, 0..1.
    double audioTaper (float n) noexcept
    {
        return (std::pow (16.0, (double) n) - 1.0) / 15.0;
    }

    // The bass pot's taper: 0 at 0, 1 at 1.
    float bassTaper (float n) noexcept
    {
        return (float) ((std::pow (32.11111, (double) n) - 1.0) * 0.03214286);
    }

    // ±1e4 is 80 dB above full scale: far beyond any signal, and small
    // enough that no gain on the dry path or in the circuit overflows.
    constexpr float inputLimit = 1.0e4f;

    SK_SIMD_CLONES_EXACT
    void finiteAndScaled (float* samples, int n, float scale) noexcept
    {
        for (int i = 0; i < n; ++i)
            samples[i] = skFiniteAndLimited (samples[i], inputLimit) * scale;
    }

    // skSmootherRun for the chain's gains, which end on their targets: a
    // one-pole whose step rounds to nothing stalls a few ulps short (0 dB
    // would stay a gain of 0.9999977), so a stalled smoother takes its target.
    void gainRun (SK_SmoothedGain& smoother, float* out, int m) noexcept
    {
        if (smoother.value != smoother.target && std::isfinite (smoother.target))
        {
            auto probe = smoother;

            if (probe.tick() == smoother.value)
                smoother.value = smoother.target;
        }

        if (smoother.value == smoother.target)
            std::fill (out, out + m, smoother.target);
        else
            skSmootherRun (smoother, out, m);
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

    // A host's NaN or Inf, or a finite value near the float limit, would
    // otherwise reach the output through the dry path.
    for (int ch = 0; ch < numChannels; ++ch)
        finiteAndScaled (buffer.getWritePointer (ch), numSamples, inputScale);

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

// Compiled for AVX2 as well, never fused (the same bits): the chunk's
// copies and mixes run eight samples wide.
SK_SIMD_CLONES_EXACT
void Z9300AudioProcessor::processChunk (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numIns = getTotalNumInputChannels();
    const auto numOuts = getTotalNumOutputChannels();
    const auto n = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();

    const bool twoChannelPath = numOuts == 2 && (numIns == 2 || numIns == 1) && numChannels >= 2;
    const int processed = twoChannelPath ? 2 : 1;
    float* const out[2] = { buffer.getWritePointer (0), twoChannelPath ? buffer.getWritePointer (1) : nullptr };

    // The stereo path's dry signal is taken after the equaliser (dryCopyB).
    if (! twoChannelPath)
        for (int ch = 0; ch < numChannels; ++ch)
            dryCopyA.copyFrom (ch, 0, buffer, ch, 0, n);

    const bool powerOn = normalised (POWER) != 0.0f;

    // Smoothed values, a slice at a time: a settled smoother is copied, not ticked.
    constexpr int slice = 256;
    float gains[slice], blends[slice], returns[slice];

    const auto applyGain = [&] (SK_SmoothedGain& smoother)
    {
        for (int start = 0; start < n; start += slice)
        {
            const int m = juce::jmin (slice, n - start);
            gainRun (smoother, gains, m);

            for (int c = 0; c < processed; ++c)
                for (int i = 0; i < m; ++i)
                    out[c][start + i] *= gains[i];
        }
    };

    applyGain (inputGain);

    // No node of the circuit swings beyond its supply. A larger input would
    // keep the gate's detector charged for seconds after it ends.
    for (int c = 0; c < processed; ++c)
        for (int i = 0; i < n; ++i)
            out[c][i] = juce::jlimit (-circuitSupply, circuitSupply, out[c][i]);

    if (normalised (NGATEPOW) != 0.0f)
        for (int c = 0; c < processed; ++c)
            for (int i = 0; i < n; ++i)
                out[c][i] = gate[c].processWithEnable (out[c][i]);

    if (normalised (ODPOW) != 0.0f)
        for (int c = 0; c < processed; ++c)
            for (int i = 0; i < n; ++i)
                out[c][i] = pedal[c].processSample (out[c][i]);

    // A switched-off equaliser passes its input exactly, but it keeps running:
    // its filters then hold the recent signal, as they must when it fades in.
    if (processed == 2)
        Z9300InputEq::processStereo (inputEq[0], inputEq[1], buffer);
    else
        inputEq[0].processChannel (buffer, 0);

    for (int ch = 0; ch < numChannels; ++ch)
        dryCopyB.copyFrom (ch, 0, buffer, ch, 0, n);

    const float makeUp = cabinetActive ? cabinetMakeUp : 1.0f;

    processAmpOversampled (juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, (size_t) processed));

    // The reverb runs only while it is heard: with the power on and its
    // return up or still fading out. Heard again, it starts from a cleared
    // tank with its return rising from 0, never from a tail kept from before.
    const bool reverbHeard = powerOn && ! (reverbReturn.target == 0.0f && reverbReturn.value == 0.0f);

    if (reverbHeard)
    {
        if (reverbStale)
        {
            reverb.reset();
            reverbReturn.value = 0.0f;
            reverbStale = false;
        }

        for (int ch = 0; ch < numChannels; ++ch)
            reverbSend.copyFrom (ch, 0, buffer, ch, 0, n);

        reverb.process (reverbSend.getWritePointer (0), processed == 2 ? reverbSend.getWritePointer (1) : nullptr, 1.0f, n);
    }
    else
    {
        reverbStale = true;
    }

    if (! twoChannelPath)
        for (int ch = 1; ch < numChannels; ++ch)
            buffer.copyFrom (ch, 0, buffer, 0, 0, n);

    auto& dryCopy = twoChannelPath ? dryCopyB : dryCopyA;
    float* const dryIn[2] = { dryCopy.getWritePointer (0), dryCopy.getWritePointer (1) };
    const float* const send[2] = { reverbSend.getReadPointer (0), reverbSend.getReadPointer (1) };

    // The dry signal is delayed by the latency the host is told, whole samples.
    const auto dryLatency = hqActive ? juce::roundToInt (oversampler->getLatencyInSamples()) : 0;

    for (int start = 0; start < n; start += slice)
    {
        const int m = juce::jmin (slice, n - start);
        gainRun (powerBlend, blends, m);
        gainRun (reverbReturn, returns, m);

        for (int c = 0; c < processed; ++c)
        {
            const float* const sent = send[c] + start;
            float* const o = out[c] + start;
            float* const dry = dryIn[c] + start;

            // Without HQ the dry path is not delayed (an HQ switch starts
            // the delay from silence).
            if (hqActive)
                dryDelay[c].process (dry, m, dryLatency);

            if (reverbHeard)
            {
                for (int i = 0; i < m; ++i)
                    o[i] = crossfadeLinear (dry[i], makeUp * o[i], blends[i]) + returns[i] * sent[i];
            }
            else
            {
                for (int i = 0; i < m; ++i)
                    o[i] = crossfadeLinear (dry[i], makeUp * o[i], blends[i]);
            }
        }
    }

    if (processed == 2)
        Z9300OutputEq::processStereo (outputEq[0], outputEq[1], buffer);
    else
        outputEq[0].processChannel (buffer, 0);

    if (cabinetActive)
        dualCab.process (buffer);

    applyGain (outputGain);
}

void Z9300AudioProcessor::processAmpOversampled (juce::dsp::AudioBlock<float> block) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const auto latency = hqActive ? juce::roundToInt (oversampler->getLatencyInSamples()) : 0;

    requestLatencySamples (latency);

    // Stereo HQ takes the oversampler's filters on both channels at once.
    const auto n = (int) block.getNumSamples();
    const bool stereoLanes = hqActive && block.getNumChannels() == 2 && n <= halfBand.getMaximumBlockSize();
    float* const upChannels[2] = { halfBand.upLeft(), halfBand.upRight() };

    if (stereoLanes)
        halfBand.processUp (block.getChannelPointer (0), block.getChannelPointer (1), n);

    auto work = stereoLanes ? juce::dsp::AudioBlock<float> (upChannels, 2, (size_t) (2 * n))
                            : (hqActive ? oversampler->processSamplesUp (block) : block);
    const auto numChannels = (int) work.getNumChannels();
    const auto numSamples = (int) work.getNumSamples();

    if (numChannels == 2 && ! channelBActive)
    {
        Z9300NormalChannel::processPair (channelA[ampSet][0], channelA[ampSet][1], work.getChannelPointer (0),
                                         work.getChannelPointer (1), numSamples, normalised (VOL_M));
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto volume = normalised (VOL_M);

            for (int c = 0; c < numChannels; ++c)
            {
                auto* samples = work.getChannelPointer ((size_t) c);
                const auto y = channelBActive ? channelB[ampSet][c].processSample (samples[i])
                                              : channelA[ampSet][c].processSample (samples[i]);
                samples[i] = volume * y;
            }
        }
    }

    if (stereoLanes)
        halfBand.processDown (block.getChannelPointer (0), block.getChannelPointer (1), n);
    else if (hqActive)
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
        halfBand.reset();
        restartAmpPath();
        remap = true;   // the restart put the cabinet voicing back to its defaults
    }

    // Cleared before mapping, so a change arriving meanwhile maps next block.
    if (! parametersChanged.exchange (false) && ! remap)
        return;

    inputGain.target = decibelsToGain (plain (IGAIN));
    outputGain.target = decibelsToGain (plain (OGAIN));

    const auto gateThreshold = [] (float n)
    {
        const auto k = 0.4083333 * (std::pow (3.4489799, (double) n) - 1.0);
        return (float) std::pow (10.0, -5.0 * (1.0 - 0.9 * k));
    };

    const auto band = (int) plain (NGBAND);
    const auto threshold = gateThreshold (normalised (NGATE));
    const auto attackIndex = juce::jlimit (0, 7, (int) plain (ODATK));
    const bool crunch = normalised (CRUNCH) >= 0.5f;
    const bool overdrive = normalised (OD) >= 0.5f;

    for (int c = 0; c < 2; ++c)
    {
        gate[c].enableSmoother.target = normalised (NGATEPOW);
        gate[c].setBand (band);
        gate[c].threshold = threshold;

        pedal[c].powerSmoother.target = normalised (ODPOW);
        pedal[c].setControls (attackIndex, normalised (ODDRV), normalised (ODTONE), normalised (ODLEV));

        inputEq[c].powerSmoother.target = normalised (TEQPOW);

        for (int b = 0; b < Z9300InputEq::numBands; ++b)
            inputEq[c].setBandGain (b, plain (TEQ1 + b));

        inputEq[c].boost.gain = 1.0 + (220.0 + 220000.0 * audioTaper (normalised (TEQBST))) / 100000.0;
    }

    channelBActive = normalised (CH) >= 0.5f;
    cabinetActive = normalised (CAB) >= 0.5f;
    powerBlend.target = normalised (POWER);
    reverbReturn.target = normalised (REVERB) * 3.9810717f;

    for (auto& a : channelA[0])
        mapNormalChannel (a, crunch);

    for (auto& a : channelA[1])
        mapNormalChannel (a, crunch);

    for (auto& b : channelB[0])
        mapBoostChannel (b, overdrive);

    for (auto& b : channelB[1])
        mapBoostChannel (b, overdrive);

    for (auto& eq : outputEq)
    {
        eq.powerSmoother.target = normalised (EQFPOW);
        eq.inputTrim.target = decibelsToGain (plain (EQFIN));

        for (int b = 0; b < Z9300OutputEq::numBands; ++b)
            eq.setBandGain (b, plain (EQF1 + b));

        eq.outputTrim.target = decibelsToGain (plain (EQFOUT));
    }

    struct CabinetSide { Z9300CabChannel& cab; int power, delay, pan, volume, resFreq, resAmount, airFreq, airAmount, highPass, lowPass; };
    const CabinetSide sides[] = {
        { dualCab.cabA, CAB1, CDEL1, CPAN1, CVOL1, CRESF,  CRESA,  CAIRF,  CAIRA,  CHPF1, CLPF1 },
        { dualCab.cabB, CAB2, CDEL2, CPAN2, CVOL2, CRESF2, CRESA2, CAIRF2, CAIRA2, CHPF2, CLPF2 },
    };

    for (int s = 0; s < 2; ++s)
    {
        const auto& side = sides[s];
        const auto delayHz = juce::jlimit (10.0, 19000.0, 1000.0 / ((double) plain (side.delay) + 0.001));
        const auto angle = (double) normalised (side.pan) * juce::MathConstants<double>::halfPi;

        dualCab.panGains[0][s] = (float) std::cos (angle);
        dualCab.panGains[1][s] = (float) std::sin (angle);
        dualCab.volume[s] = decibelsToGain (plain (side.volume));

        for (int c = 0; c < 2; ++c)
        {
            side.cab.powerSmoother[c].target = normalised (side.power);
            side.cab.delay[c].setParameters (SK_SvfFilter::allpass, delayHz, 0.7071, 0.0);
            side.cab.resonance[c].setParameters (SK_SvfFilter::bell, plain (side.resFreq), 0.79, 16.0 * normalised (side.resAmount));
            side.cab.air[c].setParameters (SK_SvfFilter::highShelf, 1000.0 * plain (side.airFreq), 0.71, 16.0 * normalised (side.airAmount));
            side.cab.highPass[c].setCutoff (plain (side.highPass));
            side.cab.lowPass[c].setCutoff (plain (side.lowPass));
        }
    }

    for (auto& blend : dualCab.blendSmoother)
        blend.target = normalised (CBLEND);
}

void Z9300AudioProcessor::mapNormalChannel (Z9300NormalChannel& a, bool crunch) noexcept
{
    a.crunch = crunch;
    a.inputAmp.gain = 100000.0 / (crunch ? 3872.6591760299625 : 22000.0) + 1.0;
    a.outputLevel = (float) std::pow (10.0, crunch ? -0.65 : -1.1);
    a.distAmp.gain = 1.0 + (220.0 + (double) a.gainPot * audioTaper (normalised (GAIN_N))) / 10000.0;
    a.toneStack.setControls (normalised (TREBLE_N), bassTaper (normalised (BASS_N)), normalised (MID_N));
}

void Z9300AudioProcessor::mapBoostChannel (Z9300BoostChannel& b, bool overdrive) noexcept
{
    b.overdrive = overdrive;
    const auto couplingR = overdrive ? 10000.0 : 22000.0;
    b.couplingHighpass.setCutoff ((float) (1.0 / (twoPi * couplingR * 220.0e-9)), 30.0f);

    const auto r = 100000.0 + (double) b.gainPot * audioTaper (normalised (GAIN_B));
    b.gainLowpass.setCutoff ((float) (1.0 / (twoPi * r * 47.0e-12)), 30.0f);
    b.boostDistAmp.gain = overdrive ? 1.0 + r / 9090.90909 : 1.0 + r / 100000.0;

    b.toneStack.setControls (normalised (TREBLE_B), bassTaper (normalised (BASS_B)), normalised (MID_B));
    b.contour.setTargets (1.0 - normalised (CONTOUR), 1.0 - normalised (VOL_B));
}

// Sets every stage up for the host rate. The amp channels are set up twice,
// for the host rate and for the doubled HQ rate, so that an HQ switch on the
// audio thread only selects a set instead of rebuilding clipper tables.
void Z9300AudioProcessor::prepareDsp()
{
    const auto baseRate = lastSampleRate;

    for (int c = 0; c < 2; ++c)
    {
        gate[c].prepare (baseRate);
        pedal[c].prepare (baseRate);
        inputEq[c].prepare (baseRate);
        outputEq[c].prepare (baseRate);

        for (int set = 0; set < 2; ++set)
        {
            channelA[set][c].prepare (baseRate * (set + 1));
            channelB[set][c].prepare (baseRate * (set + 1));
        }
    }

    for (auto* cab : { &dualCab.cabA, &dualCab.cabB })
        cab->setImpulseFolder (settings->irFilesPath);

    restartAmpPath();

    reverb.setSampleRate (baseRate);
    reverbStale = false;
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
    reverb.modulatorsStopped = true;   // this reverb is never modulated
    reverb.setLowCut (75.0f);
}

// What an HQ switch changes: the amp rate, the dry delay that follows the
// oversampler, and a short fade-in of the processor's gains and the cabinet.
void Z9300AudioProcessor::restartAmpPath() noexcept
{
    const auto baseRate = lastSampleRate;
    ampSet = hqActive ? 1 : 0;

    for (auto& delay : dryDelay)
        delay.reset();

    for (auto* smoother : { &powerBlend, &reverbReturn, &inputGain, &outputGain })
        setSmootherRate (*smoother, baseRate);

    dualCab.prepare (baseRate);
}
