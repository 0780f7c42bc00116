/*
 * Holds the guarded reader against JUCE's own parsers: inside the limits both must give the same
 * result, and beyond them the guarded one must give nothing. Small builders make deep and wide
 * texts sized from the reader's own constants, so the tests follow when a limit is changed. The
 * later tests take the same refusals through files on disk, host state and the settings file,
 * where the values from before must remain.
 */
#include <gtest/gtest.h>

#include "HostileInput.h"
#include "SK_GuardedReader.h"
#include "SK_PluginSettings.h"
#include "TestProcessor.h"

#include <sys/stat.h>

namespace
{
    // Writes all the openings, then all the closings: two levels of <b> give <b><b></b></b>. An
    // empty close leaves the text unclosed. Streams keep 100000 levels from copying a growing
    // string each time.
    juce::String nested (const juce::String& open, const juce::String& close, int levels)
    {
        juce::MemoryOutputStream opens, closes;

        for (int i = 0; i < levels; ++i)
        {
            opens << open;
            closes << close;
        }

        return opens.toString() + closes.toString();
    }

    // Each attribute has its own name and a leading space, so the text can follow a tag name
    // directly: a count of 2 gives a0="0" a1="1".
    juce::String attributes (int count)
    {
        juce::String text;

        for (int i = 0; i < count; ++i)
            text << " a" << i << "=\"" << i << "\"";

        return text;
    }

    constexpr int limit = SK_GuardedReader::maxDepth;
}

// What we write ourselves, and what the limits still allow, reads exactly as
// JUCE's own parser reads it.
TEST (GuardedReader, AcceptsOrdinaryDocumentsUnchanged)
{
    // Quotes, markup characters, line breaks and "]]>" all have to be escaped on writing, so the
    // reader meets the escapes JUCE itself produces.
    juce::XmlElement written ("Z9300_Preset");
    written.setAttribute ("presetName", "A \"quoted\" <name> & 'more'\r\n\ttab");
    written.setAttribute ("Drive", 0.5);
    written.createNewChildElement ("CUSTOM_SETTINGS")->setAttribute ("x", "1");
    written.createNewChildElement ("T")->addTextElement ("text with < and & and ]]>");

    // The root counts as a level: <r> around limit - 1 elements stands exactly at the limit. The
    // attribute row likewise uses the full number allowed.
    const juce::String texts[] = {
        written.toString(),
        written.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
        "<?xml version=\"1.0\"?>\n<!-- a comment <x> --><?pi <y> ?><r a='1' b = \"2\"><![CDATA[<z><z>]]>&amp;&#60;&#x3c;&unknown;</r >",
        "<r>" + nested ("<n>", "</n>", limit - 1) + "</r>",
        "<r" + attributes (SK_GuardedReader::maxAttributesPerElement) + "/>",
        juce::String (juce::CharPointer_UTF8 ("<r:x.y-z_1 a.b-c:d=\"\xe2\x82\xac\"/>")),
    };

    for (const auto& text : texts)
    {
        SCOPED_TRACE (text.substring (0, 120));
        EXPECT_TRUE (SK_GuardedReader::checkXml (text).wasOk()) << SK_GuardedReader::checkXml (text).getErrorMessage();

        const auto guarded = SK_GuardedReader::parseXml (text);
        const auto plain = juce::parseXML (text);
        ASSERT_NE (guarded, nullptr);
        ASSERT_NE (plain, nullptr);
        // With false the order of attributes counts as well, so the two trees must match in that
        // too.
        EXPECT_TRUE (guarded->isEquivalentTo (plain.get(), false));
    }

    // The brackets inside the first row's strings must not count as depth. The last row puts a 1
    // inside limit - 1 objects by joining openings without closings to closings without openings.
    const juce::String json[] = {
        "{\"a\": [1, 2.5, \"x]}\\\"[\", ['b]', null]], \"c\": true}",
        nested ("[", "]", limit),
        nested ("{\"k\":", "", limit - 1) + "1" + nested ("", "}", limit - 1),
    };

    for (const auto& text : json)
    {
        juce::var guarded, plain;
        EXPECT_TRUE (juce::JSON::parse (text, plain).wasOk()) << text;
        EXPECT_TRUE (SK_GuardedReader::parseJson (text, guarded).wasOk()) << text;
        // Compared as text, because vars holding separately parsed objects compare by identity and
        // would differ.
        EXPECT_EQ (juce::JSON::toString (guarded), juce::JSON::toString (plain));
    }
}

