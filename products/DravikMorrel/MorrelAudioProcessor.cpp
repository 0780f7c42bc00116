/*
 * Sets up the pedal's parameters, settings and audio path, and decides which bus layouts and
 * random parameter changes are accepted. The constructor fills params first, because defaults, the
 * startup preset and the later mapping to the DSP all work through it. prepareToPlay() sizes the
 * buffers, maps the standing values when the rate is new, then prepares the cabinet and reports
 * the latency. Window calls share the lock and page flags with the rest of the processor.
 */
#include "MorrelAudioProcessor.h"
#include "MorrelAudioProcessorEditor.h"
#include "SK_ProductIdentity.h"
#include "MorrelParameterAttributes.h"

using namespace MorrelParameters;

MorrelAudioProcessor::MorrelAudioProcessor()
    : SK_PluginProcessor (stereoBuses().withInput ("Sidechain", juce::AudioChannelSet::stereo(), true))
{
    using Oversampling = juce::dsp::Oversampling<float>;
    // Two channels and a factor of 2, which JUCE takes as a power of two: 2^2 = 4x oversampling.
    // The last argument leaves the latency fractional.
    mainOversampler = std::make_unique<Oversampling> (2, 2, Oversampling::filterHalfBandPolyphaseIIR, true, false);
    loopOversampler = std::make_unique<Oversampling> (2, 2, Oversampling::filterHalfBandPolyphaseIIR, true, false);

    settings = std::make_unique<SK_PluginSettings>();

    // Must come before the defaults and the startup preset below, which need the parameters to
    // exist. The preset comes after the defaults, so the values it sets win.
    createParameters();

    lockFlags.fill (false);
    firstPreparePending = true;

    // Nobody listens yet, and the host reads these values when it connects.
    for (auto* p : params)
        p->setValue (p->getDefaultValue());

    settings->initialise();
    reportSettingsProblems (*settings);

    loadStartupPreset (*settings, [this] (const juce::File& file) { return loadPresetFile (file); });

    // The folder and name are given before start(), so the newsfeed's thread finds them in place.
    newsfeed.setCacheFolder (settings->getSettingsPath());
    newsfeed.setProductName ("DMorrel");
    newsfeed.start();
}

MorrelAudioProcessor::~MorrelAudioProcessor() = default;

void MorrelAudioProcessor::createParameters()
{
    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& row = table[i];
        const juce::NormalisableRange<float> range (row.minimum, row.maximum, 0.0f, 1.0f, false);

        auto* parameter = new SK_NewFloatParameter (this, row.id, row.name, range, row.defaultValue, row.label,
                                                    morrelParameterAttributes());
        // addParameter() hands ownership to the base class; params keeps a plain pointer that must
        // not be deleted. Adding in table order keeps the host's parameter order equal to the
        // table's.
        addParameter (parameter);
        params[i] = parameter;
    }
}

