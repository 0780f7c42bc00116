/*
 * Turns parameter values into engine settings and runs the stereo echo and reverb engine over the
 * host's audio. A value goes through routeParameter, which picks a case by the parameter's table
 * row, stores a plain atomic copy where one is needed and calls the engine directly or through an
 * update method. Audio goes through processBlock, which cleans the input, acts on tempo and HQ
 * changes, and hands pieces of the prepared size to processEngine. prepareToPlay has to succeed
 * first, since it sizes the buffers and the engine; until then the output is silence. After each
 * engine set-up all parameters are routed again, so the engine matches the table.
 */
#include "KestraneAudioProcessor.h"
#include "KestraneAudioProcessorEditor.h"

#include "SK_Product.h"

#include <cmath>
#include <limits>

using namespace KestraneParameters;

// The order matters: settings decide the parameter order, the parameters must exist before their
// defaults are read, and the startup preset is loaded over those defaults.
KestraneAudioProcessor::KestraneAudioProcessor()
    : SK_PluginProcessor (stereoBuses())
{
    settings = std::make_unique<SK_PluginSettings>();

    // Two channels and one doubling stage, so 2 to the power 1 gives twice the rate. The last
    // argument leaves the latency fractional, which is why prepareToPlay rounds it.
    oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
        2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, false);

    // The legacy switch decides the parameter order, so the settings come first.
    settings->initialise();
    reportSettingsProblems (*settings);
    legacyOrder = settings->usingLegacyParameters;

    createParameters();
    parameterLocks.fill (false);

    for (int n = 0; n < numErTaps; ++n)
        erTimeResetValues[(size_t) n] = params[(size_t) (er1Time + n)]->getDefaultValue();

    for (int n = 0; n < numDiffusers; ++n)
    {
        // Time and switch rows of the diffusers alternate in the table, hence the step of 2:
        // diffuser 3 has its time at diff1Time + 6 and its switch at diff1Mute + 6.
        diffuserTimeResetValues[(size_t) n] = params[(size_t) (diff1Time + 2 * n)]->getDefaultValue();
        diffuserSwitchResetValues[(size_t) n] = (int) params[(size_t) (diff1Mute + 2 * n)]->getDefaultValue();
    }

    // Nobody listens yet, and the host reads these values when it connects.
    // Each value is routed, so the engine follows the table from here on.
    for (auto* p : getParameters())
        p->setValue (p->getDefaultValue());

    loadStartupPreset (*settings, [this] (const juce::File& file) { return loadPresetFile (file); });

    currentPresetIndex = 0.0f;

    // Folder and name are set before start, so the newsfeed has both when it begins to work.
    newsfeed.setCacheFolder (settings->getSettingsPath());
    newsfeed.setProductName (SK_Product::name());
    newsfeed.start();
}

KestraneAudioProcessor::~KestraneAudioProcessor() = default;

// Adds the parameters in host order but files them by table row. If row 5 sits at host index 2,
// params[5] points to it and rowAtIndex[2] is 5. addParameter hands ownership to the base class,
// so params holds plain pointers.
void KestraneAudioProcessor::createParameters()
{
    for (int hostIndex = 0; hostIndex < count; ++hostIndex)
    {
        const auto r = rowAtHostIndex (hostIndex, legacyOrder);
        const auto& tableRow = table[(size_t) r];
        const juce::NormalisableRange<float> range (tableRow.minimum, tableRow.maximum);

        auto* parameter = new SK_NewFloatParameter (this, tableRow.id, tableRow.name, range,
                                                    tableRow.defaultValue, tableRow.label);
        addParameter (parameter);
        params[(size_t) r] = parameter;
        rowAtIndex[(size_t) hostIndex] = r;
    }
}

