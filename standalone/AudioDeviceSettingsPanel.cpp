/*
 * Shows the state of the current audio device as a column of controls and turns each user choice
 * into a new device setup. A choice runs through updateConfig or flipEnablement, which read the
 * manager's present setup, change a few fields and hand it back. The manager's change message then
 * brings the panel to updateAllControls, which creates, refills or deletes controls to fit the
 * device now open. The manager therefore holds the real state and the controls only mirror it.
 * Layout needs an SK_AudioDeviceSelectorComponent above the panel, and the panel sets its own
 * height from what it placed.
 */
#include "AudioDeviceSettingsPanel.h"

namespace sonderik
{

// Linear search of the short fixed table; a size of 480, for example, matches nothing and returns
// false.
bool AudioDeviceSettingsPanel::isListedBufferSize (int size) noexcept
{
    for (auto s : listedBufferSizes)
        if (s == size)
            return true;

    return false;
}

// The time is size * 1000 / sampleRate with one decimal: 512 samples at 44100 Hz give "512 samples
// (11.6 ms)".
juce::String AudioDeviceSettingsPanel::bufferSizeText (int size, double sampleRate)
{
    // A device can report no rate, and dividing by zero would print a meaningless time, so 48000
    // Hz stands in and 480 samples read as 10.0 ms.
    if (sampleRate <= 0.0)
        sampleRate = 48000.0;

    return juce::String (size) + " samples (" + juce::String (size * 1000.0 / sampleRate, 1) + " ms)";
}

//==============================================================================
AudioDeviceSettingsPanel::AudioDeviceSettingsPanel (juce::AudioIODeviceType& t, const AudioDeviceSetupDetails& setupDetails,
                                                    bool /*hideAdvancedOptionsWithButton*/)
    : type (t), setup (setupDetails)
{
    // JUCE requires a scan before a device type is asked for its names, which addNamesToDeviceBox
    // does later. No controls are built here; the owner calls updateAllControls once the panel has
    // a parent.
    type.scanForDevices();
    setup.manager->addChangeListener (this);
}

AudioDeviceSettingsPanel::~AudioDeviceSettingsPanel()
{
    // The manager keeps a raw listener pointer, so it must still exist here and must not call this
    // panel afterwards.
    setup.manager->removeChangeListener (this);
}

int AudioDeviceSettingsPanel::getLowestY() const
{
    // Starting at 0 gives an empty panel a lowest point of 0.
    int y = 0;

    for (auto* c : getChildren())
        y = juce::jmax (y, c->getBottom());

    return y;
}

// Works down the column r, cutting one strip per control that exists, so missing controls leave no
// gap. The left 35 percent stays free for the labels, and the final y becomes the panel's height.
void AudioDeviceSettingsPanel::resized()
{
    auto* parent = findParentComponentOfClass<SK_AudioDeviceSelectorComponent>();

    // The row height belongs to the selector component, so nothing can be placed until the panel
    // has been added to it.
    if (parent == nullptr)
        return;

    // The 3000 is only spare height to cut from. A panel 400 wide gets a column from x 140 that is
    // 240 wide.
    juce::Rectangle<int> r (juce::roundToInt (getWidth() * 0.35), 0, juce::roundToInt (getWidth() * 0.6), 3000);

    const auto h = parent->getItemHeight();
    const auto space = h / 4;

    if (outputDeviceDropDown != nullptr)
    {
        auto row = r.removeFromTop (h);

        if (testButton != nullptr)
        {
            // The button must be fitted to its text first, because its resulting width decides how
            // much is taken from the row.
            testButton->changeWidthToFitText (h);
            testButton->setBounds (row.removeFromRight (testButton->getWidth()));
            row.removeFromRight (space);
        }

        outputDeviceDropDown->setBounds (row);
        r.removeFromTop (space);
    }

    if (inputDeviceDropDown != nullptr)
    {
        auto row = r.removeFromTop (h);

        // The meter copies the Test button's width so both rows end their boxes at the same x;
        // without that button it takes a sixth of the row. It is created together with the input
        // box, so it needs no null test of its own.
        inputLevelMeter->setBounds (row.removeFromRight (testButton != nullptr ? testButton->getWidth() : row.getWidth() / 6));
        row.removeFromRight (space);
        inputDeviceDropDown->setBounds (row);
        r.removeFromTop (space);
    }

    auto placeChannelList = [&] (ChannelSelectorListBox* list, juce::Label* label)
    {
        if (list == nullptr)
            return;

        // The row height must be set before getBestHeight is called, since that method computes in
        // whole rows.
        list->setRowHeight (juce::jmin (22, h));
        list->setBounds (r.removeFromTop (list->getBestHeight (100)));

        // Placed after the list, because an attached label moves itself whenever its owner moves.
        // This centres a label of height h on the list instead of stretching it to the list's full
        // height.
        if (label != nullptr)
            label->setBounds (0, list->getBounds().getCentreY() - h / 2, r.getX(), h);

        r.removeFromTop (space);
    };

    placeChannelList (outputChanList.get(), outputChanLabel.get());
    placeChannelList (inputChanList.get(), inputChanLabel.get());

    r.removeFromTop (space * 2);

    if (sampleRateDropDown != nullptr)
    {
        sampleRateDropDown->setVisible (true);
        sampleRateDropDown->setBounds (r.removeFromTop (h));
        r.removeFromTop (space);
    }

    if (bufferSizeDropDown != nullptr)
    {
        bufferSizeDropDown->setVisible (true);
        bufferSizeDropDown->setBounds (r.removeFromTop (h));
        r.removeFromTop (space);
    }

    r.removeFromTop (space);

    if (showUIButton != nullptr || resetDeviceButton != nullptr)
    {
        auto buttons = r.removeFromTop (h);

        if (showUIButton != nullptr)
        {
            showUIButton->setVisible (true);
            showUIButton->changeWidthToFitText (h);
            showUIButton->setBounds (buttons.removeFromLeft (showUIButton->getWidth()));
            buttons.removeFromLeft (space);
        }

        if (resetDeviceButton != nullptr)
        {
            resetDeviceButton->setVisible (true);
            resetDeviceButton->changeWidthToFitText (h);
            resetDeviceButton->setBounds (buttons.removeFromLeft (resetDeviceButton->getWidth()));
        }

        r.removeFromTop (space);
    }

    // JUCE calls resized again only when the size really changes. A second pass at the same width
    // ends at the same y, so the nested call settles.
    setSize (getWidth(), r.getY());
}

// Applies one kind of change per call, with the device flags tested first, then sample rate, then
// buffer size. The other fields keep what the manager reports, and an error text from the manager
// ends up in a message box.
void AudioDeviceSettingsPanel::updateConfig (bool updateOutputDevice, bool updateInputDevice,
                                             bool updateSampleRate, bool updateBufferSize)
{
    auto config = setup.manager->getAudioDeviceSetup();
    juce::String error;

    if (updateOutputDevice || updateInputDevice)
    {
        // The "none" entry has ID -1 and becomes an empty name, which tells the manager to use no
        // device. Its visible text must not be passed on as a device name.
        if (outputDeviceDropDown != nullptr)
            config.outputDeviceName = outputDeviceDropDown->getSelectedId() < 0 ? juce::String()
                                                                                : outputDeviceDropDown->getText();

        if (inputDeviceDropDown != nullptr)
            config.inputDeviceName = inputDeviceDropDown->getSelectedId() < 0 ? juce::String()
                                                                              : inputDeviceDropDown->getText();

        // Such a type opens one device for both directions and has no input box, so the output
        // name is copied to the input.
        if (! type.hasSeparateInputsAndOutputs())
            config.inputDeviceName = config.outputDeviceName;

        // The old channel choice belonged to the previous device and may not fit the new one, so
        // the side that changed goes back to its default channels.
        if (updateInputDevice)
            config.useDefaultInputChannels = true;
        else
            config.useDefaultOutputChannels = true;

        error = setup.manager->setAudioDeviceSetup (config, true);

        // The request may have failed or opened something else, so both boxes are set again from
        // the device the manager now holds.
        showCorrectDeviceName (inputDeviceDropDown.get(), true);
        showCorrectDeviceName (outputDeviceDropDown.get(), false);

        updateControlPanelButton();
        resized();
    }
    else if (updateSampleRate)
    {
        // Item IDs are the rates themselves, so 48000 is both ID and value. An ID of 0 means no
        // item is selected, and then nothing is sent.
        if (sampleRateDropDown->getSelectedId() > 0)
        {
            config.sampleRate = sampleRateDropDown->getSelectedId();
            error = setup.manager->setAudioDeviceSetup (config, true);
        }
    }
    else if (updateBufferSize)
    {
        // As with the rates, the ID is the buffer size in samples, and 0 means no selection.
        if (bufferSizeDropDown->getSelectedId() > 0)
        {
            config.bufferSize = bufferSizeDropDown->getSelectedId();
            error = setup.manager->setAudioDeviceSetup (config, true);
        }
    }

    // The box is asynchronous, so this method returns before the user has closed it.
    if (error.isNotEmpty())
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                TRANS ("Error when trying to open audio device!"), error);
}

