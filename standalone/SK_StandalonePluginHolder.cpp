/*
 * Runs one processor on the computer's audio and MIDI devices and keeps its state, the device
 * setup and the mute choice in an optional property set. Construction makes the processor, opens
 * the devices, restores the state and then hands the processor to the player; destruction takes
 * these apart in a fixed order. Audio goes from the device manager to the block-size limiter, on
 * to the holder's callback, which swaps in silence while muted, and from there to the player. The
 * mute choice lives in a Value for the user interface and is copied to an atomic flag for the
 * audio callback. With no property set the program still runs, but nothing is remembered.
 */
#include "SK_StandalonePluginHolder.h"
#include "SK_StandaloneFilterWindow.h"
#include "SK_GuardedReader.h"

namespace sonderik
{

// The processor has to exist before init, because the channel counts come from its main buses when
// no channel configuration was passed.
SK_StandalonePluginHolder::SK_StandalonePluginHolder (juce::PropertySet* settingsToUse,
                                                      bool takeOwnershipOfSettings,
                                                      const juce::String& preferredDefaultDeviceName,
                                                      const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
                                                      const juce::Array<PluginInOuts>& channels,
                                                      bool shouldAutoOpenMidiDevices)
    : settings (settingsToUse, takeOwnershipOfSettings),
      channelConfiguration (channels),
      autoOpenMidiDevices (shouldAutoOpenMidiDevices),
      dialogs (SK_StandaloneDialogs::defaults())
{
    // A Value tells its listeners asynchronously, so muteInput follows a little later. The flag
    // starts out true itself, which keeps the input silent in between.
    shouldMuteInput.addListener (this);
    shouldMuteInput = true;

    // A virtual call made while constructing runs this class's createPlugin, not a subclass's
    // override. The same goes for deletePlugin in the destructor.
    createPlugin();

    // Copied, so the caller's setup need not outlive the constructor.
    if (preferredSetupOptions != nullptr)
        options = std::make_unique<juce::AudioDeviceManager::AudioDeviceSetup> (*preferredSetupOptions);

    init (getNumInputChannels() > 0, preferredDefaultDeviceName);
}

// The device setup is stored on the way out, but the processor's state is not: savePluginState has
// to be called while the processor still exists.
SK_StandalonePluginHolder::~SK_StandalonePluginHolder()
{
    stopTimer();
    // The player lets go of the processor here while the device may still be running; the
    // callbacks are removed in the next step.
    deletePlugin();
    shutDownAudioDevices();
}

// Both callbacks are registered before a device opens, so the limiter and the player hear about
// its start. The stored state goes in before startPlaying, so the player's first block already
// uses it. The empty MIDI identifier means all enabled inputs.
void SK_StandalonePluginHolder::init (bool enableAudioInput, const juce::String& preferredDefaultDeviceName)
{
    deviceManager.addAudioCallback (&maxSizeEnforcer);
    deviceManager.addMidiInputDeviceCallback ({}, &player);

    setupAudioDevices (enableAudioInput, preferredDefaultDeviceName, options.get());
    reloadPluginState();
    startPlaying();

    if (autoOpenMidiDevices)
        startTimer (500);
}

void SK_StandalonePluginHolder::createPlugin()
{
    // The wrapper type has to be set before the processor is constructed, because the base class
    // constructor reads it. It is set back to undefined afterwards so that a processor created
    // later doesn't inherit it.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    processor.reset (::createPluginFilter());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    jassert (processor != nullptr);
    processor->disableNonMainBuses();
    // Provisional values, so the processor has a plausible rate and block size before a device
    // runs. The player supplies the real ones when it prepares the processor.
    processor->setRateAndBufferSizeDetails (44100.0, 512);

    // Feedback needs a way in and a way out: 2 in and 2 out gives true, an instrument with 0 in
    // and 2 out gives false. The flag decides whether the settings dialog shows the mute button.
    processorHasPotentialFeedbackLoop = getNumInputChannels() > 0 && getNumOutputChannels() > 0;
}

void SK_StandalonePluginHolder::deletePlugin()
{
    // The player holds a plain pointer to the processor, so it must drop it before the processor
    // is destroyed.
    stopPlaying();
    processor = nullptr;
}

// The first configuration entry wins over the processor's own bus: an entry with numIns 1 gives 1
// even for a stereo processor. Later entries are not looked at. With neither a configuration nor a
// processor the count is 0.
int SK_StandalonePluginHolder::getNumInputChannels() const
{
    if (! channelConfiguration.isEmpty())
        return channelConfiguration[0].numIns;

    return processor != nullptr ? processor->getMainBusNumInputChannels() : 0;
}

int SK_StandalonePluginHolder::getNumOutputChannels() const
{
    if (! channelConfiguration.isEmpty())
        return channelConfiguration[0].numOuts;

    return processor != nullptr ? processor->getMainBusNumOutputChannels() : 0;
}

void SK_StandalonePluginHolder::startPlaying()
{
    // The player doesn't take ownership. If a device is already running, it prepares the processor
    // during this call.
    player.setProcessor (processor.get());
}

void SK_StandalonePluginHolder::stopPlaying()
{
    player.setProcessor (nullptr);
}

//==============================================================================
void SK_StandalonePluginHolder::setupAudioDevices (bool enableAudioInput, const juce::String& preferredDefaultDeviceName,
                                                   const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions)
{
    std::unique_ptr<juce::XmlElement> savedState;

    if (settings != nullptr)
    {
        savedState = SK_GuardedReader::parseXml (settings->getValue ("audioSetup"));
        // Replaces the constructor's value with the stored one. With no stored value the input
        // stays muted, so a first start can't howl through the speakers.
        shouldMuteInput.setValue (settings->getBoolValue ("shouldMuteInput", true));
    }

    // A setup the device manager wrote names its devices, empty when the user
    // chose none. One that names none at all (hand-written or damaged) is no
    // choice: it would open nothing, whatever its rate asks, so the default
    // device opens at its own rate, as it does when a stored device has gone.
    // A stored rate a named device cannot run gives way to the device's own.
    if (savedState != nullptr
        && ! (savedState->hasAttribute ("audioDeviceName") || savedState->hasAttribute ("audioOutputDeviceName")
              || savedState->hasAttribute ("audioInputDeviceName")))
        savedState.reset();

    auto totalInChannels  = getNumInputChannels();
    auto totalOutChannels = getNumOutputChannels();

    // A MIDI effect may have no audio channels at all, yet its blocks are driven by the audio
    // callback. Asking for one output makes a device open and run.
    if (totalInChannels == 0 && totalOutChannels == 0 && processor != nullptr && processor->isMidiEffect())
        totalOutChannels = 1;

    // A device that cannot be opened leaves the program running without audio;
    // the user is told, and the settings dialog is where they pick another one.
    audioDeviceError = deviceManager.initialise (enableAudioInput ? totalInChannels : 0, totalOutChannels,
                                                 savedState.get(), true, preferredDefaultDeviceName, preferredSetupOptions);

    if (audioDeviceError.isNotEmpty())
        dialogs.warning (TRANS ("Error when trying to open audio device!"), audioDeviceError);
}

void SK_StandalonePluginHolder::shutDownAudioDevices()
{
    // The setup is read while the device manager still has its device.
    saveAudioDeviceState();

    deviceManager.removeMidiInputDeviceCallback ({}, &player);
    // maxSizeEnforcer is declared after deviceManager, so it is destroyed first. Without this
    // removal the manager could call an object that is already gone.
    deviceManager.removeAudioCallback (&maxSizeEnforcer);
}

void SK_StandalonePluginHolder::saveAudioDeviceState()
{
    if (settings == nullptr)
        return;

    // createStateXml returns null while the user has made no explicit device choice. An empty
    // string is then stored and replaces any older setup.
    auto xml = deviceManager.createStateXml();
    settings->setValue ("audioSetup", xml != nullptr ? xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                                     : juce::String());
    settings->setValue ("shouldMuteInput", (bool) shouldMuteInput.getValue());
}

void SK_StandalonePluginHolder::reloadPluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;