// Tries the host index first and falls back to the name, which also covers calls made while the
// table is still being built.
const Row* KestraneAudioProcessor::rowOf (const SK_NewFloatParameter& parameter) const noexcept
{
    const auto index = parameter.getParameterIndex();

    if (juce::isPositiveAndBelow (index, count))
    {
        const auto r = rowAtIndex[(size_t) index];

        // The pointer comparison rejects a foreign parameter with a valid index, and an entry of
        // rowAtIndex that is still at its initial 0.
        if (params[(size_t) r] == &parameter)
            return &table[(size_t) r];
    }

    const auto r = indexOfName (parameter.name.toRawUTF8());
    return r >= 0 ? &table[(size_t) r] : nullptr;
}

//==============================================================================
void KestraneAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    // Written as a negated comparison so that a NaN is refused too. The earlier set-up stays in
    // force, or, if there was none, processBlock keeps giving silence.
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return;

    // At least 1, because processBlock takes 0 to mean unprepared and uses this number as its loop
    // step.
    preparedBlockSize = juce::jmax (1, maximumBlockSize);
    oversampler->initProcessing ((size_t) preparedBlockSize);

    // Rounded to whole samples because the dry delay lines work in whole samples. The same number
    // is reported to the host in HQ.
    dryLatency = juce::roundToInt (oversampler->getLatencyInSamples());
    jassert (dryLatency <= SK_WholeSampleDelay::maxDelay);
    dryScratch.setSize (2, preparedBlockSize);

    for (auto& line : dryDelays)
        line.reset();

    hostRateDry.setTime (0.010f, sampleRate);
    hostRateDry.value = 0.0f;

    const bool rateChanged = sampleRate != lastSampleRate;
    lastSampleRate = sampleRate;
    // Read with the same cast as in updateParameters, so the first block finds no HQ change to act
    // on unless the value moves in between.
    hqActive = (int) normalised (hq) != 0;

    // The engine's memory is sized once for the HQ rate, so that switching
    // HQ in a block re-prepares it without allocating.
    if (engineCapacityRate < 2.0 * sampleRate)
    {
        // At 48000 the engine is sized for 96000. A later prepare at a lower rate leaves this
        // capacity alone.
        engine.setSampleRate (2.0 * sampleRate, maximumDelayMs);
        engineCapacityRate = 2.0 * sampleRate;
        // Forces the full set-up below. In HQ the engine already stands at the internal rate after
        // the sizing call, so the rate comparison alone would skip routeAll.
        firstPreparePending = true;
    }

    const auto internalRate = sampleRate * (hqActive ? 2.0 : 1.0);

    if (firstPreparePending || rateChanged || engine.sampleRate.load() != internalRate)
    {
        // The values stand as they are (the host's, a state, "00 - INIT"):
        // they are mapped into the new set-up, never sent back to the host.
        // (a set-up starts every modulator afresh itself)
        setEngineSampleRate (internalRate);
        routeAll();
        oversampler->reset();
        lastEchoMode = echoMode.load();
        firstPreparePending = false;
    }
    else
    {
        // Same rates and HQ state as before: the engine settings still hold, so clearing the
        // surrounding state is enough.
        reset();
    }

    // Without HQ nothing is oversampled and the latency is 0. The request is applied at once here,
    // whereas processEngine just places it.
    requestLatencySamples (hqActive ? dryLatency : 0);
    applyRequestedLatency();
}

// Clears the engine's sound and applies a latency request that an HQ switch during playback may
// have left.
void KestraneAudioProcessor::releaseResources()
{
    engine.clear();
    applyRequestedLatency();
}

// Parameter values and the routed engine settings stay as they are.
void KestraneAudioProcessor::reset()
{
    oversampler->reset();
    engine.restartModulation();

    for (auto& line : dryDelays)
        line.reset();
}

// An infinite tail tells the host not to cut processing off at some fixed time after the input
// ends.
double KestraneAudioProcessor::getTailLengthSeconds() const
{
    return std::numeric_limits<double>::infinity();
}

bool KestraneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return busesMonoOrStereo (layouts);
}

juce::AudioProcessorEditor* KestraneAudioProcessor::createEditor()
{
    return new KestraneAudioProcessorEditor (*this);
}