// Brings all controls in line with the manager. It runs once from the owner and again on each
// change message, so every helper must cope with controls that already exist.
void AudioDeviceSettingsPanel::updateAllControls()
{
    updateOutputsComboBox();
    updateInputsComboBox();
    updateControlPanelButton();
    updateResetButton();

    if (auto* currentDevice = setup.manager->getCurrentAudioDevice())
    {
        auto updateChannelList = [&] (std::unique_ptr<ChannelSelectorListBox>& list, std::unique_ptr<juce::Label>& label,
                                      ChannelSelectorListBox::BoxType boxType, const juce::StringArray& names,
                                      int minChannels, int maxChannels, const juce::String& noItems, const juce::String& labelText)
        {
            // The list appears only if channels are wanted and there is a real choice. With 2
            // channel names and a minimum of 2, all must stay on and the list is removed; with a
            // minimum of 0 it is shown.
            if (maxChannels > 0 && minChannels < names.size())
            {
                if (list == nullptr)
                {
                    list = std::make_unique<ChannelSelectorListBox> (setup, boxType, TRANS (noItems));
                    addAndMakeVisible (list.get());
                    label = std::make_unique<juce::Label> (juce::String(), TRANS (labelText));
                    label->setJustificationType (juce::Justification::centredRight);
                    // Attaching also adds the label to the list's parent, so it needs no
                    // addAndMakeVisible of its own.
                    label->attachToComponent (list.get(), true);
                }

                // An existing list must be reloaded too, because the open device may have changed
                // and brought other channel names.
                list->refresh();
            }
            else
            {
                label.reset();
                list.reset();
            }
        };

        updateChannelList (outputChanList, outputChanLabel, ChannelSelectorListBox::audioOutputType,
                           currentDevice->getOutputChannelNames(), setup.minNumOutputChannels, setup.maxNumOutputChannels,
                           "(no audio output channels found)", "Active output channels:");
        updateChannelList (inputChanList, inputChanLabel, ChannelSelectorListBox::audioInputType,
                           currentDevice->getInputChannelNames(), setup.minNumInputChannels, setup.maxNumInputChannels,
                           "(no audio input channels found)", "Active input channels:");

        updateSampleRateComboBox (currentDevice);
        updateBufferSizeComboBox (currentDevice);
    }
    else
    {
        // Without an open device there are no channels, rates or sizes to offer. Only the device
        // boxes stay, set to "none", so the user can pick another device.
        inputChanLabel.reset();
        outputChanLabel.reset();
        sampleRateLabel.reset();
        bufferSizeLabel.reset();
        inputChanList.reset();
        outputChanList.reset();
        sampleRateDropDown.reset();
        bufferSizeDropDown.reset();

        if (outputDeviceDropDown != nullptr)
            outputDeviceDropDown->setSelectedId (-1, juce::dontSendNotification);

        if (inputDeviceDropDown != nullptr)
            inputDeviceDropDown->setSelectedId (-1, juce::dontSendNotification);
    }

    sendLookAndFeelChange();
    resized();
    setSize (getWidth(), getLowestY() + 4);
}

