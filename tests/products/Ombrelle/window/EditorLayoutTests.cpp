// Ombrelle editor sizes and the window's design bounds.
#include "OmbrelleWindowFixture.h"

#include <set>

using namespace widget_tests;
using Rect = juce::Rectangle<int>;
namespace P = OmbrelleParameters;

// The window is laid out at 2112 x 932 and the editor shows it at half size, 1056 x 466. The
// limits are 2/3 and 3/2 of the default width, 704 and 1584.
TEST_F (OmbrelleWindowFixture, EditorOpensAtItsOwnSizeWithLimitsAtTheWideRatio)
{
    openEditor();
    EXPECT_EQ (editor->getWidth(), 1056);
    EXPECT_EQ (editor->getHeight(), 466);
    EXPECT_EQ (window().getBounds(), Rect (0, 0, 2112, 932));
    // mat00 is the horizontal scale, here 1056 / 2112.
    EXPECT_FLOAT_EQ (window().getTransform().mat00, 0.5f);

    const auto& c = editor->getSizeConstrainer();
    EXPECT_EQ (c.getMinimumWidth(), 704);
    // 466 x 2 / 3 is 310.67, and the limit drops the fraction. That is why a host that derives the
    // height from the ratio arrives at 311 instead.
    EXPECT_EQ (c.getMinimumHeight(), 310);
    EXPECT_EQ (c.getMaximumWidth(), 1584);
    EXPECT_EQ (c.getMaximumHeight(), 699);
    // The ratio is divided as float and then widened. Dividing as double gives a slightly
    // different number, which EXPECT_DOUBLE_EQ would reject.
    EXPECT_DOUBLE_EQ (c.getFixedAspectRatio(), (double) (1056.0f / 466.0f));

    auto* corner = editor->getCorner();
    // The 20 pixel corner ends at the editor's lower right: 1056 - 20 = 1036 and 466 - 20 = 446.
    EXPECT_EQ (corner->getBounds(), Rect (1036, 446, 20, 20));

    // A bigger editor only scales the window; the processor keeps the size for the host state.
    editor->setSize (1584, 699);
    EXPECT_EQ (window().getBounds(), Rect (0, 0, 2112, 932));
    EXPECT_FLOAT_EQ (window().getTransform().mat00, 0.75f);
    EXPECT_EQ (processor->CurrentWidth, 1584);
    EXPECT_EQ (processor->CurrentHeight, 699);

    // A corner double-click restores the default size.
    corner->mouseDoubleClick (mouseEvent (*corner, {}, 2));
    EXPECT_EQ (editor->getWidth(), 1056);
    EXPECT_EQ (editor->getHeight(), 466);
}

TEST_F (OmbrelleWindowFixture, SizeItemsResizeTheEditorInPlace)
{
    openEditor();
    // A position away from the origin shows that a resize leaves the top left corner where it was.
    editor->setTopLeftPosition (30, 40);

    struct Item { int id, w, h; };
    // The order matters: the editor opens at the default size, so 203, 205 and then 204 are a real
    // change every time.
    for (auto item : { Item { 203, 704, 310 }, Item { 205, 1584, 699 }, Item { 204, 1056, 466 } })
    {
        window().logoMenu.setSelectedId (item.id, juce::sendNotificationSync);
        EXPECT_EQ (editor->getBounds(), Rect (30, 40, item.w, item.h)) << item.id;
        EXPECT_EQ (window().getBounds(), Rect (0, 0, 2112, 932));
        // The menu goes back to id 0 through the message loop. Without that, choosing the same
        // item twice would be no change for the combo box and would do nothing the second time.
        pumpMessages (20);
        EXPECT_EQ (window().logoMenu.getSelectedId(), 0);
    }
}

TEST_F (OmbrelleWindowFixture, ReopenedEditorTakesTheSavedSizeWhenAsked)
{
    // The saved size must be in the settings before the editor is built, as it is read on opening.
    processor->getSettings().guiSizeSaved = true;
    processor->getSettings().savedWidth = 1584;
    processor->getSettings().savedHeight = 699;
    openEditor();
    EXPECT_EQ (editor->getWidth(), 1584);
    EXPECT_EQ (editor->getHeight(), 699);
    processor->getSettings().guiSizeSaved = false;
}