juce::int32 KestraneAudioProcessor::aaxPluginId (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out,
                                                 bool audioSuite) noexcept
{
    const auto stereo = juce::AudioChannelSet::stereo();
    // Pairs other than stereo to stereo and mono to stereo, mono to mono among them, get 0.
    const int index = (in == stereo && out == stereo) ? 2
                    : (in == juce::AudioChannelSet::mono() && out == stereo) ? 1 : 0;
    return (juce::int32) SK_Product::codeAsNumber (audioSuite ? "jyaa" : "jcaa") + index;
}

juce::int32 KestraneAudioProcessor::getAAXPluginIDForMainBusConfig (const juce::AudioChannelSet& mainInput,
                                                                    const juce::AudioChannelSet& mainOutput,
                                                                    bool idForAudioSuite) const
{
    return aaxPluginId (mainInput, mainOutput, idForAudioSuite);
}

// Uses the same longest delay as the sizing call in prepareToPlay, so either rate fits: 5010 ms is
// 240480 samples at 48000 and 480960 at 96000.
void KestraneAudioProcessor::setEngineSampleRate (double rate)
{
    engine.setSampleRate (rate, maximumDelayMs);
}

//==============================================================================
void KestraneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Decaying echoes run into denormal numbers, which can slow the processor badly.
    juce::ScopedNoDenormals noDenormals;

    const auto numIns = getTotalNumInputChannels();
    const auto numOuts = getTotalNumOutputChannels();
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    // Outputs without an input of their own may hold stale data. With mono in and stereo out this
    // clears channel 1, which is filled from channel 0 below.
    for (int ch = juce::jmin (numIns, 2); ch < juce::jmin (numOuts, numChannels); ++ch)
        buffer.clear (ch, 0, numSamples);

    if (numSamples <= 0 || numChannels <= 0)
        return;

    // The scratch buffer and the oversampler have no size before a valid prepareToPlay, so the
    // block is silenced.
    if (preparedBlockSize <= 0)
    {
        buffer.clear();
        return;
    }

    // A host's NaN or Inf would pass the dry path and stick in the oversampler.
    for (int ch = 0; ch < juce::jmin (numChannels, 2); ++ch)
    {
        // A NaN fails the comparison and an infinity exceeds the largest float, so both become 0
        // while finite samples pass unchanged.
        auto* samples = buffer.getWritePointer (ch);

        // a select rather than a branch, so that the loop runs on lanes
        for (int i = 0; i < numSamples; ++i)
            samples[i] = std::abs (samples[i]) <= std::numeric_limits<float>::max() ? samples[i] : 0.0f;
    }

    // Mono in, stereo out: the engine needs two channels, so the input is doubled. The copy comes
    // after the cleaning, so both sides hold the cleaned samples.
    const bool widenedMono = numIns == 1 && numOuts == 2 && numChannels >= 2;

    if (widenedMono)
        buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);

    // Tempo is read before the parameters, so that an HQ switch in the same block routes the echo
    // with the new tempo.
    updatePlayHead (getPlayHead());
    updateParameters();

    const bool stereo = numChannels >= 2 && numOuts >= 2 && numIns >= 1;
    const auto engineChannels = stereo ? 2 : 1;
    // The block refers to the host's buffer, so processEngine works in place.
    juce::dsp::AudioBlock<float> whole (buffer.getArrayOfWritePointers(), (size_t) engineChannels, (size_t) numSamples);

    // Hosts may send more than they announced. With 512 prepared, 1200 samples run as 512, 512 and
    // 176, which keeps dryScratch and the oversampler within their size.
    for (int offset = 0; offset < numSamples; offset += preparedBlockSize)
    {
        const auto length = juce::jmin (preparedBlockSize, numSamples - offset);
        processEngine (whole.getSubBlock ((size_t) offset, (size_t) length));
    }

    if (! stereo)
        for (int ch = 1; ch < juce::jmin (numOuts, numChannels); ++ch)
            buffer.copyFrom (ch, 0, buffer, 0, 0, numSamples);
}

