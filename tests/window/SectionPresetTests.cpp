/*
 * Tests SK_EffectsPresetToolbar on its own, without a plugin window, over two equaliser sections
 * of a small processor. The section holds the preset's name, index and modified flag, and the bar
 * shows them and changes them when a preset is picked or saved. Tests write their files before
 * calling makeBar, since the bar lists the folder and may apply an entry while it is set up.
 * Dialogs go to recorders, and a test plays the user by calling pendingChoice itself.
 */
#include "SK_EffectsPresetToolbar.h"
#include "WidgetTestHelpers.h"
#include "../support/testproduct/TestProcessor.h"

#include <gtest/gtest.h>

using widget_tests::pumpMessages;

namespace
{
    // A processor with the two equaliser sections' parameters and records.
    struct EqProcessor : TestProcessor
    {
        // Each parameter is entered twice: the processor takes ownership through addParameter, and
        // the section refers to the same object for its presets.
        EqProcessor()
        {
            eqTen.setPresetTag ("EQTen_Preset");
            eqFive.setPresetTag ("EQFive_Preset");

            for (int i = 1; i <= 10; ++i)
            {
                auto* p = new SK_NewFloatParameter (this, "TEQ" + juce::String (i), "Input EQ Band " + juce::String (i),
                                                    { -12.0f, 12.0f }, 0.0f, "dB");
                addParameter (p);
                eqTen.addParameter (p);
            }

            for (int j = 1; j <= 5; ++j)
            {
                // Preset files use the name without its spaces as the attribute, so "Out EQ Band
                // 3" is stored as OutEQBand3.
                auto* p = new SK_NewFloatParameter (this, "EQF" + juce::String (j), "Out EQ Band " + juce::String (j),
                                                    { -12.0f, 12.0f }, 0.0f, "dB");
                addParameter (p);
                eqFive.addParameter (p);
            }

            // Values are normalised to 0..1, so the default of 0 dB in the range -12 to 12 becomes
            // 12 / 24 = 0.5.
            for (auto* p : getParameters())
                p->setValue (p->getDefaultValue());
        }

        SK_EffectsPresetSection eqTen, eqFive;
    };

    struct SectionFixture : ::testing::Test
    {
        void SetUp() override
        {
            // Both section folders lie under root, so TearDown can remove them with one call.
            root = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Sonderik/Presets");
            tenFolder = root.getChildFile ("EQ Ten");
            fiveFolder = root.getChildFile ("EQ Five");
            tenFolder.createDirectory();
            fiveFolder.createDirectory();
        }

        void TearDown() override
        {
            // The bars go before the folder does, so that none is left working on deleted files.
            ten.reset();
            five.reset();
            root.deleteRecursively();
        }

        // Writes a section preset with the same value in each band. Bands count from 1, so the
        // default skipBand of 0 leaves none out, while 10 bands with skipBand 3 give the
        // attributes 1, 2 and 4 to 10.
        static juce::File writeFile (const juce::File& folder, const juce::String& tag, const juce::String& name,
                                     int bands, const juce::String& prefix, float value, int skipBand = 0)
        {
            juce::XmlElement e (tag);
            e.setAttribute ("presetName", name);
            e.setAttribute ("majorVersion", 1);
            e.setAttribute ("minorVersion", 0);
            e.setAttribute ("revisionVersion", 0);

            for (int b = 1; b <= bands; ++b)
                if (b != skipBand)
                    e.setAttribute (prefix + juce::String (b), value);

            auto file = folder.getChildFile (name + ".skp");
            SK_StateXml::writeToFile (e, file);
            return file;
        }

        // Builds a bar whose dialogs end up in the fixture's lists. The recorders are installed
        // before initialise, so that anything reported during set-up is caught as well. They
        // capture this, so the bar must not outlive the fixture.
        std::unique_ptr<sonderik::SK_EffectsPresetToolbar> makeBar (SK_EffectsPresetSection& section, const juce::File& folder)
        {
            auto bar = std::make_unique<sonderik::SK_EffectsPresetToolbar> (section);
            bar->showMessage = [this] (const juce::String& t, const juce::String& m) { messages.add (t + ": " + m); };
            bar->chooseSaveFile = [this] (const juce::File& start, std::function<void (const juce::File&)> done)
            {
                saveStarts.add (start.getFullPathName());
                pendingChoice = std::move (done);
            };
            bar->initialise (folder.getFullPathName() + "/", "eqFivePresetMenu", nullptr);
            bar->setBounds (0, 0, 500, 40);
            // Lets the effects of the first selection arrive before a test changes or checks
            // values.
            pumpMessages (30);
            return bar;
        }

        // The index counts from 0, so band 3 of a file is i = 2, and the result is normalised
        // rather than in dB.
        float band (SK_EffectsPresetSection& s, int i) const    { return s.parameters[i]->getValue(); }

        EqProcessor processor;
        juce::File root, tenFolder, fiveFolder;
        std::unique_ptr<sonderik::SK_EffectsPresetToolbar> ten, five;
        juce::StringArray messages, saveStarts;
        std::function<void (const juce::File&)> pendingChoice;
    };
}

