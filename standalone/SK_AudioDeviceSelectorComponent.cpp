/*
 * Builds the whole audio and MIDI settings page and keeps it in step with an AudioDeviceManager.
 * User choices go to the manager, whose change message leads back to updateAllControls; that
 * method refreshes the boxes, rebuilds the per-type settings panel when the type has changed, and
 * lays the page out again. The shared TickListBox draws tick rows and turns clicks into
 * flipEnablement, which its subclasses implement. Item IDs in the boxes are list positions plus
 * one, so each box must be filled from the same list that later decodes it.
 */
#include "SK_AudioDeviceSelectorComponent.h"
#include "AudioDeviceSettingsPanel.h"

namespace sonderik
{

// Shared by the device boxes and the MIDI output box, where this entry has ID -1.
juce::String SK_AudioDeviceSelectorComponent::getNoDeviceString()
{
    return "<< " + TRANS ("none") + " >>";
}

void SK_AudioDeviceSelectorComponent::drawTextLayout (juce::Graphics& g, juce::Component& owner, juce::StringRef text,
                                                      const juce::Rectangle<int>& textBounds, bool enabled)
{
    // The colour is also looked up in the parent components if the owner sets none. Disabled text
    // keeps 60 percent of its opacity.
    const auto textColour = owner.findColour (juce::ListBox::textColourId, true).withMultipliedAlpha (enabled ? 1.0f : 0.6f);

    juce::AttributedString attributedString { text };
    attributedString.setColour (textColour);
    // Text takes 0.6 of the row, so 22 gives a font height of 13.2. The lower limit keeps the
    // height above zero for an empty rectangle.
    attributedString.setFont (juce::jlimit (0.1f, 10000.0f, (float) textBounds.getHeight() * 0.6f));
    attributedString.setJustification (juce::Justification::centredLeft);
    attributedString.setWordWrap (juce::AttributedString::WordWrap::none);

    juce::TextLayout textLayout;
    textLayout.createLayout (attributedString, (float) textBounds.getWidth(), (float) textBounds.getHeight());
    textLayout.draw (g, textBounds.toFloat());
}

//==============================================================================
SK_AudioDeviceSelectorComponent::TickListBox::TickListBox (const juce::String& noItems)
    : juce::ListBox ({}, nullptr), noItemsMessage (noItems)
{
    // The list is its own model, so the row painting and click callbacks arrive at this object and
    // its subclasses.
    setModel (this);
    setOutlineThickness (1);
}

void SK_AudioDeviceSelectorComponent::TickListBox::paint (juce::Graphics& g)
{
    juce::ListBox::paint (g);
}

// Drawn over the children: the list's viewport is opaque when its background
// is, and would hide a message drawn underneath.
void SK_AudioDeviceSelectorComponent::TickListBox::paintOverChildren (juce::Graphics& g)
{
    juce::ListBox::paintOverChildren (g);

    // The message is centred in the upper half of the box, in a font half as high as a row.
    if (items.isEmpty())
    {
        g.setColour (juce::Colours::grey);
        g.setFont (0.5f * (float) getRowHeight());
        g.drawText (noItemsMessage, 0, 0, getWidth(), getHeight() / 2, juce::Justification::centred, true);
    }
}

// Draws one row from items[row]; the caller supplies the enabled state, as the base class does not
// know where it is kept.
void SK_AudioDeviceSelectorComponent::TickListBox::paintTickRow (juce::Graphics& g, int row, int width, int height,
                                                                 bool rowIsSelected, bool enabled)
{
    if (! juce::isPositiveAndBelow (row, items.size()))
        return;

    if (rowIsSelected)
        g.fillAll (findColour (juce::TextEditor::highlightColourId).withMultipliedAlpha (0.3f));

    // getTickX is the right edge of the tick box and also the limit used for clicks. With x 20 and
    // a height of 20, the tick is 15 wide, spans 5 to 20 and starts at y 2.5, and the text begins
    // at 25.
    const auto x = getTickX();
    const auto tickW = (float) height * 0.75f;

    getLookAndFeel().drawTickBox (g, *this, (float) x - tickW, ((float) height - tickW) * 0.5f, tickW, tickW,
                                  enabled, true, true, false);

    drawTextLayout (g, *this, items[row], { x + 5, 0, width - x - 5, height }, enabled);
}

void SK_AudioDeviceSelectorComponent::TickListBox::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    selectRow (row);

