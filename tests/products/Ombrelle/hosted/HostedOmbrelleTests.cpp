// Loads the built "Ombrelle.vst3" bundle the way a host does, through JUCE's
// own VST3 hosting, and plays it.
#include <gtest/gtest.h>

#include "HostedPlugin.h"

#include <cmath>

namespace
{
    // One expected parameter. A row with a null textAt0 skips both text checks, so textAt1 may be
    // null there too; a row that sets textAt0 must set textAt1 as well.
    struct Row
    {
        const char* id;
        const char* name;
        // Compared with a tolerance of 1e-6, so fractions are written out instead of rounded.
        // "Grain Size" runs from 16 to 500 ms, a span of 484, and 44 / 484 puts the default at 60
        // ms. The LFO rates have 23 divisions and so 22 gaps; 5 / 22 is the sixth division.
        float defaultNormalised;
        const char* textAt0;     // nullptr: the text follows the processor's state
        const char* textAt1;
    };

    // The table as a host sees it, in host order.
    const Row rows[] = {
        { "HQ", "HQ", 0.0f, "0 ", "1 " },
        { "GMODE", "Mode", 0.0f, "Stereo", "Side" },
        { "GSIZE", "Grain Size", 44.0f / 484.0f, "16 ms", "500 ms" },
        { "GOLAP", "Distance", 0.5f, "0 %", "100 %" },
        { "GPITCH", "Pitch", 0.5f, nullptr, nullptr },
        { "GFBK", "Feedback", 0.0f, "0 %", "100 %" },
        { "GFRZSW", "Freeze Switch", 0.0f, nullptr, nullptr },
        { "GFRZ", "Freeze", 0.0f, nullptr, nullptr },
        { "GPOS", "Position", 0.5f, "-100 %", "100 %" },
        { "GSTR", "Stretch", 0.5f, "-100 %", "100 %" },
        { "LFOW", "LFO Wave", 0.0f, nullptr, nullptr },
        { "LFOD", "LFO Dest", 0.0f, nullptr, nullptr },
        { "LFOR", "LFO Rate", 5.0f / 22.0f, nullptr, nullptr },
        { "LFOU", "LFO Mode", 0.0f, nullptr, nullptr },
        { "LFOAMT", "LFO Amount", 0.5f, "-100 %", "100 %" },
        { "DIFF", "Smear", 0.0f, "0 %", "100 %" },
        { "GGAIN", "Grain Vol", 0.5f, "-12 dB", "12 dB" },
        { "GMIX", "Blend", 1.0f, "0 %", "100 %" },
        { "RTIME", "Reverb", 0.0f, "0 %", "100 %" },
        { "RMIX", "Reverb Mix", 0.0f, "0 %", "100 %" },
        { "GFTYPE", "Filter Type", 0.0f, "LPF6", "Allpass" },
        { "GFFREQ", "Filter Freq", 1.0f, "20 Hz", "19000 Hz" },
        { "GFRES", "Filter Res", 0.0f, "0 %", "100 %" },
        { "GFSAT", "Filter Sat", 0.0f, "0 %", "100 %" },
        { "GFRAND", "Filter Rand", 0.0f, "0 %", "100 %" },
        { "LFO2W", "LFO2 Wave", 0.0f, nullptr, nullptr },
        { "LFO2D", "LFO2 Dest", 0.0f, nullptr, nullptr },
        { "LFO2R", "LFO2 Rate", 5.0f / 22.0f, nullptr, nullptr },
        { "LFO2U", "LFO2 Mode", 0.0f, nullptr, nullptr },
        { "LFO2AMT", "LFO2 Amount", 0.5f, "-100 %", "100 %" },
        { "RNDDST1", "RND1 Dest", 0.0f, nullptr, nullptr },
        { "RNDAMT1", "RND1 Amount", 0.0f, "0 %", "100 %" },
        { "RNDDST2", "RND2 Dest", 0.0f, nullptr, nullptr },
        { "RNDAMT2", "RND2 Amount", 0.0f, "0 %", "100 %" },
        { "CHTYPE", "Chord Type", 0.0f, "None", "Dom 9th" },
        { "CHTUNE", "Chord Tune", 0.0f, "C-2", "G8" },
        { "CHDEC", "Chord Decay", 0.0f, "0 %", "100 %" },
        { "CHGAIN", "Chord Gain", 0.5f, "-12 dB", "12 dB" },
        { "CHMIX", "Chord Mix", 0.0f, "0 %", "100 %" },
        { "GPSP", "Grain Pitch Scale", 0.0f, "0 ", "100 " },
        { "GSMP", "Stretch Mode", 0.0f, "0 ", "1 " },
        { "IGAIN", "Input Gain", 0.5f, "-24 dB", "24 dB" },
        { "OGAIN", "Output Gain", 0.5f, "-24 dB", "24 dB" },
        { "MIX", "Mix", 1.0f, "0 %", "100 %" },
        { "LEGMODE", "Legacy Mode", 0.0f, "0 ", "1 " },
    };