TEST_F (SectionFixture, SaveWritesTheSectionFileAndClearsTheMark)
{
    five = makeBar (processor.eqFive, fiveFolder);
    // A different value for each band, 0.1 to 0.5, would reveal bands that were mixed up in the
    // file.
    for (int j = 0; j < 5; ++j)
        processor.eqFive.parameters[j]->setValue (0.1f * (float) (j + 1));
    processor.eqFive.modified = true;
    five->showModifiedMark();

    five->buttonClicked (five->fxsaveButton.get());
    ASSERT_EQ (saveStarts.size(), 1);
    // Nothing has been loaded or saved yet, so the dialog starts at the folder itself.
    EXPECT_EQ (juce::File (saveStarts[0]), fiveFolder);

    const auto file = fiveFolder.getChildFile ("Warm.skp");
    pendingChoice (file);
    pumpMessages (50);

    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "EQFive_Preset");

    juce::StringArray names;
    // The names are collected in file order, because the header is expected before the bands and
    // the bands in sequence.
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        names.add (xml->getAttributeName (i));
    EXPECT_EQ (names, juce::StringArray ({ "presetName", "majorVersion", "minorVersion", "revisionVersion",
                                           "OutEQBand1", "OutEQBand2", "OutEQBand3", "OutEQBand4", "OutEQBand5" }));
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Warm");
    EXPECT_EQ (xml->getStringAttribute ("majorVersion"), "1");
    EXPECT_EQ (xml->getStringAttribute ("minorVersion"), "0");
    EXPECT_EQ (xml->getStringAttribute ("revisionVersion"), "0");
    // The file holds the normalised value, and band 3 was set to 0.1 * (2 + 1) = 0.3.
    EXPECT_NEAR (xml->getDoubleAttribute ("OutEQBand3"), 0.3, 1e-6);
    EXPECT_TRUE (file.loadFileAsString().contains ("\r\n"));

    EXPECT_EQ (processor.eqFive.currentPresetName, "Warm");
    EXPECT_FALSE (processor.eqFive.modified);
    EXPECT_EQ (five->menu.getText(), "Warm");
    EXPECT_EQ (five->currentFile, file);
}

TEST_F (SectionFixture, AFailedSaveChangesNothingAndSaysSo)
{
    writeFile (fiveFolder, "EQFive_Preset", "Bright", 5, "OutEQBand", 0.8f);
    // Set before the bar exists, so that the bar finds this name in the folder and shows it.
    processor.eqFive.currentPresetName = "Bright";
    five = makeBar (processor.eqFive, fiveFolder);
    processor.eqFive.modified = true;
    five->showModifiedMark();

    five->savePresetAs();
    pendingChoice (fiveFolder.getChildFile ("no/such/folder/Warm.skp"));
    pumpMessages (30);

    EXPECT_EQ (processor.eqFive.currentPresetName, "Bright");
    EXPECT_TRUE (processor.eqFive.modified);
    EXPECT_EQ (five->menu.getText(), "Bright*");
    // Bright was shown but not loaded or saved through the bar, so currentFile is still the
    // folder, and the failed save must not alter that.
    EXPECT_EQ (five->currentFile, fiveFolder);
    EXPECT_EQ (messages.size(), 1);
}