void AudioDeviceSettingsPanel::updateOutputsComboBox()
{
    // A type with shared devices needs this box even when no outputs are wanted, as it is then the
    // only place to choose the device. Its label reads "Device:" in that case.
    if (setup.maxNumOutputChannels > 0 || ! type.hasSeparateInputsAndOutputs())
    {
        if (outputDeviceDropDown == nullptr)
        {
            outputDeviceDropDown = std::make_unique<juce::ComboBox>();
            outputDeviceDropDown->onChange = [this] { updateConfig (true, false, false, false); };
            addAndMakeVisible (outputDeviceDropDown.get());

            outputDeviceLabel = std::make_unique<juce::Label> (juce::String(),
                                                               type.hasSeparateInputsAndOutputs() ? TRANS ("Output:")
                                                                                                  : TRANS ("Device:"));
            outputDeviceLabel->attachToComponent (outputDeviceDropDown.get(), true);

            // The Test button is made only when outputs are wanted, so other code must treat it as
            // possibly null.
            if (setup.maxNumOutputChannels > 0)
            {
                testButton = std::make_unique<juce::TextButton> (TRANS ("Test"), TRANS ("Plays a test tone"));
                addAndMakeVisible (testButton.get());
                testButton->onClick = [this] { setup.manager->playTestSound(); };
            }
        }

        // Names are refilled on every update, while the box and its callback are made once.
        addNamesToDeviceBox (*outputDeviceDropDown, false);
    }

    showCorrectDeviceName (outputDeviceDropDown.get(), false);
}