    // Only a click left of the text toggles the row. A click on the name just selects it, so
    // browsing the list changes no device.
    if (e.x < getTickX())
        flipEnablement (row);
}

//==============================================================================
SK_AudioDeviceSelectorComponent::MidiInputSelectorComponentListBox::MidiInputSelectorComponentListBox (
    juce::AudioDeviceManager& dm, const juce::String& noItems)
    : TickListBox (noItems), deviceManager (dm)
{
    // Fills the list at once, so it can be measured by getBestHeight before the first change
    // message.
    syncDevices();
}

// Rebuilds devices and items in the same order. Both must change together, because a row number is
// used as an index into either.
void SK_AudioDeviceSelectorComponent::MidiInputSelectorComponentListBox::syncDevices()
{
    devices = juce::MidiInput::getAvailableDevices();
    items.clearQuick();

    for (auto& d : devices)
        items.add (d.name);

    // The row count must be refreshed when devices come or go, and repaint is needed even if it
    // stays the same, since the ticks may differ.
    updateContent();
    repaint();
}

void SK_AudioDeviceSelectorComponent::MidiInputSelectorComponentListBox::paintListBoxItem (int row, juce::Graphics& g,
                                                                                           int width, int height, bool rowSelected)
{
    // The enabled state is asked of the manager at each paint, by identifier, so no copy here can
    // go stale.
    if (juce::isPositiveAndBelow (row, devices.size()))
        paintTickRow (g, row, width, height, rowSelected, deviceManager.isMidiInputDeviceEnabled (devices[row].identifier));
}

void SK_AudioDeviceSelectorComponent::MidiInputSelectorComponentListBox::flipEnablement (int row)
{
    if (juce::isPositiveAndBelow (row, devices.size()))
    {
        // Devices are addressed by identifier, not by the displayed name, since two devices can
        // share a name.
        const auto identifier = devices[row].identifier;
        deviceManager.setMidiInputDeviceEnabled (identifier, ! deviceManager.isMidiInputDeviceEnabled (identifier));
    }
}

// Height for all rows, cut to preferredHeight but never below two rows. With rows of 22 and an
// outline of 1, 5 rows need 112, so a preferred 90 gives 90, while a single row or a negative
// preference gives 46.
int SK_AudioDeviceSelectorComponent::MidiInputSelectorComponentListBox::getBestHeight (int preferredHeight)
{
    const auto extra = getOutlineThickness() * 2;

    return juce::jmax (getRowHeight() * 2 + extra,
                       juce::jmin (getRowHeight() * getNumRows() + extra, preferredHeight));
}

