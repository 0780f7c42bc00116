// Construction, the "00 - INIT" preset, prepareToPlay and the window operations.
#include "Z9300TestSupport.h"
#include "MessagePump.h"

#include <map>

using namespace Z9300Parameters;
using z9300test::param;

// Nothing has been prepared or played yet, so this is what a host sees when it first asks.
TEST (Z9300Lifecycle, FreshInstance)
{
    Z9300AudioProcessor processor;

    for (int i = 0; i < count; ++i)
        EXPECT_FLOAT_EQ (param (processor, i)->getValue(), param (processor, i)->getDefaultValue()) << table[(size_t) i].id;

    EXPECT_EQ (processor.getCurrentPage(), 2);
    EXPECT_EQ (processor.CurrentWidth, 960);
    EXPECT_EQ (processor.CurrentHeight, 540);
    EXPECT_FALSE (processor.isDarkMode);
    EXPECT_EQ (processor.getName(), "Brontel Z9300");
    // An infinite tail tells the host that sound may go on after the input ends, so it should not
    // stop calling the processor by itself.
    EXPECT_TRUE (std::isinf (processor.getTailLengthSeconds()));
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    // Without a delay to report, the host has nothing to compensate.
    EXPECT_EQ (processor.getLatencySamples(), 0);

    // Locks are off at the start, so presets reach the parameters until the user sets a lock.
    for (auto locked : processor.parameterLocks)
        EXPECT_FALSE (locked);

    // The settings built their folders in the (test) documents folder.
    EXPECT_TRUE (juce::File (processor.getSettings().getSettingsPath()).isDirectory());
}

TEST (Z9300Lifecycle, BusLayouts)
{
    Z9300AudioProcessor processor;

    auto layout = [] (juce::AudioChannelSet in, juce::AudioChannelSet out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };

    const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo();
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (stereo, stereo)));
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (mono, mono)));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (mono, stereo)));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (stereo, mono)));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (juce::AudioChannelSet::disabled(), stereo)));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (juce::AudioChannelSet::create5point1(),
                                                                 juce::AudioChannelSet::create5point1())));
}

// Covers the three ways a value is held back: the parameter is exempt by index, its lock is set,
// or there is no parameter at all.
TEST (Z9300Lifecycle, SetParameterIfUnlockedSkipsLocksHqAndTheGains)
{
    Z9300AudioProcessor processor;

    for (const auto index : { (int) HQ, (int) IGAIN, (int) OGAIN })
    {
        // Compared with the value before the call, as the defaults differ: HQ starts at 0, while
        // the gains start at 0.5, which is 0 dB between -24 and 24.
        const auto before = param (processor, index)->getValue();
        processor.setParameterIfUnlocked (param (processor, index), 0.9f);
        EXPECT_EQ (param (processor, index)->getValue(), before) << table[(size_t) index].id;
    }

    // Locks are indexed like the parameters. GAIN_N starts at 0, so 0 afterwards means the 0.9 was
    // turned away.
    processor.parameterLocks[(size_t) GAIN_N] = true;
    processor.setParameterIfUnlocked (param (processor, GAIN_N), 0.9f);
    EXPECT_EQ (param (processor, GAIN_N)->getValue(), 0.0f);

    processor.setParameterIfUnlocked (param (processor, REVERB), 0.9f);
    EXPECT_FLOAT_EQ (param (processor, REVERB)->getValue(), 0.9f);

    // A null parameter is accepted and ignored; the check is that the call returns.
    processor.setParameterIfUnlocked (nullptr, 0.5f);
}

// Goes from 44.1 to 96 to 48 kHz with blocks played in between, as a host does when its device
// settings change.
TEST (Z9300Lifecycle, SecondPrepareAtANewRateKeepsEveryValue)
{
    Z9300AudioProcessor processor;
    processor.prepareToPlay (44100.0, 256);

    // The fixed seed makes a failure repeatable.
    juce::Random random (7);
    std::vector<float> values;

    for (int i = 0; i < count; ++i)
    {
        // Random values also go to the switches, so many lie between their steps. The comparison
        // below is exact: a prepareToPlay that rounded them, or sent them through the plain range
        // and back, would be noticed.
        const auto v = random.nextFloat();
        param (processor, i)->setValueNotifyingHost (v);
        values.push_back (v);
    }

    z9300test::settle (processor, 2, 256, 4);
    processor.prepareToPlay (96000.0, 512);
    EXPECT_EQ (processor.getLastSampleRate(), 96000.0);

    for (int i = 0; i < count; ++i)
        EXPECT_EQ (param (processor, i)->getValue(), values[(size_t) i]) << table[(size_t) i].id;

    z9300test::settle (processor, 2, 512, 4);
    processor.prepareToPlay (48000.0, 128);

    for (int i = 0; i < count; ++i)
        EXPECT_EQ (param (processor, i)->getValue(), values[(size_t) i]) << table[(size_t) i].id;
}

