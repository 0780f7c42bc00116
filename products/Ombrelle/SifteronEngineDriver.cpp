// Keeps the DSP objects in step with the parameters, the host rate and the
// host's transport.
#include "SifteronAudioProcessor.h"

#include <cmath>

using namespace OmbrelleParameters;

void SifteronAudioProcessor::updateParameters() noexcept
{
    const bool hq = normalised (HQ) >= 0.5f;

    if (hq != hqOn)
    {
        hqOn = hq;
        oversampler->reset();
        setEngineSampleRate (hostSampleRate * (hqOn ? 2.0 : 1.0), true);

        // The rate set-up restarts the engine from its own set-up values; the
        // parameters in force are mapped again, quietly.
        reapplyCurrentValues();
        parametersChanged.store (true, std::memory_order_release);
    }

    if (parametersChanged.exchange (false, std::memory_order_acq_rel))
    {
        const bool legacy = normalised (LEGMODE) >= 0.5f;

        if (legacy != legacyOn)
        {
            legacyOn = legacy;
            setUpRecordBuffers (true);
        }

        engine.setPerGrainStretch (normalised (GSMP) >= 0.5f);

        const auto gainOf = [] (float db) { return db <= -100.0f ? 0.0f : std::pow (10.0f, db / 20.0f); };
        inputGain = gainOf (plain (IGAIN));
        outputGain = gainOf (plain (OGAIN));

        blendSmoother.target = normalised (GMIX);
        reverbMixSmoother.target = normalised (RMIX);
        mixSmoother.target = normalised (MIX);
    }

    if (wrapperType == wrapperType_Undefined && is_clap)
        applyPendingModulation();
}

void SifteronAudioProcessor::setUpRecordBuffers (bool inSteps) noexcept
{
    // Memory for the longest buffer at twice the host rate is reserved in
    // prepareToPlay, so this only re-cuts it.
    engine.setRecordLength (legacyOn ? legacyRecordMs : SK_GrainEngine::defaultBufferMs, inSteps);
    engine.scheduler.setSampleRate (engine.getSampleRate());

    for (auto& pool : engine.pools)
    {
        pool.setSampleRate (engine.getSampleRate());
        pool.setLegacy (legacyOn);
    }
}

void SifteronAudioProcessor::applyPendingModulation() noexcept
{
    for (auto* p : params)
    {
        float offset = 0.0f;

        if (p->takePendingModulation (offset))
            p->applyToEngine (p->getValue(), offset, false);
    }
}

void SifteronAudioProcessor::reapplyCurrentValues() noexcept
{
    for (auto* p : params)
    {
        // "Freeze Switch" only drives "Freeze", whose own value is re-applied.
        if (p->row == GFRZSW)
            continue;

        p->applyToEngine (p->getValue(), 0.0f, p->appliedAsLegacy.load (std::memory_order_relaxed));
    }
}

void SifteronAudioProcessor::setEngineSampleRate (double rate, bool hqSwitch) noexcept
{
    // An HQ switch on the audio thread clears the recordings in steps.
    engine.setSampleRate (rate, hqSwitch);
    engine.setNumGrains (SK_GrainPool::maxSlots);

    for (auto& pool : engine.pools)
        pool.setLegacy (legacyOn);

    // The smear, the plate, the chords and the blend and mix glides run at
    // the host rate: an HQ switch leaves them running, the plate's tail too.
    if (! hqSwitch)
        setUpHostRateStages();
}

void SifteronAudioProcessor::setUpHostRateStages() noexcept
{
    const double base = hostSampleRate;

    smear.setSampleRate (base);
    smear.clear();

    plate.setSampleRate (base);
    plate.setFixedVoicing();
    plate.fastFilters = true; // within float rounding of the exact filters, far shorter per sample
    plate.setDecayGain (current.reverbDecay);

    for (auto* s : { &blendSmoother, &chordMixSmoother, &reverbMixSmoother, &mixSmoother })
    {
        s->setTime (0.01f, base);
        s->value = 0.0f;
    }

    for (auto& chord : chords)
        chord.setSampleRate (base);
}

