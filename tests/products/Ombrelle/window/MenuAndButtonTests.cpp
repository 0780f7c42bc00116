// Ombrelle window: section menus, preset menu, buttons and switches.
#include "OmbrelleWindowFixture.h"
#include "OmbrelleWindowLayout.h"

using namespace widget_tests;
namespace P = OmbrelleParameters;

namespace
{
    // Flattens a menu into strings so that a test can compare texts, ids, order and separators in
    // one go. A separator becomes "-", a plain item "id:text" and a submenu "text[...]" with its
    // own items inside, joined by commas.
    juce::StringArray itemsOf (const juce::PopupMenu& menu, bool withIds = true)
    {
        juce::StringArray items;
        // By default the iterator stays on the top level of the menu. The submenus are reached by
        // the recursive call, which keeps their items grouped under their parent.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSeparator)
                items.add ("-");
            else if (item.subMenu != nullptr)
                items.add (item.text + "[" + itemsOf (*item.subMenu, withIds).joinIntoString (",") + "]");
            else
                items.add (withIds ? juce::String (item.itemID) + ":" + item.text : item.text);
        }
        return items;
    }
}

TEST_F (OmbrelleWindowFixture, MenusHoldTheirItemsAndIds)
{
    openEditor();

    struct Row { const char* menu; const char* items; };
    // The ids matter as much as the texts: a parameter's plain value is the item id minus 1, so
    // "Allpass" with id 7 stands for filter type 6. Renumbering items would change what existing
    // presets select.
    const Row rows[] = {
        { "filterMenu", "1:LPF6|2:HPF6|3:LPF12|4:HPF12|5:BPF12|6:Notch|7:Allpass" },
        { "modeMenu", "1:Stereo|2:Mono (Mid)|3:Side" },
        { "lfoMenu", "1:Sine|2:Cosine|3:Triangle|4:Ramp Up|5:Ramp Down|6:Square|7:Sqr Smooth|8:Blip Down|9:Blip Up|10:Rand|11:Rand Smooth" },
        { "lfo2Menu", "1:Sine|2:Cosine|3:Triangle|4:Ramp Up|5:Ramp Down|6:Square|7:Sqr Smooth|8:Blip Down|9:Blip Up|10:Rand|11:Rand Smooth" },
        { "chordMenu", "1:None|2:Maj|3:Min|4:Dim|5:Maj 7th|6:Min 7th|7:Dom 7th|8:Sus2|9:Sus4|10:Augm|11:Dom 9th" },
        { "logoMenu", "1:Visit Sonderik Website|2:Open Online Manual|-|Sonderik Online[100:Sonderik YouTube,101:Facebook Page,"
                      "102:Facebook User Group,103:Sonderik User Area]|-|4:About|-|5:Settings|-|Size[203:Small,204:Default,205:Big]" },
    };

    for (const auto& row : rows)
        EXPECT_EQ (itemsOf (*findAs<juce::ComboBox> (row.menu)->getRootMenu()).joinIntoString ("|"), row.items) << row.menu;

    // The ids run from 1 to 18 across all submenus but not in the order shown, because the menu is
    // grouped by section while the id follows the stored value. "Position" is id 1, value 0,
    // although it sits in the third submenu.
    const juce::String destinations = "Chord Res[13:Chord Decay,15:Chord Gain,16:Chord Mix,14:Chord Tune]|"
                                      "Filter[6:Filt Freq,7:Filt Res,8:Filt Sat]|"
                                      "Grain[5:Distance,9:Feedback,3:Pitch,1:Position,4:Size,2:Stretch]|"
                                      "Grain Out[12:Grain Blend,10:Grain Smear,11:Grain Vol]|"
                                      "Reverb[17:Rev Decay,18:Rev Mix]";

    for (auto* name : { "lfoDestMenu", "lfo2DestMenu", "rand1Menu", "rand2Menu" })
        EXPECT_EQ (itemsOf (*findAs<juce::ComboBox> (name)->getRootMenu()).joinIntoString ("|"), destinations) << name;

    auto* scales = findAs<juce::ComboBox> ("grainPitchScaleMenu");
    // The names come from the processor, so the menu and the stored scale index cannot drift apart
    // unnoticed. Ids start at 1, as a combo box uses 0 for "nothing selected".
    ASSERT_EQ (scales->getNumItems(), 14);
    for (int i = 0; i < 14; ++i)
    {
        EXPECT_EQ (scales->getItemId (i), i + 1);
        EXPECT_EQ (scales->getItemText (i), processor->getScaleName (i));
    }
}