//==============================================================================
SK_AudioDeviceSelectorComponent::SK_AudioDeviceSelectorComponent (juce::AudioDeviceManager& dm,
                                                                  int maxInputChannelsNeeded,
                                                                  int maxOutputChannelsNeeded,
                                                                  bool showMidiOutputSelector)
    : deviceManager (dm),
      maxOutputChannels (maxOutputChannelsNeeded),
      maxInputChannels (maxInputChannelsNeeded)
{
    const auto& types = deviceManager.getAvailableDeviceTypes();

    // With a single type there is nothing to choose, so the box stays null and updateAllControls
    // uses index 0.
    if (types.size() > 1)
    {
        deviceTypeDropDown = std::make_unique<juce::ComboBox>();

        // IDs start at 1 because ComboBox uses 0 for no selection; updateDeviceType subtracts the
        // one again.
        for (int i = 0; i < types.size(); ++i)
            deviceTypeDropDown->addItem (types.getUnchecked (i)->getTypeName(), i + 1);

        addAndMakeVisible (deviceTypeDropDown.get());
        deviceTypeDropDown->onChange = [this] { updateDeviceType(); };

        deviceTypeDropDownLabel = std::make_unique<juce::Label> (juce::String(), TRANS ("Audio device type:"));
        deviceTypeDropDownLabel->setJustificationType (juce::Justification::centredRight);
        deviceTypeDropDownLabel->attachToComponent (deviceTypeDropDown.get(), true);
    }

    midiInputsList = std::make_unique<MidiInputSelectorComponentListBox> (deviceManager,
                                                                          "(" + TRANS ("No MIDI inputs available") + ")");
    addAndMakeVisible (midiInputsList.get());

    midiInputsLabel = std::make_unique<juce::Label> (juce::String(), TRANS ("Active MIDI inputs:"));
    midiInputsLabel->setJustificationType (juce::Justification::topRight);
    midiInputsLabel->attachToComponent (midiInputsList.get(), true);

    if (showMidiOutputSelector)
    {
        midiOutputSelector = std::make_unique<juce::ComboBox>();
        addAndMakeVisible (midiOutputSelector.get(), 0);
        midiOutputSelector->onChange = [this] { updateMidiOutput(); };

        midiOutputLabel = std::make_unique<juce::Label> ("lm", TRANS ("MIDI Output:"));
        midiOutputLabel->attachToComponent (midiOutputSelector.get(), true);
    }

    deviceManager.addChangeListener (this);
    // The first fill is done directly, as no change message is due yet. It also creates the
    // settings panel and runs the first layout.
    updateAllControls();
}

SK_AudioDeviceSelectorComponent::~SK_AudioDeviceSelectorComponent()
{
    // The manager is only referenced and can outlive this component, so it must not keep a pointer
    // to it.
    deviceManager.removeChangeListener (this);
}

// Stacks the existing controls from the top and sets the component's height from where the stack
// ends, so the container has to follow that height.
void SK_AudioDeviceSelectorComponent::resized()
{
    juce::Rectangle<int> r (juce::roundToInt (getWidth() * 0.35), 15, juce::roundToInt (getWidth() * 0.6), 3000);
    const auto space = itemHeight / 4;

    if (deviceTypeDropDown != nullptr)
    {
        deviceTypeDropDown->setBounds (r.removeFromTop (itemHeight));
        r.removeFromTop (space * 3);
    }

    if (audioDeviceSettingsComp != nullptr)
    {
        // The panel works out its own height in resized, so this must run before getHeight is
        // read. It then gets the full width from x 0, because it makes its own 35 percent label
        // column.
        audioDeviceSettingsComp->resized();
        audioDeviceSettingsComp->setBounds (r.removeFromTop (audioDeviceSettingsComp->getHeight())
                                                .withX (0).withWidth (getWidth()));
        r.removeFromTop (space);
    }

    if (midiInputsList != nullptr)
    {
        midiInputsList->setRowHeight (juce::jmax (1, juce::jmin (22, itemHeight)));
        // The list may take 8 item heights, or less if the space left is smaller. At height 600, y
        // 300 and an item height of 24, the limits are 192 and 600 - 300 - 6 - 24 = 270, so 192 is
        // used. Even a negative result is fine, as getBestHeight has a minimum.
        midiInputsList->setBounds (r.removeFromTop (midiInputsList->getBestHeight (
            juce::jmin (itemHeight * 8, getHeight() - r.getY() - space - itemHeight))));
        r.removeFromTop (space);
    }

    if (midiOutputSelector != nullptr)
        midiOutputSelector->setBounds (r.removeFromTop (itemHeight));

    r.removeFromTop (itemHeight);
    setSize (getWidth(), r.getY());
}

void SK_AudioDeviceSelectorComponent::updateDeviceType()
{
    if (deviceTypeDropDown == nullptr)
        return;

    // No selection gives index -1, for which the array returns null, so nothing happens.
    if (auto* type = deviceManager.getAvailableDeviceTypes()[deviceTypeDropDown->getSelectedId() - 1])
    {
        // The old panel shows the previous type and listens to the manager, so it goes before the
        // switch. The null pointer also forces updateAllControls to build a new one.
        audioDeviceSettingsComp.reset();
        deviceManager.setCurrentAudioDeviceType (type->getTypeName(), true);
        updateAllControls(); // needed in case the type hasn't actually changed
    }
}

