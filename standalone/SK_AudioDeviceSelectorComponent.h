/*
 * Declares the component in which the user picks audio and MIDI devices, and the tick list base
 * that the MIDI input list builds on. The component and the MIDI list each hold a reference to an
 * AudioDeviceManager, so the manager has to outlive both. The controls sit in unique pointers, and
 * most getters hand out null for a control that does not exist. In a tick list, a double click and
 * the Return key both end in flipEnablement, which the derived list defines.
 */
#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

namespace sonderik
{

// A forward declaration is enough for the pointers in this header; code that calls or deletes the
// panel needs the full type.
class AudioDeviceSettingsPanel;

// What a settings panel and its channel lists are allowed to change.
struct AudioDeviceSetupDetails
{
    // Plain pointer that the struct does not delete; it stays null until whoever fills in the
    // details sets it.
    juce::AudioDeviceManager* manager = nullptr;
    int minNumInputChannels = 0, maxNumInputChannels = 0;
    int minNumOutputChannels = 0, maxNumOutputChannels = 0;
    bool useStereoPairs = false;
};

// The body of the "Audio/MIDI Settings" dialog: device type, the settings
// panel of the current type, MIDI inputs and (when wanted) a MIDI output.
class SK_AudioDeviceSelectorComponent : public juce::Component,
                                        private juce::ChangeListener
{
public:
    SK_AudioDeviceSelectorComponent (juce::AudioDeviceManager& deviceManager,
                                     int maxInputChannels, int maxOutputChannels,
                                     bool showMidiOutputSelector);
    // Has to be defined where AudioDeviceSettingsPanel is complete, because destroying
    // audioDeviceSettingsComp deletes a panel.
    ~SK_AudioDeviceSelectorComponent() override;

    void resized() override;

    void updateAllControls();
    int getItemHeight() const noexcept                   { return itemHeight; }

    static juce::String getNoDeviceString();

    // Draws one list row's text; shared by the MIDI and channel lists.
    static void drawTextLayout (juce::Graphics& g, juce::Component& owner, juce::StringRef text,
                                const juce::Rectangle<int>& textBounds, bool enabled);

    // A list of ticked rows; the MIDI input list and the channel lists share
    // its painting and sizing.
    class TickListBox : public juce::ListBox,
                        protected juce::ListBoxModel
    {
    public:
        explicit TickListBox (const juce::String& noItemsMessage);

        void paint (juce::Graphics& g) override;
        void paintOverChildren (juce::Graphics& g) override;
        // The row count follows items directly, so after changing items a list must call
        // updateContent() for the ListBox to lay out its rows again.
        int getNumRows() override                        { return items.size(); }
        // The tick column is a square as wide as a row is high: with rows 24 pixels high this
        // returns 24.
        int getTickX() const                             { return getRowHeight(); }
        const juce::String& getNoItemsMessage() const    { return noItemsMessage; }
        const juce::StringArray& getItemNames() const    { return items; }

    protected:
        void paintTickRow (juce::Graphics& g, int row, int width, int height, bool rowIsSelected, bool enabled);
        void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override   { flipEnablement (row); }
        void returnKeyPressed (int row) override                                    { flipEnablement (row); }
        // Receives a row index into the list and has no default, so a new kind of list cannot be
        // created until it says what ticking a row means.
        virtual void flipEnablement (int row) = 0;

        const juce::String noItemsMessage;
        juce::StringArray items;
    };

    class MidiInputSelectorComponentListBox : public TickListBox
    {
    public:
        MidiInputSelectorComponentListBox (juce::AudioDeviceManager& dm, const juce::String& noItems);

        void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
        void flipEnablement (int row) override;
        void syncDevices();
        int getBestHeight (int preferredHeight);
        const juce::Array<juce::MidiDeviceInfo>& getDevices() const   { return devices; }

    private:
        juce::AudioDeviceManager& deviceManager;
        juce::Array<juce::MidiDeviceInfo> devices;
    };

    juce::ComboBox* getDeviceTypeBox() const             { return deviceTypeDropDown.get(); }
    AudioDeviceSettingsPanel* getSettingsPanel() const   { return audioDeviceSettingsComp.get(); }
    // Dereferences the pointer, so midiInputsList must exist before this is called; the other
    // control getters return a pointer the caller can test.
    MidiInputSelectorComponentListBox& getMidiInputList() { return *midiInputsList; }
    juce::ComboBox* getMidiOutputBox() const             { return midiOutputSelector.get(); }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void updateDeviceType();
    void updateMidiOutput();

    juce::AudioDeviceManager& deviceManager;
    std::unique_ptr<juce::ComboBox> deviceTypeDropDown;
    std::unique_ptr<juce::Label> deviceTypeDropDownLabel;
    std::unique_ptr<AudioDeviceSettingsPanel> audioDeviceSettingsComp;
    juce::String audioDeviceSettingsCompType;
    const int itemHeight = 24;
    // The minimums are fixed at 0. The maximums have no default, so the constructor must
    // initialise them, and they are set in this declaration order, output before input, whatever
    // the order of its parameters.
    const int minOutputChannels = 0, maxOutputChannels, minInputChannels = 0, maxInputChannels;
    const bool showChannelsAsStereoPairs = false;
    const bool hideAdvancedOptionsWithButton = false;

    juce::Array<juce::MidiDeviceInfo> currentMidiOutputs;
    std::unique_ptr<MidiInputSelectorComponentListBox> midiInputsList;
    std::unique_ptr<juce::ComboBox> midiOutputSelector;
    std::unique_ptr<juce::Label> midiInputsLabel, midiOutputLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_AudioDeviceSelectorComponent)
};

} // namespace sonderik
