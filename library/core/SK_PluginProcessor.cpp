/*
 * Does the host-facing work of an audio processor: state and presets, parameter reports, latency,
 * transport, bypass, bus layouts and warnings. Values that change as a side effect of others are
 * set silently and marked in pendingReports; applyHostUpdates() later takes those marks and tells
 * the host. State and the startup preset are applied under ScopedQuietValues, so they are not
 * treated as edits. Warnings go through one record shared by the whole process, which raises each
 * cause once and shows it from the message thread.
 */
#include "SK_PluginProcessor.h"
#include "SK_GuardedReader.h"
#include "SK_PluginSettings.h"
#include "SK_Product.h"
#include "SK_StateXml.h"

#include <juce_gui_basics/juce_gui_basics.h>

SK_PluginProcessor::SK_PluginProcessor (const BusesProperties& buses)
    : juce::AudioProcessor (buses),
      creationTime (juce::Time::getMillisecondCounter()),
      runningInReason (isRunningInReason())
{
    positionInfo.resetToDefault();
    hostUpdateTimer.startTimer (50);
}

// Other threads leave the wanted latency in an atomic; the call that informs the host is made only
// here, and only when the number differs.
void SK_PluginProcessor::applyRequestedLatency()
{
    const auto samples = requestedLatency.load (std::memory_order_acquire);

    if (samples != getLatencySamples())
        setLatencySamples (samples);
}

void SK_PluginProcessor::applyHostUpdates()
{
    applyRequestedLatency();

    const auto& parameters = getParameters();

    for (size_t word = 0; word < pendingReports.size(); ++word)
    {
        // Taking and clearing the word in one step means a bit set meanwhile by
        // setDependentValue() is either handled now or left for the next call.
        auto bits = pendingReports[word].exchange (0, std::memory_order_acq_rel);

        // Stops as soon as no set bits remain. Bit 3 of word 1 stands for parameter index 1 * 64 +
        // 3 = 67.
        for (int bit = 0; bits != 0; ++bit, bits >>= 1)
        {
            if ((bits & 1) == 0)
                continue;

            // The value in force now: a later change of the host's own wins.
            if (auto* parameter = parameters[(int) word * 64 + bit])
            {
                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost (parameter->getValue());
                parameter->endChangeGesture();
            }
        }
    }
}

// Tells the host about the value unless values are being set quietly; then only the parameter
// itself changes.
void SK_PluginProcessor::setParameterValue (juce::AudioProcessorParameter& parameter, float value)
{
    if (! isSettingValuesQuietly())
    {
        parameter.setValueNotifyingHost (value);
        return;
    }

    parameter.setValue (value);
}

// Sets a value that follows from another change without calling the host, and marks it for
// applyHostUpdates() instead.
void SK_PluginProcessor::setDependentValue (juce::AudioProcessorParameter& parameter, float value) noexcept
{
    const auto before = parameter.getValue();
    parameter.setValue (value);

    // Compares what the parameter holds, not what was passed in, since setValue() may alter or
    // ignore a value. An unchanged parameter needs no report.
    if (parameter.getValue() == before || isApplyingQuietValues())
        return;

    const auto index = parameter.getParameterIndex();
    jassert (juce::isPositiveAndBelow (index, maxReportedParameters));

    // The assertion is gone in release builds, so the range is tested again before indexing. Index
    // 70 sets bit 6 of word 1; the 1 must be 64 bits wide for shifts beyond 31.
    if (juce::isPositiveAndBelow (index, maxReportedParameters))
        pendingReports[(size_t) index / 64].fetch_or ((juce::uint64) 1 << (index % 64), std::memory_order_acq_rel);
}

