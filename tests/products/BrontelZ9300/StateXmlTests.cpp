// The state element Z9300_Preset: host state chunk, preset files, old formats.
#include "Z9300TestSupport.h"
#include "SK_StateXml.h"

using namespace Z9300Parameters;
using z9300test::param;

namespace
{
    // Takes the same route as a host: the processor writes its binary chunk and the chunk parser
    // turns it back into XML, so tests can look at attributes instead of bytes. The result may be
    // null when the chunk doesn't parse, which is why callers assert on it before reading
    // attributes.
    std::unique_ptr<juce::XmlElement> stateOf (Z9300AudioProcessor& p)
    {
        juce::MemoryBlock chunk;
        p.getStateInformation (chunk);
        return SK_PluginProcessor::parseStateChunk (chunk.getData(), (int) chunk.getSize());
    }

    // Keeps the element's own order and doesn't sort, because the layout test compares the whole
    // list position by position.
    juce::StringArray attributeNames (const juce::XmlElement& e)
    {
        juce::StringArray names;
        for (int i = 0; i < e.getNumAttributes(); ++i)
            names.add (e.getAttributeName (i));
        return names;
    }

    // Host state carries these five and preset files must not. Their order counts as well: the
    // layout test appends this list as the tail of the expected attributes.
    const juce::StringArray windowAttributes { "CurrentWidth", "CurrentHeight", "CurrentPage", "isDarkMode", "isHQ" };

    class StateTest : public ::testing::Test
    {
    protected:
        // Runs after a failed assertion too, so presets and impulses left by one test can't be
        // picked up by a processor built in the next. The first two folders lie below the user's
        // documents directory, so the tests need a HOME of their own.
        void TearDown() override
        {
            z9300test::presetsFolder().deleteRecursively();
            z9300test::impulseFolder().deleteRecursively();
            scratch.deleteRecursively();
        }

        // Just a path at this point; tests that write here create the directory themselves.
        juce::File scratch { juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("z9300-state-tests") };
    };
}

TEST_F (StateTest, ChunkHoldsTheElementWithAttributesInOrder)
{
    Z9300AudioProcessor processor;
    processor.setCurrentPresetName ("My Tone");

    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    // Nine bytes are the frame alone: four of magic, four of length and one closing zero byte.
    // Anything above that is XML text.
    ASSERT_GT (chunk.getSize(), 9u);
    EXPECT_EQ (std::memcmp (chunk.getData(), "VC2!", 4), 0);
    // The length field is little-endian and counts the text without the frame, so a 109-byte chunk
    // stores 100.
    EXPECT_EQ ((size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (chunk.getData()) + 4), chunk.getSize() - 9);

    auto element = SK_PluginProcessor::parseStateChunk (chunk.getData(), (int) chunk.getSize());
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getTagName(), "Z9300_Preset");

    // Built in the order the writer must follow: name and version, the parameters, the EQ and
    // cabinet names, then the window attributes.
    juce::StringArray expected { "presetName", "majorVersion", "minorVersion", "revisionVersion" };
    // Parameter keys come from the table's display names with the spaces taken out, in table
    // order. Renaming or moving a table entry therefore changes the saved format and fails here.
    for (int i = 0; i < count; ++i)
        expected.add (juce::String (table[(size_t) i].name).removeCharacters (" "));
    expected.addArray (juce::StringArray { "eqTenPreset", "eqFivePreset", "cabFileA", "cabFileB" });
    expected.addArray (windowAttributes);

    EXPECT_EQ (attributeNames (*element), expected);
    EXPECT_EQ (element->getStringAttribute ("presetName"), "My Tone");
    EXPECT_EQ (element->getIntAttribute ("majorVersion"), 1);
    EXPECT_EQ (element->getIntAttribute ("minorVersion"), 3);
    EXPECT_EQ (element->getIntAttribute ("revisionVersion"), 0);
    // Compared as text, since the spelling is part of the format: parameters are written with a
    // decimal point, flags such as isDarkMode as a bare 0 or 1.
    EXPECT_EQ (element->getStringAttribute ("NoiseGatePower"), "0.0");
    EXPECT_EQ (element->getStringAttribute ("eqTenPreset"), "00 - INIT");
    EXPECT_EQ (element->getStringAttribute ("CurrentPage"), "2");
    EXPECT_EQ (element->getStringAttribute ("isDarkMode"), "0");
}