// Processes one piece of at most preparedBlockSize samples in place. With HQ off the engine mixes
// dry and wet itself; with HQ on it delivers the wet part and the dry part is added here at the
// host rate.
void KestraneAudioProcessor::processEngine (juce::dsp::AudioBlock<float> block) noexcept
{
    requestLatencySamples (hqActive ? dryLatency : 0);

    const bool stereo = block.getNumChannels() >= 2;

    // The dry copy has to be taken now, because processSamplesDown overwrites the block.
    if (hqActive)
        delayDry (block);

    // A mono layout runs no engine: the output is the (aligned) input.
    if (! stereo)
    {
        // The delayed copy keeps the mono output in step with the latency reported for HQ.
        if (hqActive)
            std::copy_n (dryScratch.getReadPointer (0), block.getNumSamples(), block.getChannelPointer (0));
        return;
    }

    // Exactly one place adds the dry signal. If the engine did so in HQ as well, it would be heard
    // twice.
    engine.setDryInEngine (! hqActive);
    // In HQ this refers to the oversampler's own memory and holds twice the samples, 1024 for a
    // piece of 512; otherwise it is the host's block itself.
    auto work = hqActive ? oversampler->processSamplesUp (block) : block;

    const float inputLevel = normalised (input);
    // The knob's full range may exceed what the engine allows, so the amount is capped at its
    // limit.
    const float feedbackAmount = juce::jmin (normalised (feedback), SK_KestraneEngine::feedbackLimit);
    engine.processBlock (work.getChannelPointer (0), work.getChannelPointer (1), inputLevel, feedbackAmount,
                         (int) work.getNumSamples());

    if (! hqActive)
        return;

    oversampler->processSamplesDown (block);

    // The dry share as the engine forms it (level times the input scaled by
    // Input), from the whole-sample delayed input.
    hostRateDry.target = engine.dryLevel.load (std::memory_order_relaxed);
    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);
    const auto* dryLeft = dryScratch.getReadPointer (0);
    const auto* dryRight = dryScratch.getReadPointer (1);

    for (size_t i = 0; i < block.getNumSamples(); ++i)
    {
        const float gain = hostRateDry.tick();
        left[i] += gain * (inputLevel * dryLeft[i]);
        right[i] += gain * (inputLevel * dryRight[i]);
    }

    // A glide ends on its target exactly, so that Wet 0 gives the input's own bits.
    if (std::abs (hostRateDry.value - hostRateDry.target) < 1.0e-4f)
        hostRateDry.value = hostRateDry.target;
}

// Copies the input to dryScratch and delays it there, leaving the block untouched for the engine.
// The piece must not exceed preparedBlockSize, the length of the scratch buffer.
void KestraneAudioProcessor::delayDry (juce::dsp::AudioBlock<float> block) noexcept
{
    const auto n = (int) block.getNumSamples();

    for (size_t ch = 0; ch < juce::jmin (block.getNumChannels(), (size_t) 2); ++ch)
    {
        auto* out = dryScratch.getWritePointer ((int) ch);
        std::copy_n (block.getChannelPointer (ch), n, out);
        dryDelays[ch].process (out, n, dryLatency);
    }
}

// Runs once per host block, before the audio is split, so HQ does not change between the pieces of
// a block.
void KestraneAudioProcessor::updateParameters() noexcept
{
    // Only a value of exactly 1 switches HQ on, as the stored sessions expect.
    const bool wantHq = (int) normalised (hq) != 0;

    if (wantHq != hqActive)
    {
        // The engine's memory was sized for the HQ rate in prepareToPlay.
        hqActive = wantHq;
        // The filters and delay lines still hold audio from the last time HQ was on, which would
        // otherwise sound at the switch.
        oversampler->reset();
        hostRateDry.value = 0.0f;   // as the engine's own dry glide starts after a set-up

        for (auto& line : dryDelays)
            line.reset();

        // The rate comes first and the routing second, so the values are mapped into the engine as
        // newly set up.
        setEngineSampleRate (lastSampleRate * (hqActive ? 2.0 : 1.0));
        routeAll();
    }

    // Reading and clearing in one step means a change flagged during the work below is kept for
    // the next block.
    if (parametersChanged.exchange (false, std::memory_order_acq_rel))
    {
        const auto mode = echoMode.load (std::memory_order_relaxed);

        if (mode != lastEchoMode)
        {
            lastEchoMode = mode;
            // The echo knob's position is read in a range that depends on the mode, so the same
            // position has to be converted again.
            routeParameter (*row (echo));
        }
    }
}

