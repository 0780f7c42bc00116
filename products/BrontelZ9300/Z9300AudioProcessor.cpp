/*
 * Sets up the amp processor, prepares it for playback and answers the host's questions about
 * buses, tail and editor. The constructor creates the parameters from the table, gives them their
 * defaults, then brings in settings, startup preset and newsfeed. prepareToPlay sizes the buffers
 * for the host's block and maps the parameter values to the DSP when it first runs or the sample
 * rate changes. Cabinet files are requested per side and loaded later, either by the loader thread
 * or by prepareToPlay, with one lock between them.
 */
#include "Z9300AudioProcessor.h"
#include "Z9300AudioProcessorEditor.h"

#include "SK_Product.h"

#include <limits>

using namespace Z9300Parameters;

// The loader's callback captures this and uses dualCab and cabinetRequestLock, so both must stay
// declared before cabinetLoader in the class.
Z9300AudioProcessor::Z9300AudioProcessor()
    : SK_PluginProcessor (stereoBuses()),
      cabinetLoader ("Z9300 cabinet loader", [this] { loadRequestedCabinets(); })
{
    settings = std::make_unique<SK_PluginSettings>();

    // Two channels and one doubling stage, so 2x. The last argument leaves the latency fractional,
    // which is why prepareToPlay rounds it.
    oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
        2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, false);

    createParameters();

    parameterLocks.fill (false);
    firstPreparePending = true;

    // Nobody listens yet, and the host reads these values when it connects.
    for (auto* p : params)
        p->setValue (p->getDefaultValue());

    // Settings come first: the startup preset, the newsfeed switch and the cache folder below are
    // all taken from them.
    settings->initialise();
    reportSettingsProblems (*settings);

    loadStartupPreset (*settings, [this] (const juce::File& file) { return loadPresetFile (file); });

    newsfeedEnabled = ! settings->isNewsfeedDisabled();

    if (newsfeedEnabled)
    {
        newsfeed.setCacheFolder (settings->getSettingsPath());
        newsfeed.start();
    }
}

Z9300AudioProcessor::~Z9300AudioProcessor() = default;

// Fills params in table order, so the indices in Z9300Parameters address it directly. addParameter
// hands ownership to the JUCE processor; params and the sections hold plain pointers.
void Z9300AudioProcessor::createParameters()
{
    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& row = table[i];
        // An interval of 0 means values are not snapped, even for toggles and choices.
        const juce::NormalisableRange<float> range (row.minimum, row.maximum, 0.0f, row.skew, false);

        auto* parameter = new SK_NewFloatParameter (this, row.id, row.name, range, row.defaultValue, row.label);
        addParameter (parameter);
        params[i] = parameter;

        // The bands are picked out of params, so their rows must come before this one in the
        // table; a later row would still be null here.
        if (i == (size_t) TEQBST)
        {
            eqTenSection.setPresetTag ("EQTen_Preset");

            for (int band = TEQ1; band <= TEQ10; ++band)
                eqTenSection.addParameter (params[(size_t) band]);
        }
        else if (i == (size_t) EQFOUT)
        {
            eqFiveSection.setPresetTag ("EQFive_Preset");

            for (int band = EQF1; band <= EQF5; ++band)
                eqFiveSection.addParameter (params[(size_t) band]);
        }
    }
}

//==============================================================================
void Z9300AudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    // A state restored before playback is heard from the first block.
    loadRequestedCabinets();

    // A host may announce an empty block; one sample is the smallest size prepared.
    maximumBlockSize = juce::jmax (1, maximumBlockSize);
    const auto numChannels = juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels());
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) maximumBlockSize, (juce::uint32) juce::jmax (1, numChannels) };

    oversampler->initProcessing ((size_t) maximumBlockSize);
    halfBand.prepare (maximumBlockSize);

    // lastSampleRate starts at 44100, so a first call at 44100 reports no change. That is why
    // firstPreparePending is tested separately below.
    const bool rateChanged = sampleRate != lastSampleRate;
    lastSampleRate = sampleRate;

    // Everything the audio path touches is sized here, for the worst case
    // (HQ doubles the amp rate), so that switching HQ never allocates.
    preparedBlockSize = maximumBlockSize;
    preparedChannels = juce::jmax (2, numChannels);

    for (auto* work : { &dryCopyA, &dryCopyB, &reverbSend })
        work->setSize (preparedChannels, preparedBlockSize, false, true, false);

    // When neither branch runs, the DSP state is kept: going from 512 to 256 samples at 48000
    // resizes buffers but does not remap parameters or call reset.
    if (firstPreparePending)
    {
        // The values already stand (host, state or "00 - INIT"); they are
        // mapped, never sent back: the host's value is the one that plays.
        prepareDsp();
        parametersChanged = true;
        updateParameters();
        reset();
        firstPreparePending = false;
    }
    else if (rateChanged)
    {
        prepareDsp();
        parametersChanged = true;
        updateParameters();
        reset();
    }

    // Runs on every call, because the block size in spec can change while the rate does not.
    dualCab.prepare (spec);

    requestLatencySamples (hqActive ? juce::roundToInt (oversampler->getLatencyInSamples()) : 0);
    applyRequestedLatency();
}

