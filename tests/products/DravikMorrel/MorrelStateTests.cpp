/*
 * Covers the two ways settings enter and leave the processor: the binary chunk a host stores and
 * the preset file on disk. Both carry the same XML attributes, but only the chunk adds window size
 * and HQ, and only the host path may apply them. The tests edit the XML or the raw bytes, feed
 * them back in, and compare parameters or the whole re-saved state.
 */
#include "MorrelTestSupport.h"
#include "HostileInput.h"

using namespace morreltest;

namespace
{
    // Attribute names in the order they are written, which is the host order without HQ. HQ is
    // left out because the chunk stores it as isHQ and preset files do not store it.
    const char* const parameterAttributes[] = {
        "BoostPower", "GatePower", "NoiseGate", "NoiseGateBoost", "Power", "FXLoop", "BoostBypass", "Boost",
        "Gain", "Bass", "Treble", "Midcut", "Grind", "High", "CSMode", "MRMix", "MRMaster", "MRPhase",
        "PostEQPower", "Dozer", "Cleansing", "Scoop", "Chainsaw", "Blade", "PostEQInput", "PostEQOut",
        "CabPower", "CabSelector", "InputGain", "OutputGain",
    };

    // Keeps document order, so comparing the result with an expected array checks the order as
    // well as the names.
    juce::StringArray attributeNames (const juce::XmlElement& e)
    {
        juce::StringArray names;
        for (int i = 0; i < e.getNumAttributes(); ++i)
            names.add (e.getAttributeName (i));
        return names;
    }

    // Lies in the real user documents folder, so tests that save here leave files behind. They
    // create the parent folder themselves before writing.
    juce::File presetsFolder()
    {
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                   .getChildFile ("Sonderik/Presets/Dravik Morrel");
    }
}

TEST (MorrelState, TheChunkIsVc2WithMorrelPresetAttributesInOrderAndWindowValuesLast)
{
    MorrelAudioProcessor p;
    p.setCurrentPresetName ("Riff");
    p.currentWidth = 900;
    p.currentHeight = 790;
    param (p, HQ)->setValue (1.0f);
    param (p, GAIN)->setValue (0.25f);

    const auto chunk = stateOf (p);
    // The first 8 bytes are the header, a 4-byte magic and a 4-byte length, so a larger chunk is
    // one that carries text.
    ASSERT_GT (chunk.getSize(), 8u);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()), 4), "VC2!");

    auto xml = stateXml (p);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Morrel_Preset");

    juce::StringArray expected { "presetName", "majorVersion", "minorVersion", "revisionVersion" };
    for (auto* name : parameterAttributes)
        expected.add (name);
    expected.addArray (juce::StringArray { "CurrentWidth", "CurrentHeight", "isHQ" });
    EXPECT_EQ (attributeNames (*xml), expected);

    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Riff");
    EXPECT_EQ (xml->getStringAttribute ("majorVersion"), "1");
    EXPECT_EQ (xml->getStringAttribute ("minorVersion"), "1");
    EXPECT_EQ (xml->getStringAttribute ("revisionVersion"), "0");
    // Values are stored normalised: 0.25 here, not the 25 % a user sees.
    EXPECT_EQ (xml->getStringAttribute ("Gain"), "0.25");
    EXPECT_EQ (xml->getStringAttribute ("Power"), "1.0");
    EXPECT_EQ (xml->getStringAttribute ("CurrentWidth"), "900");
    EXPECT_EQ (xml->getStringAttribute ("isHQ"), "1.0");
    EXPECT_FALSE (xml->hasAttribute ("HQ"));

    // Into a second instance: everything comes back.
    MorrelAudioProcessor q;
    // q starts from its defaults, so each value matched below must have come out of the chunk.
    q.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ (q.getCurrentPresetName(), "Riff");
    EXPECT_EQ (q.currentWidth, 900);
    EXPECT_EQ (q.currentHeight, 790);
    EXPECT_EQ (param (q, HQ)->getValue(), 1.0f);
    EXPECT_EQ (param (q, GAIN)->getValue(), 0.25f);
    // Saving again must give the same bytes, which also covers the parameters not checked one by
    // one.
    EXPECT_EQ (stateOf (q), chunk);
}