TEST_F (StateTest, HostStateAlwaysCarriesTheWindowAttributes)
{
    // A preset ("00 - INIT") applied before the first prepare must not make the
    // host forget HQ, page and size.
    Z9300AudioProcessor source;
    source.setCurrentPresetName ("00 - INIT");
    // This file has to be on disk before the second processor is built, so that there is a preset
    // to apply at start-up.
    const auto init = z9300test::presetsFolder().getChildFile ("Factory/00 - INIT.skp");
    init.getParentDirectory().createDirectory();
    ASSERT_TRUE (source.savePresetFile (init));

    Z9300AudioProcessor processor;
    ASSERT_EQ (processor.getCurrentPresetName(), "00 - INIT");
    // These values differ from the fallbacks (HQ off, page 2, 960 by 540), so an attribute that
    // was dropped or reset can't pass unnoticed.
    param (processor, HQ)->setValue (1.0f);
    processor.setCurrentPage (4);
    processor.CurrentWidth = 1280;
    processor.CurrentHeight = 720;

    // Both passes use the same processor. The second one runs the first prepare, which must not
    // reset HQ, page or size either.
    for (const bool prepared : { false, true })
    {
        if (prepared)
            processor.prepareToPlay (48000.0, 256);

        auto element = stateOf (processor);
        ASSERT_NE (element, nullptr);
        EXPECT_EQ (element->getStringAttribute ("isHQ"), "1.0");
        EXPECT_EQ (element->getIntAttribute ("CurrentPage"), 4);
        EXPECT_EQ (element->getIntAttribute ("CurrentWidth"), 1280);
        EXPECT_EQ (element->getIntAttribute ("CurrentHeight"), 720);
    }
}

TEST_F (StateTest, HostStateRestoresWindowAttributesAndHq)
{
    Z9300AudioProcessor source;
    // Everything set on the source differs from what a fresh target holds, so the target can't
    // match by accident.
    param (source, HQ)->setValue (1.0f);
    param (source, GAIN_B)->setValue (0.33f);
    source.setCurrentPage (5);
    source.CurrentWidth = 1600;
    source.CurrentHeight = 900;
    source.isDarkMode = true;
    source.eqTenSection.currentPresetName = "Scooped";
    source.setCurrentPresetName ("Lead");

    juce::MemoryBlock chunk;
    source.getStateInformation (chunk);

    Z9300AudioProcessor target;
    target.setStateInformation (chunk.getData(), (int) chunk.getSize());

    EXPECT_EQ (param (target, HQ)->getValue(), 1.0f);
    // The value has travelled through decimal text, so float tolerance applies here, while 1.0
    // above is compared exactly.
    EXPECT_FLOAT_EQ (param (target, GAIN_B)->getValue(), 0.33f);
    EXPECT_EQ (target.getCurrentPage(), 5);
    EXPECT_EQ (target.CurrentWidth, 1600);
    EXPECT_EQ (target.CurrentHeight, 900);
    EXPECT_TRUE (target.isDarkMode);
    EXPECT_EQ (target.getCurrentPresetName(), "Lead");
    EXPECT_EQ (target.eqTenSection.currentPresetName, "Scooped");
    // Restoring stores the section's preset name and leaves this flag raised, so the reload is
    // still outstanding when the call returns.
    EXPECT_TRUE (target.eqTenSection.reloadPending);
    // The source never touched this section; its unchanged name shows that the two EQ names aren't
    // mixed up.
    EXPECT_EQ (target.eqFiveSection.currentPresetName, "00 - INIT");
}

