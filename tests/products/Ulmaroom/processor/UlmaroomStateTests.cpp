/*
 * Tests how the processor saves and restores itself, as a host state chunk and as a preset file.
 * Both carry an Ulmaroom_Preset element, but the editor size and HQ belong to the host state
 * alone. The tests build elements or chunks by hand, feed them in through readPresetXml,
 * setStateInformation or loadPresetFile, and then compare parameter values, algorithm index and
 * editor size. Most start from values unlike the defaults, so that a kept, a loaded and a reset
 * value can be told apart.
 */
#include "UlmaroomTestSupport.h"
#include "HostileInput.h"

using namespace ulmaroomtest;

namespace
{
    // Returns the names in stored order, so comparing the arrays checks the order as well as the
    // set.
    juce::StringArray attributeNames (const juce::XmlElement& e)
    {
        juce::StringArray names;

        for (int i = 0; i < e.getNumAttributes(); ++i)
            names.add (e.getAttributeName (i));

        return names;
    }

    // Wraps the attribute text in a preset element and returns a copy. The text must be
    // well-formed XML with its quotes in place, since the parse result is dereferenced directly.
    juce::XmlElement element (const juce::String& attributes)
    {
        auto xml = juce::parseXML ("<Ulmaroom_Preset " + attributes + "/>");
        return *xml;
    }
}

TEST (UlmaroomState, TheChunkHoldsUlmaroomPresetWithVersionsParametersInOrderAndTheEditorSize)
{
    UlmaroomAudioProcessor p;
    p.setCurrentPresetName ("Cathedral");
    setAlgorithm (p, plate2);
    param (p, MIX)->setValue (0.25f);
    p.currentWidth = 800;
    p.currentHeight = 552;

    const auto chunk = stateOf (p);
    // Nine bytes are framing: a 4-byte marker, a 4-byte length and a closing zero. More than that
    // means there is XML text inside.
    ASSERT_GT (chunk.getSize(), 9u);
    EXPECT_EQ (std::memcmp (chunk.getData(), "VC2!", 4), 0);

    const auto xml = stateXml (p);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Ulmaroom_Preset");

    const juce::StringArray expected { "presetName", "majorVersion", "minorVersion", "revisionVersion",
                                       "HQ", "Type", "PreDelay", "Diffuse", "Time", "Mod", "Tone", "Param1",
                                       "Param2", "Mix", "Active", "Freeze", "Limit",
                                       "newCurrentWidth", "newCurrentHeight" };
    EXPECT_EQ (attributeNames (*xml), expected);
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Cathedral");
    EXPECT_EQ (xml->getStringAttribute ("majorVersion"), "1");
    EXPECT_EQ (xml->getStringAttribute ("minorVersion"), "5");
    EXPECT_EQ (xml->getStringAttribute ("revisionVersion"), "1");
    // Saved as the algorithm index, not as the normalised 0.03 the parameter holds; the other
    // parameters, such as Mix below, are saved normalised.
    EXPECT_EQ (xml->getStringAttribute ("Type"), "3");
    EXPECT_DOUBLE_EQ (xml->getDoubleAttribute ("Mix"), 0.25);
    EXPECT_EQ (xml->getIntAttribute ("newCurrentWidth"), 800);
    EXPECT_EQ (xml->getIntAttribute ("newCurrentHeight"), 552);
}

TEST (UlmaroomState, LegacyTypeValuesDecodeByVersion)
{
    // How Type is read depends on the version beside it. Under 1.0 to 1.2 it is a fraction of that
    // version's own list: 1.0 means index 9 (shimmer + 2) under 1.0 but Room B, index 10, under
    // 1.2, and 0.5 moves from Springy to Glass between 1.1 and 1.2. Under 1.5.1, or with no
    // version, it is the index itself, held within the list, so 250 gives Room B and -4 gives
    // Room.
    struct Case { const char* attributes; int algorithm; };
    const Case cases[] = {
        { "majorVersion=\"1\" minorVersion=\"1\" revisionVersion=\"0\" Type=\"0.5\"", springy },
        { "majorVersion=\"1\" minorVersion=\"0\" revisionVersion=\"0\" Type=\"1.0\"", shimmer + 2 },
        { "majorVersion=\"1\" minorVersion=\"2\" revisionVersion=\"0\" Type=\"0.5\"", glass },
        { "majorVersion=\"1\" minorVersion=\"2\" revisionVersion=\"0\" Type=\"1.0\"", roomB },
        { "majorVersion=\"1\" minorVersion=\"5\" revisionVersion=\"1\" Type=\"3\"", plate2 },
        { "Type=\"7\"", shimmer },
        { "majorVersion=\"1\" minorVersion=\"5\" revisionVersion=\"1\" Type=\"250\"", roomB },
        { "majorVersion=\"1\" minorVersion=\"5\" revisionVersion=\"1\" Type=\"-4\"", room },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        UlmaroomAudioProcessor p;
        // No case expects Hall, so a load that left Type alone would fail.
        setAlgorithm (p, hall);
        EXPECT_TRUE (p.readPresetXml (element (c.attributes), false));
        EXPECT_EQ (p.getAlgorithmIndex(), c.algorithm);
    }
}

