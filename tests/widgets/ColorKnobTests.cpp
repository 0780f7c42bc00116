/*
 * Checks SK_ColorKnob, a rotary slider painted in code and bound to a parameter of TestProcessor.
 * Drawing tests render a knob off screen and compare single pixels with expected colours.
 * Interaction tests call the mouse and key handlers directly and watch the knob's public state and
 * a listener that counts drag gestures. Where a timer or popup is involved, the message loop is
 * pumped for a set time between the steps. The processor is declared before the knobs, so that it
 * outlives the parameter pointer they are given.
 */
#include "SK_ColorKnob.h"
#include "TestProcessor.h"
#include "WidgetTestHelpers.h"

#include <gtest/gtest.h>

using namespace sonderik;
using namespace widget_tests;

namespace
{
// These three greys lie at least 16 steps apart in each colour channel, far more than the
// tolerance of near(), so a matching sample can be only one of them.
const juce::Colour background (0xff353535);
const juce::Colour fill (0xffdcdcdc);
const juce::Colour darkCap (0xff252525);

// Straight-up pointer: the middle of the default rotary range.
constexpr double pointerUp = 0.5;

// Style 0 keeps the look the constructor gives; 1 and 2 switch to the dark cap and the ring. The
// range is set before the value because a slider limits values to its range, and the value is set
// silently so that nothing reacts to the setup.
std::unique_ptr<SK_ColorKnob> makeKnob (TestProcessor& processor, int style, double value, int w = 100, int h = 100)
{
    auto knob = std::make_unique<SK_ColorKnob> (background, fill, processor.gain);
    knob->setRange (0.0, 1.0);
    knob->setValue (value, juce::dontSendNotification);
    knob->setSize (w, h);

    if (style == 1) knob->useDarkCapStyle();
    if (style == 2) knob->useRingStyle();
    return knob;
}

// Compares alpha as well as colour. The small tolerance absorbs rounding from blending and
// antialiasing. The channels are 8-bit but are promoted to int before subtraction, so a negative
// difference does not wrap.
bool near (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

// The pointer is the fill colour at alpha 230 over the cap.
juce::Colour pointerOver (juce::Colour under) { return under.overlaidWith (fill.withAlpha ((juce::uint8) 230)); }
} // namespace

TEST (ColorKnob, StylesDrawnBySampledPixels)
{
    TestProcessor processor;

    struct Sample { int style; double value; int x, y; juce::Colour expected; const char* what; };
    // The knobs are 100 x 100 with their centre at (50, 50). Half way, the plain disc reaches
    // about 25 px out: y 20 is 30 px from the centre and outside it, y 30 is 20 px away and
    // inside. A cap of 5/7 has a radius of about 35.7 px, so y 80 and y 20 fall on the cap and x 3
    // on the ring.
    const Sample samples[] = {
        // Plain: a fill disc growing with the value.
        { 0, 0.0, 50, 50, background, "plain at minimum: only the background disc" },
        { 0, 0.0, 50, 5,  background, "plain at minimum, near the rim" },
        { 0, 1.0, 50, 50, fill,       "plain at maximum: centre" },
        { 0, 1.0, 50, 2,  fill,       "plain at maximum: fill covers to the rim" },
        { 0, 0.5, 50, 20, background, "plain half way: outside the half disc" },
        { 0, 0.5, 50, 30, fill,       "plain half way: inside the half disc" },
        // Dark cap: background ring, cap at 5/7 of the background, fill pointer.
        { 1, pointerUp, 3, 50,  background,            "dark cap: outer ring" },
        { 1, pointerUp, 50, 80, darkCap,               "dark cap: cap away from the pointer" },
        { 1, pointerUp, 50, 20, pointerOver (darkCap), "dark cap: pointer" },
        // Ring: fill ring around a cap in the background colour.
        { 2, pointerUp, 3, 50,  fill,                     "ring: outer ring" },
        { 2, pointerUp, 50, 80, background,               "ring: cap" },
        { 2, pointerUp, 50, 20, pointerOver (background), "ring: pointer" },
    };

    for (const auto& s : samples)
    {
        // A new knob for each sample, so a style chosen for one row cannot carry over into the
        // next.
        auto knob = makeKnob (processor, s.style, s.value);
        const auto pixel = render (*knob).getPixelAt (s.x, s.y);
        EXPECT_TRUE (near (pixel, s.expected)) << s.what << ": got " << pixel.toDisplayString (true)
                                               << ", expected " << s.expected.toDisplayString (true);
    }

    // Outside the ellipse nothing is drawn.
    auto knob = makeKnob (processor, 1, pointerUp);
    // The corner pixel is about 68 px from the centre, beyond the 50 px radius, and must stay
    // fully transparent.
    EXPECT_EQ (render (*knob).getPixelAt (1, 1).getAlpha(), 0);
}

TEST (ColorKnob, PointerRadiusAndWidth)
{
    // 100 x 80: radius min(50, 40) - 2 = 38, pointer 100 / 16 = 6.25 px wide.
    TestProcessor processor;
    auto knob = makeKnob (processor, 1, pointerUp, 100, 80);
    const auto image = render (*knob);
    // Near its tip the pointer lies over the ring, not the cap: the cap's vertical radius is 40 *
    // 5 / 7, about 28.6 px, so it covers roughly y 11 to 69. That is why the sample at y 2 blends
    // with the background and those at y 20 and 38 with the dark cap.
    const auto pointer = pointerOver (background);

    // The pointer runs from the centre (y 40) up to y 40 - 38 = 2.
    EXPECT_TRUE (near (image.getPixelAt (50, 2), pointer)) << image.getPixelAt (50, 2).toDisplayString (true);
    // One pixel past the tip the bare ring shows, which pins the radius to 38.
    EXPECT_TRUE (near (image.getPixelAt (50, 1), background)) << image.getPixelAt (50, 1).toDisplayString (true);
    EXPECT_TRUE (near (image.getPixelAt (50, 38), pointerOver (darkCap)));
    // Just below the centre the cap is bare, so the pointer does not run past the middle.
    EXPECT_TRUE (near (image.getPixelAt (50, 45), darkCap));

    // Across the pointer at y 20: x 46.875 .. 53.125.
    EXPECT_TRUE (near (image.getPixelAt (47, 20), pointerOver (darkCap)));
    // Pixels 47 and 52 lie wholly inside the pointer and 45 and 54 wholly outside. Columns 46 and
    // 53 are partly covered and would give blended colours, so they are not sampled.
    EXPECT_TRUE (near (image.getPixelAt (52, 20), pointerOver (darkCap)));
    EXPECT_TRUE (near (image.getPixelAt (45, 20), darkCap));
    EXPECT_TRUE (near (image.getPixelAt (54, 20), darkCap));
}

TEST (ColorKnob, ConstructionAndTexts)
{
    TestProcessor processor;
    SK_ColorKnob knob (background, fill, processor.drive);

    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    // Compares addresses: the knob must use its own look-and-feel member, since the colours
    // checked further down are set on that object.
    EXPECT_EQ (&knob.getLookAndFeel(), &knob.lookAndFeel);
    EXPECT_EQ (knob.findColour (juce::Slider::backgroundColourId), background);
    EXPECT_EQ (knob.findColour (juce::Slider::rotarySliderFillColourId), fill);
    EXPECT_EQ (knob.parameterIndex, processor.drive->getParameterIndex());
    EXPECT_TRUE (knob.contextMenuEnabled);

    knob.setRange (0.0, 1.0);
    EXPECT_EQ (knob.getTextFromValue (0.3), processor.drive->getText (0.3f, 2));
    // DRIVE runs from 0 to 10, so the typed text 2.5 becomes 2.5 / 10 = 0.25 on the slider's
    // scale.
    EXPECT_NEAR (knob.getValueFromText ("2.5"), 0.25, 1e-6);

    knob.setMenuColours (juce::Colour (0xff102030), juce::Colour (0xffa0b0c0));
    // The first colour serves twice, as menu background and as highlighted text, both with its
    // alpha lowered from ff to d9. The second colour is used unchanged for normal text.
    EXPECT_EQ (knob.lookAndFeel.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xd9102030));
    EXPECT_EQ (knob.lookAndFeel.findColour (juce::PopupMenu::highlightedTextColourId), juce::Colour (0xd9102030));
    EXPECT_EQ (knob.lookAndFeel.findColour (juce::PopupMenu::textColourId), juce::Colour (0xffa0b0c0));
}