// The values are set before the editor opens, so the menus have to read them while being built.
// Chord type 3 is id 4, "Dim"; destination 0 is id 1, "Position", which checks that the lookup
// goes by id and not by place in the menu.
TEST_F (OmbrelleWindowFixture, MenusOpenAtTheProcessorsChoices)
{
    setPlain (P::GFTYPE, 6.0f);
    setPlain (P::LFOD, 0.0f);
    setPlain (P::CHTYPE, 3.0f);
    openEditor();

    EXPECT_EQ (findAs<juce::ComboBox> ("filterMenu")->getText(), "Allpass");
    EXPECT_EQ (findAs<juce::ComboBox> ("lfoDestMenu")->getText(), "Position");
    EXPECT_EQ (findAs<juce::ComboBox> ("chordMenu")->getText(), "Dim");
}

TEST_F (OmbrelleWindowFixture, AChoiceIsOneGestureThatMarksThePresetModified)
{
    openEditor();
    ASSERT_FALSE (presetShownModified());

    struct Row { const char* menu; int parameter; int id; float plain; };
    // Menu, parameter, chosen id and expected plain value. The rows cover first and last items,
    // such as id 14 giving 13 and id 1 giving 0.
    const Row rows[] = {
        { "chordMenu", P::CHTYPE, 11, 10.0f },   { "chordMenu", P::CHTYPE, 1, 0.0f },
        { "lfoDestMenu", P::LFOD, 1, 0.0f },     { "rand2Menu", P::RNDDST2, 18, 17.0f },
        { "filterMenu", P::GFTYPE, 1, 0.0f },    { "modeMenu", P::GMODE, 3, 2.0f },
        { "grainPitchScaleMenu", P::GPSP, 14, 13.0f },
    };

    for (const auto& row : rows)
    {
        auto* box = findAs<juce::ComboBox> (row.menu);
        // Start elsewhere so the choice is a change.
        box->setSelectedId (row.id == 1 ? 2 : 1, juce::dontSendNotification);
        // The mark is kept twice, in the settings and in the preset menu. Both are cleared for
        // every row; otherwise the first choice would let all later rows pass.
        processor->getSettings().presetModified = false;
        window().presetMenu.setModified (false);

        // Counts from here on, after the silent selection above, and for this row alone.
        ParameterCalls calls (param (row.parameter));
        box->setSelectedId (row.id, juce::sendNotificationSync);

        // One begin and one end make a single gesture, which a host can record as one automation
        // or undo step.
        EXPECT_EQ (calls.begins, 1) << row.menu;
        EXPECT_EQ (calls.ends, 1) << row.menu;
        EXPECT_FLOAT_EQ (param (row.parameter).getRawValue(), row.plain) << row.menu;
        EXPECT_TRUE (processor->getSettings().presetModified) << row.menu;
        EXPECT_TRUE (presetShownModified()) << row.menu;
    }
}

TEST_F (OmbrelleWindowFixture, ChoosingTheCurrentPresetAgainLoadsNothing)
{
    // Presets are written before the editor opens, so that its menu can list them.
    writePreset ("00 - INIT");
    writePreset ("Wide", { { P::GSIZE, 400.0f } });
    openEditor();
    pumpMessages (30);
    auto& menu = window().presetMenu;

    ASSERT_EQ (menu.indexOfPreset ("00 - INIT"), 0);
    // The starting point must be firm: the shown entry and the processor's index are both 0. If
    // they differed, the call below would count as a new choice and load a file.
    ASSERT_EQ (processor->currentPresetIndex, 0.0f);

    setPlain (P::GSIZE, 100.0f);
    window().comboBoxChanged (&menu);        // the same item: nothing loads
    EXPECT_FLOAT_EQ (param (P::GSIZE).getRawValue(), 100.0f);

    menu.selectPreset (menu.indexOfPreset ("Wide"));
    // The handler is called directly, so the load is finished when it returns and needs no pumping
    // of messages.
    window().comboBoxChanged (&menu);
    // A small tolerance, because the plain value is stored normalised: (400 - 16) / 484 is about
    // 0.7934 and has to be turned back.
    EXPECT_NEAR (param (P::GSIZE).getRawValue(), 400.0f, 0.01f);
    EXPECT_EQ (processor->getCurrentPresetName(), "Wide");
    EXPECT_EQ (window().currentPresetName, "Wide");
    // The name in the processor, the name in the window and the index must move together. The
    // index decides whether a later choice is a new one.
    EXPECT_EQ (processor->currentPresetIndex, (float) menu.indexOfPreset ("Wide"));
}