TEST (UlmaroomState, ALockedParameterKeepsItsValueWhileTypeAlwaysLoads)
{
    UlmaroomAudioProcessor p;
    param (p, MIX)->setValue (0.2f);
    param (p, ALGO)->setValue (0.0f);
    p.lockFlags[(size_t) MIX] = true;
    // Type is locked too, yet the load below must still change it to 6, Flow.
    p.lockFlags[(size_t) ALGO] = true;

    // Mix is locked and must stay at 0.2, while the unlocked Time must take 0.7, which shows that
    // a lock covers one parameter and not the whole load.
    ASSERT_TRUE (p.readPresetXml (element ("majorVersion=\"1\" minorVersion=\"5\" revisionVersion=\"1\" Type=\"6\" Mix=\"0.9\" Time=\"0.7\""), false));
    EXPECT_FLOAT_EQ (param (p, MIX)->getValue(), 0.2f);
    EXPECT_EQ (p.getAlgorithmIndex(), flow);
    EXPECT_FLOAT_EQ (param (p, RTIME)->getValue(), 0.7f);
}

TEST (UlmaroomState, ValuesAreClampedAndUnreadableOnesIgnored)
{
    struct Case { const char* value; float expected; };
    // Finite numbers are clamped to 0..1. Anything else leaves the current value alone, including
    // "1.5x": a reader that stopped at the x would get 1.5 and clamp it to 1.
    const Case cases[] = {
        { "0.75", 0.75f }, { "5", 1.0f }, { "-3", 0.0f }, { "nan", 0.3f }, { "inf", 0.3f },
        { "abc", 0.3f }, { "0x7fc00000", 0.3f }, { "1.5x", 0.3f }, { "", 0.3f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("Mix=\"") + c.value + "\"");
        UlmaroomAudioProcessor p;
        // 0.3 differs from Mix's default of 0.5, so an ignored value cannot be mistaken for a
        // reset.
        param (p, MIX)->setValue (0.3f);
        juce::XmlElement e ("Ulmaroom_Preset");
        e.setAttribute ("Mix", c.value);
        p.readPresetXml (e, false);
        EXPECT_FLOAT_EQ (param (p, MIX)->getValue(), c.expected);
    }

    // A missing attribute falls back to the default.
    UlmaroomAudioProcessor p;
    // Unlike an unreadable attribute, a missing one does not keep the old value: Time goes from
    // 0.9 back to 0.5.
    param (p, RTIME)->setValue (0.9f);
    p.readPresetXml (element ("Type=\"1\""), false);
    EXPECT_FLOAT_EQ (param (p, RTIME)->getValue(), 0.5f);
}

TEST (UlmaroomState, RoundTripIntoASecondInstance)
{
    UlmaroomAudioProcessor first;
    // Indexed by parameter. The Type entry is skipped in the loop, since setAlgorithm picks Bode
    // below.
    const float edits[] = { 1.0f, 0.0f, 0.3f, 0.4f, 0.6f, 0.7f, 0.8f, 0.2f, 0.9f, 0.35f, 1.0f, 0.0f, 1.0f };

    for (int i = 0; i < count; ++i)
        if (i != ALGO)
            param (first, i)->setValue (edits[i]);

    setAlgorithm (first, bode);
    first.currentWidth = 900;
    first.currentHeight = 620;
    first.setCurrentPresetName ("Glow");

    const auto state = stateOf (first);
    UlmaroomAudioProcessor second;
    second.setStateInformation (state.getData(), (int) state.getSize());

    // Exact float comparison, so the text form of each value must lead back to the same float.
    EXPECT_EQ (values (second), values (first));
    EXPECT_EQ (second.getAlgorithmIndex(), bode);
    EXPECT_EQ (second.currentWidth, 900);
    EXPECT_EQ (second.currentHeight, 620);
    EXPECT_EQ (second.getCurrentPresetName(), "Glow");
    // Saving the second instance must give the same bytes, which also covers the preset name and
    // the version attributes.
    EXPECT_EQ (stateOf (second), state);
}

