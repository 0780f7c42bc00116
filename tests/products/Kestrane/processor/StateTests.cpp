// The state element in host state and preset files.
#include "KestraneTestSupport.h"
#include "HostileInput.h"
#include "SK_StateXml.h"

using namespace kestranetest;

namespace
{
    // Takes the chunk a host would store and parses it back into XML, so that a test can check
    // single attributes or change them and feed the result back. The caller owns the returned
    // element.
    std::unique_ptr<juce::XmlElement> chunkOf (KestraneAudioProcessor& p)
    {
        juce::MemoryBlock state;
        p.getStateInformation (state);
        return SK_PluginProcessor::parseStateChunk (state.getData(), (int) state.getSize());
    }

    // Takes the normalised values in the processor's parameter order, so two snapshots can be
    // compared as whole vectors.
    std::vector<float> valuesOf (KestraneAudioProcessor& p)
    {
        std::vector<float> values;
        for (auto* parameter : p.getParameters())
            values.push_back (parameter->getValue());
        return values;
    }

    juce::File temporaryPreset (const juce::String& name)
    {
        // Builds a path and creates nothing. The tests write and delete the files themselves, and
        // one of them relies on a path that has no file behind it.
        return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name + ".skp");
    }
}

TEST (KestraneState, ChunkHoldsTheElementWithSessionAttributes)
{
    KestraneAudioProcessor p;
    // An ampersand has to be escaped in XML, so reading the same name back covers both the writing
    // and the parsing of the escape.
    p.setCurrentPresetName ("Hall & Echo");
    p.CurrentWidth = 1470;
    p.CurrentHeight = 444;
    param (p, hq).setValue (1.0f);
    param (p, wet).setValue (0.4f);

    const auto xml = chunkOf (p);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Kestrane_Preset");

    // presetName, the version triple, 73 parameters, then the session's three.
    ASSERT_EQ (xml->getNumAttributes(), 4 + 73 + 3);
    EXPECT_EQ (xml->getAttributeName (0), "presetName");
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Hall & Echo");
    EXPECT_EQ (xml->getAttributeName (1), "majorVersion");
    EXPECT_EQ (xml->getIntAttribute ("majorVersion"), 1);
    EXPECT_EQ (xml->getIntAttribute ("minorVersion"), 9);
    EXPECT_EQ (xml->getIntAttribute ("revisionVersion"), 0);
    // The name and the version triple take indices 0 to 3, so 73 parameters fill 4 to 76 and the
    // session attributes begin at 77. A parameter added to the table moves these numbers and the
    // total above.
    EXPECT_EQ (xml->getAttributeName (4), "Input");
    EXPECT_EQ (xml->getAttributeName (76), "Swell");
    // The hq parameter was set to 1 above, yet it has no attribute under its own name: it travels
    // as isHQ among the session attributes, which is how a preset file can leave it out.
    EXPECT_FALSE (xml->hasAttribute ("HQ"));
    EXPECT_EQ (xml->getAttributeName (77), "CurrentWidth");
    EXPECT_EQ (xml->getIntAttribute ("CurrentWidth"), 1470);
    EXPECT_EQ (xml->getIntAttribute ("CurrentHeight"), 444);
    EXPECT_EQ (xml->getDoubleAttribute ("isHQ"), 1.0);
    // The expected value is the float 0.4f widened to double, roughly 0.400000006. A text rounded
    // to "0.4" would fail here, so the attribute has to keep the float's full precision.
    EXPECT_DOUBLE_EQ (xml->getDoubleAttribute ("Wet"), 0.4f);

    for (const auto* name : { "ER1-2", "Diff10Time", "EQLowFreq", "LFORateMode", "SampleRate", "Diff16Mute" })
        EXPECT_TRUE (xml->hasAttribute (name)) << name;

    // XML allows no space inside an attribute name, so a single one would make the chunk
    // unreadable.
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        EXPECT_FALSE (xml->getAttributeName (i).containsChar (' '));
}

TEST (KestraneState, HostStateRestoresIntoASecondInstance)
{
    KestraneAudioProcessor first;
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    juce::Random random (4);

    // hq is held at 1 instead of a random value. A new instance starts with it at 0, so a 1 in the
    // second instance can have come from the state alone.
    for (int r = 0; r < count; ++r)
        param (first, r).setValue (r == hq ? 1.0f : random.nextFloat());

    first.CurrentWidth = 1470;
    first.CurrentHeight = 444;
    first.setCurrentPresetName ("Mine");

    juce::MemoryBlock state;
    first.getStateInformation (state);

    KestraneAudioProcessor second;
    second.setStateInformation (state.getData(), (int) state.getSize());

    // Values pass through decimal text on the way, so the comparison allows a small rounding
    // difference.
    for (int r = 0; r < count; ++r)
        EXPECT_NEAR (param (second, r).getValue(), param (first, r).getValue(), 1.0e-6f) << table[(size_t) r].name;

    EXPECT_EQ (second.CurrentWidth, 1470);
    EXPECT_EQ (second.CurrentHeight, 444);
    EXPECT_EQ (second.getCurrentPresetName(), "Mine");
    EXPECT_EQ (second.presetMinorVersion, 9);

    // The engine follows without a preparation in between.
    EXPECT_FLOAT_EQ (KestraneProcessorTestAccess (second).engine().wetLevel.load(), param (first, wet).getValue());
}

