#include "SifteronAudioProcessor.h"
#include "SK_MathLanes.h"
#include "SK_SmootherSettled.h"
#include "SK_PlateFrameBlock.h"
#include "SifteronAudioProcessorEditor.h"

#include "SK_Denormals.h"
#include "SK_ExactTanh.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace OmbrelleParameters;

SifteronAudioProcessor::SifteronAudioProcessor()
    : SK_PluginProcessor (stereoBuses())
{
    settings = std::make_unique<SK_PluginSettings>();

    oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
        2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, false);

    createParameters();

    randomisable.fill (1);
    lockTable.fill (0);

    for (int i = 0; i < count; ++i)
        randomisable[(size_t) i] = isRandomisable (i) ? 1 : 0;

    firstPrepare = true;

    // Every value passes through its application once, in table order.
    // Nobody listens yet, and the host reads these values when it connects.
    {
        const ScopedQuietValues quiet (*this);

        for (auto* p : params)
            p->setValue (p->getDefaultValue());
    }

    settings->initialise();
    reportSettingsProblems (*settings);

    loadStartupPreset (*settings, [this] (const juce::File& file) { return loadPresetFile (file); });

    currentPresetIndex = 0.0f;

    if (newsfeedEnabled)
    {
        newsfeed.setCacheFolder (settings->getSettingsPath());
        newsfeed.setProductName (getName());
        newsfeed.start();
    }
}

SifteronAudioProcessor::~SifteronAudioProcessor() = default;

void SifteronAudioProcessor::createParameters()
{
    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& r = table[i];
        auto* p = new OmbrelleParameter (*this, r.id, r.name,
                                         juce::NormalisableRange<float> (r.start, r.end, 0.0f, r.skew),
                                         r.defaultValue, r.label);
        addParameter (p);
        params[i] = p;
    }

    for (const auto index : { GPSP, LFOD, LFO2D, RNDDST1, RNDDST2 })
        params[(size_t) index]->setMaximumRawValue (table[(size_t) index].limit);
}

//==============================================================================
void SifteronAudioProcessor::sizeForTwiceTheRate (double hostRate, int maximumBlockSize)
{
    preparedBlockSize = maximumBlockSize;
    dryCopy.setSize (2, maximumBlockSize, false, true, false);
    work.setSize (2, maximumBlockSize, false, true, false);

    engine.reserve (2.0 * hostRate);
}

void SifteronAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    if (! (sampleRate > 0.0 && std::isfinite (sampleRate)))
        return;

    maximumBlockSize = juce::jmax (1, maximumBlockSize);
    oversampler->initProcessing ((size_t) maximumBlockSize);

    // Everything is sized for HQ (twice the rate) and the largest block, so
    // that neither HQ nor Legacy Mode allocates on the audio thread.
    sizeForTwiceTheRate (sampleRate, maximumBlockSize);

    const bool rateChanged = sampleRate != hostSampleRate;
    hostSampleRate = sampleRate;

    if (firstPrepare || rateChanged)
    {
        // The values as they stand (the host's, a restored state, "00 - INIT")
        // are mapped; nothing is sent back to the host.
        setEngineSampleRate (hostSampleRate * (hqOn ? 2.0 : 1.0));
        reapplyCurrentValues();
        parametersChanged.store (true);
        updateParameters();
        firstPrepare = false;
    }

    reset();
    recordClearPending.store (false);

    requestLatencySamples (reportedLatency());
    applyRequestedLatency();
}

void SifteronAudioProcessor::releaseResources()
{
    smear.clear();
    applyRequestedLatency();
}

void SifteronAudioProcessor::reset()
{
    oversampler->reset();

    for (auto& delay : dryDelays)
        delay.reset();

    restartSound (false);
}

void SifteronAudioProcessor::restartSound (bool inSteps) noexcept
{
    engine.restart (inSteps);

    // The chain after it holds read positions too: the same restart, so its
    // fractional reads round the same way in every bounce.
    for (auto& chord : chords)
        chord.restart();

    smear.clear();
    smear.modulation.value = 0.0f;
    plate.restart();
    lastFreezeStep = 0;
}

double SifteronAudioProcessor::getTailLengthSeconds() const
{
    return std::numeric_limits<double>::infinity();
}

juce::AudioProcessorEditor* SifteronAudioProcessor::createEditor()
{
    return new SifteronAudioProcessorEditor (*this);
}

bool SifteronAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return busesMonoOrStereo (layouts);
}

//==============================================================================
void SifteronAudioProcessor::clearRecordBuffersIfRequested() noexcept
{
    if (recordClearPending.exchange (false, std::memory_order_acq_rel))
        for (auto& r : engine.recorders)
            r.fadeOutAndReset();
}

void SifteronAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    const auto numChannels = buffer.getNumChannels();
    const auto numIns = juce::jmin (getTotalNumInputChannels(), numChannels);
    const auto numOuts = juce::jmin (getTotalNumOutputChannels(), numChannels);
    const auto n = buffer.getNumSamples();

    clearRecordBuffersIfRequested();

    for (int ch = juce::jmin (numIns, 2); ch < numOuts; ++ch)
        buffer.clear (ch, 0, n);

    if (numIns == 1 && numOuts >= 2)
        buffer.copyFrom (1, 0, buffer, 0, 0, n);

    updatePlayHead (getPlayHead());
    updateParameters();

    if (numChannels == 0 || n == 0 || preparedBlockSize == 0)
        return;

    // A single channel gets a second one from the scratch buffer; channel 0
    // takes the left output.
    const bool twoChannels = numChannels >= 2 && numOuts >= 2;

    for (int start = 0; start < n; start += preparedBlockSize)
    {
        const auto length = juce::jmin (preparedBlockSize, n - start);
        float* left = buffer.getWritePointer (0, start);
        float* right;

        if (twoChannels)
        {
            right = buffer.getWritePointer (1, start);
        }
        else
        {
            work.copyFrom (0, 0, left, length);
            work.copyFrom (1, 0, left, length);
            left = work.getWritePointer (0);
            right = work.getWritePointer (1);
        }

        dryCopy.copyFrom (0, 0, left, length);
        dryCopy.copyFrom (1, 0, right, length);

        float* channels[] = { left, right };
        runEngineStage (juce::dsp::AudioBlock<float> (channels, 2, (size_t) length));

        // A mono layout runs the whole chain on its two copies, saturators
        // included, and hears the left one.
        runBlockModulation (left, right, length);
        runOutputChain (left, right, dryCopy.getReadPointer (0), dryCopy.getReadPointer (1), length);

        if (! twoChannels)
            buffer.copyFrom (0, start, work, 0, 0, length);
    }
}

void SifteronAudioProcessor::runEngineStage (juce::dsp::AudioBlock<float> block) noexcept
{
    requestLatencySamples (reportedLatency());

    auto stage = hqOn ? oversampler->processSamplesUp (block) : block;

    if (inputGain != 1.0f)
        stage.multiplyBy (inputGain);

    float* left = stage.getChannelPointer (0);
    float* right = stage.getChannelPointer (1);
    const auto n = (int) stage.getNumSamples();
    const float blend = normalised (GMIX);

    switch (current.stereoMode)
    {
        case 1:  engine.processMid (left, right, blend, n); break;
        case 2:  engine.processSide (left, right, blend, n); break;
        default: engine.processStereo (left, right, blend, n); break;
    }

    if (outputGain != 1.0f)
        stage.multiplyBy (outputGain);

    if (hqOn)
        oversampler->processSamplesDown (block);
}

// The engine's block modulation (as its last update left it) reaches the
// smear, the chords and the plate; the smear runs on the whole block.
void SifteronAudioProcessor::runBlockModulation (float* left, float* right, int n) noexcept
{
    using M = SK_ModulationMatrix;

    smear.setModulation (engine.getModulationValue (M::smear));

    // Resting chords take their modulation when they are heard again.
    if (! (chordsResting && skIsSettled (chordMixSmoother) && chordMixSmoother.value == 0.0f))
        for (auto& chord : chords)
            chord.applyModulation (engine.getModulationValue (M::chordDecay), engine.getModulationValue (M::chordTune),
                                   engine.getModulationValue (M::chordGain), engine.getModulationValue (M::chordMix));

    plate.setDecayModulation (engine.getModulationValue (M::reverbDecay));
    plate.setMixModulation (engine.getModulationValue (M::reverbMix));

    // At 0 (its modulation settled there) the smear passes the block as it
    // is: it rests, and starts again cleared when it is heard.
    const float amount = normalised (DIFF);

    if (amount == 0.0f && skIsSettled (smear.modulation) && smear.modulation.value == 0.0f)
    {
        smearResting = true;
        return;
    }

    if (smearResting)
    {
        smear.clear();
        smearResting = false;
    }

    smear.process (left, right, amount, n);
}

