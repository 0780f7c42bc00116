/*
 * Drives the ten-band and five-band EQ preset bars against a real processor and real files on
 * disk. A test opens a bar on one section and its folder, moves parameters through the processor,
 * then saves or picks a preset and reads back the parameters, the menu text or the file. The
 * section objects belong to the processor and hold the preset name, index and modified flag, so
 * they outlast a bar opened on them. A bar has to be opened before its menu is used, and saving
 * finishes when the test calls the stored file callback.
 */
#include "HostileInput.h"
#include "SK_EffectsPresetToolbar.h"
#include "SK_StateXml.h"
#include "WidgetTestHelpers.h"
#include "Z9300AudioProcessor.h"

#include <gtest/gtest.h>

using widget_tests::pumpMessages;
using namespace Z9300Parameters;

namespace
{
    // The section preset bars on the real processor, with the lock query the
    // window gives them (the parameters' flags and the processor's table).
    struct Z9300SectionFixture : ::testing::Test
    {
        void SetUp() override
        {
            const juce::File root (processor.getSettings().presetsRoot);
            tenFolder = root.getChildFile ("EQ Ten");
            fiveFolder = root.getChildFile ("EQ Five");
            tenFolder.createDirectory();
            fiveFolder.createDirectory();
        }

        void TearDown() override
        {
            // The bar works on a section inside the processor and on a folder, so it goes before
            // the folders are deleted.
            bar.reset();
            tenFolder.deleteRecursively();
            fiveFolder.deleteRecursively();
        }

        void openBar (SK_EffectsPresetSection& section, const juce::File& folder)
        {
            bar = std::make_unique<sonderik::SK_EffectsPresetToolbar> (section);
            bar->isLocked = [this] (const SK_NewFloatParameter& p)
            {
                // An index of -1, for a parameter outside any processor, becomes a huge size_t and
                // fails the size check, so the table is not read out of bounds.
                const auto index = (size_t) p.getParameterIndex();
                return p.locked || (index < processor.parameterLocks.size() && processor.parameterLocks[index]);
            };
            // No dialog opens: the callback is kept in choice, and a test plays the user by
            // calling it with the file.
            bar->chooseSaveFile = [this] (const juce::File&, std::function<void (const juce::File&)> done) { choice = std::move (done); };
            bar->initialise (folder.getFullPathName() + "/", "eqBoostPresetMenu", nullptr);
            bar->setBounds (0, 0, 500, 40);
            pumpMessages (30);
        }

        float value (int index) const   { return processor.getParameterAt (index)->getValue(); }

        Z9300AudioProcessor processor;
        juce::File tenFolder, fiveFolder;
        std::unique_ptr<sonderik::SK_EffectsPresetToolbar> bar;
        std::function<void (const juce::File&)> choice;
    };
}