TEST (ColorKnob, LockMenu)
{
    TestProcessor processor;
    SK_ColorKnob knob (background, fill, processor.gain);

    // Writes the menu out as "id text", plus a mark when ticked. The menu is built again on every
    // call, so the tick reflects the lock state at that moment.
    auto itemsOf = [&knob]
    {
        juce::StringArray items;
        const auto menu = knob.buildContextMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            items.add (juce::String (it.getItem().itemID) + " " + it.getItem().text + (it.getItem().isTicked ? " [x]" : ""));
        return items;
    };

    EXPECT_EQ (itemsOf(), juce::StringArray ({ "1 Lock parameter", "2 Unlock All" }));

    // The callback takes the chosen item id, so the test can play a user's choice without opening
    // a menu. Item 1 toggles the lock, so choosing it again further down releases it.
    SK_ColorKnob::contextMenuCallback (1, &knob);
    EXPECT_TRUE (knob.isLocked);
    EXPECT_EQ (itemsOf(), juce::StringArray ({ "1 Lock parameter [x]", "2 Unlock All" }));

    SK_ColorKnob::contextMenuCallback (2, &knob);
    EXPECT_TRUE (knob.unlockAllRequested);
    EXPECT_TRUE (knob.isLocked);                        // only the request is raised

    SK_ColorKnob::contextMenuCallback (1, &knob);
    EXPECT_FALSE (knob.isLocked);

    // JUCE reports 0 when a menu is dismissed without a choice, and passes a null component when
    // the component was deleted while the menu was open. Neither may change the lock.
    SK_ColorKnob::contextMenuCallback (0, &knob);
    SK_ColorKnob::contextMenuCallback (1, nullptr);
    EXPECT_FALSE (knob.isLocked);
}