TEST_F (SectionFixture, MissingBandsFallBackToDefaultsAndAWrongRootIsIgnored)
{
    writeFile (tenFolder, "EQTen_Preset", "A Scoop", 10, "InputEQBand", 0.9f, 3);
    // A file with the other equaliser's root tag, placed in this folder on purpose. The letters A
    // and B fix the indices 0 and 1.
    writeFile (tenFolder, "EQFive_Preset", "B Stray", 5, "OutEQBand", 0.2f);
    // 0.3 is neither the value in the file nor the default, so a band that the load left alone
    // would stand out.
    for (auto* p : processor.eqTen.parameters)
        p->setValue (0.3f);

    // With no name and an index of -1 the section has no preset to show, which is what makes the
    // bar apply the first entry.
    processor.eqTen.currentPresetName = {};
    processor.eqTen.presetIndex = -1;
    ten = makeBar (processor.eqTen, tenFolder);   // shows and applies the first entry

    // Index 2 is band 3, the one missing from the file. It must go to its default of 0.5 and not
    // stay at 0.3.
    for (int i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ (band (processor.eqTen, i), i == 2 ? 0.5f : 0.9f) << i;
    EXPECT_EQ (processor.eqTen.currentPresetName, "A Scoop");
    EXPECT_EQ (processor.eqTen.majorVersion, 1);

    // Listed, but another section's root changes nothing.
    EXPECT_EQ (ten->menu.presetNames, juce::StringArray ({ "A Scoop", "B Stray" }));
    ten->menu.selectPreset (1);
    pumpMessages (50);
    for (int i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ (band (processor.eqTen, i), i == 2 ? 0.5f : 0.9f) << i;
    // The failed pick must leave both the section's name and the bar's displayed name on the
    // preset that did load.
    EXPECT_EQ (processor.eqTen.currentPresetName, "A Scoop");
    EXPECT_EQ (ten->displayedPresetName, "A Scoop");
}

TEST_F (SectionFixture, PreviousAndNextWrapAndLoadEachFile)
{
    writeFile (fiveFolder, "EQFive_Preset", "00 - INIT", 5, "OutEQBand", 0.5f);
    writeFile (fiveFolder, "EQFive_Preset", "Bright", 5, "OutEQBand", 0.8f);
    writeFile (fiveFolder, "EQFive_Preset", "Dark", 5, "OutEQBand", 0.2f);
    five = makeBar (processor.eqFive, fiveFolder);

    // The section's initial name is in the folder: shown, nothing applied.
    EXPECT_EQ (five->menu.getText(), "00 - INIT");
    EXPECT_EQ (processor.eqFive.presetIndex, 0);

    struct Step { bool next; const char* name; float value; };
    // Starting at index 0, the steps visit 2, 1, 2, 0 and 1, so the list is wrapped once in each
    // direction.
    for (auto step : { Step { false, "Dark", 0.2f }, Step { false, "Bright", 0.8f }, Step { true, "Dark", 0.2f },
                       Step { true, "00 - INIT", 0.5f }, Step { true, "Bright", 0.8f } })
    {
        five->buttonClicked (step.next ? five->fxnextButton.get() : five->fxprevButton.get());
        pumpMessages (50);
        EXPECT_EQ (processor.eqFive.currentPresetName, step.name);
        // Each file has its own value, so the first band tells which file was applied.
        EXPECT_FLOAT_EQ (band (processor.eqFive, 0), step.value) << step.name;
    }
}

TEST_F (SectionFixture, LockedBandsStayWhenASectionPresetLoads)
{
    writeFile (fiveFolder, "EQFive_Preset", "Bright", 5, "OutEQBand", 0.8f);
    writeFile (fiveFolder, "EQFive_Preset", "Dark", 5, "OutEQBand", 0.2f);
    five = makeBar (processor.eqFive, fiveFolder);
    // Done after makeBar, as setting up the bar can itself load a preset and overwrite these
    // values.
    for (auto* p : processor.eqFive.parameters)
        p->setValue (0.4f);

    // Two kinds of lock are tried together: the parameter's own flag on index 1 and, through the
    // callback, a lock kept elsewhere on index 3.
    processor.eqFive.parameters[1]->locked = true;
    int tableLocked = 3;
    // The bar's rule is replaced as a whole, so the callback has to test the parameter's own flag
    // too.
    five->isLocked = [&] (const SK_NewFloatParameter& p)
    {
        return p.locked || p.getParameterIndex() == processor.eqFive.parameters[tableLocked]->getParameterIndex();
    };

    five->menu.selectPreset (1);
    pumpMessages (50);
    // Dark brings 0.2 to the free bands, while indices 1 and 3 keep their 0.4.
    const float expected[] = { 0.2f, 0.4f, 0.2f, 0.4f, 0.2f };
    for (int j = 0; j < 5; ++j)
        EXPECT_FLOAT_EQ (band (processor.eqFive, j), expected[j]) << j;
}

TEST_F (SectionFixture, SyncShowsTheSectionsPresetAndMark)
{
    writeFile (tenFolder, "EQTen_Preset", "Flat", 10, "InputEQBand", 0.5f);
    writeFile (tenFolder, "EQTen_Preset", "Smile", 10, "InputEQBand", 0.7f);
    ten = makeBar (processor.eqTen, tenFolder);

    // Changed on the section behind the bar's back, as only syncMenu is meant to bring it to the
    // menu.
    processor.eqTen.currentPresetName = "Smile";
    processor.eqTen.modified = true;
    ten->syncMenu();
    pumpMessages (30);
    EXPECT_EQ (ten->menu.getText(), "Smile*");
    EXPECT_EQ (processor.eqTen.presetIndex, 1);
    // Loading Smile would have made this 0.7.
    EXPECT_FLOAT_EQ (band (processor.eqTen, 0), 0.5f);   // showing is not loading

    // The bar's layout: square buttons around a menu of at most 300 px.
    EXPECT_EQ (ten->fxprevButton->getBounds(), juce::Rectangle<int> (0, 0, 40, 40));
    // Four buttons of 40 px would leave 500 - 160 = 340 for the menu, so the limit of 300 applies.
    EXPECT_EQ (ten->menu.getBounds(), juce::Rectangle<int> (40, 0, 300, 40));
    // The menu ends at 340, and two more 40 px squares fit before 420.
    EXPECT_EQ (ten->fxdelButton->getBounds(), juce::Rectangle<int> (420, 0, 40, 40));

    juce::Component c;
    sonderik::SK_EffectsPresetToolbar::placeScaled (c, 2.0f, 2.0f);
    EXPECT_EQ (c.getBounds(), juce::Rectangle<int> (780, 876, 500, 40));
}