void AudioDeviceSettingsPanel::updateInputsComboBox()
{
    // With shared devices the output box already selects both directions, so no input box is made
    // and the pointer stays null.
    if (setup.maxNumInputChannels > 0 && type.hasSeparateInputsAndOutputs())
    {
        if (inputDeviceDropDown == nullptr)
        {
            inputDeviceDropDown = std::make_unique<juce::ComboBox>();
            inputDeviceDropDown->onChange = [this] { updateConfig (false, true, false, false); };
            addAndMakeVisible (inputDeviceDropDown.get());

            inputDeviceLabel = std::make_unique<juce::Label> (juce::String(), TRANS ("Input:"));
            inputDeviceLabel->attachToComponent (inputDeviceDropDown.get(), true);

            inputLevelMeter = std::make_unique<SK_SimpleDeviceManagerInputLevelMeter> (*setup.manager);
            addAndMakeVisible (inputLevelMeter.get());
        }

        addNamesToDeviceBox (*inputDeviceDropDown, true);
    }

    showCorrectDeviceName (inputDeviceDropDown.get(), true);
}

// The button is dropped and made anew on each call, so it exists exactly when the current device
// has a control panel. The layout runs afterwards in both cases to close or open its gap.
void AudioDeviceSettingsPanel::updateControlPanelButton()
{
    auto* currentDevice = setup.manager->getCurrentAudioDevice();
    showUIButton.reset();

    if (currentDevice != nullptr && currentDevice->hasControlPanel())
    {
        showUIButton = std::make_unique<juce::TextButton> (TRANS ("Control Panel"),
                                                           TRANS ("Opens the device's own control panel"));
        addAndMakeVisible (showUIButton.get());
        showUIButton->onClick = [this] { showDeviceUIPanel(); };
    }

    resized();
}

// Shown under the same condition as the control panel button, but an existing button is kept. The
// early return guards it; no device, or one without a panel, falls through to the deletion at the
// end.
void AudioDeviceSettingsPanel::updateResetButton()
{
    if (auto* currentDevice = setup.manager->getCurrentAudioDevice())
    {
        if (currentDevice->hasControlPanel())
        {
            if (resetDeviceButton == nullptr)
            {
                resetDeviceButton = std::make_unique<juce::TextButton> (TRANS ("Reset Device"),
                    TRANS ("Resets the audio interface - sometimes needed after changing a device's properties in its custom control panel"));
                addAndMakeVisible (resetDeviceButton.get());
                resetDeviceButton->onClick = [this] { resetDevice(); };
                resized();
            }

            return;
        }
    }

    resetDeviceButton.reset();
}

