// Ombrelle window: construction, layout and painting.
#include "SK_Ombrelle_Window.h"
#include "OmbrelleWindowLayout.h"

#include "BinaryData.h"
#include "SK_EmbeddedResources.h"
#include "SK_Product.h"
#include "SK_ProductTexts.h"
#include "SK_Typefaces.h"
#include "SK_WindowHelpers.h"


namespace
{
    // Builds the window's widgets, places them and paints behind them. The constructor works in
    // three passes, header, panel and footer, and gives the controls their first values from the
    // processor without notifying listeners. Widgets made from a layout table are stored in table
    // order, and resized() and the refresh code find their row again by index alone. resized()
    // must run after the constructor, because it dereferences the widgets built there. At the end,
    // setChoiceParameter() and the modified mark carry menu choices back to the processor and its
    // settings.
    const SK_EmbeddedResources embedded { BinaryData::originalFilenames, BinaryData::namedResourceList,
                                          BinaryData::namedResourceListSize, BinaryData::getNamedResource };
}

namespace sonderik
{
namespace L = OmbrelleWindowLayout;
namespace P = OmbrelleParameters;

namespace
{
    const juce::Colour transparent (0x00000000);
    const juce::Colour menuArrow (0xff313030);

    // Looks the picture up by its original file name among the embedded resources, so the names in
    // the layout tables must match those files.
    juce::Image loadImage (const char* fileName)
    {
        return embedded.image (fileName);
    }

    // Makes a one-character string from a code point. It shows as an icon only in the icon
    // typeface, which resized() gives to the buttons.
    juce::String glyph (juce::juce_wchar c)    { return juce::String::charToString (c); }

    juce::String versionNumber()   { return SK_Product::version(); }

    // Joins the three texts with a blank line between them.
    juce::String aboutContentText()
    {
        const juce::String gap ("\r\n\r\n");
        return juce::String (SK_ProductWindow::aboutDescription) + gap
             + SK_ProductWindow::aboutCredits + gap
             + SK_ProductWindow::aboutSupport;
    }

    // One row of the preset bar. The pointer to member lets a static table say which button a row
    // fills before any window exists.
    struct BarButton
    {
        std::unique_ptr<SK_TextButton> SK_Ombrelle_Window::* member;
        const char* name;
        juce::juce_wchar icon;
        const char* help;
    };