// Decodes the IDs set in updateAllControls: -1 passes an empty identifier and so clears the
// default output, ID 1 is currentMidiOutputs[0], and 0 for no selection is ignored.
void SK_AudioDeviceSelectorComponent::updateMidiOutput()
{
    const auto selectedId = midiOutputSelector->getSelectedId();

    if (selectedId == -1)
        deviceManager.setDefaultMidiOutputDevice ({});
    else if (juce::isPositiveAndBelow (selectedId - 1, currentMidiOutputs.size()))
        deviceManager.setDefaultMidiOutputDevice (currentMidiOutputs[selectedId - 1].identifier);
}

void SK_AudioDeviceSelectorComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateAllControls();
}

// Runs at construction, after a type switch and on every change message. Selections are set
// without notification, so showing the state does not send it back to the manager.
void SK_AudioDeviceSelectorComponent::updateAllControls()
{
    // Setting the text also selects the matching item. This must come first, as the ID is read
    // below to find the type.
    if (deviceTypeDropDown != nullptr)
        deviceTypeDropDown->setText (deviceManager.getCurrentAudioDeviceType(), juce::dontSendNotification);

    // A panel for the same type is kept, because it listens to the manager itself and refreshes
    // its own controls.
    if (audioDeviceSettingsComp == nullptr
        || audioDeviceSettingsCompType != deviceManager.getCurrentAudioDeviceType())
    {
        audioDeviceSettingsCompType = deviceManager.getCurrentAudioDeviceType();
        audioDeviceSettingsComp.reset();

        const auto index = deviceTypeDropDown != nullptr ? deviceTypeDropDown->getSelectedId() - 1 : 0;

        if (auto* type = deviceManager.getAvailableDeviceTypes()[index])
        {
            // Passes on this component's channel limits, which the panel uses to decide which
            // boxes and channel lists to show.
            AudioDeviceSetupDetails details;
            details.manager = &deviceManager;
            details.minNumInputChannels = minInputChannels;
            details.maxNumInputChannels = maxInputChannels;
            details.minNumOutputChannels = minOutputChannels;
            details.maxNumOutputChannels = maxOutputChannels;
            details.useStereoPairs = showChannelsAsStereoPairs;

            audioDeviceSettingsComp = std::make_unique<AudioDeviceSettingsPanel> (*type, details, hideAdvancedOptionsWithButton);
            // The panel must be a child before updateAllControls runs, since its layout looks up
            // the parent for the item height.
            addAndMakeVisible (audioDeviceSettingsComp.get());
            audioDeviceSettingsComp->updateAllControls();
        }
    }

    if (midiInputsList != nullptr)
        midiInputsList->syncDevices();

    if (midiOutputSelector != nullptr)
    {
        midiOutputSelector->clear();
        // Stored together with the refill, so the IDs in the box always index this exact list even
        // if devices change later.
        currentMidiOutputs = juce::MidiOutput::getAvailableDevices();

        midiOutputSelector->addItem (getNoDeviceString(), -1);
        midiOutputSelector->addSeparator();

        auto defaultOutputIdentifier = deviceManager.getDefaultMidiOutputIdentifier();
        int i = 0;

        for (auto& out : currentMidiOutputs)
        {
            // Counted before the blank-name test so that the ID stays position plus one: for "A",
            // "", "C" the items get 1 and 3.
            ++i;

            if (out.name.isEmpty())
                continue;

            midiOutputSelector->addItem (out.name, i);

            // Only an exact identifier match is selected; without a default, or if it is gone, no
            // output is selected.
            if (defaultOutputIdentifier.isNotEmpty() && out.identifier == defaultOutputIdentifier)
                midiOutputSelector->setSelectedId (i, juce::dontSendNotification);
        }
    }

    // Lists and panel may have grown or vanished, so the layout always runs last.
    resized();
}

} // namespace sonderik