// Expects the layout JUCE's copyXmlToBinary writes: four marker bytes, a little-endian 32-bit
// length, then UTF-8 text. Nine bytes is the least that holds any text. Returns null for anything
// else.
std::unique_ptr<juce::XmlElement> SK_PluginProcessor::parseStateChunk (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 9)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (bytes[0] != 'V' || bytes[1] != 'C' || bytes[2] != '2' || bytes[3] != '!')
        return {};

    // A stored length of 2^31 or more turns negative in the cast and is refused with zero. A
    // length of 500 in a 108-byte chunk is later cut to the 100 bytes present.
    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (length <= 0)
        return {};

    // The text may end early (a zero byte) or run past the data: take what is there.
    const auto available = juce::jmin (length, sizeInBytes - 8);

    if (available > SK_GuardedReader::maxFileBytes)
        return {};

    return SK_GuardedReader::parseXml (juce::String::fromUTF8 (bytes + 8, available));
}

// The time stamp and the clearing of reports happen even when the chunk cannot be parsed; the
// parameter values are then left alone.
void SK_PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    lastHostStateTime.store (juce::Time::getMillisecondCounter());

    // The state says what every value is: nothing from before it is reported.
    for (auto& word : pendingReports)
        word.store (0, std::memory_order_release);

    if (auto xml = parseStateChunk (data, sizeInBytes))
    {
        // Must be in scope for the whole read, so that values the host just supplied are not
        // announced back to it as changes.
        const ScopedQuietValues quiet (*this);
        readPresetXml (*xml, true);
    }
}

// Input and output share the buffer, so channels with an input pass through untouched. Outputs
// without one are silenced, and from mono to stereo the left channel is then copied over the
// cleared right one.
void SK_PluginProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto numIns  = getTotalNumInputChannels();
    const auto numOuts = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());
    const auto n = buffer.getNumSamples();

    for (int ch = numIns; ch < numOuts; ++ch)
        buffer.clear (ch, 0, n);

    if (numIns == 1 && numOuts == 2 && n >= 1)
        buffer.copyFrom (1, 0, buffer, 0, 0, n);
}

// Returns whether the host gave a position. The reset comes first so that a field the host leaves
// out shows its default, not a value from an earlier block.
bool SK_PluginProcessor::readPlayHeadPosition (juce::AudioPlayHead* head)
{
    bool hasPosition = false;
    positionInfo.resetToDefault();

    if (head != nullptr)
    {
        if (const auto position = head->getPosition())
        {
            hasPosition = true;

            if (const auto bpm = position->getBpm())
                positionInfo.bpm = *bpm;

            if (const auto sig = position->getTimeSignature())
            {
                positionInfo.timeSigNumerator = sig->numerator;
                positionInfo.timeSigDenominator = sig->denominator;
            }

            if (const auto samples = position->getTimeInSamples())   positionInfo.timeInSamples = *samples;
            if (const auto seconds = position->getTimeInSeconds())   positionInfo.timeInSeconds = *seconds;
            if (const auto ppq = position->getPpqPosition())         positionInfo.ppqPosition = *ppq;

            positionInfo.isPlaying = position->getIsPlaying();
            positionInfo.isRecording = position->getIsRecording();
        }
    }

    // A block without a position leaves the transport as it was.
    transportStarted = hasPosition && positionInfo.isPlaying && ! transportWasPlaying;
    // Blocks that are playing, without a position, then playing again therefore count as one
    // start, not two.
    if (hasPosition)
        transportWasPlaying = positionInfo.isPlaying;

    return hasPosition;
}

void SK_PluginProcessor::updatePlayHeadInfo (juce::AudioPlayHead* head)
{
    readPlayHeadPosition (head);

    // The cast drops the fraction: 120.7 bpm becomes 120. Without a host position these three come
    // from the reset defaults.
    tempo = (int) positionInfo.bpm;
    timeSigNumerator = positionInfo.timeSigNumerator;
    timeSigDenominator = positionInfo.timeSigDenominator;

    if ((double) tempo != lastTempo)
        lastTempo = tempo;
}