    // The icons are code points from Unicode's private use area, so a text typeface has no
    // standard glyph for them. Row order sets only the order of creation; resized() places each
    // button by its member.
    const BarButton barButtons[] = {
        { &SK_Ombrelle_Window::prevButton,  "prevButton",  0xf0d9, "Previous Preset" },
        { &SK_Ombrelle_Window::nextButton,  "nextButton",  0xf0da, "Next Preset" },
        { &SK_Ombrelle_Window::saveButton,  "saveButton",  0xf0c7, "Save Preset" },
        { &SK_Ombrelle_Window::delButton,   "delButton",   0xf00d, "Delete Preset" },
        { &SK_Ombrelle_Window::randButton,  "randButton",  0xf074, "Randomize" },
        { &SK_Ombrelle_Window::resetButton, "resetButton", 0xf01e, "Reset Preset" },
    };
}

//==============================================================================
SK_Ombrelle_Window::SK_Ombrelle_Window (SifteronAudioProcessor& p)
    : processor (&p),
      settingsWindow (this, &p.getSettings())
{
    // True when the window opens less than 500 ms after the processor was made: 120 ms counts, 500
    // does not. The first refresh then syncs the preset menu once more, to pick up a preset name
    // that arrived after this constructor.
    processorJustCreated = processor->getMillisecondsSinceCreation() < 500;
    currentPresetName = processor->getCurrentPresetName();

    aboutOverlay.setVersionText ("v" + versionNumber() + "\r\n(" + SK_ProductTexts::productBuildId() + ")");
    aboutOverlay.setContentText (aboutContentText());
    settingsWindow.showPresetsOnlyLayout();

    lookAndFeel = std::make_unique<pluginLookAndFeel>();
    // The component keeps a plain pointer to this object, so the destructor has to clear it before
    // the object goes.
    setLookAndFeel (lookAndFeel.get());
    lookAndFeel->setColourScheme (themeColour, textColour, 0.85f);
    randomGenerator.setSeed ((juce::int64) juce::Time::getMillisecondCounter());

    // ---- header
    addAndMakeVisible (logoMenu);
    logoMenu.setName ("logoMenu");
    logoMenu.addListener (this);
    logoMenu.setEditableText (false);
    logoMenu.setLookAndFeel (lookAndFeel.get());
    // With the box, outline, button and arrow transparent, the text is the only one of these
    // colours left to see over the background picture.
    for (auto id : { juce::ComboBox::backgroundColourId, juce::ComboBox::outlineColourId,
                     juce::ComboBox::buttonColourId, juce::ComboBox::arrowColourId })
        logoMenu.setColour (id, transparent);
    logoMenu.setColour (juce::ComboBox::textColourId, themeColour);
    {
        // The ids must agree with LogoMenuIds in the controls file. The three size ids have to
        // stay consecutive, because handleLogoMenu() subtracts the first of them to get an array
        // index.
        auto& root = *logoMenu.getRootMenu();
        root.addItem (1, "Visit Sonderik Website");
        root.addItem (2, "Open Online Manual");
        root.addSeparator();
        juce::PopupMenu online;
        online.addItem (100, "Sonderik YouTube");
        online.addItem (101, "Facebook Page");
        online.addItem (102, "Facebook User Group");
        online.addItem (103, "Sonderik User Area");
        root.addSubMenu ("Sonderik Online", online);
        root.addSeparator();
        root.addItem (4, "About");
        root.addSeparator();
        root.addItem (5, "Settings");
        root.addSeparator();
        juce::PopupMenu size;
        size.addItem (203, "Small");
        size.addItem (204, "Default");
        size.addItem (205, "Big");
        root.addSubMenu ("Size", size);
    }

    // The scan comes before any selection, since the selections below need the list of presets it
    // fills.
    presetMenu.scanFolder (processor->getSettings().getPresetsPath());
    addAndMakeVisible (presetMenu);
    presetMenu.setName ("presetMenu");
    presetMenu.addListener (this);
    presetMenu.setEditableText (false);
    presetMenu.setJustificationType (juce::Justification::centred);
    presetMenu.setLookAndFeel (lookAndFeel.get());
    for (auto id : { juce::ComboBox::backgroundColourId, juce::ComboBox::outlineColourId, juce::ComboBox::buttonColourId })
        presetMenu.setColour (id, transparent);
    presetMenu.setColour (juce::ComboBox::arrowColourId, textColour);
    presetMenu.setColour (juce::ComboBox::textColourId, themeColour);
    presetMenu.setTextWhenNothingSelected ("Default");
    // A first entry to show until syncPresetMenu() below looks up the processor's own preset.
    // Notifications caused by either call are ignored through ignoringOwnPresetDisplay, so neither
    // loads a file.
    presetMenu.selectPreset (0);
    presetMenu.useTwoColumns();
    syncPresetMenu();

    for (const auto& b : barButtons)
    {
        // Applies the row's member pointer to this window, giving a reference to the empty
        // unique_ptr that the next line fills.
        auto& button = this->*(b.member);
        button = std::make_unique<SK_TextButton> (themeColour, themeColour);
        addAndMakeVisible (*button);
        button->setName (b.name);
        button->setButtonText (glyph (b.icon));
        button->addListener (this);
        button->setClickingTogglesState (true);
        button->setHelpPopupParent (true, this);
        button->setHelpText (b.help);
        button->setHelpPopupColours (themeColour, textColour, 0.85f);
    }

    hqButton = std::make_unique<SK_TextButton> (themeColour.withAlpha (0.5f), themeColour);
    addAndMakeVisible (*hqButton);
    hqButton->setName ("hqButton");
    hqButton->setButtonText ("HQ");
    hqButton->addListener (this);
    hqButton->setClickingTogglesState (true);
    hqButton->setHelpPopupParent (true, this);
    hqButton->setHelpText ("Oversampling");
    hqButton->setHelpPopupColours (themeColour, textColour, 0.85f);
    // Set without a notification: the listener is already attached, and a click report here would
    // write the parameter back to the host merely because the editor opened.
    hqButton->setToggleState (parameter (P::HQ).getValue() > 0.5f, juce::dontSendNotification);

    addAndMakeVisible (pluginVersion);
    pluginVersion.setName ("pluginVersion");
    pluginVersion.setText (" - v" + versionNumber(), juce::dontSendNotification);
    pluginVersion.setJustificationType (juce::Justification::right);
    pluginVersion.setLookAndFeel (lookAndFeel.get());
    pluginVersion.setColour (juce::Label::textColourId, themeColour);

    newsBell = std::make_unique<SK_NewsFeedComponent> (themeColour);
    newsBell->setName ("newsBell");
    // Added hidden, so that the next line alone decides on its visibility. The bell exists even
    // with the news feed off, which keeps the pointer valid.
    addChildComponent (*newsBell);
    newsBell->setVisible (processor->isNewsfeedEnabled());
    newsBell->enableHelpPopup (this);
    newsBell->setHelpText ("News");
    newsBell->useLargeIcon();

    // ---- panel
    background = loadImage ("ombrelle_background.png");
    // The component gets its picture only in resized(), which also sends it behind the other
    // children.
    addAndMakeVisible (backgroundImage);
    backgroundImage.setName ("Plugin BG");

    // Position i in knobs stands for row i of L::knobs. Placement, parameter lookup and refresh
    // rely on this, so a knob must not be inserted or skipped here without its table row.
    for (const auto& row : L::knobs)
    {
        auto& param = parameter (row.parameter);
        // The knobs array owns the object; filmStripKnobs below keeps a plain pointer to the same
        // knob for the context menu and lock loops.
        auto* knob = knobs.add (new FilmStripKnob (loadImage (L::strips[row.strip].resource), L::stripFrames, false, &param));
        addAndMakeVisible (knob);
        filmStripKnobs.add (knob);
        knob->setName (row.name);
        knob->setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob->enableValuePopup (true, row.typedValue, this);
        knob->setTextValueSuffix ({});
        knob->addListener (this);
        // The slider works directly in the parameter's 0 to 1 range. The step is the snapping
        // interval: 0.25 would give the five positions 0, 0.25, 0.5, 0.75 and 1, while 0 leaves
        // the knob continuous.
        knob->setRange (0.0, 1.0, (double) row.step);
        // A double-click returns to the default, and so does a single click with Alt held, which
        // is what the last argument sets.
        knob->setDoubleClickReturnValue (true, (double) param.getDefaultValue(), juce::ModifierKeys::altModifier);
        knob->setLookAndFeel (lookAndFeel.get());
        knob->setAlpha (1.0f);
        knob->setLayoutEditable (false);
        knob->setValue ((double) param.getValue(), juce::dontSendNotification);
    }

    // As with the knobs, position i stands for row i of L::menus. The pitch-scale row has to come
    // last, because the footer code reaches that menu through menus.getLast().
    for (const auto& row : L::menus)
    {
        auto* box = menus.add (new SK_ComboBox (""));
        addAndMakeVisible (box);
        box->setName (row.name);
        box->addListener (this);
        box->setEditableText (false);
        box->setJustificationType (juce::Justification::centred);
        box->setLookAndFeel (lookAndFeel.get());
        // The scale list marks the footer menu, which gets a visible outline and full text colour;
        // the section menus lie on the background picture without an outline.
        const bool inFooter = row.items == L::scaleItems;
        box->setColour (juce::ComboBox::backgroundColourId, transparent);
        box->setColour (juce::ComboBox::buttonColourId, transparent);
        box->setColour (juce::ComboBox::outlineColourId, inFooter ? textColour : transparent);
        box->setColour (juce::ComboBox::arrowColourId, menuArrow);
        box->setColour (juce::ComboBox::textColourId, inFooter ? textColour : textColour.withAlpha (0.9f));

        // Ids start at 1 because a ComboBox keeps 0 for "nothing selected". The id is therefore
        // the zero-based choice plus one: the third text has id 3 and stands for choice 2.
        auto addTexts = [box] (const auto& texts)
        {
            int id = 1;
            for (auto* t : texts)
                box->addItem (t, id++);
        };

        switch (row.items)
        {
            case L::stereoModeItems:  addTexts (L::stereoModeTexts); break;
            case L::filterTypeItems:  addTexts (L::filterTypeTexts); break;
            case L::waveformItems:    addTexts (L::waveformTexts); break;
            case L::chordTypeItems:   addTexts (L::chordTypeTexts); break;
            case L::scaleItems:
                // The scale names come from the processor instead of a layout table, with the same
                // choice-plus-one ids.
                for (int i = 0; i < SifteronAudioProcessor::getNumScales(); ++i)
                    box->addItem (processor->getScaleName (i), i + 1);
                break;
            case L::destinationItems:
                // Destinations are grouped in submenus, so their ids are written in the table
                // instead of counted. They must still equal the processor's destination number
                // plus one, or the selection below would show the wrong entry.
                for (const auto& sub : L::destinationSubmenus)
                {
                    juce::PopupMenu menu;
                    for (int i = 0; i < sub.count; ++i)
                        menu.addItem (sub.items[i].id, sub.items[i].text, true, false);
                    box->getRootMenu()->addSubMenu (sub.name, menu, true);
                }
                break;
        }

        // A parameter that processorChoice() does not know gives -1, hence id 0, and the box shows
        // no selection.
        box->setSelectedId (processorChoice (row.parameter) + 1, juce::dontSendNotification);
    }

    // The order must match the rows of L::switches, since the row's parameter, art and position
    // are taken by index. The loop is bounded by the table, so a new row there needs a new member
    // here.
    std::unique_ptr<SK_ImageButton>* switchMembers[] = { &freezeSwitch, &lfo1UnipolarSwitch, &lfo2UnipolarSwitch };
    for (size_t i = 0; i < std::size (L::switches); ++i)
    {
        const auto& row = L::switches[i];
        auto& button = *switchMembers[i];
        button = std::make_unique<SK_ImageButton> (&parameter (row.parameter));
        addAndMakeVisible (*button);
        // Each art has two pictures, for the normal and the down state; the slot between them, for
        // mouse-over, stays empty. A juce::ImageButton that is toggled on draws its down picture,
        // so the second one also shows "on".
        button->setImages (true, true, true,
                           loadImage (L::switchImages[row.art][0]), 1.0f, {},
                           {}, 1.0f, {},
                           loadImage (L::switchImages[row.art][1]), 1.0f, {}, 0.0f);
        button->addListener (this);
        button->setClickingTogglesState (true);
        button->setTooltip (row.tooltip);
        // The freeze switch starts off whatever its parameter holds. Its real state depends on
        // more than this one value, and refreshFromProcessor() works it out on the next tick.
        const bool on = row.parameter != P::GFRZSW && parameter (row.parameter).getValue() != 0.0f;
        button->setToggleState (on, juce::dontSendNotification);
        button->setAlpha (1.0f);
        button->setLayoutEditable (false);
        imageSwitches.add (button.get());
    }

    // ---- footer
    std::unique_ptr<SK_ColorKnob>* footerKnobs[] = { &inputGainKnob, &outputGainKnob, &mixKnob };
    // Input, output and mix must be in the order of L::footerKnobParameters. colourKnobs keeps the
    // same order, and the parameter lookup and the refresh both depend on it.
    for (size_t i = 0; i < std::size (L::footerKnobParameters); ++i)
    {
        auto& param = parameter (L::footerKnobParameters[i]);
        auto& knob = *footerKnobs[i];
        knob = std::make_unique<SK_ColorKnob> (footerColour, textColour, &param);
        addAndMakeVisible (*knob);
        knob->addListener (this);
        // A zero interval means no snapping; the footer knobs move continuously over the
        // parameter's 0 to 1 range.
        knob->setRange (0.0, 1.0, 0.0);
        knob->setDoubleClickReturnValue (true, (double) param.getDefaultValue(), juce::ModifierKeys::altModifier);
        knob->useRingStyle();
        knob->setMenuColours (themeColour, textColour);
        knob->setValue ((double) param.getValue(), juce::dontSendNotification);
        colourKnobs.add (knob.get());
    }

    for (auto* label : { &inputLabel, &outputLabel, &mixLabel, &pitchScaleLabel })
    {
        addAndMakeVisible (*label);
        // INPUT stands to the left of its knob and is pushed right, against it. OUTPUT and MIX
        // stand to the right of theirs, so they start at the left edge.
        label->setJustificationType (label == &inputLabel ? juce::Justification::right : juce::Justification::left);
        label->setColour (juce::Label::textColourId, textColour);
        label->setFont (makeFont (getTypefaceRegular(), 20.0f));
    }

    // The pitch-scale menu was built with the section menus; it lies over the footer labels.
    menus.getLast()->toFront (false);

    // Builds one footer mode button. Its state is set after both calls, from the parameters and
    // without a notification.
    auto makeToggle = [this] (std::unique_ptr<SK_TextButton>& button, const char* name, const char* text)
    {
        button = std::make_unique<SK_TextButton> (textColour.withAlpha (0.5f), textColour);
        addAndMakeVisible (*button);
        button->setName (name);
        button->setButtonText (text);
        button->addListener (this);
        button->setClickingTogglesState (true);
        button->setFont (makeFont (getTypefaceRegular(), 18.0f));
    };
    makeToggle (stretchModeButton, "stretchModeButton", "ALT STRETCH");
    makeToggle (legacyModeButton, "legacyModeButton", "LEGACY");
    stretchModeButton->setToggleState (parameter (P::GSMP).getValue() >= 0.5f, juce::dontSendNotification);
    legacyModeButton->setToggleState (parameter (P::LEGMODE).getValue() >= 0.5f, juce::dontSendNotification);

    for (int i = filmStripKnobs.size(); --i >= 0;)
        filmStripKnobs.getUnchecked (i)->enableContextMenu();
    for (int i = colourKnobs.size(); --i >= 0;)
        colourKnobs.getUnchecked (i)->enableContextMenu();

    // Copies the processor's lock table into the controls. The refresh copies the other way on
    // each tick, so without this first load a reopened window could replace stored locks with the
    // flags of its new controls.
    syncControlLocks();

    // Added last, so it lies in front of the other children, and hidden until "About" is chosen in
    // the logo menu.
    addChildComponent (aboutOverlay);

    // Posted after the menu's own notification, so it ends the ignored stretch
    // whether or not one was sent.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<SK_Ombrelle_Window> (this)]
    {
        // The editor may be closed before this message is delivered; the safe pointer is null then
        // and nothing is touched.
        if (safeThis != nullptr)
            safeThis->ignoringOwnPresetDisplay = false;
    });
}