void KestraneAudioProcessor::updatePlayHead (juce::AudioPlayHead* head) noexcept
{
    readPlayHeadPosition (head);

    // A bounce starts the modulation where a fresh instance would, whatever
    // ran while the transport stood.
    if (transportStarted)
        engine.restartModulation();

    // A tempo outside the limits, or a NaN, fails the test below. Accepted values are truncated,
    // so 120.7 becomes 120, and the stored tempo stays at 1 or more.
    const double bpm = positionInfo.bpm;
    timeSignatureNumerator = positionInfo.timeSigNumerator;
    timeSignatureDenominator = positionInfo.timeSigDenominator;

    // Below 1 beat per minute a synced echo would be infinitely long: the
    // last tempo (and with it the echo time and modulation rate) stays.
    if (bpm >= minimumTempo && bpm <= maximumTempo)
        hostTempo.store ((int) bpm, std::memory_order_relaxed);

    const auto currentTempo = (double) hostTempo.load (std::memory_order_relaxed);

    // Compares whole tempi, so a move from 120.2 to 120.7 does nothing. The starting value 0
    // cannot equal a stored tempo, so the first call goes through.
    if (currentTempo != lastTempoActedOn)
    {
        lastTempoActedOn = currentTempo;
        routeParameter (*row (echo));
        updateModulation();
    }
}

//==============================================================================
void KestraneAudioProcessor::routeAll() noexcept
{
    for (auto* p : params)
        routeParameter (*p);
}