    // The host names a VST3 parameter by the decimal text of its numeric id, a hash of the
    // product's own string id. The cast to unsigned comes first because hashCode() can be
    // negative. The mask then clears the top bit, since VST3 leaves ids from 0x80000000 up to the
    // host: a hash of -1 becomes 0xffffffff and then 2147483647. Changing an id string therefore
    // changes what saved automation refers to.
    juce::String vst3IdOf (const char* id)
    {
        return juce::String ((juce::uint32) juce::String (id).hashCode() & 0x7fffffffu);
    }

    class HostedOmbrelle : public sktest::HostedPlugin
    {
    protected:
        HostedOmbrelle() : HostedPlugin (SK_OMBRELLE_VST3_BUNDLE) {}

        // Callers set finite to true and energy to 0.0 first; both go by reference to measure
        // after each block. The block argument is also the buffer size, so it must not exceed what
        // prepareToPlay was given.
        static void play (juce::AudioPluginInstance& instance, int blocks, int block, bool& finite, double& energy)
        {
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;

            for (int b = 0; b < blocks; ++b)
            {
                // The buffer is processed in place, so it is refilled with fresh input every
                // round. The phase counts samples across blocks, which avoids a jump at the seams:
                // with 512 samples, block 1 starts at 0.03 x 512 = 15.36 radians. The right
                // channel leads by one radian, so the two sides differ and the side signal is not
                // silent.
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < block; ++i)
                        buffer.setSample (ch, i, 0.4f * (float) std::sin (0.03 * (b * block + i) + ch));

                instance.processBlock (buffer, midi);
                measure (buffer, 2, finite, energy);
            }
        }

        // The plug-in's own element, out of the host's state (JUCE keeps the
        // component state base64-encoded in its "IComponent" child).
        static std::unique_ptr<juce::XmlElement> stateOf (juce::AudioPluginInstance& instance)
        {
            juce::MemoryBlock block;
            instance.getStateInformation (block);
            // First of two unwrappings: the host's state is XML in JUCE's binary form. Data that
            // is not in this form gives null, which is passed on so that the calling test fails at
            // its ASSERT_NE.
            const auto host = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

            if (host == nullptr)
                return {};

            const auto* component = host->getChildByName ("IComponent");

            if (component == nullptr)
                return {};

            juce::MemoryBlock chunk;
            // JUCE's own base64 variant, with the size in front of the data, so a standard decoder
            // cannot stand in here.
            chunk.fromBase64Encoding (component->getAllSubText());
            // Second unwrapping: the plug-in writes its state in the same binary XML form as the
            // host.
            return juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
        }
    };
}