TEST (ColorKnob, RightClickOpensTheLockMenuInsteadOfTheSlider)
{
    TestProcessor processor;
    juce::Component window;
    window.setBounds (50, 50, 300, 300);
    window.addToDesktop (0);
    window.setVisible (true);

    auto knob = makeKnob (processor, 1, 0.5);
    knob->setTopLeftPosition (50, 50);
    window.addAndMakeVisible (*knob);
    SliderCalls calls;
    knob->addListener (&calls);
    // The knob gets its modifiers through this replaceable function, so a right button can be
    // simulated although no real one is held.
    knob->currentModifiers = [] { return rightButton; };

    knob->mouseDown (mouseEvent (*knob, rightButton));
    EXPECT_EQ (calls.dragStarts, 0);
    // dismissAllActiveMenus returns true only if a menu was open, so it both proves that the menu
    // appeared and closes it. The pumping after it lets the dismissed menu finish before the next
    // step.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    pumpMessages (20);

    // With the menu switched off it is an ordinary slider press.
    knob->contextMenuEnabled = false;
    knob->mouseDown (mouseEvent (*knob, rightButton));
    knob->mouseUp (mouseEvent (*knob, rightButton));
    EXPECT_EQ (calls.dragStarts, 1);
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());

    // calls is declared after the knob and so destroyed first; without this line the knob would
    // still hold a pointer to it.
    knob->removeListener (&calls);
}

TEST (ColorKnob, HoverFlagAfterRestingAndHelpLabel)
{
    TestProcessor processor;
    auto knob = makeKnob (processor, 0, 0.5);
    juce::Label help;
    knob->helpLabel = &help;
    knob->helpText = "Input gain";

    // Leaving within 300 ms keeps the flag down.
    knob->mouseEnter (mouseEvent (*knob));
    EXPECT_EQ (help.getText(), "Input gain");
    pumpMessages (100);
    knob->mouseExit (mouseEvent (*knob));
    EXPECT_EQ (help.getText(), "");
    // Together with the first 100 ms this goes well past the 300 ms limit, so a timer that
    // survived the exit would have raised the flag by now.
    pumpMessages (400);
    EXPECT_FALSE (knob->isHoverActive());

    // Resting sets it; leaving clears it.
    knob->mouseEnter (mouseEvent (*knob));
    // 150 ms more than the resting time, as a margin for a slow message loop.
    pumpMessages (450);
    EXPECT_TRUE (knob->isHoverActive());
    knob->mouseExit (mouseEvent (*knob));
    EXPECT_FALSE (knob->isHoverActive());
}