TEST_F (OmbrelleWindowFixture, AWindowBuiltWithItsProcessorSynchronisesThePresetMenuOnce)
{
    writePreset ("00 - INIT");
    writePreset ("Bright");
    // Name and mark are in place before the window is built, as after a session restore.
    processor->setCurrentPresetName ("Bright");
    processor->getSettings().presetModified = true;
    openEditor();
    auto& w = window();

    // The rule is judged by the processor's age; a loaded machine may have
    // taken longer than that to get here.
    if (processor->getMillisecondsSinceCreation() >= 500)
        GTEST_SKIP() << "the processor was no longer new when its window opened";

    // Nothing has run the refresh yet, so the flag is still set. The refresh is then called by
    // hand and clears it.
    ASSERT_TRUE (w.processorJustCreated);
    w.refreshFromProcessor();
    pumpMessages (20);
    EXPECT_FALSE (w.processorJustCreated);
    // The asterisk is the modified mark, so the menu has taken both the name and the mark from the
    // processor.
    EXPECT_EQ (w.presetMenu.getText(), "Bright*");
    EXPECT_EQ (processor->currentPresetIndex, (float) w.presetMenu.indexOfPreset ("Bright"));

    // Afterwards the refresh leaves the menu alone.
    processor->setCurrentPresetName ("00 - INIT");
    w.refreshFromProcessor();
    pumpMessages (20);
    EXPECT_EQ (w.presetMenu.getText(), "Bright*");
}

TEST_F (OmbrelleWindowFixture, AWindowBuiltLaterDoesNotSynchroniseOnItsFirstTick)
{
    // Longer than the 500 ms during which a processor counts as new. The fixture's processor
    // already exists, so sleeping before the editor opens is enough.
    juce::Thread::sleep (520);
    openEditor();
    EXPECT_FALSE (window().processorJustCreated);
}

TEST_F (OmbrelleWindowFixture, FreezeSwitchSetsTheSwitchAndFreezeModeOne)
{
    openEditor();
    auto& sw = *window().freezeSwitch;

    sw.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (param (P::GFRZSW).getValue(), 1.0f);
    // Compared exactly: the switch writes one fixed value, which the processor reads as freeze
    // mode 1. The hosted test for the freeze switch expects the same float.
    EXPECT_EQ (param (P::GFRZ).getValue(), 0.09909375011920929f);
    EXPECT_EQ (processor->current.freezeMode, 1);
    EXPECT_TRUE (presetShownModified());

    sw.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (param (P::GFRZSW).getValue(), 0.0f);
    // Switching off clears both parameters, so "Freeze" does not stay on behind a switch that
    // shows off.
    EXPECT_EQ (param (P::GFRZ).getValue(), 0.0f);
}

TEST_F (OmbrelleWindowFixture, UnipolarSwitchesAreOneGestureEach)
{
    openEditor();

    // The casts to int give both pairs the same type, which the braced list needs.
    for (auto [button, index] : { std::pair { window().lfo1UnipolarSwitch.get(), (int) P::LFOU },
                                  std::pair { window().lfo2UnipolarSwitch.get(), (int) P::LFO2U } })
    {
        ParameterCalls calls (param (index));
        button->setToggleState (true, juce::sendNotificationSync);
        EXPECT_EQ (param (index).getValue(), 1.0f);
        // Read before the switch goes off again, so the counts cover switching on alone.
        EXPECT_EQ (calls.begins, 1);
        EXPECT_EQ (calls.ends, 1);
        button->setToggleState (false, juce::sendNotificationSync);
        EXPECT_EQ (param (index).getValue(), 0.0f);
    }
    EXPECT_TRUE (presetShownModified());
}