TEST_F (HostedOmbrelle, IdentityBusesAndTheParameterTable)
{
    // These four are read from the bundle's description, before any instance exists.
    EXPECT_EQ (description.name, "Ombrelle");
    EXPECT_EQ (description.manufacturerName, "Sonderik");
    EXPECT_EQ (description.version, "2.5.0");
    EXPECT_FALSE (description.isInstrument);

    auto instance = load();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);

    EXPECT_EQ (instance->getName(), "Ombrelle");
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 2);
    // An infinite tail tells the host not to stop processing when the input goes silent.
    EXPECT_TRUE (std::isinf (instance->getTailLengthSeconds()));
    // Holds because HQ defaults to 0; PlaysAndReportsHqLatency covers the latency with HQ on.
    EXPECT_EQ (instance->getLatencySamples(), 0);

    // The wrapper adds its bypass after the product's 45.
    const auto& parameters = instance->getParameters();
    // Fatal, because the loop below indexes parameters by table row. 45 rows and the bypass make
    // 46.
    ASSERT_EQ (parameters.size(), (int) std::size (rows) + 1);

    for (int i = 0; i < (int) std::size (rows); ++i)
    {
        const auto& r = rows[i];
        // The parameter id is offered by the hosted subclass, not by the base class that
        // getParameters() returns.
        auto* parameter = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);
        SCOPED_TRACE (r.name);

        EXPECT_EQ (parameter->getParameterID(), vst3IdOf (r.id));
        EXPECT_EQ (parameter->getName (256), r.name);
        EXPECT_NEAR (parameter->getDefaultValue(), r.defaultNormalised, 1e-6f);
        // A fresh instance must stand at its defaults, before any state or edit reaches it.
        EXPECT_NEAR (parameter->getValue(), r.defaultNormalised, 1e-6f);
        // Menus and switches appear as continuous parameters as well, so a host can send values
        // between their steps.
        EXPECT_FALSE (parameter->isDiscrete());
        // The unit is already part of the text, as in "16 ms"; a label would make hosts that
        // append it show the unit twice.
        EXPECT_TRUE (parameter->getLabel().isEmpty());

        if (r.textAt0 != nullptr)
        {
            EXPECT_EQ (parameter->getText (0.0f, 128), r.textAt0);
            EXPECT_EQ (parameter->getText (1.0f, 128), r.textAt1);
        }
    }

    // The skew of "Filter Freq": 20 + 18980 x 0.5^(1/0.28).
    EXPECT_EQ (parameters[21]->getText (0.5f, 128), "1616 Hz");
    // Index 12 is "LFO Rate", whose texts the table leaves out. 0.9 x 22 = 19.8 falls between two
    // divisions, so this also covers a value that is not exactly on a step.
    EXPECT_EQ (parameters[12]->getText (0.9f, 128), "1/1");
}

TEST_F (HostedOmbrelle, LimitsHoldWhatTheHostSets)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);

    // The host sees a range of 0 to 100, so 0.5 asks for 50. There are 14 scales, numbered 0 to
    // 13, and the state must hold 13.
    instance->getParameters()[39]->setValue (0.5f);   // "Grain Pitch Scale"
    // The top of the range must end at 17, the last of the 18 destinations counted from 0.
    instance->getParameters()[11]->setValue (1.0f);   // "LFO Dest"

    bool finite = true;
    double energy = 0.0;
    // JUCE's host hands parameter changes to the processor with the next processed block, so the
    // state is read after playing. The sound itself is not checked here.
    play (*instance, 2, 512, finite, energy);

    const auto xml = stateOf (*instance);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Ombrelle_Preset");
    EXPECT_EQ (xml->getStringAttribute ("GrainPitchScale"), "13");
    EXPECT_EQ (xml->getStringAttribute ("LFODest"), "17");
}