TEST (MorrelState, PresetFilesLackWindowValuesAndUseCrLf)
{
    MorrelAudioProcessor p;
    param (p, HQ)->setValue (1.0f);
    param (p, BASS)->setValue (0.8f);
    const auto file = presetsFolder().getChildFile ("Test/Bright.skp");
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (p.savePresetFile (file));

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    EXPECT_TRUE (text.contains ("\r\n"));
    // With the CR LF pairs removed, any line feed left over would be a bare one.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));

    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    juce::StringArray expected { "presetName", "majorVersion", "minorVersion", "revisionVersion" };
    for (auto* name : parameterAttributes)
        expected.add (name);
    EXPECT_EQ (attributeNames (*xml), expected);

    // Loading it sets the unlocked parameters; a missing one goes back to its default.
    MorrelAudioProcessor q;
    // Gain and Treble start away from both their defaults and the saved values, so loaded,
    // defaulted and kept can be told apart.
    param (q, GAIN)->setValue (0.9f);
    param (q, TREB)->setValue (0.1f);
    q.lockFlags[(size_t) TREB] = true;
    xml->removeAttribute ("Gain");
    ASSERT_TRUE (xml->writeTo (file));
    ASSERT_TRUE (q.loadPresetFile (file));
    EXPECT_FLOAT_EQ (param (q, BASS)->getValue(), 0.8f);
    // The attribute was removed, so Gain falls from 0.9 to its default, 50 % or 0.5 normalised.
    EXPECT_FLOAT_EQ (param (q, GAIN)->getValue(), 0.5f);
    // Locked, so it keeps 0.1 although the file holds Treble's 0.5.
    EXPECT_FLOAT_EQ (param (q, TREB)->getValue(), 0.1f);
    // The file was saved with HQ on, yet q stays off, because presets do not carry it.
    EXPECT_EQ (param (q, HQ)->getValue(), 0.0f);

    // A failed save is reported.
    EXPECT_FALSE (p.savePresetFile (juce::File ("/proc/no-such-folder/x.skp")));
}

// Host state is told apart by the path it came in on, never by time: a preset
// loaded right after a state restore brings no window size or HQ.
TEST (MorrelState, OnlyAHostStateAppliesWindowSizeAndHq)
{
    MorrelAudioProcessor p;
    auto state = stateXml (p);
    state->setAttribute ("CurrentWidth", 800);
    state->setAttribute ("CurrentHeight", 0);      // not above 0: unchanged
    state->setAttribute ("isHQ", 1.0);
    applyState (p, *state);
    EXPECT_EQ (p.currentWidth, 800);
    // The height a new processor starts with, kept because the state offered 0.
    EXPECT_EQ (p.currentHeight, 615);
    EXPECT_EQ (param (p, HQ)->getValue(), 1.0f);

    // At once (well within 200 ms): a hand-made preset with window values.
    auto preset = stateXml (p);
    preset->setAttribute ("CurrentWidth", 1000);
    preset->setAttribute ("isHQ", 0.0);
    // Both spellings are planted, so neither isHQ nor a plain HQ attribute can switch the mode
    // through a preset.
    preset->setAttribute ("HQ", 0.0);
    const auto file = presetsFolder().getChildFile ("Test/Hand made.skp");
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (preset->writeTo (file));
    ASSERT_TRUE (p.loadPresetFile (file));
    // Still the 800 and HQ from the host state, not the 1000 and 0 in the preset.
    EXPECT_EQ (p.currentWidth, 800);
    EXPECT_EQ (param (p, HQ)->getValue(), 1.0f);
}