TEST (KestraneState, PresetFileFormatCarriesNoSessionAttributes)
{
    KestraneAudioProcessor p;
    p.CurrentWidth = 1470;
    param (p, hq).setValue (1.0f);
    param (p, dry).setValue (0.3f);

    const auto file = temporaryPreset ("kestrane format");
    ASSERT_TRUE (p.savePresetFile (file));
    const auto text = file.loadFileAsString();

    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE (text.contains ("\r\n"));
    // Once each CRLF pair is taken out, a remaining newline would be a bare LF, so this proves
    // that the line endings are not mixed.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));

    // "HQ=" is searched with its equals sign so that it matches an attribute and not the same two
    // letters inside some other text.
    for (const auto* name : { "CurrentWidth", "CurrentHeight", "isHQ", "HQ=" })
        EXPECT_FALSE (text.contains (name)) << name;

    EXPECT_TRUE (text.contains ("<Kestrane_Preset"));
    // Matches the leading digits alone, because 0.3f is not exactly 0.3 and its text may go on
    // after them.
    EXPECT_TRUE (text.contains ("Dry=\"0.3"));
    // The flag must not stay set after a save.
    EXPECT_FALSE (p.savingPresetFile);

    // Saving where nothing can be written is reported.
    EXPECT_FALSE (p.savePresetFile (juce::File ("/proc/kestrane/none.skp")));
    file.deleteFile();
}

TEST (KestraneState, PresetLoadKeepsLocksHqAndTheWindowSize)
{
    KestraneAudioProcessor source;
    param (source, dry).setValue (0.2f);
    param (source, wet).setValue (0.9f);
    const auto file = temporaryPreset ("kestrane locks");
    ASSERT_TRUE (source.savePresetFile (file));

    // A preset file that names isHQ and a size still leaves both alone.
    auto xml = SK_StateXml::createElement ("Hand made");
    // These values differ from what a new processor holds, 0 for hq and 980 for the width, so the
    // checks after the load would show it if either were taken from the file.
    xml->setAttribute ("isHQ", "1");
    xml->setAttribute ("CurrentWidth", "1400");
    xml->setAttribute ("Wet", "0.1");
    const auto handMade = temporaryPreset ("kestrane hand made");
    ASSERT_TRUE (xml->writeTo (handMade));

    KestraneAudioProcessor p;
    param (p, dry).setValue (0.6f);
    // The file saved above holds 0.2 for dry. With the lock set, 0.6 has to survive both loads,
    // while the unlocked wet follows the files to 0.9 and then 0.1.
    p.parameterLocks[(size_t) dry] = true;

    ASSERT_TRUE (p.loadPresetFile (file));
    EXPECT_FLOAT_EQ (param (p, dry).getValue(), 0.6f);
    EXPECT_FLOAT_EQ (param (p, wet).getValue(), 0.9f);
    EXPECT_EQ (p.getCurrentPresetName(), source.getCurrentPresetName());

    ASSERT_TRUE (p.loadPresetFile (handMade));
    EXPECT_FLOAT_EQ (param (p, hq).getValue(), 0.0f);
    EXPECT_EQ (p.CurrentWidth, 980);
    EXPECT_FLOAT_EQ (param (p, wet).getValue(), 0.1f);
    // Missing attributes go to their defaults, unless locked.
    EXPECT_FLOAT_EQ (param (p, shimmer).getValue(), 0.0f);
    EXPECT_FLOAT_EQ (param (p, dry).getValue(), 0.6f);
    EXPECT_EQ (p.getCurrentPresetName(), "Hand made");

    file.deleteFile();
    handMade.deleteFile();
}