TEST_F (HostedOmbrelle, PlaysAndReportsHqLatency)
{
    // 1000 is not a power of two, so the processing is also tried with an uneven block length.
    for (const auto block : { 64, 512, 1000 })
    {
        SCOPED_TRACE (block);
        auto instance = load (44100.0, block);
        ASSERT_NE (instance, nullptr);
        instance->enableAllBuses();
        instance->prepareToPlay (44100.0, block);

        bool finite = true;
        double energy = 0.0;
        play (*instance, 40, block, finite, energy);
        EXPECT_TRUE (finite);
        // A bypassed or silent output must not pass as merely finite, hence the lower bound on the
        // energy.
        EXPECT_GT (energy, 1.0);

        instance->getParameters()[0]->setValue (1.0f);    // HQ
        // These blocks carry the HQ change into the processor. The latency is then read after a
        // release and a new prepareToPlay, the sequence in which the test expects it to be up to
        // date.
        play (*instance, 4, block, finite, energy);
        instance->releaseResources();
        instance->prepareToPlay (44100.0, block);
        EXPECT_GT (instance->getLatencySamples(), 0);
        play (*instance, 10, block, finite, energy);
        EXPECT_TRUE (finite);

        // The way back is tested too: the latency has to return to exactly zero, not just change.
        instance->getParameters()[0]->setValue (0.0f);
        play (*instance, 4, block, finite, energy);
        instance->releaseResources();
        instance->prepareToPlay (44100.0, block);
        EXPECT_EQ (instance->getLatencySamples(), 0);
    }
}

TEST_F (HostedOmbrelle, StateFromOneInstanceRestoresIntoAnother)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    first->prepareToPlay (48000.0, 512);

    // Pairs of table index and normalised value: Grain Size, Pitch, LFO Rate, Filter Type, Filter
    // Freq, Chord Type, Grain Pitch Scale and Mix. Pitch Scale gets 0.05, which is 5 of 100 and
    // below the limit of 13, so limiting plays no part here.
    const std::pair<int, float> edits[] = { { 2, 0.4f }, { 4, 0.75f }, { 12, 0.5f }, { 20, 0.5f }, { 21, 0.3f },
                                            { 34, 0.3f }, { 39, 0.05f }, { 43, 0.6f } };

    for (const auto& [index, value] : edits)
        first->getParameters()[index]->setValue (value);

    bool finite = true;
    double energy = 0.0;
    play (*first, 2, 512, finite, energy);

    juce::MemoryBlock state;
    auto second = loadWithStateOf (*first, state);
    ASSERT_NE (second, nullptr);
    second->prepareToPlay (48000.0, 512);
    // The second instance plays the same two blocks, so both states are taken after the same
    // amount of processing.
    play (*second, 2, 512, finite, energy);

    const auto a = stateOf (*first), b = stateOf (*second);
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    EXPECT_EQ (a->getTagName(), "Ombrelle_Preset");
    // With false the order of the attributes counts too, so both instances must write the same
    // XML. On failure both texts are printed.
    EXPECT_TRUE (a->isEquivalentTo (b.get(), false)) << a->toString() << "\n" << b->toString();

    // The two instances are compared with each other, not with the edits, because a stepped
    // parameter may settle beside the value it was given.
    for (const auto& [index, value] : edits)
        EXPECT_NEAR (second->getParameters()[index]->getValue(), first->getParameters()[index]->getValue(), 1e-6f) << index;
}

// The freeze switch drives "Freeze" (mode 1, "On"); the host hears it as an
// edit of "Freeze", also when the switch came from its own automation.
TEST_F (HostedOmbrelle, FreezeSetByTheFreezeSwitchReachesTheHost)
{
    // The window test FreezeSwitchSetsTheSwitchAndFreezeModeOne expects the same float for
    // "Freeze"; change both together.
    const Change edits[] = { { "Freeze Switch", 1.0f } };
    expectDependentValueReachesTheHost (edits, "Freeze", 0.09909375011920929f);
}

TEST_F (HostedOmbrelle, RestoringAStateReportsNoEdit)
{
    // Both edits have effects beyond their own value: the switch moves "Freeze" and HQ changes the
    // latency. A restore that passes these on as edits would show here.
    const Change edits[] = { { "Freeze Switch", 1.0f }, { "HQ", 1.0f } };
    expectStateRestoreReportsNoEdit (edits);
}