//==============================================================================
void MorrelAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    // Written as a negated test so that NaN is refused along with zero, negative and infinite
    // rates. The earlier preparation then stays as it was.
    if (! (sampleRate > 0.0 && std::isfinite (sampleRate)))
        return;

    maximumBlockSize = juce::jmax (1, maximumBlockSize);

    // Compared before currentSampleRate is overwritten. A new block size alone does not map the
    // parameters again.
    const bool rateChanged = sampleRate != currentSampleRate;
    currentSampleRate = sampleRate;
    preparedBlockSize = maximumBlockSize;

    const auto totalChannels = juce::jmax (2, getTotalNumInputChannels(), getTotalNumOutputChannels());
    dryBuffer.setSize (2, maximumBlockSize, false, true, false);
    meterBuffer.setSize (totalChannels, maximumBlockSize, false, true, false);

    mainOversampler->initProcessing ((size_t) maximumBlockSize);
    loopOversampler->initProcessing ((size_t) maximumBlockSize);
    mainLanes.prepare (maximumBlockSize);
    loopLanes.prepare (maximumBlockSize);

    // The number of blocks in 100 ms, at least one: 48000 Hz with 512 samples gives 9.375, so 9;
    // with 8192 samples it gives 0, raised to 1.
    const auto rmsBlocks = juce::jmax (1, (int) (sampleRate * 0.1 / maximumBlockSize));
    inputMeter.resize (getTotalNumOutputChannels(), rmsBlocks);
    outputMeter.resize (getTotalNumOutputChannels(), rmsBlocks);

    if (firstPreparePending || rateChanged)
    {
        // The values already stand (the host's, a restored state or "00 -
        // INIT"): they are mapped, never sent back, so a value the host sets
        // before the first block is the one that plays.
        prepareDsp();
        parametersChanged = true;
        updateParameters();
        reset();
        firstPreparePending = false;
    }

    cabinet.prepare ({ sampleRate, (juce::uint32) maximumBlockSize, 2 }, cabinetIndex);

    const auto* sidechain = getBus (true, 1);
    const auto loopChannels = sidechain != nullptr && sidechain->isEnabled() ? sidechain->getNumberOfChannels() : 0;
    requestLatencySamples (currentLatency (isFxLoopActive (loopChannels)));
    applyRequestedLatency();
}

void MorrelAudioProcessor::reset()
{
    mainOversampler->reset();
    loopOversampler->reset();
    mainLanes.reset();
    loopLanes.reset();
    cabinet.reset();
}

juce::AudioProcessorEditor* MorrelAudioProcessor::createEditor()
{
    return new MorrelAudioProcessorEditor (*this);
}

bool MorrelAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return isLayoutSupportedFor (wrapperType, layouts);
}

bool MorrelAudioProcessor::isLayoutSupportedFor (WrapperType wrapper, const BusesLayout& layouts)
{
    // A bus that is absent counts as 0 channels, the same as a disabled one.
    const auto count = [] (const juce::Array<juce::AudioChannelSet>& buses, int index)
    {
        return index < buses.size() ? buses.getReference (index).size() : 0;
    };

    const auto mainIn = count (layouts.inputBuses, 0);
    const auto mainOut = count (layouts.outputBuses, 0);
    const auto side = count (layouts.inputBuses, 1);

    if (count (layouts.outputBuses, 1) > 0)
        return false;

    if (wrapper == wrapperType_Standalone)
        return side == 0 && ((mainIn == 1 && (mainOut == 1 || mainOut == 2)) || (mainIn == 2 && mainOut == 2));

    if ((mainIn == 1 && mainOut == 1) || (mainIn == 2 && mainOut == 2))
        return side <= 2;

    if (mainIn == 2 && mainOut == 1)
        return side == 0;

    // What remains is a main input of three or four channels into stereo, without a sidechain.
    // Mono into stereo ends here as false, so a plug-in refuses what the standalone accepts.
    return (mainIn == 3 || mainIn == 4) && mainOut == 2 && side == 0;
}

//==============================================================================
void MorrelAudioProcessor::randomiseParameter (SK_NewFloatParameter* parameter, float value)
{
    if (parameter == nullptr)
        return;

    const auto index = parameter->getParameterIndex();

    // An index outside the lock slots, such as -1 for a parameter without a processor, counts as
    // unlocked.
    if (juce::isPositiveAndBelow (index, numLockSlots) && lockFlags[(size_t) index])
        return;

    for (const auto excluded : { HQ, NGATE, MRFX, IGAIN, OGAIN })
        if (parameter == params[(size_t) excluded])
            return;

    parameter->setValueNotifyingHost (value);
}

int MorrelAudioProcessor::markPage (int index) noexcept
{
    // At most one flag is set afterwards. An index outside 0..6 clears them all and is still
    // returned unchanged.
    pageFlags.fill (false);

    if (juce::isPositiveAndBelow (index, numPages))
        pageFlags[(size_t) index] = true;

    return index;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MorrelAudioProcessor();
}
