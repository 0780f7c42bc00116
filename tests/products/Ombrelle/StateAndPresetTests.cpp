/*
 * Saves and loads the state of a SifteronAudioProcessor along two routes: the binary chunk a host
 * keeps, and preset files on disk. Both carry the same XML element, but what is applied differs:
 * window size and HQ come from host state alone, and locks and host notifications are checked on
 * the file route. The helpers build elements as text, feed them in and read back the normalised
 * values, so a test compares the whole parameter set before and after. The last tests give damaged
 * chunks to the processor, which must keep its values or stay in range.
 */
#include "OmbrelleTestSupport.h"

#include "HostileInput.h"

using namespace ombrelletest;

namespace
{
    juce::MemoryBlock stateOf (SifteronAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    // Takes the route a host uses, so a row of plain XML text is tested with the same binary
    // header as a real session: four magic bytes, a four-byte length, then the text from byte 8.
    void restore (SifteronAudioProcessor& p, const juce::String& xmlText)
    {
        const auto chunk = hostile::stateChunk (xmlText);
        p.setStateInformation (chunk.getData(), (int) chunk.getSize());
    }

    // An element of the given version with extra attributes.
    juce::String element (int major, int minor, const juce::String& attributes, const juce::String& tag = "Ombrelle_Preset")
    {
        // The attributes are pasted in as they are, without escaping, so a caller can pass
        // malformed numbers but must quote each value itself. The tag can be changed to test a
        // foreign root element.
        return "<" + tag + " presetName=\"t\" majorVersion=\"" + juce::String (major) + "\" minorVersion=\""
               + juce::String (minor) + "\" revisionVersion=\"0\" " + attributes + "/>";
    }

    // Values are normalised, 0 to 1, and in index order, so two results can be compared with one
    // exact equality check.
    std::vector<float> valuesOf (SifteronAudioProcessor& p)
    {
        std::vector<float> v;

        for (int i = 0; i < count; ++i)
            v.push_back (param (p, i).getValue());

        return v;
    }

    // Only builds the path. The folder may not exist yet, so callers create the parent directory
    // before they write.
    juce::File tempPreset (const juce::String& name)
    {
        return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("ombrelle-tests").getChildFile (name);
    }
}

TEST (OmbrelleState, HostStateHoldsTheElement)
{
    SifteronAudioProcessor p;
    setPlain (p, LFOD, 7.0f);
    setPlain (p, CHTYPE, 4.0f);
    setPlain (p, GPSP, 6.0f);
    param (p, HQ).setValue (1.0f);
    p.CurrentWidth = 1200;
    p.CurrentHeight = 530;

    const auto block = stateOf (p);
    // The header alone takes 8 bytes, so a chunk of that size or less would hold no XML text.
    ASSERT_GT (block.getSize(), 8u);
    EXPECT_EQ (std::memcmp (block.getData(), "VC2!", 4), 0);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Ombrelle_Preset");
    EXPECT_EQ (xml->getStringAttribute ("majorVersion"), "2");
    EXPECT_EQ (xml->getStringAttribute ("minorVersion"), "5");
    EXPECT_EQ (xml->getStringAttribute ("revisionVersion"), "0");
    EXPECT_EQ (xml->getStringAttribute ("CurrentWidth_v24"), "1200");
    EXPECT_EQ (xml->getStringAttribute ("CurrentHeight_v24"), "530");
    EXPECT_EQ (xml->getDoubleAttribute ("isHQ"), 1.0);
    EXPECT_EQ (xml->getDoubleAttribute ("HQ"), 1.0);

    // One attribute per parameter under its name without blanks.
    for (int i = 0; i < count; ++i)
        EXPECT_TRUE (xml->hasAttribute (juce::String (table[(size_t) i].name).removeCharacters (" "))) << table[(size_t) i].name;

    // An exact total, so an attribute added to the state by accident fails here. The 4 are the
    // preset name and three version numbers, the 3 are width, height and isHQ; HQ itself is
    // already among the count parameters.
    EXPECT_EQ (xml->getNumAttributes(), 4 + count + 3);

    struct IntegerForm { const char* attribute; const char* text; };
    // List-like parameters are stored as their plain integer, not normalised: LFODest was set to
    // plain 7 and must read "7". The three destinations or sources left alone read "0".
    for (const auto& r : { IntegerForm { "LFODest", "7" }, IntegerForm { "LFO2Dest", "0" }, IntegerForm { "RND1Dest", "0" },
                           IntegerForm { "RND2Dest", "0" }, IntegerForm { "ChordType", "4" }, IntegerForm { "GrainPitchScale", "6" } })
        EXPECT_EQ (xml->getStringAttribute (r.attribute), r.text) << r.attribute;

    // The other parameters are stored normalised. The small tolerance allows for the conversion to
    // decimal text.
    EXPECT_NEAR (xml->getDoubleAttribute ("GrainSize"), param (p, GSIZE).getValue(), 1e-6);

    // Restored into a second instance: size and HQ come back.
    SifteronAudioProcessor q;
    q.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (q.CurrentWidth, 1200);
    EXPECT_EQ (q.CurrentHeight, 530);
    // Exact equality: the decimal text must carry enough digits to give back the same float for
    // every parameter.
    EXPECT_EQ (valuesOf (q), valuesOf (p));
}

TEST (OmbrelleState, PresetFilesCarryNoWindowOrHqAttributes)
{
    SifteronAudioProcessor p;
    p.CurrentWidth = 1200;
    param (p, HQ).setValue (1.0f);
    setPlain (p, GSIZE, 321.0f);

    const auto file = tempPreset ("Saved.skp");
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (p.savePresetFile (file));
    // The flag must be down again after a save, or a later host state could be written in the
    // preset form, without size and isHQ.
    EXPECT_FALSE (p.writingPresetFile);

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_TRUE (text.contains ("\r\n"));
    // Once the CR LF pairs are removed, any newline left would be a bare one, so this rules out
    // mixed line endings.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    EXPECT_FALSE (text.contains ("CurrentWidth_v24"));
    EXPECT_FALSE (text.contains ("CurrentHeight_v24"));
    EXPECT_FALSE (text.contains ("isHQ"));
    // isHQ was ruled out on the line above, so this match can only come from the HQ parameter's
    // own attribute.
    EXPECT_TRUE (text.contains ("HQ=\"1"));

    // The HQ attribute of a preset file is never applied.
    SifteronAudioProcessor q;
    ASSERT_TRUE (q.loadPresetFile (file));
    EXPECT_EQ (param (q, HQ).getValue(), 0.0f);
    EXPECT_NEAR (param (q, GSIZE).getRawValue(), 321.0f, 1e-3);
    // The width of a new instance, not the 1200 set in the saving one, since the file holds no
    // width.
    EXPECT_EQ (q.CurrentWidth, 1056);

    // A failed save is reported as failed.
    EXPECT_FALSE (p.savePresetFile (juce::File ("/proc/no-such-folder/x.skp")));
}

TEST (OmbrelleState, ElementsAndWhatTheySet)
{
    using Check = std::function<void (SifteronAudioProcessor&)>;

    // One element, the route it takes and what must hold afterwards. The checks run on a processor
    // that already has non-default values, so "kept", "reset to default" and "set" can be told
    // apart.
    struct Row
    {
        const char* what;
        juce::String xml;
        // True sends the XML through setStateInformation, false through a preset file.
        bool hostState;
        Check check;
    };

    // Half way between two steps of a rate with 22 as its top: 11.5 / 22 is about 0.5227.
    // Truncating gives 11 and rounding gives 12, so the same text shows which rule an element's
    // version selects.
    const auto rate11_5 = juce::String (11.5 / 22.0, 12);

    const Row rows[] = {
        { "2.3: Dest, Pitch, Chord Type, Legacy Mode",
          element (2, 3, "LFODest=\"1.0\" Pitch=\"0.26\" ChordType=\"0.3\" LegacyMode=\"0\""), false,
          [] (SifteronAudioProcessor& p)
          {
              // In a 2.3 element the destination is a normalised value, and 1.0 means entry 7. The
              // 2.5 row below reads "1" as entry 1, so the version must be known before this
              // attribute is converted.
              EXPECT_EQ (param (p, LFOD).getRawIntValue(), 7);
              EXPECT_EQ (param (p, GPITCH).getRawIntValue(), -11);
              // No prepare or block has run in this test, so the load itself must have passed the
              // pitch on to the engine.
              EXPECT_EQ (p.getEngine().pools[0].getQuantisedPitch(), -11);
              EXPECT_EQ (p.current.chordType, 3);
              // The element says LegacyMode 0, yet a 2.3 element switches the mode on. Versions
              // 2.5 and 1.9 leave it off.
              EXPECT_EQ (param (p, LEGMODE).getValue(), 1.0f);
          } },
        { "2.3: LFO Rate at plain 11.5 truncates",
          element (2, 3, "LFORate=\"" + rate11_5 + "\""), false,
          [] (SifteronAudioProcessor& p) { EXPECT_EQ (p.current.lfo[0].rateIndex, 11); } },
        { "2.5: LFO Rate at plain 11.5 rounds",
          element (2, 5, "LFORate=\"" + rate11_5 + "\""), false,
          [] (SifteronAudioProcessor& p) { EXPECT_EQ (p.current.lfo[0].rateIndex, 12); } },
        { "2.5: integer forms",
          element (2, 5, "LFODest=\"1\" ChordType=\"3\" Pitch=\"0.26\" GrainPitchScale=\"5\""), false,
          [] (SifteronAudioProcessor& p)
          {
              EXPECT_EQ (param (p, LFOD).getRawIntValue(), 1);
              EXPECT_EQ (p.current.chordType, 3);
              // Pitch stays normalised in 2.5 and is kept unrounded, unlike the list-like
              // attributes beside it.
              EXPECT_FLOAT_EQ (param (p, GPITCH).getValue(), 0.26f);
              EXPECT_EQ (p.current.scaleIndex, 5);
              EXPECT_EQ (param (p, LEGMODE).getValue(), 0.0f);
          } },
        { "1.x reads as current",
          element (1, 9, "LFODest=\"5\" LegacyMode=\"0\""), false,
          [] (SifteronAudioProcessor& p)
          {
              EXPECT_EQ (param (p, LFOD).getRawIntValue(), 5);
              EXPECT_EQ (param (p, LEGMODE).getValue(), 0.0f);
          } },
        { "2.5 without GrainPitchScale: scale 0",
          element (2, 5, ""), false,
          [] (SifteronAudioProcessor& p) { EXPECT_EQ (p.current.scaleIndex, 0); } },
        { "missing normal form: the default",
          element (2, 5, ""), false,
          [] (SifteronAudioProcessor& p) { EXPECT_FLOAT_EQ (param (p, GSIZE).getRawValue(), 60.0f); } },
        { "width of 0 or less keeps the stored size",
          element (2, 5, "CurrentWidth_v24=\"0\" CurrentHeight_v24=\"-4\""), true,
          [] (SifteronAudioProcessor& p)
          {
              // These are the sizes set on the processor before the load, so neither 0 nor -4
              // replaced them.
              EXPECT_EQ (p.CurrentWidth, 1111);
              EXPECT_EQ (p.CurrentHeight, 444);
          } },
        { "host state: size and isHQ, never the HQ attribute",
          element (2, 5, "CurrentWidth_v24=\"1300\" CurrentHeight_v24=\"600\" HQ=\"1\" isHQ=\"0\""), true,
          [] (SifteronAudioProcessor& p)
          {
              EXPECT_EQ (p.CurrentWidth, 1300);
              EXPECT_EQ (p.CurrentHeight, 600);
              EXPECT_EQ (param (p, HQ).getValue(), 0.0f);
          } },
        { "a preset never sets size or HQ",
          element (2, 5, "CurrentWidth_v24=\"1300\" isHQ=\"1\""), false,
          [] (SifteronAudioProcessor& p)
          {
              EXPECT_EQ (p.CurrentWidth, 1111);
              EXPECT_EQ (param (p, HQ).getValue(), 0.0f);
          } },
        { "another root changes nothing",
          element (2, 5, "GrainSize=\"1\" LFODest=\"9\"", "Kestrane_Preset"), true,
          [] (SifteronAudioProcessor& p)
          {
              // The element asks for size 1 and destination 9, and lacks GrainPitchScale, which
              // would fall back to 0. Keeping 200, 9 and the old name shows that nothing was read
              // or reset.
              EXPECT_FLOAT_EQ (param (p, GSIZE).getRawValue(), 200.0f);
              EXPECT_EQ (param (p, GPSP).getRawIntValue(), 9);
              EXPECT_EQ (p.getCurrentPresetName(), "before");
          } },
        // Values from outside are clamped; what is not a finite number is ignored.
        { "clamped and ignored values",
          element (2, 5, "Mix=\"20\" Blend=\"-3\" ReverbMix=\"nan\" Smear=\"1e400\" InputGain=\"abc\" "
                         "OutputGain=\"0x7fc00000\" LFODest=\"500\" RND1Dest=\"-3\" ChordType=\"inf\" GrainPitchScale=\"99\""), false,
          [] (SifteronAudioProcessor& p)
          {
              // Finite numbers are clamped: 20 becomes 1 and -3 becomes 0. Text that is no number,
              // or overflows like 1e400, leaves the 0.3 set before the load. This differs from a
              // missing attribute, which resets the parameter to its default.
              EXPECT_EQ (param (p, MIX).getValue(), 1.0f);
              EXPECT_EQ (param (p, GMIX).getValue(), 0.0f);
              EXPECT_FLOAT_EQ (param (p, RMIX).getValue(), 0.3f);
              EXPECT_FLOAT_EQ (param (p, DIFF).getValue(), 0.3f);
              EXPECT_FLOAT_EQ (param (p, IGAIN).getValue(), 0.3f);
              EXPECT_FLOAT_EQ (param (p, OGAIN).getValue(), 0.3f);
              // An integer that is too large stops at the last list entry, which lies at 0.17 here
              // and 0.13 for the scale, well below a normalised 1.
              EXPECT_FLOAT_EQ (param (p, LFOD).getValue(), 0.17f);
              EXPECT_EQ (param (p, RNDDST1).getValue(), 0.0f);
              EXPECT_EQ (param (p, CHTYPE).getRawIntValue(), 4);
              EXPECT_FLOAT_EQ (param (p, GPSP).getValue(), 0.13f);
          } },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        // A new processor for each row, so no row depends on what an earlier one loaded.
        SifteronAudioProcessor p;
        p.CurrentWidth = 1111;
        p.CurrentHeight = 444;
        p.setCurrentPresetName ("before");
        setPlain (p, GSIZE, 200.0f);
        setPlain (p, GPSP, 9.0f);
        setPlain (p, CHTYPE, 4.0f);

        for (const auto index : { RMIX, DIFF, IGAIN, OGAIN })
            param (p, index).setValue (0.3f);

        if (r.hostState)
        {
            restore (p, r.xml);
        }
        else
        {
            const auto file = tempPreset ("Row.skp");
            file.getParentDirectory().createDirectory();
            // Overwrites the file of the previous row, so one name serves them all.
            file.replaceWithText (r.xml);
            p.loadPresetFile (file);
        }

        r.check (p);

        for (int i = 0; i < count; ++i)
            ASSERT_TRUE (param (p, i).getValue() >= 0.0f && param (p, i).getValue() <= 1.0f);
    }
}

// What the block processing reads as a factor is within its range.
TEST (OmbrelleState, RestoredGainsAreNeverRawFactors)
{
    auto p = prepared (48000.0, 256);
    restore (*p, element (2, 5, "Mix=\"20\" OutputGain=\"5\" InputGain=\"7\""));
    run (*p, 2, 256);

    // The upper limit is +24 dB, a factor of about 15.85. The small margin covers float rounding.
    EXPECT_LE (p->getOutputGain(), std::pow (10.0f, 24.0f / 20.0f) + 1e-3f);
    EXPECT_LE (p->getInputGain(), std::pow (10.0f, 24.0f / 20.0f) + 1e-3f);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    fillSine (buffer, 48000.0, 0, 220.0, 0.1f);
    p->processBlock (buffer, midi);
    EXPECT_LT (buffer.getMagnitude (0, 256), 10.0f);
}

TEST (OmbrelleState, LocksFollowTheTable)
{
    SifteronAudioProcessor p;
    setPlain (p, GSIZE, 200.0f);
    setPlain (p, LFOD, 3.0f);
    setPlain (p, GPITCH, 4.0f);
    // All three locks are set, but only the grain size is held back by its lock; the destination
    // and pitch still take the file's values.
    p.lockTable[(size_t) GSIZE] = 1;
    p.lockTable[(size_t) LFOD] = 1;
    p.lockTable[(size_t) GPITCH] = 1;

    const auto file = tempPreset ("Locks.skp");
    file.getParentDirectory().createDirectory();
    file.replaceWithText (element (2, 5, "GrainSize=\"0.9\" LFODest=\"11\" Pitch=\"0.5\""));
    ASSERT_TRUE (p.loadPresetFile (file));

    EXPECT_FLOAT_EQ (param (p, GSIZE).getRawValue(), 200.0f);     // locked, kept
    EXPECT_EQ (param (p, LFOD).getRawIntValue(), 11);               // loads whatever its lock
    EXPECT_EQ (param (p, GPITCH).getRawIntValue(), 0);
}

TEST (OmbrelleState, UserPresetLoadIsAnEditHostStateIsNot)
{
    SifteronAudioProcessor p;
    HostReports reports;
    p.addListener (&reports);

    restore (p, element (2, 5, "GrainSize=\"0.5\""));
    // A host that restores its own state must not be told of changes, while a preset chosen by the
    // user is reported like any other edit.
    EXPECT_EQ (reports.valueChanges, 0);

    const auto file = tempPreset ("User.skp");
    file.getParentDirectory().createDirectory();
    file.replaceWithText (element (2, 5, "GrainSize=\"0.7\""));
    ASSERT_TRUE (p.loadPresetFile (file));
    EXPECT_GT (reports.valueChanges, 0);
    // The listener is declared after the processor and so is destroyed first; it must be removed
    // before that.
    p.removeListener (&reports);

    EXPECT_FALSE (p.loadPresetFile (tempPreset ("missing.skp")));
}

TEST (OmbrelleState, RestoredBeforeTheFirstPrepareKeepsItsValues)
{
    SifteronAudioProcessor source;
    setPlain (source, GSIZE, 333.0f);
    setPlain (source, GFTYPE, 5.0f);
    setPlain (source, LFO2R, 9.0f);
    const auto block = stateOf (source);

    SifteronAudioProcessor p;
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_TRUE (p.stateRestored);
    // Prepare must build the engine from the restored values and not put the defaults back.
    p.prepareToPlay (48000.0, 512);

    EXPECT_EQ (valuesOf (p), valuesOf (source));
    // Grain size is in milliseconds: 333 ms at 48 samples per ms is 15984 samples.
    EXPECT_EQ (p.getEngine().scheduler.grainLength, (int) (333.0 * 48.0));
    EXPECT_EQ (p.getEngine().filters[0].getType(), 5);
    EXPECT_EQ (p.current.lfo[1].rateIndex, 9);
}

TEST (OmbrelleState, PresetLoadEmptiesTheRecordedAudioByTheNextBlock)
{
    // The pending clear can be carried out in two places, the next block or the next prepare, and
    // each pass covers one.
    for (const bool withAudioThread : { true, false })
    {
        SCOPED_TRACE (withAudioThread ? "next block" : "next prepare");
        auto p = prepared (48000.0, 512);
        run (*p, 20);
        param (*p, GFRZSW).setValue (1.0f);
        run (*p, 4);

        auto& recorders = p->getEngine().recorders;
        // There must be audio in the buffer first, otherwise the zero peaks at the end would prove
        // nothing.
        ASSERT_GT (peakOf (recorders[0]), 0.01f);

        // Frozen, and still frozen after the load: nothing new is written.
        const auto file = tempPreset ("Frozen.skp");
        file.getParentDirectory().createDirectory();
        // FreezeSwitch has to be in the element, because a missing attribute would fall back to
        // its default.
        file.replaceWithText (element (2, 5, "FreezeSwitch=\"1\" Freeze=\"0.0990937501\""));
        ASSERT_TRUE (p->loadPresetFile (file));
        ASSERT_TRUE (p->getEngine().getFreeze());

        // The reading thread only asks; the buffers are untouched until then.
        EXPECT_TRUE (p->isRecordClearPending());
        EXPECT_GT (peakOf (recorders[1]), 0.01f);

        if (withAudioThread)
            run (*p, 1);
        else
            p->prepareToPlay (48000.0, 512);

        EXPECT_FALSE (p->isRecordClearPending());
        EXPECT_EQ (peakOf (recorders[0]), 0.0f);
        EXPECT_EQ (peakOf (recorders[1]), 0.0f);
    }
}

TEST (OmbrelleState, HostileChunksChangeNothing)
{
    SifteronAudioProcessor p;
    setPlain (p, GSIZE, 123.0f);
    p.setCurrentPresetName ("kept");
    const auto before = valuesOf (p);

    // Both values differ from the current ones, so a chunk accepted by mistake shows up in the
    // comparison.
    const auto valid = element (2, 5, "GrainSize=\"1\" Mix=\"0\"");
    juce::MemoryBlock good = hostile::stateChunk (valid);

    std::vector<juce::MemoryBlock> chunks;
    chunks.emplace_back ("VC2!", 4);                                          // short
    // A whole header with no text after it, though its length field still promises some.
    chunks.emplace_back (good.getData(), 8);
    auto wrongMagic = good;  static_cast<char*> (wrongMagic.getData())[0] = 'X';
    chunks.push_back (wrongMagic);
    // Bytes 4 to 7 hold the text length. This one claims about 2 GB, far more than the chunk
    // contains.
    auto overlong = good;
    *reinterpret_cast<juce::uint32*> (static_cast<char*> (overlong.getData()) + 4) = 0x7fffffff;
    chunks.push_back (overlong);
    auto negative = good;
    *reinterpret_cast<juce::int32*> (static_cast<char*> (negative.getData()) + 4) = -20;
    chunks.push_back (negative);
    chunks.push_back (hostile::stateChunk ("<Ombrelle_Preset GrainSize=\"1\" <<<"));
    chunks.push_back (hostile::stateChunk ("not xml at all"));

    for (const auto kind : hostile::kinds)
        chunks.push_back (hostile::stateChunk (hostile::xmlText (kind.kind, "Ombrelle_Preset", "GrainSize=\"1\" Mix=\"0\"")));

    for (size_t i = 0; i < chunks.size(); ++i)
    {
        p.setStateInformation (chunks[i].getData(), (int) chunks[i].getSize());
        EXPECT_EQ (valuesOf (p), before) << "chunk " << i;
        EXPECT_EQ (p.getCurrentPresetName(), "kept") << "chunk " << i;
    }

    p.setStateInformation (nullptr, 0);
    EXPECT_EQ (valuesOf (p), before);
}

TEST (OmbrelleState, FuzzedChunksNeverCrashAndKeepEveryValueInRange)
{
    SifteronAudioProcessor source;
    // The fixed seed makes every run draw the same sequence, so a round number in a failure
    // message can be reproduced.
    juce::Random r (20261217);

    for (int i = 0; i < count; ++i)
        if (i != HQ)
            param (source, i).setValue (r.nextFloat());

    const auto original = stateOf (source);

    SifteronAudioProcessor p;
    p.prepareToPlay (48000.0, 256);

    // Each of the five kinds of damage gets 80 of the 400 rounds. The processor is kept
    // throughout, so values that survive one round are the starting point of the next.
    for (int round = 0; round < 400; ++round)
    {
        // Damage is done to a new copy of the intact state and does not add up over the rounds.
        juce::MemoryBlock chunk (original);
        auto* bytes = static_cast<juce::uint8*> (chunk.getData());
        const auto size = (int) chunk.getSize();

        switch (round % 5)
        {
            case 0:     // flipped bytes anywhere
                for (int k = 0; k < 1 + r.nextInt (12); ++k)
                    bytes[r.nextInt (size)] = (juce::uint8) r.nextInt (256);
                break;
            case 1:     // cut short
                // The new size runs from 0 to one byte less than the original, so the cut may fall
                // inside the header.
                chunk.setSize ((size_t) r.nextInt (size), false);
                break;
            case 2:     // digits replaced by other characters
                // Starting at 8 leaves the header intact, so the damage reaches the XML and number
                // parsing and is not turned away earlier. About one digit in six is replaced.
                for (int k = 8; k < size; ++k)
                    if (bytes[k] >= '0' && bytes[k] <= '9' && r.nextInt (6) == 0)
                        bytes[k] = (juce::uint8) "-.e9x\"<0 "[r.nextInt (9)];
                break;
            case 3:     // a damaged length field
                *reinterpret_cast<juce::int32*> (bytes + 4) = r.nextInt() ;
                break;
            default:    // junk spliced into the text
            {
                juce::MemoryBlock junk;
                for (int k = 0; k < 1 + r.nextInt (40); ++k)
                    junk.append ("=\"<>/ 1e999nan-", (size_t) 1 + (size_t) r.nextInt (3));
                // The length field keeps its old value, so the end of the original text now lies
                // beyond the stated length.
                chunk.insert (junk.getData(), junk.getSize(), (size_t) (8 + r.nextInt (size - 8)));
                break;
            }
        }

        p.setStateInformation (chunk.getData(), (int) chunk.getSize());

        for (int i = 0; i < count; ++i)
        {
            const auto v = param (p, i).getValue();
            ASSERT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << "round " << round << ", " << table[(size_t) i].name;

            if (param (p, i).hasLimit())
            {
                // For a parameter with a limit, staying within 0 to 1 is not enough: the value
                // must not pass its last usable entry.
                ASSERT_LE (v, param (p, i).getMaximumValue());
            }
        }

        // Damaged width and height attributes must never leave a size of 0 or less.
        ASSERT_GT (p.CurrentWidth, 0);
        ASSERT_GT (p.CurrentHeight, 0);

        // Eight of the rounds also process a block, so the engine runs with values that came from
        // damaged chunks.
        if (round % 50 == 0)
            run (p, 1, 256);
    }
}