TEST_F (Z9300SectionFixture, EqTenRoundTripThroughTheProcessorsParameters)
{
    openBar (processor.eqTenSection, tenFolder);

    // Band 1 gets 0.05, band 4 gets 0.2 and band 10 gets 0.5, so a swapped or shifted band shows
    // up later.
    for (int band = TEQ1; band <= TEQ10; ++band)
        processor.getParameterAt (band)->setValue (0.05f * (float) (band - TEQ1 + 1));

    ASSERT_TRUE (processor.eqTenSection.modified);
    bar->showModifiedMark();
    bar->savePresetAs();
    choice (tenFolder.getChildFile ("Smile.skp"));
    pumpMessages (50);

    auto xml = juce::parseXML (tenFolder.getChildFile ("Smile.skp"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "EQTen_Preset");
    // Four leading attributes and ten bands make 14, so the bands take positions 4 to 13.
    EXPECT_EQ (xml->getNumAttributes(), 14);
    EXPECT_EQ (xml->getAttributeName (4), "InputEQBand1");
    EXPECT_EQ (xml->getAttributeName (13), "InputEQBand10");
    EXPECT_NEAR (xml->getDoubleAttribute ("InputEQBand4"), 0.2, 1e-6);
    EXPECT_FALSE (xml->hasAttribute ("InputEQBoost"));
    EXPECT_EQ (processor.eqTenSection.currentPresetName, "Smile");
    EXPECT_EQ (bar->menu.getText(), "Smile");

    // Apply it back over other values, with one band locked in the table.
    for (int band = TEQ1; band <= TEQ10; ++band)
        processor.getParameterAt (band)->setValue (0.9f);
    processor.parameterLocks[(size_t) TEQ2] = true;

    // Chosen again from the menu.
    processor.eqTenSection.presetIndex = -1;
    // The menu still has Smile selected, so this call stands for picking it again. TEQ2 is locked
    // and must stay at 0.9 where the file holds 0.1.
    bar->comboBoxChanged (&bar->menu);

    for (int band = TEQ1; band <= TEQ10; ++band)
        EXPECT_NEAR (value (band), band == TEQ2 ? 0.9f : 0.05f * (float) (band - TEQ1 + 1), 1e-6f) << band;
}

TEST_F (Z9300SectionFixture, OnlyTheSectionsBandsMarkItsMenu)
{
    openBar (processor.eqFiveSection, fiveFolder);
    processor.eqFiveSection.modified = false;

    // Neither counts as one of this section's bands: EQFIN is an extra control beside them, and
    // TEQ3 is in the other section.
    processor.getParameterAt (EQFIN)->setValue (0.8f);
    processor.getParameterAt (TEQ3)->setValue (0.8f);
    EXPECT_FALSE (processor.eqFiveSection.modified);

    processor.getParameterAt (EQF3)->setValue (0.8f);
    EXPECT_TRUE (processor.eqFiveSection.modified);
}

TEST_F (Z9300SectionFixture, AStateNamingASectionPresetShowsItWithoutApplyingIt)
{
    juce::XmlElement e ("EQFive_Preset");
    e.setAttribute ("presetName", "Warm");
    for (int j = 1; j <= 5; ++j)
        e.setAttribute ("OutEQBand" + juce::String (j), 0.75);
    SK_StateXml::writeToFile (e, fiveFolder.getChildFile ("Warm.skp"));
    // This name sorts before Warm, which therefore sits at index 1 rather than 0.
    SK_StateXml::writeToFile (e, fiveFolder.getChildFile ("00 - INIT.skp"));

    openBar (processor.eqFiveSection, fiveFolder);
    processor.eqFiveSection.currentPresetName = "Warm";
    processor.eqFiveSection.modified = true;
    bar->syncMenu();
    pumpMessages (50);

    EXPECT_EQ (bar->menu.getText(), "Warm*");
    EXPECT_EQ (processor.eqFiveSection.presetIndex, 1);
    // The file holds 0.75 for the band, so finding the default value shows that nothing was
    // applied.
    EXPECT_NEAR (value (EQF1), processor.getParameterAt (EQF1)->getDefaultValue(), 1e-6f);
}

// A section preset nested 100,000 deep, of 50 MB or with 10,000 attributes is
// listed but applies nothing, as a file that does not parse.
TEST_F (Z9300SectionFixture, HostileSectionPresetsApplyNothingLikeUnparsableOnes)
{
    tenFolder.getChildFile ("Garbage.skp").replaceWithText ("not a preset");

    for (const auto& row : hostile::kinds)
    {
        SCOPED_TRACE (row.name);
        juce::String attributes ("presetName=\"Hostile\" majorVersion=\"1\" minorVersion=\"0\" revisionVersion=\"0\"");

        for (int j = 1; j <= 10; ++j)
            attributes << " InputEQBand" << j << "=\"1\"";

        // Each kind overwrites the same file. Its bands are all 1 while the parameters sit at 0.3,
        // so a partly applied preset would be seen.
        hostile::writeXml (row.kind, tenFolder.getChildFile ("Hostile.skp"), "EQTen_Preset", attributes);

        for (int band = TEQ1; band <= TEQ10; ++band)
            processor.getParameterAt (band)->setValue (0.3f);

        processor.eqTenSection.currentPresetName = "Before";
        openBar (processor.eqTenSection, tenFolder);

        for (const auto* name : { "Garbage", "Hostile" })
        {
            bar->menu.currentIndex = bar->menu.indexOfPreset (name);
            ASSERT_GE (bar->menu.currentIndex, 0);
            bar->comboBoxChanged (&bar->menu);

            for (int band = TEQ1; band <= TEQ10; ++band)
                EXPECT_FLOAT_EQ (value (band), 0.3f) << name << " " << band;

            EXPECT_EQ (processor.eqTenSection.currentPresetName, "Before") << name;
        }
    }
}