TEST_F (StateTest, HostStateIsDecidedByTheCallerNotByTiming)
{
    Z9300AudioProcessor source;
    // HQ on and page 0 are the opposite of a fresh target's HQ off and page 2, so it is visible
    // whether the element's window attributes were taken.
    param (source, HQ)->setValue (1.0f);
    source.setCurrentPage (0);
    auto element = stateOf (source);
    ASSERT_NE (element, nullptr);

    // Right after a host restore (well within any time window), an element
    // applied as a preset still leaves the window attributes alone.
    Z9300AudioProcessor target;
    // The target restores its own state first, which puts it in the moment just after a host
    // restore without changing its values.
    juce::MemoryBlock chunk;
    target.getStateInformation (chunk);
    target.setStateInformation (chunk.getData(), (int) chunk.getSize());
    target.readPresetXml (*element, false);

    EXPECT_EQ (param (target, HQ)->getValue(), 0.0f);
    EXPECT_EQ (target.getCurrentPage(), 2);

    // Applied as host state, long after any restore, it does set them.
    target.readPresetXml (*element, true);
    // Same element and same target as above; the second argument of readPresetXml alone makes the
    // difference.
    EXPECT_EQ (param (target, HQ)->getValue(), 1.0f);
    EXPECT_EQ (target.getCurrentPage(), 0);
}

TEST_F (StateTest, WindowAttributeFallbacks)
{
    struct Case { const char* page; int expectedPage; const char* width; int expectedWidth; };
    // Pages 0 to 5 are accepted, and anything else falls back to 2 instead of being clamped: "6"
    // gives 2, not 5. A width must be positive; "abc" reads as 0 and so ends at 960 like "0" and
    // "-50". A null pointer stands for an attribute left out.
    const Case cases[] = {
        { "3", 3, "1024", 1024 },
        { "6", 2, "0", 960 },
        { "-1", 2, "-50", 960 },
        { "99999", 2, "abc", 960 },
        { nullptr, 2, nullptr, 960 },
    };

    for (const auto& c : cases)
    {
        Z9300AudioProcessor processor;
        juce::XmlElement element ("Z9300_Preset");
        if (c.page != nullptr)
            element.setAttribute ("CurrentPage", c.page);

        if (c.width != nullptr)
            element.setAttribute ("CurrentWidth", c.width);

        // Starting on page 1 separates the two possible outcomes: a bad page must lead to the
        // default 2, not leave the current page in place.
        processor.setCurrentPage (1);
        processor.readPresetXml (element, true);

        EXPECT_EQ (processor.getCurrentPage(), c.expectedPage) << (c.page ? c.page : "missing");
        EXPECT_EQ (processor.CurrentWidth, c.expectedWidth);
        // No case supplies height, dark mode or HQ. Host state resets what it doesn't mention to
        // the defaults.
        EXPECT_EQ (processor.CurrentHeight, 540);
        EXPECT_FALSE (processor.isDarkMode);
        EXPECT_EQ (param (processor, HQ)->getValue(), 0.0f);
    }
}

TEST_F (StateTest, PresetFilesCarryNoWindowAttributes)
{
    Z9300AudioProcessor processor;
    param (processor, HQ)->setValue (1.0f);
    processor.setCurrentPage (0);

    const auto file = scratch.getChildFile ("tone.skp");
    scratch.createDirectory();
    ASSERT_TRUE (processor.savePresetFile (file));
    // While this flag is up, the writer leaves the window attributes out. If it stayed up after a
    // save, the next host state would lose them.
    EXPECT_FALSE (processor.savingPresetFile);

    // Read as raw text because parsing would hide the XML header and the CRLF line ends.
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_TRUE (text.contains ("\r\n"));

    auto element = juce::parseXML (file);
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getTagName(), "Z9300_Preset");

    for (const auto& name : windowAttributes)
        EXPECT_FALSE (element->hasAttribute (name)) << name;

    // The element the window's save dialog writes, with the flag raised.
    juce::XmlElement fromWindow ("Z9300_Preset");
    // A caller that uses writePresetXml directly raises and lowers the flag itself.
    processor.savingPresetFile = true;
    processor.writePresetXml (fromWindow);
    processor.savingPresetFile = false;

    for (const auto& name : windowAttributes)
        EXPECT_FALSE (fromWindow.hasAttribute (name)) << name;

    // Linux refuses new files under /proc, so the save has to fail and report it through its
    // return value.
    EXPECT_FALSE (processor.savePresetFile (juce::File ("/proc/not-writable/tone.skp")));
}