TEST (UlmaroomState, HostStateAlwaysCarriesTheEditorSizeAndPresetFilesNeverDo)
{
    // A state applied before the first prepareToPlay (the usual project load).
    UlmaroomAudioProcessor p;
    {
        // The source lives only in this block, so the size has to reach p through the chunk.
        UlmaroomAudioProcessor source;
        source.currentWidth = 780;
        source.currentHeight = 537;
        const auto state = stateOf (source);
        p.setStateInformation (state.getData(), (int) state.getSize());
    }
    // Preparing after the load must not put the editor size back to its default.
    p.prepareToPlay (48000.0, 512);
    EXPECT_EQ (p.currentWidth, 780);

    const auto xml = stateXml (p);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("newCurrentWidth"), 780);
    EXPECT_EQ (xml->getIntAttribute ("newCurrentHeight"), 537);

    // Preset files hold neither the size nor HQ.
    param (p, HQ)->setValue (1.0f);
    const auto file = juce::File::createTempFile (".skp");
    ASSERT_TRUE (p.savePresetFile (file));
    const auto preset = juce::parseXML (file);
    ASSERT_NE (preset, nullptr);
    EXPECT_FALSE (preset->hasAttribute ("newCurrentWidth"));
    EXPECT_FALSE (preset->hasAttribute ("newCurrentHeight"));
    // HQ was set to 1 just before saving, so its absence does not come from being at its default.
    EXPECT_FALSE (preset->hasAttribute ("HQ"));
    file.deleteFile();
}

TEST (UlmaroomState, OnlyAHostStateSetsTheEditorSizeAndHqHoweverSoonAPresetFollows)
{
    UlmaroomAudioProcessor p;
    const auto state = stateOf (p);
    // Puts a host state in first, with nothing processed between it and the preset load. A size or
    // HQ change still allowed from the host load must not carry over to the preset.
    p.setStateInformation (state.getData(), (int) state.getSize());

    // A preset file loaded at once after the host state, carrying a size and HQ.
    const auto file = juce::File::createTempFile (".skp");
    file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ulmaroom_Preset majorVersion=\"1\" "
                          "minorVersion=\"5\" revisionVersion=\"1\" HQ=\"1\" Type=\"2\" newCurrentWidth=\"900\" "
                          "newCurrentHeight=\"620\"/>");
    ASSERT_TRUE (p.loadPresetFile (file));
    file.deleteFile();

    EXPECT_EQ (p.getAlgorithmIndex(), plate1);
    // 650 by 448 is the size the host state held; the preset's 900 by 620 is ignored although its
    // Type is taken.
    EXPECT_EQ (p.currentWidth, 650);
    EXPECT_EQ (p.currentHeight, 448);
    EXPECT_EQ (param (p, HQ)->getValue(), 0.0f);

    // The same element as host state applies both (the size within the editor's limits).
    auto e = element ("majorVersion=\"1\" minorVersion=\"5\" revisionVersion=\"1\" HQ=\"1\" Type=\"2\" "
                      "newCurrentWidth=\"90000\" newCurrentHeight=\"620\"");
    applyState (p, e);
    // The width of 90000 is held at the limit of 975, while 620 lies within the limits and passes
    // unchanged.
    EXPECT_EQ (p.currentWidth, 975);
    EXPECT_EQ (p.currentHeight, 620);
    EXPECT_EQ (param (p, HQ)->getValue(), 1.0f);
}

