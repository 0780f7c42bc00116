// Construction, the "00 - INIT" preset, prepareToPlay and the window operations.
#include "Z9300TestSupport.h"

using namespace Z9300Parameters;
using z9300test::param;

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
    EXPECT_TRUE (std::isinf (processor.getTailLengthSeconds()));
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_EQ (processor.getLatencySamples(), 0);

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

TEST (Z9300Lifecycle, SetParameterIfUnlockedSkipsLocksHqAndTheGains)
{
    Z9300AudioProcessor processor;

    for (const auto index : { (int) HQ, (int) IGAIN, (int) OGAIN })
    {
        const auto before = param (processor, index)->getValue();
        processor.setParameterIfUnlocked (param (processor, index), 0.9f);
        EXPECT_EQ (param (processor, index)->getValue(), before) << table[(size_t) index].id;
    }

    processor.parameterLocks[(size_t) GAIN_N] = true;
    processor.setParameterIfUnlocked (param (processor, GAIN_N), 0.9f);
    EXPECT_EQ (param (processor, GAIN_N)->getValue(), 0.0f);

    processor.setParameterIfUnlocked (param (processor, REVERB), 0.9f);
    EXPECT_FLOAT_EQ (param (processor, REVERB)->getValue(), 0.9f);

    processor.setParameterIfUnlocked (nullptr, 0.5f);
}

TEST (Z9300Lifecycle, SecondPrepareAtANewRateKeepsEveryValue)
{
    Z9300AudioProcessor processor;
    processor.prepareToPlay (44100.0, 256);

    juce::Random random (7);
    std::vector<float> values;

    for (int i = 0; i < count; ++i)
    {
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
    // Records what the host is told.
    struct HostRecorder : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            told[index] = value;
        }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        std::map<int, float> told;
    };
}

TEST (Z9300Lifecycle, FirstPrepareSendsCurrentValuesNotDefaults)
{
    Z9300AudioProcessor processor;

    // A host sets values before it plays (no state, no preset).
    param (processor, GAIN_N)->setValue (0.65f);
    param (processor, POWER)->setValue (0.0f);

    HostRecorder host;
    processor.addListener (&host);
    processor.prepareToPlay (48000.0, 256);
    processor.removeListener (&host);

    EXPECT_FLOAT_EQ (param (processor, GAIN_N)->getValue(), 0.65f);
    EXPECT_FLOAT_EQ (param (processor, POWER)->getValue(), 0.0f);
    ASSERT_EQ (host.told.size(), (size_t) count);
    EXPECT_FLOAT_EQ (host.told[GAIN_N], 0.65f);
    EXPECT_FLOAT_EQ (host.told[POWER], 0.0f);

    // A second prepare at the same rate sends nothing.
    host.told.clear();
    processor.addListener (&host);
    processor.prepareToPlay (48000.0, 256);
    processor.removeListener (&host);
    EXPECT_TRUE (host.told.empty());
}

namespace
{
    class InitPresetTest : public ::testing::Test
    {
    protected:
        void TearDown() override { z9300test::presetsFolder().deleteRecursively(); }

        static juce::File writeInitPreset (const juce::String& subfolder)
        {
            Z9300AudioProcessor source;
            param (source, GAIN_N)->setValue (0.42f);
            param (source, NGBAND)->setValue (0.0f);
            param (source, HQ)->setValue (1.0f);
            source.setCurrentPresetName ("00 - INIT");

            const auto file = z9300test::presetsFolder().getChildFile (subfolder).getChildFile ("00 - INIT.skp");
            file.getParentDirectory().createDirectory();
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

    // The first prepare tells the host the preset's values.
    HostRecorder host;
    processor.addListener (&host);
    processor.prepareToPlay (44100.0, 128);
    processor.removeListener (&host);
    EXPECT_FLOAT_EQ (host.told[GAIN_N], 0.42f);
    EXPECT_FLOAT_EQ (param (processor, GAIN_N)->getValue(), 0.42f);
}

TEST_F (InitPresetTest, NotFoundInTheFolderItselfOrMissing)
{
    {
        Z9300AudioProcessor processor;
        EXPECT_EQ (processor.getCurrentPresetName(), "");
        EXPECT_FLOAT_EQ (param (processor, GAIN_N)->getValue(), 0.0f);
    }

    // Directly in the presets folder (not in a subfolder) it is not looked for.
    auto file = writeInitPreset ("Factory");
    ASSERT_TRUE (file.moveFileTo (z9300test::presetsFolder().getChildFile ("00 - INIT.skp")));
    z9300test::presetsFolder().getChildFile ("Factory").deleteRecursively();

    Z9300AudioProcessor processor;
    EXPECT_EQ (processor.getCurrentPresetName(), "");
    EXPECT_FLOAT_EQ (param (processor, GAIN_N)->getValue(), 0.0f);
}