TEST_F (StateTest, PresetLoadKeepsLocksHqAndWindowState)
{
    Z9300AudioProcessor source;
    // The loop includes HQ, so the file holds 0.25 under HQ's own key as well. The target must
    // ignore that value.
    for (int i = 0; i < count; ++i)
        param (source, i)->setValue (0.25f);
    source.setCurrentPresetName ("Quarter");
    source.eqFiveSection.currentPresetName = "Bright";

    const auto file = scratch.getChildFile ("quarter.skp");
    scratch.createDirectory();
    ASSERT_TRUE (source.savePresetFile (file));

    Z9300AudioProcessor target;
    param (target, HQ)->setValue (1.0f);
    param (target, TREBLE_N)->setValue (0.9f);
    // The lock is set after the value: the file's 0.25 must not replace the 0.9 chosen here.
    target.parameterLocks[(size_t) TREBLE_N] = true;
    target.setCurrentPage (3);
    target.CurrentWidth = 1280;

    target.loadPresetFile (file);

    EXPECT_EQ (target.getCurrentPresetName(), "Quarter");
    EXPECT_EQ (target.eqFiveSection.currentPresetName, "Bright");
    EXPECT_FLOAT_EQ (param (target, TREBLE_N)->getValue(), 0.9f);
    EXPECT_EQ (param (target, HQ)->getValue(), 1.0f);
    EXPECT_EQ (target.getCurrentPage(), 3);
    EXPECT_EQ (target.CurrentWidth, 1280);

    for (int i = 0; i < count; ++i)
    {
        // These two are exempt from the load, HQ by rule and the other through its lock; they were
        // checked above.
        if (i == HQ || i == TREBLE_N)
            continue;

        EXPECT_FLOAT_EQ (param (target, i)->getValue(), 0.25f) << table[(size_t) i].id;
    }

    // Not XML, or another product's element: nothing changes.
    const auto junk = scratch.getChildFile ("junk.skp");
    junk.replaceWithText ("not xml at all <<<");
    target.loadPresetFile (junk);
    // If this element were applied, the name would become "x" and the gain 1.0, so the final
    // checks would notice.
    junk.replaceWithText ("<Morrel_Preset presetName=\"x\" GainCH1=\"1.0\"/>");
    target.loadPresetFile (junk);
    target.loadPresetFile (scratch.getChildFile ("missing.skp"));
    EXPECT_EQ (target.getCurrentPresetName(), "Quarter");
    EXPECT_FLOAT_EQ (param (target, GAIN_N)->getValue(), 0.25f);
}