void SifteronAudioProcessor::updatePlayHead (juce::AudioPlayHead* head) noexcept
{
    const bool hasPosition = readPlayHeadPosition (head);

    // A block without a position leaves the transport as it was.
    if (hasPosition)
    {
        if (positionInfo.isPlaying && ! transportWasPlaying)
            restartSound (true);

        transportWasPlaying = positionInfo.isPlaying;
    }

    if (hasPosition && positionInfo.ppqPosition == 0.0)
        engine.lfo1.phase = engine.lfo2.phase = 0.0f;

    const double bpm = std::isfinite (positionInfo.bpm) ? positionInfo.bpm : 0.0;
    tempo = bpm >= 1.0 && bpm < 100000.0 ? (int) bpm : 0;
    timeSigNumerator = positionInfo.timeSigNumerator;
    timeSigDenominator = positionInfo.timeSigDenominator;

    const auto& beats = musicTables.rateMultipliers;

    // Synced LFOs restart at every period of LFO 1 (a tempo below one beat per
    // minute has no period).
    if (positionInfo.isPlaying && tempo >= 1)
    {
        const auto rateIndex = (size_t) juce::jlimit (0, SK_TempoNoteTables::numRateDivisions - 1, current.lfo[0].rateIndex);
        const auto period = (juce::int64) (((float) (60.0f / (float) tempo) * (float) hostSampleRate) * beats[rateIndex]);

        if (period >= 1 && positionInfo.timeInSamples % period == 0)
            engine.lfo1.phase = engine.lfo2.phase = 0.0f;
    }

    // Rhythmic freeze: toggles at every step of its division, off when stopped.
    const auto mode = current.freezeMode;

    if (mode >= 2)
    {
        if (positionInfo.isPlaying && std::isfinite (positionInfo.ppqPosition))
        {
            const auto division = (size_t) juce::jlimit (0, SK_TempoNoteTables::numRateDivisions - 1, mode - 2);
            const auto ticks = (int) (beats[division] * 960.0f);
            const auto step = (int) (positionInfo.ppqPosition * 960.0 / ticks);

            if (step != lastFreezeStep)
            {
                engine.setFreeze (! engine.getFreeze());
                lastFreezeStep = step;
            }
        }
        else
        {
            engine.setFreeze (false);
        }
    }

    // A new tempo retimes both synced LFOs at once.
    if ((double) tempo != lastIntegerTempo)
    {
        updateLfoTiming (0);
        updateLfoTiming (1);
        lastIntegerTempo = tempo;
    }
}

void SifteronAudioProcessor::updateLfoTiming (int lfo) noexcept
{
    const auto k = (size_t) juce::jlimit (0, 1, lfo);
    const auto& settingsK = current.lfo[k];

    // The amount does not depend on the tempo.
    engine.modulation.setAmount ((int) k, settingsK.amount);

    if (tempo <= 0 || timeSigNumerator <= 0 || timeSigDenominator <= 0)
        return;

    const auto rateIndex = (size_t) juce::jlimit (0, SK_TempoNoteTables::numRateDivisions - 1, settingsK.rateIndex);
    const float f = (((float) timeSigNumerator / (float) timeSigDenominator) * ((float) tempo / 60.0f))
                    / musicTables.rateMultipliers[rateIndex];
    engine.setLfoFrequency ((int) k, f);
}

void SifteronAudioProcessor::applyFreezeFlags() noexcept
{
    // Timed modes (2 and up) are left to the transport.
    if (current.freezeMode < 2)
        engine.setFreeze (current.freezeMode != 0);
}

void SifteronAudioProcessor::updateGrainTiming() noexcept
{
    engine.setGrainTiming (current.grainSizeMs, current.distance);
}

void SifteronAudioProcessor::setFilterFrequency (float hz) noexcept      { engine.setFilterFrequency (hz); }
void SifteronAudioProcessor::setFilterResonance (float normalised) noexcept { engine.setFilterResonance (normalised); }
void SifteronAudioProcessor::setGrainScale (int index) noexcept          { engine.setScale (index); }

// Both chord resonators take the same settings.
void SifteronAudioProcessor::setChordType (int type) noexcept
{
    current.chordType = type;
    for (auto& chord : chords)
        chord.setChordType (type);
}

void SifteronAudioProcessor::setChordNote (int midiNote) noexcept
{
    current.chordNote = midiNote;
    for (auto& chord : chords)
        chord.setRootNote (midiNote);
}

void SifteronAudioProcessor::setChordGain (float decibels) noexcept
{
    current.chordGain = SK_ChordResonator::gainForDb (decibels);
    for (auto& chord : chords)
        chord.chordGain = current.chordGain;
}

void SifteronAudioProcessor::setChordMix (float normalised) noexcept
{
    for (auto& chord : chords)
        chord.mix.target = normalised;
    chordMixSmoother.target = normalised;
}

void SifteronAudioProcessor::setChordDecay (float normalised) noexcept
{
    current.chordDampingBase = 1.0f - normalised;
    for (auto& chord : chords)
        chord.dampingBase = current.chordDampingBase;
}

// "Reverb" x 0.95 into both tank halves.
void SifteronAudioProcessor::applyReverbDecay (float tankGain) noexcept
{
    current.reverbDecay = tankGain;
    plate.setDecayGain (tankGain);
}

void SifteronAudioProcessor::randomizeParameter (OmbrelleParameter* parameter, float value)
{
    if (parameter == nullptr)
        return;

    const auto index = parameter->getParameterIndex();

    if (index == GPSP)
    {
        parameter->setRawValueNotifyingHost ((float) random.nextInt (SK_ScaleTable::numScales));
        return;
    }

    if (index == LFOD || index == LFO2D || index == RNDDST1 || index == RNDDST2)
    {
        parameter->setRawValueNotifyingHost ((float) random.nextInt (juce::jmax (numModDestinations, 1)));
        return;
    }

    if (juce::isPositiveAndBelow (index, numLockSlots) && lockTable[(size_t) index] == 0 && randomisable[(size_t) index] == 1)
        setParameterValue (*parameter, value);
}
