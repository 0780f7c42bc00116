// The settings dialog's selector and panel against a device type whose
// devices the test defines, and against JACK's devices.
#include "AudioDeviceSettingsPanel.h"
#include "FakeAudioDevice.h"
#include "StandaloneTestSupport.h"

#include <gtest/gtest.h>

using namespace standalone_tests;
using sonderik::AudioDeviceSettingsPanel;
using sonderik::SK_AudioDeviceSelectorComponent;

namespace
{
// Reads the entries by index in display order; JUCE leaves separators and headings out of this
// count, so they never appear in the expected lists.
juce::StringArray itemTexts (const juce::ComboBox& box)
{
    juce::StringArray texts;

    for (int i = 0; i < box.getNumItems(); ++i)
        texts.add (box.getItemText (i));

    return texts;
}

// Opens a device manager on the fake type and puts a selector on top of it. The selector is built
// on a reference to the manager, so it is declared after it and destroyed before it.
struct SelectorOnFakeDevice
{
    explicit SelectorOnFakeDevice (FakeDevice::Spec spec, int maxIns = 2, int maxOuts = 2, int numOuts = 2,
                                   bool separate = true)
    {
        // The type goes in first because JUCE creates the platform's own types only when the
        // manager has none. That leaves "Fake" as the one available type, which
        // MidiInputListAndLabels relies on.
        manager.addAudioDeviceType (std::make_unique<FakeDeviceType> (spec, separate));
        manager.setCurrentAudioDeviceType ("Fake", true);
        // A type without separate inputs is opened with no input channels. Passing nullptr means
        // no saved settings, and true lets the manager fall back to a default device.
        manager.initialise (separate ? 2 : 0, numOuts, nullptr, true);
        selector = std::make_unique<SK_AudioDeviceSelectorComponent> (manager, maxIns, maxOuts, false);
        selector->setSize (500, 400);
        // Refreshes the controls by a direct call, so a test can read them at once without running
        // the message loop.
        selector->updateAllControls();
    }

    // Looks the panel up on each call instead of keeping a pointer, and dereferences it unchecked,
    // so the selector must have one.
    AudioDeviceSettingsPanel& panel() { return *selector->getSettingsPanel(); }

    juce::AudioDeviceManager manager;
    std::unique_ptr<SK_AudioDeviceSelectorComponent> selector;
};
} // namespace

TEST (SettingsPanel, BufferSizeBoxListsOnlyPowersOfTwoFrom16To4096)
{
    FakeDevice::Spec spec;
    // 8 and 8192 are powers of two outside the range, while 480 lies inside it without being one.
    // 2048 would be allowed but is not among the device's sizes, so it must not turn up in the box
    // either.
    spec.bufferSizes = { 8, 16, 64, 128, 256, 480, 512, 1024, 4096, 8192 };
    spec.currentBufferSize = 480;
    SelectorOnFakeDevice s (spec);

    auto* box = s.panel().getBufferSizeBox();
    ASSERT_NE (box, nullptr);

    // The times are size * 1000 / rate at 44100 Hz, rounded to one decimal: 4096 / 44100 is 92.88
    // ms, shown as 92.9.
    const juce::StringArray expected { "16 samples (0.4 ms)", "64 samples (1.5 ms)", "128 samples (2.9 ms)",
                                       "256 samples (5.8 ms)", "512 samples (11.6 ms)", "1024 samples (23.2 ms)",
                                       "4096 samples (92.9 ms)" };
    EXPECT_EQ (itemTexts (*box), expected);

    // 480 is not offered, so nothing is selected.
    EXPECT_EQ (box->getSelectedId(), 0);
}

TEST (SettingsPanel, BufferSizeTexts)
{
    // The rate changes the text for the same size: 256 samples last 5.8 ms at 44100 Hz, but 256 /
    // 48000 gives 5.33 ms, shown as 5.3.
    struct Case { int size; double rate; const char* text; };
    const Case cases[] = {
        { 64,   44100.0, "64 samples (1.5 ms)" },
        { 128,  44100.0, "128 samples (2.9 ms)" },
        { 1024, 44100.0, "1024 samples (23.2 ms)" },
        { 16,   44100.0, "16 samples (0.4 ms)" },
        { 256,  48000.0, "256 samples (5.3 ms)" },
        { 256,  0.0,     "256 samples (5.3 ms)" }, // an unknown rate counts as 48 kHz
    };

    for (const auto& c : cases)
        EXPECT_EQ (AudioDeviceSettingsPanel::bufferSizeText (c.size, c.rate), juce::String (c.text));

    for (int size : { 16, 32, 64, 128, 256, 512, 1024, 2048, 4096 })
        EXPECT_TRUE (AudioDeviceSettingsPanel::isListedBufferSize (size)) << size;

    // 48 and 96 are multiples of 16 without being powers of two. 0 needs its own case because the
    // common check size & (size - 1) yields 0 for it as well.
    for (int size : { 0, 8, 15, 48, 96, 480, 8192 })
        EXPECT_FALSE (AudioDeviceSettingsPanel::isListedBufferSize (size)) << size;
}

