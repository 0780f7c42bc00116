// The audio path of UlmaroomAudioProcessor: block handling, the per-block
// parameter mapping, algorithm set-up and the wet chain.
#include "UlmaroomAudioProcessor.h"
#include "SK_CrossfadeEqualPower.h"
#include "SK_Denormals.h"
#include "SK_SimdClones.h"

#include <cmath>

using namespace UlmaroomParameters;

//==============================================================================
void UlmaroomAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto n = buffer.getNumSamples();
    const auto numIns = getTotalNumInputChannels();
    const auto numOuts = getTotalNumOutputChannels();
    const auto numChannels = buffer.getNumChannels();
    monoToStereo = numIns == 1 && numOuts == 2;

    for (int ch = juce::jmin (numIns, 2); ch < juce::jmin (numOuts, numChannels); ++ch)
        buffer.clear (ch, 0, n);

    if (monoToStereo && n > 0 && numChannels >= 2)
        buffer.copyFrom (1, 0, buffer, 0, 0, n);

    updatePlayHeadInfo (getPlayHead());

    // A new run starts without the tail of the last one.
    if (positionInfo.isPlaying && ! wasPlaying)
        resetEngines();

    wasPlaying = positionInfo.isPlaying;

    updateParameters();

    if (n <= 0 || numChannels < 2 || preparedBlockSize <= 0)
        return;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    // A block longer than announced runs in slices: the work buffers never grow here.
    for (int start = 0; start < n; start += preparedBlockSize)
        processChunk (left + start, right + start, juce::jmin (preparedBlockSize, n - start));

    ++blockCounter;
}

namespace
{
// The cleaned dry signal stays in the host buffer and goes on to the wet
// chain times the Active fade's gain (exactly 1 when fully on).
SK_SIMD_CLONES_EXACT void copyIn (float* left, float* right, float* wetL, float* wetR, float gain, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const auto l = skFiniteOrZero (left[i]), r = skFiniteOrZero (right[i]);
        left[i] = l;
        right[i] = r;
        wetL[i] = l * gain;
        wetR[i] = r * gain;
    }
}

SK_SIMD_CLONES_EXACT void blend (float* left, float* right, const float* wetL, const float* wetR, float dryGain, float wetGain, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        left[i] = dryGain * left[i] + wetGain * wetL[i];
        right[i] = dryGain * right[i] + wetGain * wetR[i];
    }
}

// The gain of a fade that holds: 1 when fully on, its value when the
// one-pole has stalled short of its target (its step rounds back to the
// same value); -1 while it moves.
float heldGain (const SK_SmoothedGain& fade) noexcept
{
    if (fade.value == 1.0f && fade.target == 1.0f)
        return 1.0f;

    const auto next = skFlushTinyOrInvalid (fade.target * fade.complement + fade.value * fade.coefficient);

    if (next == fade.value && ! (std::abs (next - fade.target) < 1.0e-6f))
        return fade.value;

    return -1.0f;
}
}

void UlmaroomAudioProcessor::processChunk (float* left, float* right, int n) noexcept
{
    chunkLength = n;

    // A host's NaN or Inf never reaches a stage. The host buffer keeps the
    // cleaned dry signal: the mix below reads it before it writes. At the
    // host rate a fade that holds is applied here, in the same pass.
    const auto held = hqActive ? -1.0f : heldGain (engines().activeFade);
    const bool fadeApplied = held >= 0.0f;
    copyIn (left, right, workBuffer.getWritePointer (0), workBuffer.getWritePointer (1), fadeApplied ? held : 1.0f, n);

    processMain (n, fadeApplied);

    // The wet signal comes the reported latency late in HQ: the dry share
    // follows it by exactly as many samples, so Mix 0 is the input shifted.
    const auto dryDelay = dryFollowsLatency ? hqLatency() : 0;
    dryDelays[0].process (left, n, dryDelay);
    dryDelays[1].process (right, n, dryDelay);

    auto& mix = engines().mixSmoother;
    const auto* dryL = left;
    const auto* dryR = right;
    const auto* wetL = workBuffer.getReadPointer (0);
    const auto* wetR = workBuffer.getReadPointer (1);

    // Equal-power blend, dry cos and wet sin of the mix angle. Once the mix
    // has arrived the angle is fixed, so the two gains are worked out once.
    if (mix.value == mix.target)
    {
        if (mix.target != blendGainsTarget)
        {
            blendGainsTarget = mix.target;
            blendGains = equalPowerGains (2.0f * mix.target - 1.0f);
        }

        blend (left, right, wetL, wetR, blendGains.a, blendGains.b, n);
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        // The one-pole stalls a few steps of float short of its target: within
        // 1e-5 it is there, so Mix at 0 and 100 give the dry or wet signal alone.
        auto m = mix.tick();

        if (std::abs (m - mix.target) < 1.0e-5f)
            m = mix.value = mix.target;

        const auto g = equalPowerGains (2.0f * m - 1.0f);
        left[i] = g.a * dryL[i] + g.b * wetL[i];
        right[i] = g.a * dryR[i] + g.b * wetR[i];
    }
}