juce::uint32 SK_PluginProcessor::getMillisecondsSinceCreation() const noexcept
{
    // Unsigned subtraction stays right when the millisecond counter wraps after about 49 days:
    // created at 4294967290 and read at 10 gives 16. Spans longer than one wrap cannot be told
    // apart.
    return juce::Time::getMillisecondCounter() - creationTime;
}

bool SK_PluginProcessor::isRunningInReason (const juce::String& hostExecutablePath)
{
    // Paths made on Windows still split at their backslashes.
    const auto fileName = juce::File::createFileWithoutCheckingPath (hostExecutablePath.replaceCharacter ('\\', '/'))
                              .getFileName();
    // Only the file name counts, and case matters: a host in a folder called Reason is not matched
    // by its folder.
    return fileName.contains ("Reason");
}

bool SK_PluginProcessor::isRunningInReason()
{
    return isRunningInReason (juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFullPathName());
}

// For "1.4.2", index 1 gives 4. An index outside 0 to 2 or a part that is not there gives 0.
int SK_PluginProcessor::getPluginVersionPart (const juce::String& versionLiteral, int index)
{
    juce::StringArray tokens;
    tokens.addTokens (versionLiteral, ".", {});

    if (! juce::isPositiveAndBelow (index, 3) || index >= tokens.size())
        return 0;

    return tokens[index].getIntValue();
}

int SK_PluginProcessor::getPluginVersionPart (int index)
{
    return getPluginVersionPart (SK_Product::version(), index);
}

void SK_PluginProcessor::showWarningMessage (const juce::String& text)
{
    // A host without a display (a render farm, a headless test) cannot show
    // the box, and JUCE's alert window would crash it.
    if (text.isEmpty() || juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        return;

    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, SK_Product::warningTitle(), text);
}

namespace
{
    struct WarningRecord
    {
        juce::CriticalSection lock;
        juce::StringArray causes;
        std::function<void (const juce::String&)> presenter;
    };

    // A function-local static is created on first use, thread-safely, and shared by all processor
    // instances in the process, so a second instance does not repeat a warning.
    WarningRecord& warningRecord()
    {
        static WarningRecord record;
        return record;
    }
}

// Returns true only for the call that raises the cause first. Test and add share one lock, so two
// threads cannot both win.
bool SK_PluginProcessor::warnOnce (const juce::String& cause, const juce::String& text)
{
    auto& record = warningRecord();

    {
        const juce::ScopedLock sl (record.lock);

        if (record.causes.contains (cause))
            return false;

        record.causes.add (cause);
    }

    // Posted, so the caller may be on any thread and does not wait for the user.
    juce::MessageManager::callAsync ([text]
    {
        auto& r = warningRecord();
        std::function<void (const juce::String&)> presenter;

        {
            const juce::ScopedLock sl (r.lock);
            // Copied out so that the presenter runs without the lock and cannot hold up other
            // threads that raise warnings.
            presenter = r.presenter;
        }

        if (presenter)
            presenter (text);
        else
            showWarningMessage (text);
    });

    return true;
}

void SK_PluginProcessor::reportSettingsProblems (const SK_PluginSettings& settings)
{
    if (settings.readFailed)
        warnOnce ("settings-read", settings.describeReadFailure());

    if (settings.saveFailed)
        warnOnce ("settings-save", settings.describeSaveFailure());
}

bool SK_PluginProcessor::writePresetFile (const juce::File& file, const std::function<void (juce::XmlElement&)>& write)
{
    juce::XmlElement element (SK_Product::stateTag());
    write (element);
    return SK_StateXml::writeToFile (element, file);
}

// With exactTag the name must equal the product's own tag; otherwise SK_StateXml decides which
// tags are accepted.
static bool isStateTag (const juce::XmlElement& element, bool exactTag)
{
    return exactTag ? element.getTagName() == SK_Product::stateTag() : SK_StateXml::hasStateTag (element);
}