TEST (SettingsPanel, ChoosingABufferSizeReachesTheDevice)
{
    FakeDevice::Spec spec;
    spec.bufferSizes = { 128, 256, 512 };
    SelectorOnFakeDevice s (spec);

    auto* box = s.panel().getBufferSizeBox();
    ASSERT_NE (box, nullptr);
    // Item ids are the buffer sizes themselves, so 256 is the id and not a position. The
    // synchronous notification runs the box's handler before the call returns, which lets the
    // device be checked on the next line.
    box->setSelectedId (256, juce::sendNotificationSync);

    EXPECT_EQ (s.manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 256);
    // The box is fetched again, since applying the setting may have rebuilt the panel's controls
    // and left the earlier pointer stale.
    EXPECT_EQ (s.panel().getBufferSizeBox()->getSelectedId(), 256);
}

TEST (SettingsPanel, SampleRateBoxShowsTheDeviceRates)
{
    FakeDevice::Spec spec;
    spec.rates = { 44100.0, 48000.0, 96000.0 };
    SelectorOnFakeDevice s (spec);

    auto* box = s.panel().getSampleRateBox();
    ASSERT_NE (box, nullptr);
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas.
    EXPECT_EQ (itemTexts (*box), (juce::StringArray { "44100 Hz", "48000 Hz", "96000 Hz" }));
    EXPECT_EQ (box->getText(), "44100 Hz");
}

TEST (ChannelTickList, FlipBitKeepsTheCountWithinLimits)
{
    // Bit 0, the rightmost digit, is the first channel. In the first case 0b0011 already holds the
    // maximum of 2; index 2 lies above the lowest set bit, 0, so bit 0 goes off and bit 2 comes
    // on, giving 0b0110.
    struct Case { int initialBits; int index; int min; int max; int expectedBits; const char* what; };
    const Case cases[] = {
        { 0b0011, 2, 0, 2, 0b0110, "at the maximum, ticking above the lowest turns the lowest off" },
        { 0b0110, 0, 0, 2, 0b0011, "ticking below the lowest turns the highest off" },
        { 0b0001, 0, 0, 2, 0b0000, "minimum 0 lets the last channel go" },
        { 0b0001, 0, 1, 2, 0b0001, "minimum 1 keeps the last channel" },
        { 0b0001, 3, 0, 4, 0b1001, "below the maximum a tick just adds" },
        { 0b0000, 1, 0, 0, 0b0010, "nothing to take away" },
    };

    for (const auto& c : cases)
    {
        juce::BigInteger bits (c.initialBits);
        AudioDeviceSettingsPanel::ChannelSelectorListBox::flipBit (bits, c.index, c.min, c.max);
        EXPECT_EQ (bits.toInteger(), c.expectedBits) << c.what;
    }
}

TEST (ChannelTickList, TickingAThirdOutputOfTwoMovesTheActiveChannels)
{
    FakeDevice::Spec spec;
    spec.outputNames = { "Out 1", "Out 2", "Out 3", "Out 4" };
    // At most two outputs may be active and two are opened, so the four-channel device starts with
    // channels 0 and 1, which is 0b0011.
    SelectorOnFakeDevice s (spec, 2, 2);

    auto* list = s.panel().getOutputChanList();
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (list->getItemNames(), spec.outputNames);
    EXPECT_EQ (s.manager.getAudioDeviceSetup().outputChannels.toInteger(), 0b0011);

    // Row 2 is ticked at the limit, so the lowest channel gives way: 0b0011 becomes 0b0110, as in
    // the first flipBit case.
    list->flipEnablement (2);
    EXPECT_EQ (s.manager.getAudioDeviceSetup().outputChannels.toInteger(), 0b0110);

    // The list was rebuilt by the manager's change broadcast; find it again.
    s.panel().updateAllControls();
    // Row 0 is below the lowest active channel, 1, so this time the highest one, 2, is dropped and
    // the mask returns to 0b0011.
    s.panel().getOutputChanList()->flipEnablement (0);
    EXPECT_EQ (s.manager.getAudioDeviceSetup().outputChannels.toInteger(), 0b0011);

    EXPECT_EQ (s.panel().getOutputChanLabel()->getText(), "Active output channels:");
    EXPECT_EQ (s.panel().getOutputChanList()->getNoItemsMessage(), "(no audio output channels found)");
    EXPECT_EQ (s.panel().getInputChanList()->getNoItemsMessage(), "(no audio input channels found)");
}

