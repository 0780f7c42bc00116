#include "UlmaroomAudioProcessor.h"
#include "UlmaroomDecayTimes.h"
#include "UlmaroomAudioProcessorEditor.h"

using namespace UlmaroomParameters;

UlmaroomAudioProcessor::UlmaroomAudioProcessor()
    : SK_PluginProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    settings = std::make_unique<SK_PluginSettings>();

    using Oversampling = juce::dsp::Oversampling<float>;
    oversampler = std::make_unique<Oversampling> (2, 1, Oversampling::filterHalfBandPolyphaseIIR, false, false);

    createParameters();

    lockFlags.fill (false);
    firstPreparePending = true;

    // Nobody listens yet, and the host reads these values when it connects.
    for (auto* p : params)
        p->setValue (p->getDefaultValue());

    settings->initialise();
    reportSettingsProblems (*settings);

    loadStartupPreset (*settings, [this] (const juce::File& file) { return loadPresetFile (file); });

    newsfeed.setCacheFolder (settings->getSettingsPath());
    newsfeed.setProductName ("Ulmaroom");
    newsfeed.start();
}

UlmaroomAudioProcessor::~UlmaroomAudioProcessor() = default;

void UlmaroomAudioProcessor::createParameters()
{
    for (int i = 0; i < count; ++i)
    {
        auto* parameter = new UlmaroomParameter (*this, i);
        addParameter (parameter);
        params[(size_t) i] = parameter;
    }

    // Type never stands for more than algorithm 10.
    auto* type = params[ALGO];
    type->maxNormalisedValue = type->range.convertTo0to1 ((float) (numAlgorithms - 1));
    type->clampToMax = true;
}

//==============================================================================
void UlmaroomAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    if (! (sampleRate > 0.0 && std::isfinite (sampleRate)))
        return;

    // What the mapping below changes (Freeze off for the first algorithm) is
    // no edit.
    const ScopedQuietValues quiet (*this);

    // The rate first: everything below, the engines included, is set up for it.
    currentSampleRate = sampleRate;
    preparedBlockSize = juce::jmax (1, maximumBlockSize);

    oversampler->initProcessing ((size_t) preparedBlockSize);
    workBuffer.setSize (2, preparedBlockSize, false, true, false);

    for (auto& d : dryDelays)
        d.reset();

    if (firstPreparePending || sampleRate != preparedRate)
    {
        // Both rates are built here, so an HQ switch later allocates nothing.
        // The values already stand (the host's, a restored state or "00 -
        // INIT"): they are mapped, never sent back.
        engineSets[0].setSampleRate (sampleRate);
        engineSets[1].setSampleRate (sampleRate * 2.0);
        preparedRate = sampleRate;
        hqActive = (int) normalised (HQ) != 0;
        oversampler->reset();
        parametersChanged = true;
        updateParameters();
        oversampler->reset();
        firstPreparePending = false;
    }
    else
    {
        prepareAlgorithm();
    }

    requestLatencySamples (hqLatency());
    applyRequestedLatency();
}

void UlmaroomAudioProcessor::releaseResources()
{
    for (auto& set : engineSets)
        set.clearDiffuser();

    // A host re-reads the latency after deactivating: bring it up to date.
    applyRequestedLatency();
}

void UlmaroomAudioProcessor::reset()
{
    oversampler->reset();
}

int UlmaroomAudioProcessor::hqLatency() const noexcept
{
    return hqActive ? juce::roundToInt (oversampler->getLatencyInSamples()) : 0;
}

juce::AudioProcessorEditor* UlmaroomAudioProcessor::createEditor()
{
    return new UlmaroomAudioProcessorEditor (*this);
}

bool UlmaroomAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    return out == juce::AudioChannelSet::stereo()
        && (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
}

float UlmaroomAudioProcessor::timeToNormalised (float timeMs) const noexcept
{
    using namespace UlmaroomDecayTimes;

    switch (getAlgorithmIndex())
    {
        case hall:    return gainForTime (hallLoopMs, timeMs);
        case plate1:  return gainForTime (plate1LoopMs, timeMs);
        case plate2:  return gainForTime (plate2LoopMs, timeMs);
        case springy: return gainForTime (springyLoopMs, timeMs);
        // Their loop gain is 0.5 + 0.5 Time.
        case flow:    return 2.0f * gainForTime (flowLoopMs, timeMs) - 1.0f;
        case shimmer: return 2.0f * gainForTime (shimmerLoopMs, timeMs) - 1.0f;
        case formant: return 2.0f * gainForTime (hallLoopMs, timeMs) - 1.0f;
        default:      return 0.0f;
    }
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new UlmaroomAudioProcessor();
}