namespace
{
    // Records what the host is told: edits, gestures and display refreshes.
    struct HostRecorder : juce::AudioProcessorListener
    {
        // Keeps the latest value per index; earlier ones for the same parameter are overwritten.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            told[index] = value;
        }

        // Beginnings and ends go into one counter, so a full gesture counts as 2. The tests only
        // ask whether it is 0.
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override  { ++gestures; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override    { ++gestures; }

        // A request to refresh the display is counted apart, because it is not an edit and must
        // not trip heardAnEdit.
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.parameterInfoChanged)
                ++refreshes;
        }

        bool heardAnEdit() const    { return ! told.empty() || gestures != 0; }

        std::map<int, float> told;
        int gestures = 0;
        int refreshes = 0;
    };

    // Ties the listening to a scope. Declare it after the processor and the recorder: it is then
    // destroyed first, and the processor does not keep a pointer to a recorder that is gone.
    struct ScopedRecorder
    {
        ScopedRecorder (juce::AudioProcessor& p, HostRecorder& r) : processor (p), recorder (r)  { processor.addListener (&recorder); }
        ~ScopedRecorder()   { processor.removeListener (&recorder); }

        juce::AudioProcessor& processor;
        HostRecorder& recorder;
    };
}

// The host's values stand: nothing the processor does on its own (prepare,
// a rate change, a host state, playing) reaches the host as an edit.
TEST (Z9300Lifecycle, NoEditReachesTheHostWithoutTheUser)
{
    // Supplies the host state. It is a separate processor, so nothing done to prepare the chunk
    // can show up in the recorder.
    Z9300AudioProcessor source;
    param (source, GAIN_N)->setValue (0.3f);
    param (source, REVERB)->setValue (0.2f);
    juce::MemoryBlock chunk;
    source.getStateInformation (chunk);

    Z9300AudioProcessor processor;
    HostRecorder host;
    ScopedRecorder listening (processor, host);

    // A host sets values before it plays.
    param (processor, GAIN_N)->setValue (0.65f);
    // setValue is the call a host makes; it does not inform listeners, so these two lines leave
    // the recorder empty.
    param (processor, POWER)->setValue (0.0f);

    processor.prepareToPlay (48000.0, 256);
    EXPECT_FLOAT_EQ (param (processor, GAIN_N)->getValue(), 0.65f);
    EXPECT_FLOAT_EQ (param (processor, POWER)->getValue(), 0.0f);

    z9300test::settle (processor, 2, 256, 10);
    // Once at the same rate and block size, then with both changed, since either could set values
    // again.
    processor.prepareToPlay (48000.0, 256);
    processor.prepareToPlay (96000.0, 512);
    z9300test::settle (processor, 2, 512, 10);
    EXPECT_FLOAT_EQ (param (processor, GAIN_N)->getValue(), 0.65f);

    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    // The state does take effect, replacing 0.65 with 0.3; the point is that it does so without a
    // word to the host.
    EXPECT_FLOAT_EQ (param (processor, GAIN_N)->getValue(), 0.3f);
    EXPECT_FLOAT_EQ (param (processor, REVERB)->getValue(), 0.2f);
    z9300test::settle (processor, 2, 512, 10);

    EXPECT_FALSE (host.heardAnEdit()) << host.told.size() << " values, " << host.gestures << " gestures";
}

// What the user loads from the window is an edit the host records.
TEST (Z9300Lifecycle, APresetTheUserLoadsIsAnEdit)
{
    Z9300AudioProcessor source;
    param (source, GAIN_N)->setValue (0.55f);
    const auto file = juce::File::createTempFile (".skp");
    ASSERT_TRUE (source.savePresetFile (file));

    Z9300AudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    HostRecorder host;
    // Attached after prepareToPlay, so what is recorded comes from the loading.
    ScopedRecorder listening (processor, host);

    EXPECT_TRUE (processor.loadPresetFile (file));
    // If the host had not been told, the map would create the entry here with 0 and the comparison
    // would fail.
    EXPECT_FLOAT_EQ (host.told[GAIN_N], 0.55f);
    file.deleteFile();
}

namespace
{
    // A processor looks for the "00 - INIT" preset while it is constructed, so a file left behind
    // would change the starting values in later tests. TearDown therefore removes the whole
    // presets folder.
    class InitPresetTest : public ::testing::Test
    {
    protected:
        void TearDown() override { z9300test::presetsFolder().deleteRecursively(); }