TEST (ChannelTickList, BestHeightShowsAtLeastTwoRows)
{
    FakeDevice::Spec spec;
    spec.outputNames = { "Out 1" };
    SelectorOnFakeDevice s (spec, 2, 2, 1);

    auto* list = s.panel().getOutputChanList();
    ASSERT_NE (list, nullptr);
    list->setRowHeight (22);
    // A single channel still gets the height of two rows; the extra 2 pixels are added once,
    // whatever the row count.
    EXPECT_EQ (list->getBestHeight (100), 22 * 2 + 2);

    // The fixture takes its spec by value, so new names here affect the second fixture and not the
    // one above.
    spec.outputNames = { "1", "2", "3", "4", "5", "6", "7", "8" };
    SelectorOnFakeDevice many (spec, 2, 2);
    auto* manyList = many.panel().getOutputChanList();
    manyList->setRowHeight (22);
    // Eight rows would need 178 pixels, more than the 100 allowed. 100 / 22 leaves four whole
    // rows, hence 88 + 2 = 90.
    EXPECT_EQ (manyList->getBestHeight (100), 22 * 4 + 2);
}

TEST (SettingsSelector, MidiInputListAndLabels)
{
    FakeDevice::Spec spec;
    SelectorOnFakeDevice s (spec);

    auto& midi = s.selector->getMidiInputList();
    EXPECT_EQ (midi.getNoItemsMessage(), "(No MIDI inputs available)");
    // The number of MIDI inputs depends on the machine, so the list is compared with what JUCE
    // reports and the painted message is checked only when there are none.
    EXPECT_EQ (midi.getNumRows(), juce::MidiInput::getAvailableDevices().size());

    if (midi.getNumRows() == 0)
    {
        // The message shows in grey in the top half, over the list's
        // (opaque) viewport.
        midi.setSize (300, 46);
        // The snapshot paints the component together with its children, so a message hidden behind
        // the viewport would be missing from the image.
        const auto image = midi.createComponentSnapshot (midi.getLocalBounds());
        int greyPixels = 0;

        // Starts one pixel in, so a border along the edge is not counted, and stops at row 21,
        // within the top half of the 46 pixels. All three colour channels must exceed 90 for a
        // pixel to count.
        for (int y = 1; y < 22; ++y)
            for (int x = 1; x < 299; ++x)
                if (auto c = image.getPixelAt (x, y); c.getRed() > 90 && c.getGreen() > 90 && c.getBlue() > 90)
                    ++greyPixels;

        EXPECT_GT (greyPixels, 20);
    }
    EXPECT_EQ (s.selector->getMidiOutputBox(), nullptr);
    EXPECT_EQ (SK_AudioDeviceSelectorComponent::getNoDeviceString(), "<< none >>");
    EXPECT_EQ (s.selector->getItemHeight(), 24);

    // The only device type: no type box, the panel starts at the top margin.
    ASSERT_EQ (s.manager.getAvailableDeviceTypes().size(), 1);
    EXPECT_EQ (s.selector->getDeviceTypeBox(), nullptr);
    EXPECT_EQ (s.panel().getY(), 15);

    auto* out = s.panel().getOutputDeviceBox();
    ASSERT_NE (out, nullptr);
    EXPECT_EQ (itemTexts (*out), (juce::StringArray { "Fake Device", "<< none >>" }));
    // Device ids start at 1, so this is the first device; the "<< none >>" entry has the id -1.
    EXPECT_EQ (out->getSelectedId(), 1);
    ASSERT_NE (s.panel().getTestButton(), nullptr);
    EXPECT_TRUE (s.panel().getTestButton()->isEnabled());
    EXPECT_NE (s.panel().getInputLevelMeter(), nullptr);
}