    juce::MemoryBlock data;

    // Reads MemoryBlock's own text format, which starts with the size and is not standard Base64,
    // so the value has to come from toBase64Encoding as in savePluginState. If it is missing or
    // can't be decoded, the processor keeps the state it was created with.
    if (data.fromBase64Encoding (settings->getValue ("filterState")) && data.getSize() > 0)
        processor->setStateInformation (data.getData(), (int) data.getSize());
}

void SK_StandalonePluginHolder::savePluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;

    juce::MemoryBlock data;
    processor->getStateInformation (data);
    settings->setValue ("filterState", data.toBase64Encoding());
}

//==============================================================================
juce::String SK_StandalonePluginHolder::getFilePatterns (const juce::String& fileSuffix)
{
    if (fileSuffix.isEmpty())
        return {};

    // Both "abc" and ".abc" become "*.abc". An empty suffix returned early, which leaves the
    // chooser without a filter.
    return (fileSuffix.startsWithChar ('.') ? "*" : "*.") + fileSuffix;
}

juce::File SK_StandalonePluginHolder::getLastFile() const
{
    juce::File f;

    if (settings != nullptr)
    {
        auto path = settings->getValue ("lastStateFile");

        // A File must be built from an absolute path, so a missing or relative entry is passed
        // over and the documents folder is used. Whether the stored file still exists is not
        // checked.
        if (juce::File::isAbsolutePath (path))
            f = juce::File (path);
    }

    if (f == juce::File())
        f = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    return f;
}