        static juce::File initPresetFile (const juce::String& subfolder)
        {
            const auto file = z9300test::presetsFolder().getChildFile (subfolder).getChildFile ("00 - INIT.skp");
            file.getParentDirectory().createDirectory();
            return file;
        }

        // Lets a real processor save the file, so its format is the product's own. Gain and noise
        // band are moved off their defaults to be recognisable, and HQ is switched on to show that
        // loading ignores it.
        static juce::File writeInitPreset (const juce::String& subfolder)
        {
            Z9300AudioProcessor source;
            param (source, GAIN_N)->setValue (0.42f);
            param (source, NGBAND)->setValue (0.0f);
            param (source, HQ)->setValue (1.0f);
            source.setCurrentPresetName ("00 - INIT");

            const auto file = initPresetFile (subfolder);
            // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in
            // a function that returns one.
            EXPECT_TRUE (source.savePresetFile (file));
            return file;
        }
    };
}

TEST_F (InitPresetTest, FoundInASubfolderAndAppliedAtConstruction)
{
    writeInitPreset ("Factory");

    Z9300AudioProcessor processor;
    EXPECT_EQ (processor.getCurrentPresetName(), "00 - INIT");
    EXPECT_FLOAT_EQ (param (processor, GAIN_N)->getValue(), 0.42f);
    EXPECT_FLOAT_EQ (param (processor, NGBAND)->getValue(), 0.0f);
    EXPECT_EQ (param (processor, HQ)->getValue(), 0.0f);       // HQ never comes from a preset

    // The host hears no edit (it reads the values when it connects), also
    // once the message thread has run.
    HostRecorder host;
    ScopedRecorder listening (processor, host);
    processor.prepareToPlay (44100.0, 128);
    // Gives messages posted during construction time to arrive, now that the recorder is
    // listening.
    sktest::pumpFor (200);
    EXPECT_FALSE (host.heardAnEdit());
    EXPECT_FLOAT_EQ (param (processor, GAIN_N)->getValue(), 0.42f);
}

// A damaged "00 - INIT" is not shown as loaded: the defaults play under no name.
TEST_F (InitPresetTest, ADamagedInitPresetLeavesTheDefaultsUnnamed)
{
    // The texts fail at different points. The one cut short has the right tag and a complete name,
    // so a reader that took the name before the whole file was parsed would show it as loaded. The
    // next is valid XML and fails on its tag alone.
    const juce::String damaged[] = {
        "",                                                     // empty file
        "this is not a preset",                                 // not XML
        "<Z9300_Preset presetName=\"00 - INIT\" GainCH1=\"0.4",  // cut short
        "<Other_Preset presetName=\"00 - INIT\" GainCH1=\"0.4\"/>", // another product's
        juce::String::repeatedString ("<<&&;\"", 5000),       // noise
    };

    for (const auto& text : damaged)
    {
        SCOPED_TRACE (text.substring (0, 40));
        ASSERT_TRUE (initPresetFile ("Factory").replaceWithText (text));

        Z9300AudioProcessor processor;
        EXPECT_EQ (processor.getCurrentPresetName(), "");

        for (int i = 0; i < count; ++i)
            EXPECT_EQ (param (processor, i)->getValue(), param (processor, i)->getDefaultValue()) << table[(size_t) i].id;

        // The processor must also be able to play after the failed load, not just report its
        // defaults.
        processor.prepareToPlay (48000.0, 256);
        z9300test::settle (processor, 2, 256, 4);
    }
}

TEST_F (InitPresetTest, NotFoundInTheFolderItselfOrMissing)
{
    {
        // Runs in a scope of its own, before any preset is written: this is the case without a
        // file.
        Z9300AudioProcessor processor;
        EXPECT_EQ (processor.getCurrentPresetName(), "");
        EXPECT_FLOAT_EQ (param (processor, GAIN_N)->getValue(), 0.0f);
    }

    // Directly in the presets folder (not in a subfolder) it is not looked for.
    auto file = writeInitPreset ("Factory");
    // Saved in the subfolder first and then moved up, so the content is one that loads and the
    // place is the only thing wrong with it.
    ASSERT_TRUE (file.moveFileTo (z9300test::presetsFolder().getChildFile ("00 - INIT.skp")));
    z9300test::presetsFolder().getChildFile ("Factory").deleteRecursively();

    // A new processor is needed because the preset is applied at construction. A gain of 0 instead
    // of 0.42 shows that the moved file was not used.
    Z9300AudioProcessor processor;
    EXPECT_EQ (processor.getCurrentPresetName(), "");
    EXPECT_FLOAT_EQ (param (processor, GAIN_N)->getValue(), 0.0f);
}