// Bounds are in the window's own 2112 x 932 coordinates. The scaling is a transform on the window,
// so these numbers stay the same at any editor size.
TEST_F (OmbrelleWindowFixture, EveryControlSitsAtItsDesignBounds)
{
    processor->getSettings().guiSizeSaved = false;
    openEditor();
    auto& w = window();

    struct Row { const char* name; Rect bounds; };
    // Controls looked up by component name. A renamed component fails here even if it has not
    // moved.
    const Row named[] = {
        { "logoMenu", { 46, 20, 206, 60 } },        { "presetMenu", { 831, 10, 450, 54 } },
        { "prevButton", { 777, 10, 54, 54 } },      { "nextButton", { 1281, 10, 54, 54 } },
        { "saveButton", { 1335, 10, 54, 54 } },     { "delButton", { 1389, 10, 54, 54 } },
        { "resetButton", { 723, 10, 54, 54 } },     { "randButton", { 669, 10, 54, 54 } },
        { "hqButton", { 615, 8, 54, 54 } },         { "pluginVersion", { 1460, 10, 350, 54 } },
        { "Plugin BG", { 0, 0, 2112, 852 } },

        { "grainSizeSlider", { 142, 162, 103, 105 } },     { "grainDistanceSlider", { 304, 162, 103, 105 } },
        { "grainPitchSlider", { 142, 334, 103, 105 } },    { "grainFeedbackKnob", { 304, 334, 103, 105 } },
        { "grainPositionSlider", { 142, 504, 103, 105 } }, { "grainStretchSlider", { 304, 504, 103, 105 } },
        { "grainFreezeSlider", { 222, 666, 103, 105 } },
        { "filterFreqSlider", { 504, 300, 103, 105 } },    { "filterResSlider", { 504, 470, 103, 105 } },
        { "filterSatSlider", { 504, 632, 103, 105 } },
        { "lfo1RateSlider", { 756, 300, 104, 105 } },      { "lfo1AmountSlider", { 756, 470, 104, 105 } },
        { "lfo2RateSlider", { 1004, 300, 104, 105 } },     { "lfo2AmountSlider", { 1004, 470, 104, 105 } },
        { "rand1AmountSlider", { 1254, 300, 104, 105 } },  { "rand2AmountSlider", { 1254, 684, 104, 105 } },
        { "smearSlider", { 1516, 300, 104, 105 } },        { "grainVolumeSlider", { 1516, 470, 104, 105 } },
        { "grainBlendSlider", { 1516, 632, 104, 105 } },
        { "chordDecaySlider", { 1712, 300, 104, 105 } },   { "chordTuneSlider", { 1858, 300, 104, 105 } },
        { "chordGainSlider", { 1712, 470, 104, 105 } },    { "chordMixSlider", { 1858, 470, 104, 105 } },
        { "reverbSlider", { 1712, 684, 104, 105 } },       { "reverbMixSlider", { 1858, 684, 104, 105 } },

        { "filterMenu", { 468, 196, 180, 40 } },    { "lfoMenu", { 718, 196, 180, 40 } },
        { "lfoDestMenu", { 718, 668, 180, 40 } },   { "lfo2Menu", { 966, 196, 180, 40 } },
        { "lfo2DestMenu", { 966, 668, 180, 40 } },  { "rand1Menu", { 1218, 196, 180, 40 } },
        { "rand2Menu", { 1218, 580, 180, 40 } },    { "modeMenu", { 1478, 196, 180, 40 } },
        { "chordMenu", { 1744, 196, 180, 40 } },

        // Footer, after the vertical centring.
        { "inputLabel", { 20, 872, 80, 40 } },          { "outputLabel", { 1992, 872, 100, 40 } },
        { "mixLabel", { 1872, 872, 70, 40 } },          { "pitchScaleLabel", { 180, 872, 140, 40 } },
        { "grainPitchScaleMenu", { 324, 876, 140, 32 } },
        { "stretchModeButton", { 912, 876, 140, 32 } }, { "legacyModeButton", { 1060, 876, 140, 32 } },
    };

    for (const auto& row : named)
    {
        auto* c = find (row.name);
        // Fatal, since the next lines dereference the component.
        ASSERT_NE (c, nullptr) << row.name;
        EXPECT_EQ (c->getBounds(), row.bounds) << row.name;
        EXPECT_TRUE (c->isVisible()) << row.name;
    }

    // Controls reached through the window's own members. The footer is the 80 pixels below the 852
    // pixel background, so a 32 pixel knob sits at 852 + (80 - 32) / 2 = 876 and a 40 pixel label
    // at 872.
    const std::pair<juce::Component*, Rect> members[] = {
        { w.freezeSwitch.get(), { 232, 766, 88, 40 } },   { w.lfo1UnipolarSwitch.get(), { 764, 766, 88, 40 } },
        { w.lfo2UnipolarSwitch.get(), { 1012, 766, 88, 40 } },
        { w.inputGainKnob.get(), { 108, 876, 32, 32 } },  { w.outputGainKnob.get(), { 1952, 876, 32, 32 } },
        { w.mixKnob.get(), { 1832, 876, 32, 32 } },
    };

    for (const auto& [c, bounds] : members)
        EXPECT_EQ (c->getBounds(), bounds) << c->getName();

    // News bell beside the preset bar while the newsfeed runs.
    ASSERT_TRUE (processor->isNewsfeedEnabled());
    // The bell reaches above the window's top edge, hence the negative y, and overlaps the delete
    // button, which ends at 1389 + 54 = 1443, by 20 pixels.
    EXPECT_EQ (w.newsBell->getBounds(), Rect (1423, -4, 80, 80));

    // The background lies behind everything, the about overlay over everything, hidden.
    EXPECT_EQ (w.getChildren().getFirst(), find ("Plugin BG"));
    // The overlay takes the full 932 pixels and so covers the footer too, unlike the background.
    EXPECT_EQ (w.aboutOverlay.getBounds(), Rect (0, 0, 2112, 932));
    EXPECT_FALSE (w.aboutOverlay.isVisible());

    // Lock lists and their sizes.
    EXPECT_EQ (w.filmStripKnobs.size(), 25);
    // The counts agree with the tables above: 25 sliders and knobs in the named list, three
    // switches and three footer knobs among the members. A new control has to be added to its list
    // here and in the window.
    EXPECT_EQ (w.imageSwitches.size(), 3);
    EXPECT_EQ (w.colourKnobs.size(), 3);

    // The images are the sizes the layout expects.
    EXPECT_EQ (w.background.getWidth(), 2112);
    EXPECT_EQ (w.background.getHeight(), 852);
    // Samples the four corners and one inner point; 2111 and 851 are the last column and row.
    // Nothing lies behind the background, so a transparent pixel would leave a hole in the window.
    for (auto [x, y] : { std::pair { 0, 0 }, { 2111, 0 }, { 0, 851 }, { 2111, 851 }, { 1000, 400 } })
        EXPECT_EQ (w.background.getPixelAt (x, y).getAlpha(), 255) << x << ", " << y;
}