void SK_StandalonePluginHolder::setLastFile (const juce::File& file)
{
    if (settings != nullptr)
        settings->setValue ("lastStateFile", file.getFullPathName());
}

// Both state choosers come through here. A chooseFile function set in dialogs takes the place of
// the system chooser; it gets the request but not the flags, so the request itself has to say
// whether it saves or loads.
void SK_StandalonePluginHolder::launchFileRequest (const SK_StandaloneDialogs::FileRequest& request, int flags,
                                                   SK_StandaloneDialogs::FileResult onResult)
{
    if (dialogs.chooseFile)
    {
        dialogs.chooseFile (request, std::move (onResult));
        return;
    }

    // Kept in a member because launchAsync returns at once and a local chooser would be destroyed
    // while still open. A new request replaces the previous chooser.
    stateFileChooser = std::make_unique<juce::FileChooser> (request.title, request.initialFile, request.pattern);
    stateFileChooser->launchAsync (flags, [onResult] (const juce::FileChooser& fc)
    {
        // A cancelled chooser gives a default File, which saveStateToFile and loadStateFromFile
        // ignore.
        onResult (fc.getResult());
    });
}

void SK_StandalonePluginHolder::askUserToSaveState (const juce::String& fileSuffix)
{
    SK_StandaloneDialogs::FileRequest request { true, TRANS ("Save current state"), getLastFile(), getFilePatterns (fileSuffix) };

    // The callback captures a plain this, so the holder must still exist when the answer comes.
    // The same holds for loading.
    launchFileRequest (request,
                       juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                           | juce::FileBrowserComponent::warnAboutOverwriting,
                       [this] (const juce::File& file) { saveStateToFile (file); });
}

void SK_StandalonePluginHolder::askUserToLoadState (const juce::String& fileSuffix)
{
    SK_StandaloneDialogs::FileRequest request { false, TRANS ("Load a saved state"), getLastFile(), getFilePatterns (fileSuffix) };

    launchFileRequest (request,
                       juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                       [this] (const juce::File& file) { loadStateFromFile (file); });
}

void SK_StandalonePluginHolder::saveStateToFile (const juce::File& file)
{
    if (file == juce::File())
        return;

    // Remembered before writing, so the next chooser starts at this file even if the write fails.
    setLastFile (file);

    juce::MemoryBlock data;

    if (processor != nullptr)
        processor->getStateInformation (data);

    // The data goes to a temporary file that then takes the target's place, so a failed write
    // doesn't leave a half-written state over the old one.
    if (! file.replaceWithData (data.getData(), data.getSize()))
        dialogs.warning (TRANS ("Error whilst saving"), TRANS ("Couldn't write to the specified file!"));
}