// Values from outside are clamped to 0..1; values that are not whole finite
// numbers are ignored (the parameter keeps what it had).
TEST (MorrelState, ReadValuesAreClampedAndNonFiniteOnesIgnored)
{
    struct Row { const char* text; float expected; };
    // Gain starts at 0.7, which is neither its default 0.5 nor a clamp limit, so an ignored text
    // shows as 0.7 and not as a reset. "1e3" is a valid number, 1000, and so clamps to 1 instead
    // of being ignored.
    const Row rows[] = {
        { "0.3", 0.3f }, { "7.5", 1.0f }, { "-2", 0.0f }, { "1e3", 1.0f },
        { "nan", 0.7f }, { "inf", 0.7f }, { "-inf", 0.7f }, { "abc", 0.7f }, { "0x7fc00000", 0.7f }, { "", 0.7f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        // A new processor for each row, so no value carries over from the row before.
        MorrelAudioProcessor p;
        param (p, GAIN)->setValue (0.7f);
        auto state = stateXml (p);
        state->setAttribute ("Gain", row.text);
        state->setAttribute ("isHQ", row.text);
        applyState (p, *state);
        EXPECT_FLOAT_EQ (param (p, GAIN)->getValue(), row.expected);

        const auto hq = param (p, HQ)->getValue();
        // The same text also went into isHQ; here it only has to stay finite and within 0..1.
        EXPECT_TRUE (hq >= 0.0f && hq <= 1.0f && std::isfinite (hq));
    }
}

TEST (MorrelState, HostileChunksChangeNothing)
{
    MorrelAudioProcessor p;
    p.setCurrentPresetName ("Kept");
    param (p, GAIN)->setValue (0.33f);
    // The whole state is the yardstick, so a change to the name, a parameter or the window size
    // shows up.
    const auto before = stateOf (p);

    // Builds a chunk by hand: magic, length, text, closing zero byte. Left at -1, storedLength
    // becomes the UTF-8 byte count plus 1 for that zero; any other value lets the header disagree
    // with the text.
    const auto chunkOf = [] (const juce::String& text, int storedLength = -1)
    {
        juce::MemoryOutputStream out;
        out.write ("VC2!", 4);
        out.writeInt (storedLength >= 0 ? storedLength : (int) text.getNumBytesAsUTF8() + 1);
        out << text;
        out.writeByte (0);
        return out.getMemoryBlock();
    };

    std::vector<std::pair<const char*, juce::MemoryBlock>> rows;
    rows.push_back ({ "empty", {} });
    // Only a header: it promises 5 bytes of text and none follow.
    rows.push_back ({ "eight bytes", juce::MemoryBlock ("VC2!\x05\0\0\0", 8) });
    rows.push_back ({ "wrong magic", [&] { auto b = before; static_cast<char*> (b.getData())[0] = 'X'; return b; }() });
    rows.push_back ({ "zero length", chunkOf ("<Morrel_Preset Gain=\"1\"/>", 0) });
    rows.push_back ({ "another product", chunkOf ("<Z9300_Preset presetName=\"x\" Gain=\"1\"/>") });
    rows.push_back ({ "broken XML", chunkOf ("<Morrel_Preset presetName=\"x\" Gain=\"1\"") });
    // The header still states the full length while half the bytes are gone.
    rows.push_back ({ "truncated", juce::MemoryBlock (before.getData(), before.getSize() / 2) });

    for (const auto& kind : hostile::kinds)
    {
        if (kind.kind == hostile::Kind::huge)
            continue;   // the state reader refuses anything above 4 MB before looking at it

        // writeXml produces files, so each kind takes a detour over a temporary one and is then
        // wrapped in a valid header. The refusal must therefore come from the content.
        const auto file = juce::File::createTempFile (".xml");
        hostile::writeXml (kind.kind, file, "Morrel_Preset", "presetName=\"Hostile\" Gain=\"1\"");
        rows.push_back ({ kind.name, chunkOf (file.loadFileAsString()) });
        file.deleteFile();
    }

    for (const auto& [name, chunk] : rows)
    {
        SCOPED_TRACE (name);
        // One processor takes all the rows in turn, so a change let in by one row would keep
        // failing the later ones too.
        p.setStateInformation (chunk.getData(), (int) chunk.getSize());
        EXPECT_EQ (stateOf (p), before);
    }
}

TEST (MorrelState, TheFactoryInitPresetHoldsTheDefaults)
{
    const juce::File init (juce::String (SK_MORREL_FACTORY_PRESETS) + "/Factory/00 - INIT.skp");
    ASSERT_TRUE (init.existsAsFile());

    MorrelAudioProcessor p;
    // 0.123 is no parameter's default, so a value the preset fails to set cannot pass by chance.
    for (int i = 0; i < count; ++i)
        param (p, i)->setValue (0.123f);

    ASSERT_TRUE (p.loadPresetFile (init));
    EXPECT_EQ (p.getCurrentPresetName(), "00 - INIT");

    // Starts at 1 because HQ comes first and a preset leaves it alone; it still holds 0.123 here.
    for (int i = 1; i < count; ++i)
        EXPECT_FLOAT_EQ (param (p, i)->getValue(), param (p, i)->getDefaultValue()) << table[(size_t) i].id;
}