// Clears signal history in the oversampling filters and cabinets; parameter values are untouched.
// Called by the host and by prepareToPlay.
void Z9300AudioProcessor::reset()
{
    oversampler->reset();
    halfBand.reset();

    dualCab.workBufferA.clear();
    dualCab.workBufferB.clear();
    dualCab.cabA.convolution.reset();
    dualCab.cabB.convolution.reset();
}

double Z9300AudioProcessor::getTailLengthSeconds() const
{
    // An endless tail tells the host not to stop processing once its input falls silent.
    return std::numeric_limits<double>::infinity();
}

bool Z9300AudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    if (in.isDisabled() || out.isDisabled())
        return false;

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    // Mono to mono and stereo to stereo pass; mono to stereo is refused here.
    return in == out;
}

juce::AudioProcessorEditor* Z9300AudioProcessor::createEditor()
{
    return new Z9300AudioProcessorEditor (*this);
}

//==============================================================================
bool Z9300AudioProcessor::isGateAttenuating() const
{
    if (normalised (NGATEPOW) == 0.0f)
        return false;

    // The first channel's gate stands for both; a gain of exactly 1 counts as open.
    return gate[0].gain != 1.0f;
}

// Takes a normalised value from 0 to 1, as setValueNotifyingHost expects.
void Z9300AudioProcessor::setParameterIfUnlocked (SK_NewFloatParameter* parameter, float value)
{
    if (parameter == nullptr)
        return;

    const auto index = parameter->getParameterIndex();

    // Locks cover indices 0 to 99; a parameter outside that range counts as unlocked.
    if (juce::isPositiveAndBelow (index, numLockSlots) && parameterLocks[(size_t) index])
        return;

    // HQ and the input and output gains are never changed through this method, locked or not.
    if (parameter == params[HQ] || parameter == params[IGAIN] || parameter == params[OGAIN])
        return;

    parameter->setValueNotifyingHost (value);
}

juce::String Z9300AudioProcessor::getCabinetFile (int side) const
{
    return (side == 0 ? dualCab.cabA : dualCab.cabB).getImpulseFile();
}

// Loads on the calling thread, unlike requestCabinetFile. Any side other than 0 means B.
bool Z9300AudioProcessor::loadCabinetFile (int side, const juce::String& path)
{
    return (side == 0 ? dualCab.cabA : dualCab.cabB).loadImpulseResponse (path);
}

void Z9300AudioProcessor::requestCabinetFile (int side, const juce::String& path)
{
    (side == 0 ? dualCab.cabA : dualCab.cabB).requestImpulseResponse (path);
    // The request is stored before the wake, so the loader finds it when it runs.
    cabinetLoader.wake();
}

void Z9300AudioProcessor::loadRequestedCabinets()
{
    // Held until the warning is out: whoever waits here finds the outcome complete.
    const juce::ScopedLock sl (cabinetRequestLock);

    for (auto* cab : { &dualCab.cabA, &dualCab.cabB })
    {
        juce::String path;

        // A failure on side A does not stop side B from being tried.
        if (cab->loadRequestedImpulse (path) == Z9300CabChannel::Request::failed)
            warnCabinetNotLoaded (path);
    }
}

void Z9300AudioProcessor::warnCabinetNotLoaded (const juce::String& name)
{
    // The path is part of the key, so a different failing file gets its own warning.
    warnOnce ("impulse:" + name, "The cabinet impulse response " + name + " could not be loaded.");
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Z9300AudioProcessor();
}