SK_Ombrelle_Window::~SK_Ombrelle_Window()
{
    // Members are destroyed before the Component base, so the base would otherwise still point to
    // a look-and-feel that no longer exists.
    setLookAndFeel (nullptr);
}

//==============================================================================
void SK_Ombrelle_Window::resized()
{
    const int W = getWidth(), H = getHeight();

    aboutOverlay.setBounds (0, 0, W, H);
    logoMenu.setBounds (46, 20, 206, 60);
    // Centred on the width: at 2112 the menu runs from x = 831 to 1281. The bar buttons are
    // measured from its edges.
    presetMenu.setBounds (W / 2 - 225, 10, 450, 54);

    const auto P0 = presetMenu.getBounds();
    const int side = P0.getHeight();
    auto icons = [] (float h) { return makeFont (getTypefaceIcons(), h); };

    // The buttons are squares as high as the menu, chained outwards from it, so each line needs
    // the bounds set before it. At width 2112 the left side runs prev 777, reset 723, random 669
    // and HQ 615; the right side runs next 1281, save 1335 and delete 1389.
    prevButton->setBounds (P0.getX() - side, P0.getY(), side, side);
    nextButton->setBounds (P0.getRight(), P0.getY(), side, side);
    saveButton->setBounds (nextButton->getRight(), P0.getY(), side, side);
    delButton->setBounds (saveButton->getRight(), P0.getY(), side, side);
    resetButton->setBounds (prevButton->getX() - side, P0.getY(), side, side);
    randButton->setBounds (resetButton->getX() - side, P0.getY(), side, side);
    hqButton->setBounds (randButton->getX() - side, P0.getY() - 2, side, side);
    // These six need the icon typeface for their glyphs; HQ is ordinary text and gets the bold
    // one.
    prevButton->setFont (icons (36.0f));
    nextButton->setFont (icons (36.0f));
    saveButton->setFont (icons (28.0f));
    delButton->setFont (icons (28.0f));
    resetButton->setFont (icons (24.0f));
    randButton->setFont (icons (24.0f));
    hqButton->setFont (makeFont (getTypefaceBold(), 24.0f));

    if (processor->isNewsfeedEnabled())
        newsBell->setBounds (delButton->getRight() - 20, -4, 80, 80);

    pluginVersion.setFont (makeFont (getTypefaceRegular(), 20.0f));
    pluginVersion.setBounds (1460, P0.getY(), 350, P0.getHeight());

    // The picture is shown at its own pixel size, not stretched to the window, because the layout
    // table coordinates refer to it. It goes to the back so that it cannot cover the controls.
    backgroundImage.setImage (background, 1.0f);
    backgroundImage.setBounds (0, 0, background.getWidth(), background.getHeight());
    backgroundImage.toBack();

    // A knob's size is that of one frame of its film strip, so a new strip resizes its knobs
    // without a change to the table rows.
    for (int i = 0; i < L::numKnobs; ++i)
    {
        const auto& row = L::knobs[i];
        const auto& strip = L::strips[row.strip];
        knobs[i]->setBounds (row.x, row.y, strip.frameWidth, strip.frameHeight);
    }

    // Covers the section menus only. The pitch-scale menu, last in the array, gets its bounds with
    // the footer below.
    for (int i = 0; i < L::numSectionMenus; ++i)
        menus[i]->setBounds (L::menus[i].x, L::menus[i].y, L::menus[i].width, L::menus[i].height);

    for (int i = 0; i < imageSwitches.size(); ++i)
        imageSwitches[i]->setBounds (L::switches[i].x, L::switches[i].y, L::switchWidth, L::switchHeight);

    // Footer: labels on one line, controls on another, then centred on their knobs.
    const int y0 = H - footerHeight + 20, y1 = H + 24 - footerHeight;
    const int k = L::colourKnobSize;
    auto& scaleMenu = *menus.getLast();

    // The footer is built inwards from both edges, so the order matters. At width 2112 the input
    // label covers 20 to 100 and its knob starts at 108. From the right, the output label starts
    // at 1992, its knob at 1952, the mix label at 1872 and the mix knob at 1832.
    inputLabel.setBounds (20, y0, 80, 40);
    outputLabel.setBounds (W - 120, y0, 100, 40);
    inputGainKnob->setBounds (inputLabel.getRight() + 8, y1, k, k);
    outputGainKnob->setBounds (outputLabel.getX() - 40, y1, k, k);
    mixLabel.setBounds (outputGainKnob->getX() - 80, y0, 70, 40);
    mixKnob->setBounds (mixLabel.getX() - 40, y1, k, k);
    pitchScaleLabel.setBounds (inputGainKnob->getRight() + 40, y0, 140, 40);
    scaleMenu.setBounds (pitchScaleLabel.getX() + 144, y1, 140, 32);
    // Two buttons of 140 with a gap of 8 across the middle: at width 2112 they cover 912 to 1052
    // and 1060 to 1200.
    stretchModeButton->setBounds (W / 2 - 144, y1, 140, 32);
    legacyModeButton->setBounds (W / 2 + 4, y1, 140, 32);

    // The scale menu is centred on the input knob here, before its label is centred on the menu
    // below; swapped, the label would follow the menu's old position. The casts give the list one
    // common pointer type.
    for (auto* c : { static_cast<juce::Component*> (&inputLabel), static_cast<juce::Component*> (&scaleMenu),
                     static_cast<juce::Component*> (stretchModeButton.get()), static_cast<juce::Component*> (legacyModeButton.get()) })
        centreVerticallyOn (*c, *inputGainKnob);
    centreVerticallyOn (outputLabel, *outputGainKnob);
    centreVerticallyOn (mixLabel, *mixKnob);
    centreVerticallyOn (pitchScaleLabel, scaleMenu);
}