TEST_F (OmbrelleWindowFixture, KnobsAreBoundToTheirParametersWithTheirSteps)
{
    openEditor();
    auto& w = window();

    // Every rotary control's parameter, by component.
    const std::pair<const char*, int> bound[] = {
        { "grainSizeSlider", P::GSIZE }, { "grainFreezeSlider", P::GFRZ }, { "lfo1RateSlider", P::LFOR },
        { "grainBlendSlider", P::GMIX }, { "reverbMixSlider", P::RMIX }, { "chordTuneSlider", P::CHTUNE },
    };
    // Compares addresses: the component must lead to the processor's own parameter object, not to
    // one with an equal value.
    for (auto [name, index] : bound)
        EXPECT_EQ (w.getParameterForComponent (find (name)), &param (index)) << name;

    EXPECT_EQ (w.getParameterForComponent (w.mixKnob.get()), &param (P::MIX));
    // The freeze switch sets two parameters, "Freeze Switch" and "Freeze", so it is not tied to a
    // single one.
    EXPECT_EQ (w.getParameterForComponent (w.freezeSwitch.get()), nullptr);

    // The rate knobs snap to the 23 rate divisions.
    auto* rate = findAs<juce::Slider> ("lfo1RateSlider");
    // 23 divisions have 22 gaps between them. The interval is compared as float, because 1 / 22
    // has no exact value in either type.
    EXPECT_FLOAT_EQ ((float) rate->getInterval(), 1.0f / 22.0f);
    // The set compares doubles exactly, so positions that snap to the same division must give the
    // identical number, or the count rises above 23.
    std::set<double> values;
    // Steps of 0.001 are much finer than the 0.045 between divisions, so none is skipped. For
    // example 0.1 x 22 = 2.2 snaps to 2 / 22. No notification is sent, so the sweep does not edit
    // the parameter.
    for (int i = 0; i <= 1000; ++i)
    {
        rate->setValue (i / 1000.0, juce::dontSendNotification);
        values.insert (rate->getValue());
    }
    EXPECT_EQ (values.size(), 23u);

    // A double-click returns to the parameter's own default.
    auto* blend = findAs<juce::Slider> ("grainBlendSlider");
    // 1.0 is the default of "Blend"; a knob that returned to the middle or to zero would fail.
    EXPECT_DOUBLE_EQ (blend->getDoubleClickReturnValue(), 1.0);
}