// The row's route picks the case. v is the clamped 0 to 1 position and x the same position in the
// parameter's own range; each case uses the one its setting needs.
void KestraneAudioProcessor::routeParameter (const SK_NewFloatParameter& parameter) noexcept
{
    const auto* entry = rowOf (parameter);

    if (entry == nullptr)
        return;

    constexpr auto relaxed = std::memory_order_relaxed;
    const float v = juce::jlimit (0.0f, 1.0f, parameter.getValue());
    const float x = parameter.range.convertFrom0to1 (v);
    const auto tap = (size_t) entry->tap;

    // At -60 dB and below the factor is exactly 0 rather than a small remainder; -20 dB gives 0.1.
    const auto decibelsToFactor = [] (float dB) { return dB > -60.0f ? std::pow (10.0f, dB / 20.0f) : 0.0f; };

    switch (entry->route)
    {
        case Route::none:
            break;

        case Route::dryWet:
            // Either pointer can still be null while createParameters is filling the table, and
            // both levels are set together here.
            if (row (dry) != nullptr && row (wet) != nullptr)
            {
                engine.setDryLevel (juce::jlimit (0.0f, 1.0f, normalised (dry)));
                engine.setWetLevel (juce::jlimit (0.0f, 1.0f, normalised (wet)));
            }
            break;

        case Route::erLevel:
            // One parameter drives a pair of engine levels: tap 3 sets levels 6 and 7.
            engine.setErLevel (2 * entry->tap, v);
            engine.setErLevel (2 * entry->tap + 1, v);
            break;

        case Route::erMix:      engine.setErMix (v); break;
        case Route::diffusion:  engine.setDiffusion (v); break;
        case Route::smooth:     engine.setSmoothing (x); break;

        case Route::echo:
            // The mode decides whether the position becomes milliseconds, a tempo division or a
            // note index. The casts drop the fraction.
            switch (echoMode.load (relaxed))
            {
                case 0: updateEchoTime ((int) msEchoRange.fromNormalised (v)); break;
                case 1: updateEchoTime ((int) divisionRange.fromNormalised (v)); break;
                case 2: updateEchoTime ((int) noteRange.fromNormalised (v)); break;
                case 3: updateEchoTime ((int) longEchoRange.fromNormalised (v)); break;
                default: break;
            }
            break;

        // Stores the mode without touching the echo time; updateParameters routes the echo again
        // once parametersChanged is set.
        case Route::echoMode:   echoMode.store ((int) x, relaxed); break;
        case Route::lfCut:      lfCutDb.store (x, relaxed); updateCutFilters(); break;
        case Route::hfCut:      hfCutDb.store (x, relaxed); updateCutFilters(); break;
        case Route::preDelay:   preDelayMs.store (x, relaxed); engine.setPreDelay (x); break;

        case Route::lfoWave:
            // Rounded, unlike the truncating cases, so a value just below 2 still selects 2.
            lfoWave.store ((int) std::nearbyint (x), relaxed);
            engine.setModShape (lfoWave.load (relaxed));
            break;

        case Route::lfoRateMode:
            // The parameter carries the mode; "Mod Rate" is read again in it.
            lfoRateMode.store (x >= 0.5f ? 1 : 0, relaxed);
            if (auto* rate = row (KestraneParameters::modRate))
                routeParameter (*rate);
            break;

        case Route::modRate:
            if (lfoRateMode.load (relaxed) == 0)
                modRate.store (hzRateRange.fromNormalised (v), relaxed);
            else if (lfoRateMode.load (relaxed) == 1)
                modRate.store ((float) (int) divisionRange.fromNormalised (v), relaxed);
            updateModulation();
            break;

        case Route::modAmount:  updateModulation(); break;
        case Route::modBoost:   modBoost.store (v != 0.0f, relaxed); updateModulation(); break;

        case Route::erTime:
            erTimesMs[tap].store (x, relaxed);
            engine.setErTime (entry->tap, x);
            break;

        case Route::diffuserTime:
            diffuserTimesMs[tap].store (x, relaxed);
            engine.setDiffuserTime (entry->tap, x);
            break;

        case Route::diffuserSwitch:
            // Truncation means that a position below 1 counts as 0, even 0.99.
            diffuserActive[tap].store ((int) v, relaxed);
            engine.setDiffuserSwitch (entry->tap, (int) v);
            break;

        case Route::eqLowFreq:  eqLowFreq.store (x, relaxed); updateEqualiser(); break;
        case Route::eqLowGain:  eqLowGain.store (x, relaxed); updateEqualiser(); break;
        case Route::eqMidFreq:  eqMidFreq.store (x, relaxed); updateEqualiser(); break;
        case Route::eqMidQ:     eqMidQ.store (x, relaxed); updateEqualiser(); break;
        case Route::eqMidGain:  eqMidGain.store (x, relaxed); updateEqualiser(); break;
        case Route::eqHighFreq: eqHighFreq.store (x, relaxed); updateEqualiser(); break;
        case Route::eqHighGain: eqHighGain.store (x, relaxed); updateEqualiser(); break;
        // The equaliser's output gain is kept as a factor, whereas the band gains are stored as
        // they come from their ranges.
        case Route::eqGain:     eqOutputGain.store (decibelsToFactor (x), relaxed); updateEqualiser(); break;
        case Route::shimmer:    engine.setShimmer (v); break;
        case Route::width:      engine.setWidth (v); break;

        case Route::sampleRate:
            decimationIndex.store ((int) x, relaxed);
            updateDecimation();
            break;

        case Route::swell:
            swellGain.store (decibelsToFactor (swellRange.fromNormalised (v)), relaxed);
            updateSwell();
            break;
    }
}