void SK_StandalonePluginHolder::loadStateFromFile (const juce::File& file)
{
    if (file == juce::File())
        return;

    // As with saving, the choice is remembered whether or not the file can be read.
    setLastFile (file);

    juce::MemoryBlock data;

    // Read only a regular file of a state's size: a device or a huge file
    // is reported as unreadable.
    if (SK_GuardedReader::readFileData (file, data).wasOk())
    {
        // The bytes go to the processor as they are, without the Base64 step that the settings
        // entry uses.
        if (processor != nullptr)
            processor->setStateInformation (data.getData(), (int) data.getSize());
    }
    else
    {
        dialogs.warning (TRANS ("Error whilst loading"), TRANS ("Couldn't read from the specified file!"));
    }
}

//==============================================================================
void SK_StandalonePluginHolder::showAudioSettingsDialog()
{
    int maxNumInputs = 0, maxNumOutputs = 0;

    if (! channelConfiguration.isEmpty())
    {
        maxNumInputs  = juce::jmax (0, (int) channelConfiguration[0].numIns);
        maxNumOutputs = juce::jmax (0, (int) channelConfiguration[0].numOuts);
    }

    // A main bus overrides the configured maximum for its direction: a configuration of 1 in and 1
    // out with stereo main buses ends up as 2 and 2. The configuration counts just where there is
    // no such bus.
    if (processor != nullptr)
    {
        if (auto* bus = processor->getBus (true, 0))
            maxNumInputs = juce::jmax (0, bus->getDefaultLayout().size());

        if (auto* bus = processor->getBus (false, 0))
            maxNumOutputs = juce::jmax (0, bus->getDefaultLayout().size());
    }

    auto content = std::make_unique<SettingsComponent> (*this, deviceManager, maxNumInputs, maxNumOutputs);
    content->setSize (500, 550);
    content->setToRecommendedSize();

    // Ownership moves to the launch options below, so a plain pointer is kept for the final
    // sizing. It is still valid then, because launchAsync returns without waiting for the dialog
    // to close.
    auto* settingsContent = content.get();

    juce::DialogWindow::LaunchOptions o;
    o.content.setOwned (content.release());
    o.dialogTitle                   = TRANS ("Audio/MIDI Settings");
    o.dialogBackgroundColour        = o.content->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    o.escapeKeyTriggersCloseButton  = true;
    o.useNativeTitleBar             = true;
    o.resizable                     = false;

    o.launchAsync();

    // The dialog switches to the system title bar after taking its content,
    // which stretches the content to the old frame; fit it again.
    settingsContent->setSize (500, settingsContent->getHeight());
    // Changes the height alone and keeps the current width, which is why the width is put back to
    // 500 first.
    settingsContent->setToRecommendedSize();
}

// Finds the holder through the first matching window on the desktop, so a holder without such a
// window is not found. The wrapper type checked first is the one createPlugin sets.
SK_StandalonePluginHolder* SK_StandalonePluginHolder::getInstance()
{
    if (juce::PluginHostType::getPluginLoadedAs() != juce::AudioProcessor::wrapperType_Standalone)
        return nullptr;

    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<SK_StandaloneFilterWindow*> (desktop.getComponent (i)))
            return window->getPluginHolder();

    return nullptr;
}

//==============================================================================
void SK_StandalonePluginHolder::valueChanged (juce::Value& value)
{
    // Copies the choice into the atomic flag, since a Value is not meant to be read from the audio
    // thread.
    muteInput = (bool) value.getValue();
}

void SK_StandalonePluginHolder::timerCallback()
{
    // Opens MIDI inputs as they appear; only when the owner asked for it.
    auto newMidiDevices = juce::MidiInput::getAvailableDevices();

    // Just the differences are acted on. If the list goes from A, B to B, C, then A is disabled, C
    // is enabled and B keeps whatever the user set for it. The list starts empty, so the first
    // tick enables all inputs present.
    if (newMidiDevices != lastMidiDevices)
    {
        for (auto& oldDevice : lastMidiDevices)
            if (! newMidiDevices.contains (oldDevice))
                deviceManager.setMidiInputDeviceEnabled (oldDevice.identifier, false);

        for (auto& newDevice : newMidiDevices)
            if (! lastMidiDevices.contains (newDevice))
                deviceManager.setMidiInputDeviceEnabled (newDevice.identifier, true);

        lastMidiDevices = newMidiDevices;
    }
}