// Each text is one JUCE would recurse into deeper than the limit, expand, or
// lex differently from a plain reading: all are refused before JUCE sees them.
TEST (GuardedReader, RefusesDeepWideAndAmbiguousMarkup)
{
    // Deeper than the limit on its own, so a case using it must be refused even where a plain
    // reading would take this part for quoted text or a comment.
    const juce::String deepInner = nested ("<b>", "</b>", limit + 1);

    // In the first case <r> plus limit levels of <n> make limit + 1. The DTD entity holds just two
    // levels of <b>, so depth isn't the reason for refusing it.
    const struct { const char* why; juce::String text; } xmlCases[] = {
        { "one level too deep",            "<r>" + nested ("<n>", "</n>", limit) + "</r>" },
        { "deep without closing tags",     nested ("<n>", "", 100000) },
        { "one attribute too many",        "<r" + attributes (SK_GuardedReader::maxAttributesPerElement + 1) + "/>" },
        { "DTD entity that is markup",     "<!DOCTYPE r [<!ENTITY e \"<b><b></b></b>\">]><r>&e;</r>" },
        { "external entity",               "<!DOCTYPE r SYSTEM \"/dev/zero\"><r>&e;</r>" },
        { "quote JUCE reads as text",      "<r><a \"" + deepInner + "\"></a></r>" },
        { "entity skipping to a ';'",      "<r><a x=\"&q\">" + deepInner + ";\"></a></r>" },
        { "'<' inside a value",            "<r><a x=\"</a></r>\">" + deepInner + "</a></r>" },
        { "junk closing tag",              "<r></ x>" + deepInner + "</r>" },
        { "space before the name",         "<r>< a>" + deepInner + "</a></r>" },
        { "unterminated comment",          "<r><!-- " + deepInner },
        { "unbalanced",                    "<r><a></r>" },
    };

    for (const auto& c : xmlCases)
    {
        SCOPED_TRACE (c.why);
        EXPECT_TRUE (SK_GuardedReader::checkXml (c.text).failed());
        EXPECT_EQ (SK_GuardedReader::parseXml (c.text), nullptr);
    }

    // In the quoted bracket case a counter that ignored strings would drop to -3 after "]]]]" and
    // peak at limit - 2, while the real depth is limit + 2. The last case is flat, so its size
    // alone must refuse it.
    const struct { const char* why; juce::String text; } jsonCases[] = {
        { "arrays one level too deep",   nested ("[", "]", limit + 1) },
        { "objects too deep",            nested ("{\"k\":", "}", limit + 1) },
        { "deep without closing",        nested ("[", "", 100000) },
        { "deep after a quoted bracket", "[\"]]]]\"," + nested ("[", "]", limit + 1) + "]" },
        { "deep after single quotes",    "['\\']]]'," + nested ("[", "]", limit + 1) + "]" },
        { "too many members",            hostile::jsonText (hostile::Kind::manyAttributes, "1") },
        { "too large",                   "[\"" + juce::String::repeatedString ("x", (int) SK_GuardedReader::maxReplyBytes) + "\"]" },
    };

    for (const auto& c : jsonCases)
    {
        SCOPED_TRACE (c.why);
        // Starts with a value so that the void check proves a failed parse clears the result
        // instead of leaving the old content.
        juce::var result ("before");
        EXPECT_TRUE (SK_GuardedReader::parseJson (c.text, result).failed());
        EXPECT_TRUE (result.isVoid());
    }
}