// An unreadable file or a wrong tag returns false before readPresetXml() is reached, so nothing
// has been changed by then.
bool SK_PluginProcessor::readPresetFile (const juce::File& file, bool exactTag)
{
    if (auto xml = SK_GuardedReader::parseXmlFile (file))
        if (isStateTag (*xml, exactTag))
            return readPresetXml (*xml, false);

    return false;
}

// On a wrong tag the preset name and the three outputs stay untouched. A missing version attribute
// reads as 0.
bool SK_PluginProcessor::readStateHead (const juce::XmlElement& element, int& major, int& minor, int& revision, bool exactTag)
{
    if (! isStateTag (element, exactTag))
        return false;

    setCurrentPresetName (element.getStringAttribute ("presetName"));
    major = element.getIntAttribute ("majorVersion", 0);
    minor = element.getIntAttribute ("minorVersion", 0);
    revision = element.getIntAttribute ("revisionVersion", 0);
    return true;
}

void SK_PluginProcessor::loadStartupPreset (SK_PluginSettings& settings, const std::function<bool (const juce::File&)>& load)
{
    if (! settings.findPresetFile ("00 - INIT"))
        return;

    // No user chose it: the values are no edit; the host reads them when it
    // connects.
    const ScopedQuietValues quiet (*this);
    // Set before the load, so a name the loader takes from the file itself can still replace it. A
    // failed load clears it again.
    setCurrentPresetName (settings.getFoundPresetName());

    if (! load (settings.getFoundPresetFile()))
    {
        setCurrentPresetName ({});
        // The path is part of the cause, so each preset file that fails gets a warning of its own.
        warnOnce ("preset:" + settings.getFoundPresetFile().getFullPathName(),
                  "The preset \"" + settings.getFoundPresetName() + "\" could not be loaded.");
    }
}

// Returns a copy made while the lock is held, so the caller can read it freely.
juce::StringArray SK_PluginProcessor::getRaisedWarnings()
{
    auto& record = warningRecord();
    const juce::ScopedLock sl (record.lock);
    return record.causes;
}

void SK_PluginProcessor::setWarningPresenter (std::function<void (const juce::String&)> presenter)
{
    auto& record = warningRecord();
    const juce::ScopedLock sl (record.lock);
    record.presenter = std::move (presenter);
}

// Lets every cause be raised again; the presenter stays in place.
void SK_PluginProcessor::forgetRaisedWarnings()
{
    auto& record = warningRecord();
    const juce::ScopedLock sl (record.lock);
    record.causes.clear();
}

static bool isMonoOrStereo (const juce::AudioChannelSet& set)
{
    return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
}

juce::AudioProcessor::BusesProperties SK_PluginProcessor::stereoBuses()
{
    return BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                            .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

// Accepts mono to stereo and stereo to stereo. Mono output is refused, and so is a disabled input,
// which matches neither case.
bool SK_PluginProcessor::busesStereoOutput (const BusesLayout& layout)
{
    const auto in = layout.getMainInputChannelSet(), out = layout.getMainOutputChannelSet();

    if (! isMonoOrStereo (out) || out == juce::AudioChannelSet::mono())
        return false;

    if (in == juce::AudioChannelSet::mono())
        return true;

    return in == out;
}

// Accepts mono to mono and stereo to stereo only.
bool SK_PluginProcessor::busesSameInAndOut (const BusesLayout& layout)
{
    const auto in = layout.getMainInputChannelSet(), out = layout.getMainOutputChannelSet();
    return isMonoOrStereo (out) && in == out;
}

// Accepts what busesSameInAndOut() does plus mono to stereo; stereo to mono is refused.
bool SK_PluginProcessor::busesMonoOrStereo (const BusesLayout& layout)
{
    const auto in = layout.getMainInputChannelSet(), out = layout.getMainOutputChannelSet();

    if (! isMonoOrStereo (out))
        return false;

    if (in == juce::AudioChannelSet::mono() && out == juce::AudioChannelSet::stereo())
        return true;

    return in == out;
}