void SK_StandalonePluginHolder::audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                                                  float* const* outputChannelData, int numOutputChannels,
                                                                  int numSamples, const juce::AudioIODeviceCallbackContext& context)
{
    if (muteInput)
    {
        // The silent buffer was sized when the device started, so nothing is allocated on the
        // audio thread. A device that reported a size of 0 leaves it without samples, and such
        // blocks take the other branch.
        if (emptyBuffer.getNumSamples() >= numSamples)
        {
            emptyBuffer.clear();
            inputChannelData = emptyBuffer.getArrayOfReadPointers();
            // The count may not exceed the channels the buffer has pointers for.
            numInputChannels = juce::jmin (numInputChannels, emptyBuffer.getNumChannels());
        }
        else
        {
            // The player feeds silence for inputs it is not given.
            numInputChannels = 0;
        }
    }

    player.audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels, outputChannelData,
                                             numOutputChannels, numSamples, context);
}

void SK_StandalonePluginHolder::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    auto numInputs = device->getActiveInputChannels().countNumberOfSetBits();
    auto bufferSize = device->getCurrentBufferSizeSamples();

    // Allocation belongs here, before blocks arrive. The buffer is cleared afterwards because
    // setSize doesn't promise silent contents.
    if (emptyBuffer.getNumChannels() != numInputs || emptyBuffer.getNumSamples() != bufferSize)
        emptyBuffer.setSize (numInputs, bufferSize);

    emptyBuffer.clear();

    player.audioDeviceAboutToStart (device);
    // Looked up at each device start, so the player gets the output that is the default at that
    // time.
    player.setMidiOutput (deviceManager.getDefaultMidiOutput());
}

void SK_StandalonePluginHolder::audioDeviceStopped()
{
    player.setMidiOutput (nullptr);
    player.audioDeviceStopped();
    // With no samples left, a muted block arriving before the next start would go on with zero
    // inputs.
    emptyBuffer.setSize (0, 0);
}

//==============================================================================
void SK_StandalonePluginHolder::CallbackMaxSizeEnforcer::prepare (int maximumBlockSize, int numInputs, int numOutputs)
{
    // Sizes the pointer lists in advance, so that the audio callback fills existing slots and
    // never allocates.
    maximumSize = maximumBlockSize;
    storedInputChannels.resize ((size_t) numInputs);
    storedOutputChannels.resize ((size_t) numOutputs);
}

void SK_StandalonePluginHolder::CallbackMaxSizeEnforcer::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // The limit and the lists must be ready before the inner callback hears of the start. The
    // holder sizes its silent buffer from the same device values, so a slice fits into it.
    prepare (device->getCurrentBufferSizeSamples(),
             device->getActiveInputChannels().countNumberOfSetBits(),
             device->getActiveOutputChannels().countNumberOfSetBits());

    inner.audioDeviceAboutToStart (device);
}

void SK_StandalonePluginHolder::CallbackMaxSizeEnforcer::audioDeviceStopped()
{
    inner.audioDeviceStopped();
}

void SK_StandalonePluginHolder::CallbackMaxSizeEnforcer::audioDeviceIOCallbackWithContext (
    const float* const* inputChannelData, int numInputChannels,
    float* const* outputChannelData, int numOutputChannels,
    int numSamples, const juce::AudioIODeviceCallbackContext& context)
{
    // A device that never reported its size is passed through whole.
    const auto maxLength = maximumSize > 0 ? maximumSize : numSamples;
    // Channels beyond the slots made at start are not forwarded: with 2 slots and 4 delivered
    // channels, 2 go on.
    const auto numIns  = juce::jmin ((int) storedInputChannels.size(), numInputChannels);
    const auto numOuts = juce::jmin ((int) storedOutputChannels.size(), numOutputChannels);

    // With a limit of 512, a block of 1200 samples becomes slices of 512, 512 and 176, at
    // positions 0, 512 and 1024. An empty block makes no inner call.
    for (int position = 0; position < numSamples;)
    {
        const auto length = juce::jmin (maxLength, numSamples - position);

        // The pointers are moved along rather than the samples copied, so the inner callback reads
        // and writes the device's own buffers.
        for (int i = 0; i < numIns; ++i)
            storedInputChannels[(size_t) i] = inputChannelData[i] + position;

        for (int i = 0; i < numOuts; ++i)
            storedOutputChannels[(size_t) i] = outputChannelData[i] + position;

        // All slices of a block get the same context, so any time stamp in it belongs to the whole
        // block, not to the slice.
        inner.audioDeviceIOCallbackWithContext (storedInputChannels.data(), numIns,
                                                storedOutputChannels.data(), numOuts,
                                                length, context);
        position += length;
    }
}