// Only regular files are read, and only up to the limit.
TEST (GuardedReader, ReadsOnlyRegularFilesWithinTheLimit)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("guarded", "");
    folder.createDirectory();

    const auto fifo = folder.getChildFile ("pipe.skp");
    // Nothing writes to this pipe, so an ordinary open for reading would wait for ever.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    const auto link = folder.getChildFile ("zero.skp");
    // The device behind the link never reaches an end, so reading until end of file would not
    // stop.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (link, true));

    const auto exact = folder.getChildFile ("exact.xml");
    // The tags take 3 + 4 = 7 bytes, and the spaces fill the rest up to exactly the limit.
    const auto body = "<r>" + juce::String::repeatedString (" ", (int) SK_GuardedReader::maxFileBytes - 7) + "</r>";
    ASSERT_TRUE (exact.replaceWithText (body));
    ASSERT_EQ (exact.getSize(), SK_GuardedReader::maxFileBytes);

    const auto over = folder.getChildFile ("over.xml");
    // A space after the root is still well-formed XML, so the one extra byte is the only reason to
    // refuse this file.
    ASSERT_TRUE (over.replaceWithText (body + " "));

    // None of these may block or read without end.
    for (const auto& file : { fifo, link, folder, folder.getChildFile ("missing.skp"), over })
    {
        SCOPED_TRACE (file.getFullPathName());
        EXPECT_EQ (SK_GuardedReader::parseXmlFile (file), nullptr);
    }

    // The limit is inclusive: a file of exactly that size is read.
    EXPECT_NE (SK_GuardedReader::parseXmlFile (exact), nullptr);
    folder.deleteRecursively();
}

// Host state and the settings file: each hostile form is treated as a chunk
// or file that does not parse.
TEST (GuardedReader, HostileStateChunksAndSettingsFilesChangeNothing)
{
    const auto settingsFile = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                                  .getChildFile ("Sonderik/Settings/Brontel Z9300.sks");

    struct SettingsOutcome
    {
        juce::String presetsPath;
        bool newsfeedDisabled;
        size_t customSettings;
        bool operator== (const SettingsOutcome& o) const
        {
            return presetsPath == o.presetsPath && newsfeedDisabled == o.newsfeedDisabled && customSettings == o.customSettings;
        }
    };

    // Loads through a new object on each call, so no value carries over from the row before.
    auto loadSettings = [&]
    {
        SK_PluginSettings settings;
        settings.initialise();
        return SettingsOutcome { settings.presetsPath, settings.newsfeedDisabled, settings.customSettings.size() };
    };

    settingsFile.getParentDirectory().createDirectory();
    settingsFile.replaceWithText ("not a settings file");
    // The outcome of a file that is plainly not XML is the yardstick; each hostile file has to
    // give the same one.
    const auto unparsable = loadSettings();

    for (const auto& row : hostile::kinds)
    {
        SCOPED_TRACE (row.name);

        TestProcessor p;
        p.setCurrentPresetName ("Before");
        const auto drive = p.drive->getValue();
        // The chunk asks for another name and for Drive at 1, so even a partly applied state would
        // show in the checks below.
        const auto chunk = hostile::stateChunk (hostile::xmlText (row.kind, "Z9300_Preset", "presetName=\"Hostile\" Drive=\"1\""));
        p.setStateInformation (chunk.getData(), (int) chunk.getSize());
        EXPECT_EQ (p.readCount, 0);
        EXPECT_EQ (p.getCurrentPresetName(), "Before");
        EXPECT_EQ (p.drive->getValue(), drive);

        // These attributes would change the folder and the news flag if any of them were applied.
        hostile::writeXml (row.kind, settingsFile, "SNKPLG_1115306291_Plugin_Settings",
                           "pluginName=\"Brontel Z9300\" settingsVersion=\"3\" presetsPath=\"/hostile/\" newsfeedDisabled=\"1\"");
        EXPECT_TRUE (loadSettings() == unparsable);
    }

    // Two levels up from the file is the maker's folder, so everything the test put there goes.
    settingsFile.getParentDirectory().getParentDirectory().deleteRecursively();
}