TEST_F (OmbrelleWindowFixture, StretchAndLegacyTogglesTurnOnlyAnExactZeroIntoOne)
{
    openEditor();

    for (auto [name, index] : { std::pair { "stretchModeButton", (int) P::GSMP }, std::pair { "legacyModeButton", (int) P::LEGMODE } })
    {
        auto* button = findAs<juce::Button> (name);

        // The rule is "exactly 0 becomes 1, anything else becomes 0", so even 0.0001 counts as on
        // and goes to 0. The button is flipped in every round because setToggleState sends nothing
        // when the state stays the same.
        for (auto [before, after] : { std::pair { 0.0f, 1.0f }, { 0.4f, 0.0f }, { 1.0f, 0.0f }, { 0.0001f, 0.0f } })
        {
            param (index).setValue (before);
            // The new value comes from the parameter, whatever the button shows.
            button->setToggleState (! button->getToggleState(), juce::sendNotificationSync);
            EXPECT_EQ (param (index).getValue(), after) << name << " from " << before;
        }
    }
    EXPECT_TRUE (presetShownModified());
}

// HQ is toggled both ways, and neither the settings flag nor the shown mark may appear.
TEST_F (OmbrelleWindowFixture, HqButtonNeverMarksThePresetModified)
{
    openEditor();
    auto* hq = findAs<juce::Button> ("hqButton");

    hq->setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (param (P::HQ).getValue(), 1.0f);
    hq->setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (param (P::HQ).getValue(), 0.0f);
    EXPECT_FALSE (processor->getSettings().presetModified);
    EXPECT_FALSE (presetShownModified());
}

TEST_F (OmbrelleWindowFixture, RandomiserKeepsItsExceptionsAndLockedKnobs)
{
    openEditor();
    auto& w = window();
    auto* size = findAs<sonderik::FilmStripKnob> ("grainSizeSlider");
    size->contextMenu->getParameter()->locked = true;
    // The lock is set on the knob's own parameter entry. The refresh copies it to the processor's
    // lockTable, which the next line confirms before the randomiser runs.
    w.refreshFromProcessor();
    ASSERT_EQ (processor->lockTable[P::GSIZE], 1);

    const float sizeBefore = param (P::GSIZE).getValue();
    // Parameters the randomiser has to leave alone even though they are not locked.
    const int fixed[] = { P::HQ, P::IGAIN, P::OGAIN, P::MIX, P::LEGMODE };
    std::vector<float> fixedBefore;
    for (int i : fixed)
        fixedBefore.push_back (param (i).getValue());

    findAs<juce::Button> ("randButton")->setToggleState (true, juce::sendNotificationSync);

    // Exact equality, because a locked value must not be written at all. A result that is merely
    // close would mean it was.
    EXPECT_EQ (param (P::GSIZE).getValue(), sizeBefore);
    for (size_t i = 0; i < std::size (fixed); ++i)
        EXPECT_EQ (param (fixed[i]).getValue(), fixedBefore[i]) << fixed[i];
    // Switch parameters must land on 0 or 1, never in between, or the toggle would show a state
    // that the value does not match.
    for (int i : { (int) P::GFRZSW, (int) P::LFOU, (int) P::LFO2U })
        EXPECT_TRUE (param (i).getValue() == 0.0f || param (i).getValue() == 1.0f) << i;
    EXPECT_TRUE (presetShownModified());
}

//==============================================================================
// Reset: the modified mark goes only when the file was really reloaded.
TEST_F (OmbrelleWindowFixture, ResetReloadsThePresetAndClearsTheMark)
{
    writePreset ("00 - INIT", { { P::GOLAP, 20.0f } });
    processor->setCurrentPresetName ("00 - INIT");
    openEditor();
    setPlain (P::GOLAP, 90.0f);
    // The parameter edit above changes the sound, and this switch goes through the window and sets
    // the modified mark. The test needs both.
    window().lfo1UnipolarSwitch->setToggleState (true, juce::sendNotificationSync);
    ASSERT_TRUE (presetShownModified());

    findAs<juce::Button> ("resetButton")->setToggleState (true, juce::sendNotificationSync);
    // Fatal, since the next line reads the first entry. The fixture records a question as
    // "title|text" and waits for answer.
    ASSERT_EQ (questions.size(), 1);
    EXPECT_TRUE (questions[0].startsWith ("Reset preset|"));

    answer (false);    // Cancel changes nothing
    EXPECT_FLOAT_EQ (param (P::GOLAP).getRawValue(), 90.0f);
    EXPECT_TRUE (presetShownModified());

    // The first press left the button on, so the second has to turn it off to be a change; the
    // button acts on either.
    findAs<juce::Button> ("resetButton")->setToggleState (false, juce::sendNotificationSync);
    answer (true);
    EXPECT_NEAR (param (P::GOLAP).getRawValue(), 20.0f, 0.01f);
    EXPECT_FALSE (processor->getSettings().presetModified);
    EXPECT_FALSE (presetShownModified());
    // A reset that works shows no message; the next test covers the one that fails.
    EXPECT_TRUE (messages.isEmpty());
}