void AudioDeviceSettingsPanel::updateSampleRateComboBox (juce::AudioIODevice* currentDevice)
{
    if (sampleRateDropDown == nullptr)
    {
        sampleRateDropDown = std::make_unique<juce::ComboBox>();
        addAndMakeVisible (sampleRateDropDown.get());

        sampleRateLabel = std::make_unique<juce::Label> (juce::String(), TRANS ("Sample rate:"));
        sampleRateLabel->attachToComponent (sampleRateDropDown.get(), true);
    }
    else
    {
        sampleRateDropDown->clear();
        sampleRateDropDown->onChange = nullptr;
    }

    for (auto rate : currentDevice->getAvailableSampleRates())
    {
        // ComboBox IDs are integers, so the rate is rounded and used as the ID that updateConfig
        // reads back.
        const auto intRate = juce::roundToInt (rate);
        sampleRateDropDown->addItem (juce::String (intRate) + " Hz", intRate);
    }

    // ComboBox selects the item whose text equals the one set, so this string must be built
    // exactly like the items above. A rate missing from the list is still displayed, but with ID
    // 0.
    sampleRateDropDown->setText (juce::String (juce::roundToInt (currentDevice->getCurrentSampleRate())) + " Hz",
                                 juce::dontSendNotification);
    sampleRateDropDown->onChange = [this] { updateConfig (false, false, true, false); };
}

void AudioDeviceSettingsPanel::updateBufferSizeComboBox (juce::AudioIODevice* currentDevice)
{
    if (bufferSizeDropDown == nullptr)
    {
        bufferSizeDropDown = std::make_unique<juce::ComboBox>();
        addAndMakeVisible (bufferSizeDropDown.get());

        bufferSizeLabel = std::make_unique<juce::Label> (juce::String(), TRANS ("Audio buffer size:"));
        bufferSizeLabel->attachToComponent (bufferSizeDropDown.get(), true);
    }
    else
    {
        bufferSizeDropDown->clear();
        bufferSizeDropDown->onChange = nullptr;
    }

    // Read here so that every entry shows its duration at the rate now in use: 256 samples read
    // 5.3 ms at 48000 Hz and 5.8 ms at 44100 Hz.
    const auto currentRate = currentDevice->getCurrentSampleRate();

    for (auto bs : currentDevice->getAvailableBufferSizes())
        if (isListedBufferSize (bs))
            bufferSizeDropDown->addItem (bufferSizeText (bs, currentRate), bs);

    // If the current size is not among the listed ones, no item matches and the box shows no text.
    bufferSizeDropDown->setSelectedId (currentDevice->getCurrentBufferSizeSamples(), juce::dontSendNotification);
    bufferSizeDropDown->onChange = [this] { updateConfig (false, false, false, true); };
}

void AudioDeviceSettingsPanel::addNamesToDeviceBox (juce::ComboBox& combo, bool isInputs)
{
    const auto devs = type.getDeviceNames (isInputs);

    combo.clear (juce::dontSendNotification);

    // IDs are the index in the type's own name list plus one, as ComboBox reserves 0 for no
    // selection. Skipped blank names still count: for "A", "", "C" the IDs are 1 and 3, which
    // showCorrectDeviceName relies on.
    for (int i = 0; i < devs.size(); ++i)
        if (devs[i].isNotEmpty())
            combo.addItem (devs[i], i + 1);

    combo.addItem (SK_AudioDeviceSelectorComponent::getNoDeviceString(), -1);
    // Starts on "none" without a callback; the callers then select the real device through
    // showCorrectDeviceName.
    combo.setSelectedId (-1, juce::dontSendNotification);
}

// Selects the entry of the open device without triggering updateConfig. Accepts null, since
// callers pass boxes that may not have been created.
void AudioDeviceSettingsPanel::showCorrectDeviceName (juce::ComboBox* box, bool isInput)
{
    if (box == nullptr)
        return;

    const auto index = type.getIndexOfDevice (setup.manager->getCurrentAudioDevice(), isInput);

    // Index 0 becomes ID 1, matching addNamesToDeviceBox. An index of -1 is passed on unchanged
    // and is the ID of the "none" entry.
    box->setSelectedId (index < 0 ? index : index + 1, juce::dontSendNotification);

    // Only the output side decides whether a test tone can be played, so calls for the input box
    // leave the button alone.
    if (testButton != nullptr && ! isInput)
        testButton->setEnabled (index >= 0);
}

void AudioDeviceSettingsPanel::showDeviceUIPanel()
{
    auto* device = setup.manager->getCurrentAudioDevice();

    if (device == nullptr)
        return;

    // Keeps the program's windows from taking input while the device's own
    // panel is up.
    juce::Component modalWindow;
    modalWindow.setOpaque (true);
    modalWindow.addToDesktop (0);
    modalWindow.enterModalState();

    // True means the device settings changed and it must be reopened. Closing deletes the device
    // object, so the local pointer must not be used from here on.
    if (device->showControlPanel())
    {
        setup.manager->closeAudioDevice();
        setup.manager->restartLastAudioDevice();

        // The device's panel may have left another window in front, so this program's window is
        // raised and given focus again.
        if (auto* top = getTopLevelComponent())
            top->toFront (true);
    }
}