void SK_Ombrelle_Window::paint (juce::Graphics& g)
{
    // The background picture is a child and paints over this fill, so the colour shows where the
    // picture does not reach.
    g.fillAll (footerColour);
}

juce::Component* SK_Ombrelle_Window::findChild (const juce::String& name) const
{
    // Searches direct children only and returns the first match, or null when no child has the
    // name. Names are not checked for uniqueness.
    for (auto* c : getChildren())
        if (c->getName() == name)
            return c;

    return nullptr;
}

int SK_Ombrelle_Window::processorChoice (int index) const
{
    // Reads the processor's decoded settings instead of the normalised parameter value, so the
    // result is already a zero-based choice. Parameters without a menu give -1.
    const auto& s = processor->current;

    switch (index)
    {
        case P::GMODE:   return s.stereoMode;
        case P::GFTYPE:  return s.filterType;
        case P::LFOW:    return s.lfo[0].wave;
        case P::LFOD:    return s.lfo[0].destination;
        case P::LFO2W:   return s.lfo[1].wave;
        case P::LFO2D:   return s.lfo[1].destination;
        case P::RNDDST1: return s.random[0].destination;
        case P::RNDDST2: return s.random[1].destination;
        case P::CHTYPE:  return s.chordType;
        case P::GPSP:    return s.scaleIndex;
        default:         return -1;
    }
}

void SK_Ombrelle_Window::setChoiceParameter (OmbrelleParameter* param, int index)
{
    if (param == nullptr)
        return;

    // The gesture brackets let the host record the choice as one edit. The value is the plain
    // index, not a 0 to 1 fraction: menu id 3 arrives here as index 2 and is sent as 2.0.
    param->beginChangeGesture();
    param->setRawValueNotifyingHost ((float) index);
    param->endChangeGesture();
    markModified();
    repaint();
}

void SK_Ombrelle_Window::markModified()
{
    // The flag in the processor's settings outlives this window, and syncPresetMenu() restores the
    // menu's mark from it when the editor is reopened. Both must change together.
    processor->getSettings().presetModified = true;
    presetMenu.setModified (true);
}

void SK_Ombrelle_Window::clearModified()
{
    // Counterpart of markModified(), called by resetPreset() once the preset file has been
    // reloaded.
    processor->getSettings().presetModified = false;
    presetMenu.setModified (false);
}
} // namespace sonderik