TEST (KestraneState, ForeignAndHostileInputChangesNothing)
{
    KestraneAudioProcessor p;
    param (p, wet).setValue (0.7f);
    p.setCurrentPresetName ("Kept");
    // Taken after the wet value is set and before the first bad input, as the reference for the
    // comparison near the end.
    const auto before = valuesOf (p);

    juce::XmlElement other ("Z9300_Preset");
    other.setAttribute ("Wet", "0.1");
    juce::MemoryBlock otherChunk;
    // This puts the element into the same binary framing as a genuine chunk, so the foreign tag
    // name is the one reason left to refuse it.
    juce::AudioProcessor::copyXmlToBinary (other, otherChunk);
    p.setStateInformation (otherChunk.getData(), (int) otherChunk.getSize());

    const auto otherFile = temporaryPreset ("kestrane other");
    ASSERT_TRUE (other.writeTo (otherFile));
    EXPECT_FALSE (p.loadPresetFile (otherFile));
    // No file was written under this name, so this is the case of a preset that does not exist.
    EXPECT_FALSE (p.loadPresetFile (temporaryPreset ("kestrane missing")));
    otherFile.deleteFile();

    for (const auto& row : hostile::kinds)
    {
        SCOPED_TRACE (row.name);
        // Each kind is wrapped around attributes that would be visible if applied: Wet would go
        // from 0.7 to 0.1 and the name from "Kept" to "Hostile".
        const auto chunk = hostile::stateChunk (hostile::xmlText (row.kind, "Kestrane_Preset",
                                                                  "presetName=\"Hostile\" Wet=\"0.1\" Dry=\"0\""));
        p.setStateInformation (chunk.getData(), (int) chunk.getSize());
    }

    // Starts with the marker JUCE puts before XML state, followed by a little-endian length of
    // 0x7fffffff, far more than the few bytes present. The element is also left unclosed. The
    // escape \x7f ends at the "<" because that is not a hex digit.
    const char truncated[] = "VC2!\xff\xff\xff\x7f<Kestrane_Preset Wet=\"0.1\"";
    p.setStateInformation (truncated, (int) sizeof (truncated));
    p.setStateInformation (nullptr, 0);

    // One exact comparison after the whole series covers the foreign chunk, the two failed file
    // loads, the hostile kinds, the truncated chunk and the empty one.
    EXPECT_EQ (valuesOf (p), before);
    EXPECT_EQ (p.getCurrentPresetName(), "Kept");

    // A width or height of 0 or below leaves the stored size.
    KestraneAudioProcessor q;
    auto xml = chunkOf (q);
    // The rest of the chunk is what the processor itself wrote, so the two sizes are the only
    // thing wrong with it. Zero and a negative number cover both sides of the limit.
    xml->setAttribute ("CurrentWidth", 0);
    xml->setAttribute ("CurrentHeight", -5);
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*xml, state);
    q.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (q.CurrentWidth, 980);
    EXPECT_EQ (q.CurrentHeight, 296);
}

class KestraneInitPreset : public ::testing::Test
{
protected:
    // The processor reads its INIT preset from this folder during construction, so a file left
    // behind would change the starting values in later tests. GoogleTest runs TearDown after a
    // failed ASSERT too.
    void TearDown() override    { presetsFolder().deleteRecursively(); }
};

TEST_F (KestraneInitPreset, AppliedAtConstructionWithoutTellingTheHost)
{
    auto xml = SK_StateXml::createElement ("00 - INIT");
    xml->setAttribute ("Wet", "0.8");
    xml->setAttribute ("EchoMode", "1");
    const auto file = presetsFolder().getChildFile ("Factory/00 - INIT.skp");
    // The Factory folder has to exist before the file can be written, and the file has to be there
    // before the processor is constructed, since that is when it is read.
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (xml->writeTo (file));

    KestraneAudioProcessor p;
    EXPECT_EQ (p.getCurrentPresetName(), "00 - INIT");
    EXPECT_FLOAT_EQ (param (p, wet).getValue(), 0.8f);
    // The attribute holds the normalised value, so "1" is the top of the range and selects the
    // last mode, 3.
    EXPECT_EQ (p.echoMode.load(), 3);
    EXPECT_FLOAT_EQ (KestraneProcessorTestAccess (p).engine().wetLevel.load(), 0.8f);

    // The first preparation keeps them and the engine follows.
    p.prepareToPlay (44100.0, 256);
    runBlocks (p, 1);
    EXPECT_FLOAT_EQ (param (p, wet).getValue(), 0.8f);
    // In mode 0 the echo time ends at 255 ms, so 1000 ms shows that the engine took mode 3 from
    // the preset.
    EXPECT_FLOAT_EQ (echoMs (p), 1000.0f);
}

TEST_F (KestraneInitPreset, ShippedInitHoldsTheDefaults)
{
    const juce::File shipped (juce::String (SK_KESTRANE_FACTORY_PRESETS) + "/Factory/00 - INIT.skp");
    ASSERT_TRUE (shipped.existsAsFile());
    // The shipped file is copied to where the constructor looks for it, so it goes through the
    // same loading path as an installed preset.
    const auto installed = presetsFolder().getChildFile ("Factory/00 - INIT.skp");
    ASSERT_TRUE (installed.getParentDirectory().createDirectory());
    ASSERT_TRUE (shipped.copyFileTo (installed));

    KestraneAudioProcessor p;
    EXPECT_EQ (p.getCurrentPresetName(), "00 - INIT");
    EXPECT_EQ (p.presetMajorVersion, 1);
    EXPECT_EQ (p.presetMinorVersion, 9);

    // Keeps the shipped file and the parameter table in step: a changed default needs a new INIT
    // file as well.
    for (int r = 0; r < count; ++r)
        EXPECT_NEAR (param (p, r).getValue(), param (p, r).getDefaultValue(), 1.0e-6f) << table[(size_t) r].name;

    EXPECT_TRUE (SK_PluginProcessor::getRaisedWarnings().isEmpty());
}