void AudioDeviceSettingsPanel::resetDevice()
{
    // Closing first makes the manager open the last used device afresh with its remembered setup.
    setup.manager->closeAudioDevice();
    setup.manager->restartLastAudioDevice();
}

//==============================================================================
AudioDeviceSettingsPanel::ChannelSelectorListBox::ChannelSelectorListBox (const AudioDeviceSetupDetails& setupDetails,
                                                                          BoxType boxType, const juce::String& noItemsText)
    : TickListBox (noItemsText), setup (setupDetails), type (boxType)
{
    // Loads the names at once, so the list has its rows before it is first measured or painted.
    refresh();
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::refresh()
{
    // Cleared first so that without a device the list is empty and the base class draws its "no
    // items" message.
    items.clear();

    if (auto* currentDevice = setup.manager->getCurrentAudioDevice())
        items = type == audioInputType ? currentDevice->getInputChannelNames()
                                       : currentDevice->getOutputChannelNames();

    updateContent();
    repaint();
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    // JUCE may ask for rows past the end, and the names can shrink between a layout and a paint.
    if (! juce::isPositiveAndBelow (row, items.size()))
        return;

    g.fillAll (findColour (juce::ListBox::backgroundColourId));

    // The tick is read from the manager at every paint and not stored, so a repaint is enough to
    // show a changed setup. Row number and channel bit are the same index.
    const auto config = setup.manager->getAudioDeviceSetup();
    const auto enabled = type == audioInputType ? config.inputChannels[row] : config.outputChannels[row];

    paintTickRow (g, row, width, height, false, enabled);
}

// Works on the caller's mask only. With a maximum of 2 and channels 0 and 1 on, choosing 3 clears
// 0 and leaves 1 and 3. With 2 and 3 on, choosing 0 clears the highest, 3, and leaves 0 and 2.
void AudioDeviceSettingsPanel::ChannelSelectorListBox::flipBit (juce::BigInteger& chans, int index, int minNumber, int maxNumber)
{
    const auto numActive = chans.countNumberOfSetBits();

    if (chans[index])
    {
        // At the minimum the click has no effect, so the last required channel cannot be switched
        // off.
        if (numActive > minNumber)
            chans.setBit (index, false);
    }
    else
    {
        // A full mask gives up one channel to make room. The test for more than zero skips this
        // when no bit is set, as there is then nothing to clear.
        if (numActive >= maxNumber && numActive > 0)
        {
            const auto firstActiveChan = chans.findNextSetBit (0);
            chans.clearBit (index > firstActiveChan ? firstActiveChan : chans.getHighestBit());
        }

        chans.setBit (index, true);
    }
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::flipEnablement (int row)
{
    if (! juce::isPositiveAndBelow (row, items.size()))
        return;

    auto config = setup.manager->getAudioDeviceSetup();

    if (type == audioInputType)
    {
        // With the default flag still set, the manager would replace the edited mask with its own
        // default channels.
        config.useDefaultInputChannels = false;
        flipBit (config.inputChannels, row, setup.minNumInputChannels, setup.maxNumInputChannels);
    }
    else
    {
        config.useDefaultOutputChannels = false;
        flipBit (config.outputChannels, row, setup.minNumOutputChannels, setup.maxNumOutputChannels);
    }

    setup.manager->setAudioDeviceSetup (config, true);
}

// Gives a height of whole rows, at least 2, plus the outline on both sides. With rows of 22, an
// outline of 1 and a limit of 100, at most 100 / 22 = 4 rows fit: 8 channels give 90 and 1 channel
// gives 46. The inner jmax keeps the upper limit from falling below 2.
int AudioDeviceSettingsPanel::ChannelSelectorListBox::getBestHeight (int maxHeight)
{
    return getRowHeight() * juce::jlimit (2, juce::jmax (2, maxHeight / getRowHeight()), getNumRows())
         + getOutlineThickness() * 2;
}

} // namespace sonderik