TEST_F (StateTest, MissingBadAndOutOfRangeValues)
{
    Z9300AudioProcessor processor;
    // A common start of 0.6 makes the outcomes distinguishable: kept values stay at 0.6, clamped
    // ones go to 0 or 1, missing ones go to their default.
    for (int i = 0; i < count; ++i)
        param (processor, i)->setValue (0.6f);
    processor.parameterLocks[(size_t) BASS_N] = true;

    juce::XmlElement element ("z9300_preset");      // the tag test ignores case
    // Numbers outside 0 to 1 are clamped, so 1.7 becomes 1 and -3 becomes 0. Text that isn't a
    // finite number is skipped and the parameter keeps its value.
    element.setAttribute ("GainCH1", "1.7");
    element.setAttribute ("GainCH2", "-3");
    element.setAttribute ("Reverb", "nan");
    element.setAttribute ("MasterVol", "inf");
    element.setAttribute ("CabBlend", "0.125");
    element.setAttribute ("BassCH1", "0.1");

    EXPECT_TRUE (processor.readPresetXml (element, false));

    EXPECT_EQ (param (processor, GAIN_N)->getValue(), 1.0f);       // clamped
    EXPECT_EQ (param (processor, GAIN_B)->getValue(), 0.0f);       // clamped
    EXPECT_FLOAT_EQ (param (processor, REVERB)->getValue(), 0.6f); // unreadable: ignored
    EXPECT_FLOAT_EQ (param (processor, VOL_M)->getValue(), 0.6f);  // unreadable: ignored
    EXPECT_FLOAT_EQ (param (processor, CBLEND)->getValue(), 0.125f);
    EXPECT_FLOAT_EQ (param (processor, BASS_N)->getValue(), 0.6f); // locked
    EXPECT_FLOAT_EQ (param (processor, TREBLE_N)->getValue(), param (processor, TREBLE_N)->getDefaultValue()); // missing
    EXPECT_FLOAT_EQ (param (processor, HQ)->getValue(), 0.6f);     // never from its own attribute
    // A missing name reads as empty and a missing version as 0; the previous ones aren't kept.
    EXPECT_EQ (processor.getCurrentPresetName(), "");
    EXPECT_EQ (processor.presetMajorVersion, 0);

    // A foreign tag is refused before any value is read, even as host state: the gain stays at 1.0
    // although the element says 0.0.
    juce::XmlElement other ("Morrel_Preset");
    other.setAttribute ("GainCH1", "0.0");
    EXPECT_FALSE (processor.readPresetXml (other, true));
    EXPECT_EQ (param (processor, GAIN_N)->getValue(), 1.0f);
}

TEST_F (StateTest, HostileChunksChangeNothing)
{
    Z9300AudioProcessor processor;
    param (processor, GAIN_N)->setValue (0.4f);

    // Eight bytes are passed, so the header announces four bytes of text that never follow.
    const char shortChunk[] = "VC2!\x04\x00\x00\x00";
    processor.setStateInformation (shortChunk, 8);
    const char badMagic[] = "XX2!\x05\x00\x00\x00<a/>";
    processor.setStateInformation (badMagic, (int) sizeof (badMagic));
    // The length field reads 0x7fffffff, about two billion, far beyond the bytes supplied, and the
    // XML breaks off as well. A gain of 0.9 afterwards would mean the text had been used. In these
    // literals the character after a hex escape must not be a hex digit, or it would join the
    // escape.
    const char huge[] = "VC2!\xff\xff\xff\x7f<Z9300_Preset GainCH1=\"0.9\" <<";
    processor.setStateInformation (huge, (int) sizeof (huge));
    processor.setStateInformation (nullptr, 100);

    EXPECT_FLOAT_EQ (param (processor, GAIN_N)->getValue(), 0.4f);
}

TEST_F (StateTest, CabinetFilesRoundTripAndResolveInTheImpulseFolder)
{
    const auto folder = z9300test::impulseFolder();
    const auto irA = folder.getChildFile ("Brit 4x12/close.wav");
    const auto irB = folder.getChildFile ("room.wav");
    ASSERT_TRUE (z9300test::writeImpulseFile (irA));
    ASSERT_TRUE (z9300test::writeImpulseFile (irB));

    // Captured before any processor exists and compared at the end, as relative names must resolve
    // without a change of directory.
    const auto workingDirectory = juce::File::getCurrentWorkingDirectory();

    Z9300AudioProcessor source;
    // Absolute paths go in, but the state stores them relative to the impulse folder with forward
    // slashes, so it doesn't depend on where that folder lies.
    source.loadCabinetFile (0, irA.getFullPathName());
    source.loadCabinetFile (1, irB.getFullPathName());
    auto element = stateOf (source);
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getStringAttribute ("cabFileA"), "Brit 4x12/close.wav");
    EXPECT_EQ (element->getStringAttribute ("cabFileB"), "room.wav");

    Z9300AudioProcessor target;
    target.readPresetXml (*element, true);
    EXPECT_EQ (target.getCabinetFile (0), irA.getFullPathName());
    EXPECT_EQ (target.getCabinetFile (1), irB.getFullPathName());

    // Paths written on Windows, with backslashes.
    juce::XmlElement windowsPreset ("Z9300_Preset");
    // Version 1.3 selects the two-cabinet format; 1.1 would be read as the older single-cabinet
    // one.
    windowsPreset.setAttribute ("majorVersion", 1);
    windowsPreset.setAttribute ("minorVersion", 3);
    // The two files swap slots compared with the state before, so success shows as an exchange.
    windowsPreset.setAttribute ("cabFileA", "room.wav");
    windowsPreset.setAttribute ("cabFileB", "Brit 4x12\\close.wav");
    target.readPresetXml (windowsPreset, false);
    EXPECT_EQ (target.getCabinetFile (0), irB.getFullPathName());
    EXPECT_EQ (target.getCabinetFile (1), irA.getFullPathName());

    // A missing file keeps the cabinet as it was.
    windowsPreset.setAttribute ("cabFileA", "gone.wav");
    // An empty name counts like a missing file: the slot keeps its cabinet.
    windowsPreset.setAttribute ("cabFileB", "");
    target.readPresetXml (windowsPreset, false);
    EXPECT_EQ (target.getCabinetFile (0), irB.getFullPathName());
    EXPECT_EQ (target.getCabinetFile (1), irA.getFullPathName());

    // The process's working directory never moves.
    EXPECT_EQ (juce::File::getCurrentWorkingDirectory(), workingDirectory);
}