void UlmaroomAudioProcessor::processMain (int n, bool fadeApplied) noexcept
{
    requestLatencySamples (hqLatency());

    auto hostBlock = juce::dsp::AudioBlock<float> (workBuffer).getSubBlock (0, (size_t) n);
    auto block = hqActive ? oversampler->processSamplesUp (hostBlock) : hostBlock;
    auto& set = engines();

    auto* L = block.getChannelPointer (0);
    auto* R = block.getChannelPointer (1);
    const auto count = (int) block.getNumSamples();

    // Active: the input fades; once it is gone the engines are cleared.
    auto& fade = set.activeFade;
    float g = fade.value;

    // Fully on, the fade is a gain of exactly 1: nothing to do. A one-pole
    // that has stalled short of its target (its step rounds back to the same
    // value) is a fixed gain: the same products without the recursion.
    if (fadeApplied)
    {
    }
    else if (const auto held = heldGain (fade); held >= 0.0f)
    {
        if (held != 1.0f)
        {
            for (int i = 0; i < count; ++i)
            {
                L[i] *= held;
                R[i] *= held;
            }
        }
    }
    else
    {
        for (int i = 0; i < count; ++i)
        {
            g = fade.tick();

            // Within 1e-6 of its target the fade has arrived (the one-pole
            // would stall a few float steps short).
            if (std::abs (g - fade.target) < 1.0e-6f)
                g = fade.value = fade.target;

            L[i] *= g;
            R[i] *= g;
        }
    }

    if (count > 0 && g < 0.0001f)
    {
        switchingOff = true;
        set.wetFade.target = 0.0f;
        const auto peak = workBuffer.getMagnitude (0, n);
        wetIsQuiet = peak < 0.001f;

        if (! wetIsQuiet)
        {
            auto* wL = workBuffer.getWritePointer (0);
            auto* wR = workBuffer.getWritePointer (1);

            for (int j = 0; j < n; ++j)
            {
                const auto g2 = set.wetFade.tick();
                wL[j] *= g2;
                wR[j] *= g2;
            }
        }
        else
        {
            resetEngines();
            set.wetFade.target = 1.0f;
            switchingOff = false;
        }
    }

    if (normalised (PRED) > 0.001f)
        set.processPreDelay (L, R, count);

    if (const auto diffuse = normalised (DIFF); diffuse > 0.001f)
        set.processDiffuser (L, R, diffuse, count);

    set.processAlgorithm (currentAlgorithm, L, R, normalised (RTIME), count);

    // The shown decay follows Time; it only changes with Time or a new set-up.
    if (const auto t = normalised (RTIME); t != decayShownForTime)
    {
        decayShownForTime = t;
        displayedDecayMs.store (set.getDecayTimeMs (currentAlgorithm, t), std::memory_order_relaxed);
    }

    if (normalised (LIMIT) > 0.5f)
    {
        set.processLimiter (L, R, count);
        set.processDcBlockers (L, R, count);
    }
    else
    {
        set.processClipAndDcBlockers (L, R, count);
    }

    if (hqActive)
        oversampler->processSamplesDown (hostBlock);
}

void UlmaroomAudioProcessor::resetEngines() noexcept
{
    engines().resetEngines();

    // Mono in: the wet copy fades out and its second channel starts clear.
    if (monoToStereo && chunkLength > 0)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            auto* x = workBuffer.getWritePointer (ch);

            for (int j = 0; j < chunkLength; ++j)
                x[j] *= 1.0f - (float) j / (float) chunkLength;
        }

        workBuffer.clear (1, 0, chunkLength);
    }
}

void UlmaroomAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto n = buffer.getNumSamples();
    const auto numIns = getTotalNumInputChannels();
    const auto numChannels = buffer.getNumChannels();

    for (int ch = numIns; ch < juce::jmin (getTotalNumOutputChannels(), numChannels); ++ch)
        buffer.clear (ch, 0, n);

    if (numIns == 1 && getTotalNumOutputChannels() == 2 && numChannels >= 2 && n > 0)
        buffer.copyFrom (1, 0, buffer, 0, 0, n);

    // Bypassed, the output is still the input at the reported latency.
    for (int ch = 0; ch < juce::jmin (2, numChannels); ++ch)
        dryDelays[(size_t) ch].process (buffer.getWritePointer (ch), n, dryFollowsLatency ? hqLatency() : 0);
}

//==============================================================================
void UlmaroomAudioProcessor::updateParameters() noexcept
{
    const bool hq = (int) normalised (HQ) != 0;

    if (hq != hqActive)
    {
        // The other set was built in prepareToPlay: restart it at its rate
        // (its other engines as they are selected).
        auto& from = engines();
        hqActive = hq;
        oversampler->reset();
        auto& to = engines();
        to.restart (currentAlgorithm);
        to.mixSmoother.target = from.mixSmoother.target;
        to.activeFade.target = from.activeFade.target;
        to.wetFade.target = from.wetFade.target;
        parametersChanged = true;
        requestLatencySamples (hqLatency());
    }

    if (! parametersChanged.exchange (false))
        return;

    auto& set = engines();
    auto& v = engineValues;

    v.diffuse = normalised (DIFF);
    v.time = normalised (RTIME);
    v.mod = normalised (RMOD);
    v.tone = normalised (TONE);
    v.param1 = normalised (PARAM1);
    v.param2 = normalised (PARAM2);

    const auto a = normalised (ACTIVE);

    if (set.activeFade.target != a)
        set.activeFade.target = a;

    isActive = a > 0.5f;

    const auto algorithm = getAlgorithmIndex();
    setupAlgorithmParameters (algorithm);

    v.preDelayMs = params[PRED]->getPlainValue();
    set.setPreDelayMs (v.preDelayMs);

    v.decayMs = algorithm == glass ? params[RTIME]->getValueInGlassTimeRange()
                                   : params[RTIME]->getValueInTimeRange();
    v.toneHz = params[TONE]->getPlainValue();

    const auto p1 = params[PARAM1]->getPlainValue();

    if (algorithm == hall || algorithm == plate1 || algorithm == plate2 || algorithm == glass)
        v.param1Plain = p1;
    else if (algorithm == shimmer)
        v.pitchA = (float) (int) p1;
    else if (algorithm == bode)
        v.shiftHz = std::abs (params[PARAM1]->getValueInShiftRange());

    const auto p2 = params[PARAM2]->getPlainValue();

    if (algorithm == shimmer)
        v.pitchB = (float) (int) p2;
    else
        v.param2Plain = p2;

    set.setFreeze (currentAlgorithm, normalised (FREEZE) != 0.0f);

    const auto mixTarget = normalised (MIX) * (isActive ? 1.0f : 0.0f);

    if (set.mixSmoother.target != mixTarget)
        set.mixSmoother.target = mixTarget;

    prepareAlgorithm();
}

void UlmaroomAudioProcessor::setupAlgorithmParameters (int algorithm) noexcept
{
    if (algorithm == currentAlgorithm)
        return;

    engines().restartIfStale (algorithm);

    if (algorithm == springy)
        engines().clearSpringyLoops();

    // A new engine starts unfrozen, as part of the change of Type.
    setDependentValue (*params[FREEZE], 0.0f);

    currentAlgorithm = juce::jlimit (0, (int) numAlgorithms - 1, algorithm);
    layoutAlgorithm.store (currentAlgorithm, std::memory_order_release);
    algorithmLayoutChanged = true;
}

void UlmaroomAudioProcessor::prepareAlgorithm() noexcept
{
    auto& set = engines();
    set.prepareAlgorithm (currentAlgorithm, engineValues);
    decayShownForTime = -1.0f;
    displayedDecayMs.store (set.getDecayTimeMs (currentAlgorithm, engineValues.time), std::memory_order_relaxed);
}