TEST (ColorKnob, TypedEntryOnlyWithAnEditorAndMinusAllowed)
{
    TestProcessor processor;
    juce::Component window;
    window.setSize (300, 300);
    auto knob = makeKnob (processor, 1, 0.5);
    knob->setTopLeftPosition (100, 100);
    window.addAndMakeVisible (*knob);
    knob->setDoubleClickReturnValue (true, 0.25);

    // Without an editor shift + double click does nothing.
    knob->mouseDoubleClick (mouseEvent (*knob, shiftKey, 2));
    EXPECT_EQ (knob->valueEditor, nullptr);
    // The double-click return value is 0.25, so a value still at 0.5 shows that the shifted click
    // was not handled as a plain one.
    EXPECT_DOUBLE_EQ (knob->getValue(), 0.5);

    knob->enableValuePopup (true, true, &window);
    knob->mouseDoubleClick (mouseEvent (*knob, shiftKey, 2));
    ASSERT_TRUE (knob->valueEditor->isVisible());
    EXPECT_EQ (knob->valueEditor->getText(), knob->getTextFromValue (0.5));

    knob->valueEditor->clear();
    // insertTextAtCaret runs the editor's input filter, which setText would bypass. The minus sign
    // is kept and the letters are dropped.
    knob->valueEditor->insertTextAtCaret ("-12dB");
    EXPECT_EQ (knob->valueEditor->getText(), "-12");

    SliderCalls calls;
    knob->addListener (&calls);
    knob->valueEditor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // (-12 + 24) / 48 = 0.25. The knob stood at 0.5, so this is a real change and is wrapped in
    // one drag gesture.
    EXPECT_DOUBLE_EQ (knob->getValue(), 0.25);          // -12 dB of -24..24
    EXPECT_EQ (calls.dragStarts, 1);
    EXPECT_EQ (calls.dragEnds, 1);
    EXPECT_FALSE (knob->valueEditor->isVisible());

    // The plain double click still returns to the double-click value.
    knob->setValue (0.9);
    // The value was moved to 0.9 first because the typed entry had already left it at 0.25, where
    // a return to 0.25 could not be noticed.
    knob->mouseDoubleClick (mouseEvent (*knob, {}, 2));
    EXPECT_DOUBLE_EQ (knob->getValue(), 0.25);
    knob->removeListener (&calls);
}

TEST (ColorKnob, MenuTickIsASmallDot)
{
    TestProcessor processor;
    SK_ColorKnob knob (background, fill, processor.gain);

    // Calls the look-and-feel directly on a transparent image, so no menu has to open and an alpha
    // of 0 means that nothing was painted there.
    auto drawItem = [&knob] (bool ticked)
    {
        juce::Image image (juce::Image::ARGB, 200, 40, true);
        juce::Graphics g (image);
        knob.lookAndFeel.drawPopupMenuItem (g, { 0, 0, 200, 40 }, false, true, false, ticked, false,
                                            "", "", nullptr, nullptr);
        return image;
    };

    // Icon area (4, 4, 41, 32): the dot is 5 x 5 at its centre minus 2.
    const auto ticked = drawItem (true);
    // The centre in whole pixels is x 4 + 41 / 2 = 24 and y 4 + 32 / 2 = 20. Less 2, the dot
    // covers x 22 to 26 and y 18 to 22, so (24, 20) is its middle and the next two samples lie
    // outside.
    EXPECT_EQ (ticked.getPixelAt (24, 20), juce::Colour (0xffe8e0cb));
    EXPECT_EQ (ticked.getPixelAt (24, 12).getAlpha(), 0);   // no tick mark above it
    EXPECT_EQ (ticked.getPixelAt (30, 20).getAlpha(), 0);

    EXPECT_EQ (drawItem (false).getPixelAt (24, 20).getAlpha(), 0);
}