TEST (UlmaroomState, HostileChunksChangeNothing)
{
    UlmaroomAudioProcessor p;
    setAlgorithm (p, glass);
    param (p, MIX)->setValue (0.33f);
    const auto before = values (p);
    // The whole chunk is kept besides the values, so a change of preset name or editor size would
    // show too.
    const auto beforeState = stateOf (p);

    // Builds a chunk with correct framing around any text: marker, little-endian byte length,
    // UTF-8 text and a closing zero that the length does not count. What is wrong with such a
    // chunk is then the text alone.
    const auto chunkOf = [] (const juce::String& text)
    {
        juce::MemoryBlock block;
        block.append ("VC2!", 4);
        const auto length = (juce::uint32) text.getNumBytesAsUTF8();
        const juce::uint32 le = juce::ByteOrder::swapIfBigEndian (length);
        block.append (&le, 4);
        block.append (text.toRawUTF8(), length);
        // One byte of an empty literal is its terminator, which gives the closing zero.
        block.append ("", 1);
        return block;
    };

    std::vector<juce::MemoryBlock> chunks;
    // An empty block first, then a bare marker with no length or text behind it.
    chunks.emplace_back();
    chunks.emplace_back ("VC2!", 4);
    // sizeof: the literals hold zero bytes, and a length past their end reads beyond them
    static const char wrongMagic[] = "XXXX\x10\0\0\0<Ulmaroom_Preset Mix=\"1\"/>";
    chunks.emplace_back (wrongMagic, sizeof (wrongMagic));
    // Well-formed XML, but under another tag name; its Mix and Type must not be applied.
    chunks.push_back (chunkOf ("<Other_Preset Mix=\"1\" Type=\"3\"/>"));
    chunks.push_back (chunkOf ("<Ulmaroom_Preset Mix=\"1\" Type=\"3\""));
    chunks.push_back (chunkOf ("not xml at all"));
    {
        juce::MemoryBlock zero;
        // The marker is right but the length says 0, although valid preset text follows.
        static const char zeroLength[] = "VC2!\0\0\0\0<Ulmaroom_Preset Mix=\"1\"/>";
        zero.append (zeroLength, sizeof (zeroLength));
        chunks.push_back (zero);
        juce::MemoryBlock topBit;
        // The length bytes are all set, which is -1 when read as a signed integer and far beyond
        // the block when read as unsigned.
        static const char topBitLength[] = "VC2!\xff\xff\xff\xff<Ulmaroom_Preset Mix=\"1\"/>";
        topBit.append (topBitLength, sizeof (topBitLength));
        chunks.push_back (topBit);
    }

    for (const auto& kind : hostile::kinds)
    {
        if (kind.kind == hostile::Kind::huge)
            continue;

        const auto file = juce::File::createTempFile (".xml");
        // The damaged text is written to a file, read back and framed as a chunk, so that it
        // reaches the processor as host state.
        hostile::writeXml (kind.kind, file, "Ulmaroom_Preset", "Mix=\"1\" Type=\"3\"");
        chunks.push_back (chunkOf (file.loadFileAsString()));
        file.deleteFile();
    }

    for (size_t i = 0; i < chunks.size(); ++i)
    {
        SCOPED_TRACE ("chunk " + juce::String ((int) i));
        // All chunks go into the same processor, so a change made by one of them would also show
        // in the rounds after it.
        p.setStateInformation (chunks[i].getData(), (int) chunks[i].getSize());
        EXPECT_EQ (values (p), before);
        EXPECT_EQ (stateOf (p), beforeState);
    }
}

TEST (UlmaroomState, TheFactoryInitPresetIsWhatAFreshProcessorSaves)
{
    const juce::File init (juce::String (SK_ULMAROOM_FACTORY_PRESETS) + "/Factory/00 - INIT.skp");
    ASSERT_TRUE (init.existsAsFile());

    UlmaroomAudioProcessor p;

    // Runs from 0.0123 to about 0.16, so no parameter starts at its default of 0, 0.5 or 1 and the
    // preset has to write each one it covers.
    for (int i = 0; i < count; ++i)
        param (p, i)->setValue (0.0123f * (float) (i + 1));

    ASSERT_TRUE (p.loadPresetFile (init));
    // The preset takes its name from the file name, without the extension.
    EXPECT_EQ (p.getCurrentPresetName(), "00 - INIT");

    UlmaroomAudioProcessor fresh;

    // Starts at 1 because index 0 is HQ, which is checked on its own below.
    for (int i = 1; i < count; ++i)
        EXPECT_FLOAT_EQ (param (p, i)->getValue(), param (fresh, i)->getValue()) << table[(size_t) i].id;

    // A preset file never sets HQ.
    EXPECT_FLOAT_EQ (param (p, HQ)->getValue(), 0.0123f);
}