//==============================================================================
SK_StandalonePluginHolder::SettingsComponent::SettingsComponent (SK_StandalonePluginHolder& pluginHolder,
                                                                 juce::AudioDeviceManager& deviceManagerToUse,
                                                                 int maxAudioInputChannels, int maxAudioOutputChannels)
    : owner (pluginHolder),
      deviceSelector (deviceManagerToUse, maxAudioInputChannels, maxAudioOutputChannels,
                      pluginHolder.processor != nullptr && pluginHolder.processor->producesMidi()),
      shouldMuteLabel ("Feedback Loop:", TRANS ("Feedback Loop:")),
      shouldMuteButton (TRANS ("Mute audio input"))
{
    // Opaque means that nothing behind is drawn, so paint has to fill the whole area.
    setOpaque (true);

    shouldMuteButton.setClickingTogglesState (true);
    // The button and the holder now share one value. A click reaches valueChanged without a click
    // handler, and a change made elsewhere shows on the button.
    shouldMuteButton.getToggleStateValue().referTo (owner.shouldMuteInput);

    addAndMakeVisible (deviceSelector);

    if (owner.getProcessorHasPotentialFeedbackLoop())
    {
        addAndMakeVisible (shouldMuteButton);
        addAndMakeVisible (shouldMuteLabel);
        // The label sits to the left of the button and follows it, which is why resized doesn't
        // place it.
        shouldMuteLabel.attachToComponent (&shouldMuteButton, true);
    }
}

void SK_StandalonePluginHolder::SettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void SK_StandalonePluginHolder::SettingsComponent::resized()
{
    // Placing the selector below triggers childBoundsChanged, which would resize this component
    // again from within its own layout. The flag blocks that and is restored on return.
    const juce::ScopedValueSetter<bool> resizing (isResizing, true);

    auto r = getLocalBounds();
    const auto itemHeight = deviceSelector.getItemHeight();

    if (owner.getProcessorHasPotentialFeedbackLoop())
    {
        // At a width of 500 and an item height of 24, the button sits at x 175, y 12 and measures
        // 300 by 24. The strip taken off is 36 high, so the selector starts right under the
        // button.
        shouldMuteButton.setBounds (juce::roundToInt (getWidth() * 0.35), itemHeight / 2,
                                    juce::roundToInt (getWidth() * 0.6), itemHeight);
        r.removeFromTop (itemHeight + itemHeight / 2);
    }

    deviceSelector.setBounds (r);
}

void SK_StandalonePluginHolder::SettingsComponent::childBoundsChanged (Component* childComp)
{
    // Reacts when the selector changes its own height, so that the dialog content grows or shrinks
    // with it.
    if (! isResizing && childComp == &deviceSelector)
        setToRecommendedSize();
}

void SK_StandalonePluginHolder::SettingsComponent::setToRecommendedSize()
{
    const auto itemHeight = deviceSelector.getItemHeight();
    // Has to match the strip that resized takes off. With an item height of 24 and a selector 400
    // high, the total is 436; resized removes 36 and gives the selector its 400 back, so the size
    // settles.
    const auto extra = owner.getProcessorHasPotentialFeedbackLoop() ? itemHeight + itemHeight / 2 : 0;

    setSize (getWidth(), deviceSelector.getHeight() + extra);
}

} // namespace sonderik