TEST_F (OmbrelleWindowFixture, ResetOfAMissingFileKeepsTheMarkAndSaysSo)
{
    auto file = writePreset ("00 - INIT");
    processor->setCurrentPresetName ("00 - INIT");
    openEditor();
    window().lfo1UnipolarSwitch->setToggleState (true, juce::sendNotificationSync);
    ASSERT_TRUE (presetShownModified());
    // Deleted after the editor has listed it, so the menu still offers a preset that cannot be
    // loaded.
    ASSERT_TRUE (file.deleteFile());

    findAs<juce::Button> ("resetButton")->setToggleState (true, juce::sendNotificationSync);
    answer (true);

    // A failed reload leaves the user's changes in place, so the mark must stay in both places.
    EXPECT_TRUE (processor->getSettings().presetModified);
    EXPECT_TRUE (presetShownModified());
    ASSERT_EQ (messages.size(), 1);
    EXPECT_TRUE (messages[0].startsWith ("Reset preset: ")) << messages[0];
}

//==============================================================================
TEST_F (OmbrelleWindowFixture, LogoMenuOpensPagesAboutAndSettings)
{
    openEditor();
    auto& w = window();
    juce::StringArray opened;
    // Replaces the browser call, so the test records addresses and opens no pages. The list is
    // captured by reference and has to stay alive as long as the menu is used.
    w.openWebPage = [&opened] (const juce::URL& url) { opened.add (url.toString (false)); };

    for (int id : { 1, 2, 100, 101, 102, 103 })
    {
        w.logoMenu.setSelectedId (id, juce::sendNotificationSync);
        // Lets the menu return to id 0 before the next choice.
        pumpMessages (10);
    }
    ASSERT_EQ (opened.size(), 6);
    // The list follows the order of the ids: entry 1 belongs to id 2 and entry 5 to id 103.
    EXPECT_TRUE (opened[1].endsWith ("/manuals/Sonderik_Ombrelle_v2_Manual.pdf")) << opened[1];
    EXPECT_TRUE (opened[5].endsWith ("/user-area/")) << opened[5];
    for (auto& url : opened)
        EXPECT_TRUE (url.startsWith ("https://")) << url;

    w.logoMenu.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_TRUE (w.aboutOverlay.isVisible());
    pumpMessages (20);
    EXPECT_EQ (w.logoMenu.getSelectedId(), 0);

    // The settings panel offers the presets folder only.
    EXPECT_FALSE (w.settingsWindow.panel.showSettingsRow);
    EXPECT_TRUE (w.settingsWindow.panel.showPresetsRow);
    EXPECT_FALSE (w.settingsWindow.panel.showSamplesRow);
    EXPECT_FALSE (w.settingsWindow.panel.showIrRow);
    EXPECT_FALSE (w.settingsWindow.panel.showLegacySwitch);
}