//==============================================================================
void KestraneAudioProcessor::updateEchoTime (int value) noexcept
{
    const auto beatsPerMinute = (float) hostTempo.load (std::memory_order_relaxed);   // at least 1
    float ms = 0.0f;

    switch (echoMode.load (std::memory_order_relaxed))
    {
        case 0:
        case 3:
            ms = (float) value;
            break;

        case 1:
            // A beat at 120 lasts 60 / 120 * 1000 = 500 ms, so a multiplier of 0.5 would give 250
            // ms. The index is clamped to stay inside the table.
            ms = (60.0f / beatsPerMinute) * 1000.0f
               * tables.tempoMultipliers[(size_t) juce::jlimit (0, SK_TempoNoteTables::numTempoDivisions - 1, value)];
            break;

        case 2:
            // The echo time is one period of the chosen note: 440 Hz would give about 2.27 ms.
            ms = (1.0f / tables.noteFrequencies[(size_t) juce::jlimit (0, SK_TempoNoteTables::numNoteFrequencies - 1, value)])
               * 1000.0f;
            break;

        default:
            return;
    }

    engine.setEchoTime (ms);
}

// Sends rate and amount together, so a change of tempo, rate, mode, amount or boost can share this
// method.
void KestraneAudioProcessor::updateModulation() noexcept
{
    const auto beatsPerMinute = (float) hostTempo.load (std::memory_order_relaxed);
    const auto rate = modRate.load (std::memory_order_relaxed);

    switch (lfoRateMode.load (std::memory_order_relaxed))
    {
        case 0:
            engine.setModRate (rate);
            break;

        case 1:
        {
            const auto i = juce::jlimit (0, SK_TempoNoteTables::numTempoDivisions - 1, (int) rate);
            // The factors 1000 and 0.001 cancel, leaving cycles per second. At tempo 120 with a
            // multiplier of 1, a cycle lasts 0.5 s and the rate is 2 Hz.
            engine.setModRate (1.0f / ((60.0f / beatsPerMinute) * 1000.0f * tables.tempoMultipliers[(size_t) i] * 0.001f));
            break;
        }

        default:
            break;
    }

    // The amount's parameter may not exist yet while the table is being built.
    if (row (modAmount) != nullptr)
        engine.setModAmount (normalised (modAmount), modBoost.load (std::memory_order_relaxed));
}

void KestraneAudioProcessor::updateCutFilters() noexcept
{
    engine.setLowCut (lfCutDb.load (std::memory_order_relaxed));
    engine.setHighCut (hfCutDb.load (std::memory_order_relaxed));
}

void KestraneAudioProcessor::updateDecimation() noexcept
{
    engine.setDecimation ((float) decimationIndex.load (std::memory_order_relaxed));
}

// The engine takes both the gain factor and the raw knob position, so the gain must be stored
// before this runs.
void KestraneAudioProcessor::updateSwell() noexcept
{
    if (row (swell) != nullptr)
        engine.setSwell (swellGain.load (std::memory_order_relaxed), normalised (swell));
}

// Sends all bands whichever value changed, because the frequency, gain and Q of a band go to the
// engine in one call.
void KestraneAudioProcessor::updateEqualiser() noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    engine.setEqLow (eqLowFreq.load (relaxed), eqLowGain.load (relaxed));
    engine.setEqMid (eqMidFreq.load (relaxed), eqMidQ.load (relaxed), eqMidGain.load (relaxed));
    engine.setEqHigh (eqHighFreq.load (relaxed), eqHighGain.load (relaxed));
    engine.setEqGain (eqOutputGain.load (relaxed));
}

//==============================================================================
void KestraneAudioProcessor::resetErTaps()
{
    for (int n = 0; n < numErTaps; ++n)
        setParameterValue (*params[(size_t) (er1Time + n)], erTimeResetValues[(size_t) n]);
}

// Times go first, then the switches, with the same step of 2 through the table as in the
// constructor.
void KestraneAudioProcessor::resetDiffusionTaps()
{
    for (int n = 0; n < numDiffusers; ++n)
        setParameterValue (*params[(size_t) (diff1Time + 2 * n)], diffuserTimeResetValues[(size_t) n]);

    for (int n = 0; n < numDiffusers; ++n)
        setParameterValue (*params[(size_t) (diff1Mute + 2 * n)], (float) diffuserSwitchResetValues[(size_t) n]);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The caller takes ownership of the new processor.
    return new KestraneAudioProcessor();
}