TEST (SettingsSelector, ChoosingNoDeviceClosesItAndLeavesOnlyTheDeviceBoxes)
{
    FakeDevice::Spec spec;
    SelectorOnFakeDevice s (spec);
    const auto openHeight = s.selector->getHeight();

    // The input box changes silently and only the output box notifies, so a single handler run
    // finds both set to none. Notifying for each would apply a half-made choice in between.
    s.panel().getInputDeviceBox()->setSelectedId (-1, juce::dontSendNotification);
    s.panel().getOutputDeviceBox()->setSelectedId (-1, juce::sendNotificationSync);
    pumpFor (50); // the manager's change broadcast rebuilds panel and selector

    EXPECT_EQ (s.manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (s.panel().getSampleRateBox(), nullptr);
    EXPECT_EQ (s.panel().getBufferSizeBox(), nullptr);
    EXPECT_EQ (s.panel().getOutputChanList(), nullptr);
    EXPECT_EQ (s.panel().getInputChanList(), nullptr);
    // -1 means the "<< none >>" entry is selected, unlike 0, which means nothing is.
    EXPECT_EQ (s.panel().getOutputDeviceBox()->getSelectedId(), -1);
    EXPECT_FALSE (s.panel().getTestButton()->isEnabled());

    // The selector shrinks with the panel, and grows again when a device opens.
    const auto closedHeight = s.selector->getHeight();
    EXPECT_LT (closedHeight, openHeight);

    // Only the output is chosen again, which is enough to open the device. The height is therefore
    // compared with the closed one and not expected to return to openHeight.
    s.panel().getOutputDeviceBox()->setSelectedId (1, juce::sendNotificationSync);
    pumpFor (50);
    EXPECT_NE (s.manager.getCurrentAudioDevice(), nullptr);
    EXPECT_GT (s.selector->getHeight(), closedHeight);
}

TEST (SettingsSelector, TypeWithoutSeparateInputsShowsOneDeviceBox)
{
    FakeDevice::Spec spec;
    // The last argument makes the fake type use one device for both directions; the fixture then
    // opens it without inputs.
    SelectorOnFakeDevice s (spec, 2, 2, 2, false);

    EXPECT_NE (s.panel().getOutputDeviceBox(), nullptr);
    EXPECT_EQ (s.panel().getInputDeviceBox(), nullptr);
    EXPECT_EQ (s.panel().getInputLevelMeter(), nullptr);
}

TEST (SettingsSelector, JackDevicesAreListedWithTheServersBufferSize)
{
    // Declared before the manager, so the server's name is in the environment when JACK is first
    // used and the server outlives every client of this test.
    JackDummyServer server (44100, 64);
    ASSERT_TRUE (server.isReady());

    juce::AudioDeviceManager manager;
    manager.setCurrentAudioDeviceType ("JACK", true);
    ASSERT_EQ (manager.initialise (2, 2, nullptr, true), juce::String());
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);

    SK_AudioDeviceSelectorComponent selector (manager, 2, 2, false);
    selector.setSize (500, 400);
    auto* panel = selector.getSettingsPanel();
    ASSERT_NE (panel, nullptr);

    // ALSA and JACK: a type box showing the current type, above the panel.
    auto* typeBox = selector.getDeviceTypeBox();
    ASSERT_NE (typeBox, nullptr);
    EXPECT_EQ (itemTexts (*typeBox), (juce::StringArray { "ALSA", "JACK" }));
    EXPECT_EQ (typeBox->getText(), "JACK");
    EXPECT_EQ (typeBox->getY(), 15);
    // The panel follows the top margin of 15, the 24 pixel type box and a gap of 18, so it starts
    // at 57.
    EXPECT_EQ (panel->getY(), 15 + 24 + 18);

    // The server's period is the one size on offer: 64 / 44100 is 1.45 ms, shown as 1.5.
    EXPECT_EQ (itemTexts (*panel->getBufferSizeBox()), juce::StringArray { "64 samples (1.5 ms)" });
    EXPECT_EQ (panel->getBufferSizeBox()->getSelectedId(), 64);
    EXPECT_EQ (panel->getSampleRateBox()->getText(), "44100 Hz");
    // At least one device plus the "<< none >>" entry.
    EXPECT_TRUE (panel->getOutputDeviceBox()->getNumItems() >= 2);
    EXPECT_EQ (panel->getOutputChanList()->getItemNames().size(), manager.getCurrentAudioDevice()->getOutputChannelNames().size());

    manager.closeAudioDevice();
}