TEST_F (OmbrelleWindowFixture, SaveWritesThePresetAndDeleteLoadsThePreviousOne)
{
    writePreset ("00 - INIT", { { P::GSIZE, 100.0f } });
    processor->setCurrentPresetName ("00 - INIT");
    openEditor();
    pumpMessages (30);
    auto& w = window();

    // Save under a new name: the menu shows it, unmarked.
    setPlain (P::GSIZE, 300.0f);
    // Sets the mark first; without it the check that saving clears the mark would prove nothing.
    w.lfo1UnipolarSwitch->setToggleState (true, juce::sendNotificationSync);
    const auto target = juce::File (presetsPath).getChildFile ("Factory").getChildFile ("Dense.skp");
    // Stands in for the file dialog and answers at once with the target. That makes saving
    // synchronous, so the checks below need no pumping.
    w.chooseSaveFile = [target] (const juce::File&, std::function<void (const juce::File&)> done) { done (target); };
    findAs<juce::Button> ("saveButton")->setToggleState (true, juce::sendNotificationSync);

    ASSERT_TRUE (target.existsAsFile());
    // The preset takes its name from the file, without the extension.
    EXPECT_EQ (processor->getCurrentPresetName(), "Dense");
    EXPECT_EQ (w.presetMenu.getText(), "Dense");
    EXPECT_FALSE (processor->getSettings().presetModified);

    // Delete it: the previous preset is loaded.
    findAs<juce::Button> ("delButton")->setToggleState (true, juce::sendNotificationSync);
    ASSERT_EQ (questions.size(), 1);
    EXPECT_EQ (questions[0], "Delete preset|Do you want to permanently delete Dense?");
    answer (true);
    EXPECT_FALSE (target.exists());
    // "00 - INIT" comes just before "Dense" in the list, so it is the entry to fall back to.
    EXPECT_EQ (w.presetMenu.getText(), "00 - INIT");
    // 100 is the value in the file of "00 - INIT" while "Dense" was saved with 300, so the sound
    // was loaded and not just the name shown.
    EXPECT_NEAR (param (P::GSIZE).getRawValue(), 100.0f, 0.01f);
}

TEST_F (OmbrelleWindowFixture, AboutShowsTheProductsVersionAndTexts)
{
    openEditor();
    auto& about = window().aboutOverlay;
    juce::StringArray texts;
    // Walks the component tree and collects the texts of labels and text editors, hidden ones
    // included, since the overlay is never shown here. It is a std::function because the lambda
    // has to call itself by name.
    std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
    {
        if (auto* label = dynamic_cast<juce::Label*> (&c))
            texts.add (label->getText());
        if (auto* textEditor = dynamic_cast<juce::TextEditor*> (&c))
            texts.add (textEditor->getText());
        for (auto* child : c.getChildren())
            collect (*child);
    };
    collect (about);
    const auto all = texts.joinIntoString ("\n");
    EXPECT_TRUE (all.contains ("v2.5\r\n(b0043.7fd5a5f)")) << all;
    EXPECT_TRUE (all.contains ("Granular processor and reverb.\r\n\r\n")) << all;
}

// A restored session whose preset file is missing here keeps its sound when
// the editor opens (the menu only shows its first entry); a later choice loads.
TEST_F (OmbrelleWindowFixture, OpeningTheEditorLoadsNoPresetWhenTheSessionsPresetIsMissing)
{
    writePreset ("00 - INIT", { { P::GSIZE, 100.0f } });
    writePreset ("Wide", { { P::GSIZE, 400.0f } });
    // 300 is in neither preset file, so loading either of them would show as 100 or 400.
    setPlain (P::GSIZE, 300.0f);
    processor->setCurrentPresetName ("From Another Studio");

    HostCalls host;
    // Registered before the editor opens, so that changes made while it is being built are counted
    // too.
    processor->addListener (&host);
    openEditor();
    pumpMessages (150);     // the constructor's notifications and a few refresh ticks

    EXPECT_FLOAT_EQ (param (P::GSIZE).getRawValue(), 300.0f);
    EXPECT_EQ (processor->getCurrentPresetName(), "From Another Studio");
    // -1 stands for no entry. With 0 the first preset would count as already chosen, and picking
    // it later would load nothing.
    EXPECT_EQ (processor->currentPresetIndex, -1.0f);
    EXPECT_EQ (host.changes, 0);
    // The listener is a local object and must be taken off the processor before it goes out of
    // scope.
    processor->removeListener (&host);

    auto& menu = window().presetMenu;
    menu.selectPreset (menu.indexOfPreset ("Wide"));
    // Here the choice travels through the menu's own notification, unlike the direct handler call
    // in ChoosingTheCurrentPresetAgainLoadsNothing, so messages have to be pumped before the value
    // is read.
    pumpMessages (30);
    EXPECT_NEAR (param (P::GSIZE).getRawValue(), 400.0f, 0.01f);
    EXPECT_EQ (processor->getCurrentPresetName(), "Wide");
}