void SifteronAudioProcessor::runOutputChain (float* left, float* right, const float* dryLeft, const float* dryRight,
                                             int n) noexcept
{
    const int latency = reportedLatency();
    constexpr int chunk = SK_ChordResonator::maxBlock;
    float dl[chunk], dr[chunk], k[chunk], r[chunk], m[chunk];

    // Left and right side by side, so a full chunk's saturators run as one block.
    float wet[2][chunk], comb[2][chunk];
    float* const yl = wet[0];
    float* const yr = wet[1];
    float* const cl = comb[0];
    float* const cr = comb[1];

    const auto tanhBoth = [] (float (*x)[chunk], int length) noexcept
    {
        if (length == chunk)
        {
            SK_MathLanes::tanh (x[0], x[0], 2 * chunk);
        }
        else
        {
            SK_MathLanes::tanh (x[0], x[0], length);
            SK_MathLanes::tanh (x[1], x[1], length);
        }
    };

    // In chunks: the smoothers and dry lines frame by frame, the chords comb
    // by comb, the saturators as lanes, then the plate (as a block when its
    // gains and mix hold over the chunk).
    for (int start = 0; start < n; start += chunk)
    {
        const int count = juce::jmin (chunk, n - start);
        float* outL = left + start;
        float* outR = right + start;

        // Glides settled bit for bit hold their value without ticking.
        const bool still = skIsSettled (blendSmoother) && skIsSettled (chordMixSmoother)
                           && skIsSettled (reverbMixSmoother) && skIsSettled (mixSmoother);

        // The dry share is delayed by the whole samples the host
        // compensates, so Mix 0 is the input shifted by the reported latency,
        // bit for bit (without HQ by none, keeping the history for a switch).
        std::copy (dryLeft + start, dryLeft + start + count, dl);
        std::copy (dryRight + start, dryRight + start + count, dr);
        dryDelays[0].process (dl, count, latency);
        dryDelays[1].process (dr, count, latency);

        // The glides share nothing: each in a loop of its own (the same
        // ticks in the same order), constants when all are settled.
        if (still)
        {
            const float h = blendSmoother.value;

            for (int i = 0; i < count; ++i)
            {
                yl[i] = (1.0f - h) * dl[i] + h * outL[i];
                yr[i] = (1.0f - h) * dr[i] + h * outR[i];
            }

            std::fill (k, k + count, chordMixSmoother.value);
            std::fill (r, r + count, reverbMixSmoother.value);
            std::fill (m, m + count, mixSmoother.value);
        }
        else
        {
            for (int i = 0; i < count; ++i)
            {
                const float h = blendSmoother.tick();
                yl[i] = (1.0f - h) * dl[i] + h * outL[i];
                yr[i] = (1.0f - h) * dr[i] + h * outR[i];
            }

            for (int i = 0; i < count; ++i)
                k[i] = chordMixSmoother.tick();

            for (int i = 0; i < count; ++i)
                r[i] = reverbMixSmoother.tick();

            for (int i = 0; i < count; ++i)
                m[i] = mixSmoother.tick();
        }

        // Stages that are not heard rest (their shares are 0 and will stay
        // so); heard again, they start cleared.
        const bool chordsHeard = ! (skIsSettled (chordMixSmoother) && chordMixSmoother.value == 0.0f);
        const bool plateHeard = ! (skIsSettled (reverbMixSmoother) && reverbMixSmoother.value == 0.0f
                                   && skIsSettled (plate.mixModulation) && plate.mixModulation.value == 0.0f);

        if (chordsHeard)
        {
            if (chordsResting)
            {
                for (auto& chord : chords)
                    chord.restart (false);

                chordsResting = false;
            }

            SK_ChordResonator::processBlockPair (chords[0], yl, cl, chords[1], yr, cr, count);

            for (int i = 0; i < count; ++i)
            {
                cl[i] *= 0.25f;
                cr[i] *= 0.25f;
            }

            tanhBoth (comb, count);

            for (int i = 0; i < count; ++i)
            {
                yl[i] = 0.25f * (4.0f * cl[i] * k[i] + (1.0f - k[i]) * yl[i]);
                yr[i] = 0.25f * (4.0f * cr[i] * k[i] + (1.0f - k[i]) * yr[i]);
            }
        }
        else
        {
            chordsResting = true;

            for (int i = 0; i < count; ++i)
            {
                yl[i] = 0.25f * yl[i];
                yr[i] = 0.25f * yr[i];
            }
        }

        tanhBoth (wet, count);

        for (int i = 0; i < count; ++i)
        {
            yl[i] *= 4.0f;
            yr[i] *= 4.0f;
        }

        if (plateHeard)
        {
            if (plateResting)
            {
                plate.restart();
                plateResting = false;
            }

            SK_PlateFrameBlock::process (plate, yl, yr, r, count);
        }
        else
        {
            plateResting = true;
        }

        for (int i = 0; i < count; ++i)
        {
            outL[i] = skFiniteOrZero ((1.0f - m[i]) * dl[i] + m[i] * yl[i]);
            outR[i] = skFiniteOrZero ((1.0f - m[i]) * dr[i] + m[i] * yr[i]);
        }
    }
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SifteronAudioProcessor();
}