TEST_F (StateTest, SingleCabinetFormatOfVersionOnePointOne)
{
    const auto ir = z9300test::impulseFolder().getChildFile ("old/style.wav");
    ASSERT_TRUE (z9300test::writeImpulseFile (ir));

    // Minor version 1 is the old format and 2 the first after it, so the pair pins the boundary.
    for (const int minor : { 1, 2 })
    {
        SCOPED_TRACE (minor);
        Z9300AudioProcessor processor;
        // With the lock on, version 1.2 leaves this parameter at 1.0. The 0.0 expected for 1.1 can
        // then come from the old-format rule alone, which overrides the lock because that format
        // knew a single cabinet.
        processor.parameterLocks[(size_t) CAB2] = true;

        juce::XmlElement element ("Z9300_Preset");
        element.setAttribute ("majorVersion", 1);
        element.setAttribute ("minorVersion", minor);
        element.setAttribute ("cabFile", "old\\style.wav");
        element.setAttribute ("CabPowerB", "1.0");
        processor.readPresetXml (element, false);

        if (minor == 1)
        {
            EXPECT_EQ (processor.getCabinetFile (0), ir.getFullPathName());
            EXPECT_EQ (param (processor, CAB2)->getValue(), 0.0f);   // off, lock or not
        }
        else
        {
            EXPECT_EQ (processor.getCabinetFile (0), "");
            EXPECT_EQ (param (processor, CAB2)->getValue(), 1.0f);
        }
    }
}

// Needs no fixture, since resolving works on path text and none of these files has to exist.
TEST (Z9300CabinetPaths, Resolution)
{
    const juce::String folder = "/home/user/Documents/Sonderik/IRs/Brontel Z9300/";

    EXPECT_EQ (Z9300AudioProcessor::resolveCabinetPath ("a\\b.wav", folder).getFullPathName(), folder + "a/b.wav");
    EXPECT_EQ (Z9300AudioProcessor::resolveCabinetPath ("a/b.wav", folder).getFullPathName(), folder + "a/b.wav");
    // An absolute path wins over the folder.
    EXPECT_EQ (Z9300AudioProcessor::resolveCabinetPath ("/abs/x.wav", folder).getFullPathName(), "/abs/x.wav");
    // An empty name gives an empty File, not the folder itself. A folder that is empty or relative
    // is refused too, since the result would depend on the working directory.
    EXPECT_EQ (Z9300AudioProcessor::resolveCabinetPath ("", folder), juce::File());
    EXPECT_EQ (Z9300AudioProcessor::resolveCabinetPath ("x.wav", ""), juce::File());
    EXPECT_EQ (Z9300AudioProcessor::resolveCabinetPath ("x.wav", "relative/folder"), juce::File());
}
