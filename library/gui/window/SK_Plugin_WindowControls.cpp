// Shared window bodies: control gestures, locks, bars, drawing, destruction.
#include "SK_Plugin_Window.h"

#include "SK_Typefaces.h"
#include "SK_WindowHelpers.h"

namespace
{
    const juce::Colour lineColour { 0xffdcdcdc };
    constexpr auto look = SK_ProductWindow::look;

    // Bottom bar geometry in design coordinates.
    constexpr int barY = look.barY, barControlSize = 40, barStep = 80, inKnobX = look.inKnobX;
    // captionGap runs from the top of a control up to the top of its caption, so it includes the
    // caption's height: 48 with a height of 40 leaves 8 units between them.
    constexpr int captionGap = look.captionGap, captionWidth = 110, wideCaptionWidth = 192, captionHeight = 40;

    juce::Font iconFont (float height)    { return makeFont (getTypefaceIcons(), height); }

    // One row per button. The pointer to member lets a single loop create buttons that are
    // separate members of the window. A new row creates a button, but it gets no bounds until
    // layoutTopBar() lists it too.
    struct PresetBarButton
    {
        std::unique_ptr<SK_TextButton> SK_Plugin_Window::* member;
        const char* name;
        // A code point of the icon font, so the button must keep that font to show its symbol.
        juce::juce_wchar icon;
        // Holds until layoutTopBar() sets its own font size, such as 36 in place of 18 for
        // prevButton.
        float height;
        const char* help;
    };

    constexpr PresetBarButton presetBarButtons[] = {
        { &SK_Plugin_Window::prevButton,  "prevButton",  0xf0d9, 18.0f, "Previous Preset" },
        { &SK_Plugin_Window::nextButton,  "nextButton",  0xf0da, 18.0f, "Next Preset" },
        { &SK_Plugin_Window::saveButton,  "saveButton",  0xf0c7, 16.0f, "Save Preset" },
        { &SK_Plugin_Window::delButton,   "delButton",   0xf00d, 16.0f, "Delete Preset" },
        { &SK_Plugin_Window::randButton,  "randButton",  0xf074, 15.0f, "Randomize" },
        { &SK_Plugin_Window::resetButton, "resetButton", 0xf01e, 15.0f, "Reset Preset" },
    };
}

SK_Plugin_Window::~SK_Plugin_Window()
{
    // A component must let go of its look-and-feel before that object dies, and this one dies with
    // the window's members.
    setLookAndFeel (nullptr);

    // Product widgets go first, newest first, then the shared ones (members,
    // in reverse order of declaration).
    productControls.reset();

    // Counting down means that a removal never shifts an index still to be visited.
    for (int i = ownedControls.size(); --i >= 0;)
        ownedControls.remove (i);
}

//==============================================================================
void SK_Plugin_Window::createPresetBarButtons (juce::Colour textColour, juce::Colour helpBackground, juce::Colour helpText)
{
    for (const auto& b : presetBarButtons)
    {
        // A reference to the window's own pointer, so the assignment below stores the new button
        // there and destroys an earlier one.
        auto& button = this->*(b.member);
        button = std::make_unique<SK_TextButton> (textColour, textColour);
        button->setName (b.name);
        button->setButtonText (juce::String::charToString (b.icon));
        button->setFont (iconFont (b.height));
        button->addListener (this);
        button->setClickingTogglesState (true);
        button->setHelpText (b.help);
        button->setHelpPopupColours (helpBackground, helpText, 0.85f);
        button->setHelpPopupParent (true, this);
        addAndMakeVisible (*button);
    }
}

void SK_Plugin_Window::createLogoMenu (juce::Colour textColour)
{
    // The name has an effect: pluginLookAndFeel compares it in getComboBoxFont() and
    // positionComboBoxText(), so renaming the menu changes its font and text area.
    logoMenu = std::make_unique<sonderik::SK_ComboBox> ("logoMenu");
    logoMenu->addListener (this);
    logoMenu->setEditableText (false);
    logoMenu->setLookAndFeel (lookAndFeel.get());
    // pluginLookAndFeel::drawComboBox() fills and frames the box with these colours; transparent
    // ones leave the logo behind the menu visible.
    for (auto id : { juce::ComboBox::backgroundColourId, juce::ComboBox::outlineColourId,
                     juce::ComboBox::buttonColourId, juce::ComboBox::arrowColourId })
        logoMenu->setColour (id, juce::Colours::transparentBlack);
    logoMenu->setColour (juce::ComboBox::textColourId, textColour);
    addAndMakeVisible (*logoMenu);
    populateLogoMenu();
}

void SK_Plugin_Window::createPresetMenu (juce::Colour arrowColour, juce::Colour textColour, bool threeColumns)
{
    presetMenu = std::make_unique<sonderik::SK_PresetMenu>();
    // Matched by name in pluginLookAndFeel, for the box and for the label inside it.
    presetMenu->setName ("presetMenu");
    // The menu is filled before the window is added as a listener, so filling it can't call the
    // window's handlers.
    presetMenu->scanFolder (processor.getSettings().getPresetsPath());
    presetMenu->addListener (this);
    presetMenu->setEditableText (false);
    presetMenu->setJustificationType (juce::Justification::centred);
    if (threeColumns)
        presetMenu->useThreeColumns();
    presetMenu->setLookAndFeel (lookAndFeel.get());
    for (auto id : { juce::ComboBox::backgroundColourId, juce::ComboBox::outlineColourId, juce::ComboBox::buttonColourId })
        presetMenu->setColour (id, juce::Colours::transparentBlack);
    presetMenu->setColour (juce::ComboBox::arrowColourId, arrowColour);
    presetMenu->setColour (juce::ComboBox::textColourId, textColour);
    presetMenu->setTextWhenNothingSelected ("Default");
    addAndMakeVisible (*presetMenu);
}

//==============================================================================
juce::Label* SK_Plugin_Window::captionFor (juce::Slider* slider) const
{
    // The null test comes first because a knob that doesn't exist is null too, and a null slider
    // would otherwise match it. Other sliders have no caption here and give null.
    if (slider != nullptr && slider == inKnob.get())   return inCaption;
    if (slider != nullptr && slider == outKnob.get())  return outCaption;
    return nullptr;
}

void SK_Plugin_Window::sliderDragStarted (juce::Slider* slider)
{
    if (auto* parameter = getParameterForComponent (slider))
    {
        // Opens a host gesture that stays open until sliderDragEnded(), so the values sent by
        // sliderValueChanged() in between belong to one change.
        parameter->beginChangeGesture();

        if (auto* caption = captionFor (slider))
        {
            caption->setText (parameter->getText (parameter->getValue(), 2), juce::dontSendNotification);
            // The cast relies on captionFor(), which gives a caption for inKnob and outKnob and
            // null for other sliders. Giving another slider a caption there requires it to be an
            // SK_ColorKnob.
            static_cast<sonderik::SK_ColorKnob*> (slider)->showValueDisplay();
        }
    }

    // The mark is kept twice: the menu shows it, and the settings hold it so that
    // syncPresetMenuTo() can restore it. presetMenu must exist before a slider can be dragged.
    processor.getSettings().presetModified = true;
    presetMenu->setModified (true);

    // An optional callback; nothing happens while it is unset.
    if (showSectionModifiedMarks)
        showSectionModifiedMarks();
}

void SK_Plugin_Window::sliderValueChanged (juce::Slider* slider)
{
    auto* parameter = getParameterForComponent (slider);

    if (parameter == nullptr)
        return;

    // The value is passed on unscaled, and JUCE parameters work in 0 to 1, so a slider linked to a
    // parameter must use that range.
    const auto value = (float) slider->getValue();
    parameter->setValue (value);
    parameter->sendValueChangedMessageToListeners (value);

    if (auto* caption = captionFor (slider))
    {
        caption->setText (parameter->getText (value, 2), juce::dontSendNotification);
        static_cast<sonderik::SK_ColorKnob*> (slider)->showValueDisplay();
    }
}

void SK_Plugin_Window::sliderDragEnded (juce::Slider* slider)
{
    if (auto* parameter = getParameterForComponent (slider))
        parameter->endChangeGesture();

    // Puts the names back in place of the value shown during the drag. Both are reset whichever
    // slider was released, which leaves an unchanged caption as it was.
    if (inCaption != nullptr)   inCaption->setText ("IN", juce::dontSendNotification);
    if (outCaption != nullptr)  outCaption->setText ("OUT", juce::dontSendNotification);
}

void SK_Plugin_Window::setParameterFromUI (juce::AudioProcessorParameter* parameter, float value)
{
    if (parameter == nullptr)
        return;

    // Opens and closes the gesture in one call, for changes that have no drag around them. A null
    // parameter has already returned, so it doesn't mark the preset as modified.
    setParameterAsGesture (*parameter, value);
    processor.getSettings().presetModified = true;
    presetMenu->setModified (true);
}

//==============================================================================
bool SK_Plugin_Window::isLockIndexValid (int index) const noexcept
{
    // Refuses -1, which JUCE gives for a parameter that belongs to no processor, and indices past
    // the end: a table of 10 entries accepts 0 to 9.
    return index >= 0 && (size_t) index < SK_ProductWindow::lockTable (processor).size();
}

void SK_Plugin_Window::unlockAllControls()
{
    // Clears the locks on the controls but not in the processor's table;
    // copyControlLocksToProcessor() copies them there afterwards.
    auto unlockMenu = [] (sonderik::SK_ControlContextualMenu* menu)
    {
        if (menu == nullptr)
            return;

        if (auto* parameter = menu->getParameter())
            parameter->locked = false;

        // Without this the next pass would find the request again and undo locks set since.
        menu->unlockAllRequested = false;
    };

    for (auto* knob : knobList)       unlockMenu (knob->contextMenu.get());
    for (auto* button : buttonList)   unlockMenu (button->contextMenu.get());

    for (auto* knob : colorKnobList)
    {
        // Colour knobs hold the lock themselves, while the other controls hold it on the parameter
        // of their context menu.
        knob->isLocked = false;
        knob->unlockAllRequested = false;
    }
}

void SK_Plugin_Window::syncControlLocks()
{
    // Copies from the table to the controls, the reverse of copyControlLocksToProcessor(). When
    // the table has changed, this must run before the next copy, or the controls' old states
    // overwrite the new entries.
    auto syncMenu = [this] (sonderik::SK_ControlContextualMenu* menu)
    {
        if (menu == nullptr || menu->getParameter() == nullptr)
            return;

        const int index = menu->getParameter()->getParameterIndex();

        if (isLockIndexValid (index))
            menu->getParameter()->locked = SK_ProductWindow::lockTable (processor)[(size_t) index];
    };

    for (auto* knob : knobList)       syncMenu (knob->contextMenu.get());
    for (auto* button : buttonList)   syncMenu (button->contextMenu.get());

    for (auto* knob : colorKnobList)
        if (knob->parameter != nullptr && isLockIndexValid (knob->parameter->getParameterIndex()))
            knob->isLocked = SK_ProductWindow::lockTable (processor)[(size_t) knob->parameter->getParameterIndex()];
}

void SK_Plugin_Window::copyControlLocksToProcessor()
{
    // "Unlock All" from any control first, so every entry it clears reaches
    // the table in this same pass.
    bool unlockAll = false;

    // Once a request is found, || skips the remaining tests. Requests left unread are still
    // cleared by unlockAllControls().
    for (auto* knob : knobList)
        unlockAll = unlockAll || (knob->contextMenu != nullptr && knob->contextMenu->unlockAllRequested);

    for (auto* button : buttonList)
        unlockAll = unlockAll || (button->contextMenu != nullptr && button->contextMenu->unlockAllRequested);

    for (auto* knob : colorKnobList)
        unlockAll = unlockAll || knob->unlockAllRequested;

    if (unlockAll)
        unlockAllControls();

    auto copyMenu = [this] (sonderik::SK_ControlContextualMenu* menu)
    {
        if (menu == nullptr)
            return;

        if (auto* parameter = menu->getParameter())
            if (isLockIndexValid (parameter->getParameterIndex()))
                SK_ProductWindow::lockTable (processor)[(size_t) parameter->getParameterIndex()] = parameter->locked;
    };

    for (int i = knobList.size(); --i >= 0;)
        copyMenu (knobList[i]->contextMenu.get());

    for (int i = buttonList.size(); --i >= 0;)
        copyMenu (buttonList[i]->contextMenu.get());

    // Colour knobs are written last, so where one shares a parameter with a knob or button above,
    // its isLocked is the value the table keeps.
    for (int i = colorKnobList.size(); --i >= 0;)
    {
        auto* knob = colorKnobList[i];

        if (knob->parameter != nullptr && isLockIndexValid (knob->parameter->getParameterIndex()))
            SK_ProductWindow::lockTable (processor)[(size_t) knob->parameter->getParameterIndex()] = knob->isLocked;
    }
}

//==============================================================================
void SK_Plugin_Window::layoutTopBar()
{
    constexpr auto header = SK_ProductWindow::headerLayout;

    if (logo != nullptr)
    {
        // The target has the logo's own proportions, so the fit scales by logoScale without
        // distortion: at 0.2, a drawing of 1000 by 250 becomes 200 by 50.
        const auto own = logo->getDrawableBounds();
        logo->setTransformToFit ({ (float) header.logoX, (float) header.logoY,
                                   own.getWidth() * header.logoScale, own.getHeight() * header.logoScale },
                                 juce::RectanglePlacement::centred);
    }

    if (logoMenu != nullptr)
        logoMenu->setBounds (header.logoMenuX, header.logoMenuY, 206, 58);

    // The rest of the bar is placed from the preset menu's bounds, so without that menu there is
    // nothing to measure from.
    if (presetMenu == nullptr)
        return;

    presetMenu->setBounds (getWidth() / 2 - 225, header.presetMenuY, 450, 54);
    const auto menu = presetMenu->getBounds();
    const int side = menu.getHeight();

    struct Placement { SK_TextButton* button; int x; int dy; juce::Font font; };

    // The buttons are squares as high as the menu, set edge to edge on both sides. In a window
    // 1920 wide the menu runs from 735 to 1185 and side is 54, so prev is at 681, reset at 627,
    // rand at 573 and hq at 519, with next at 1185, save at 1239 and del at 1293.
    const Placement placements[] = {
        { prevButton.get(),  menu.getX() - side,       0, iconFont (36.0f) },
        { nextButton.get(),  menu.getRight(),          0, iconFont (36.0f) },
        { saveButton.get(),  menu.getRight() + side,   0, iconFont (28.0f) },
        { delButton.get(),   menu.getRight() + 2 * side, 0, iconFont (28.0f) },
        { resetButton.get(), menu.getX() - 2 * side,   0, iconFont (24.0f) },
        { randButton.get(),  menu.getX() - 3 * side,   0, iconFont (24.0f) },
        { hqButton.get(),    menu.getX() - 4 * side,  -2, makeFont (getTypefaceBold(), 24.0f) },
    };

    for (const auto& p : placements)
    {
        if (p.button == nullptr)
            continue;

        p.button->setBounds (p.x, menu.getY() + p.dy, side, side);
        p.button->setFont (p.font);
    }

    // The right edge of delButton, which starts two sides past the menu and is one side wide: 1347
    // in the example above.
    const int delRight = menu.getRight() + 3 * side;

    if (newsBell != nullptr && processor.isNewsfeedEnabled())
        newsBell->setBounds (delRight - 20, header.newsBellY, 80, 80);

    if (pluginVersion != nullptr)
    {
        pluginVersion->setFont (makeFont (getTypefaceRegular(), 20.0f));
        pluginVersion->setBounds (delRight + 40, menu.getY(), 496, side);

        // Replaces the bounds just set, centring the label on the window. With the menu at y 12
        // the label starts at 50.
        if (look.versionUnderPresetMenu)
            pluginVersion->setBounds (getWidth() / 2 - 496 / 2, menu.getY() + 38, 496, side);
    }
}

void SK_Plugin_Window::layoutBottomBar()
{
    auto placeCaption = [] (juce::Label* caption, const juce::Component* control)
    {
        if (caption == nullptr || control == nullptr)
            return;

        // The width depends on the text at the time of layout, so a caption needs its text before
        // this runs.
        const int w = caption->getText() == "EQ/BOOST" ? wideCaptionWidth : captionWidth;
        caption->setFont (makeFont (getTypefaceRegular(), look.captionFontHeight));
        // With the default look, inKnob is at x 538 and 40 wide, so its centre is 558 and a
        // caption of 110 starts at x 503, y 968.
        caption->setBounds (control->getBounds().getCentreX() - w / 2, control->getY() - captionGap, w, captionHeight);
    };

    // x advances by 120 per control whether or not a knob exists, so a missing one leaves a space.
    // Two section buttons after an IN knob at 538 stand at 658 and 778, and OUT at 898.
    int x = inKnobX;

    if (inKnob != nullptr)
        inKnob->setBounds (x, barY, barControlSize, barControlSize);

    for (auto* button : sectionButtons)
    {
        x += barControlSize + barStep;
        button->setBounds (x, barY, barControlSize, barControlSize);
    }

    x += barControlSize + barStep;

    if (outKnob != nullptr)
        outKnob->setBounds (x, barY, barControlSize, barControlSize);

    if (audioSettingsButton != nullptr)
    {
        audioSettingsButton->setBounds (look.settingsButtonX, barY, barControlSize, barControlSize);

        if (inKnob != nullptr)
            centreVerticallyOn (*audioSettingsButton, *inKnob);
    }

    // The two lists run in parallel: caption i belongs to button i. Captions come after the
    // controls because placeCaption reads the controls' final bounds.
    for (int i = 0; i < sectionButtons.size(); ++i)
        placeCaption (sectionCaptions[i], sectionButtons[i]);

    placeCaption (inCaption, inKnob.get());
    placeCaption (outCaption, outKnob.get());
}

void SK_Plugin_Window::resized()
{
    if (aboutComponent != nullptr)
        aboutComponent->setBounds (getLocalBounds());

    layoutTopBar();
    showPage (currentPage);
    layoutBottomBar();
}

void SK_Plugin_Window::paint (juce::Graphics& g)
{
    if (look.backgroundFill != 0)
        g.fillAll (juce::Colour (look.backgroundFill));

    if (backgroundImage.isValid())
        g.drawImageTransformed (backgroundImage, juce::AffineTransform::scale (look.backgroundScale));

    // The line joining the bottom bar from the IN knob to the OUT knob.
    if (inKnob != nullptr && outKnob != nullptr)
    {
        g.setColour (lineColour);
        // Uses the same step as layoutBottomBar(): two section buttons give 3 * 120 = 360, from
        // 538 to the left edge of OUT at 898. The 4-unit line is centred on the knobs' height, and
        // the controls cover it where they overlap because children are painted after their
        // parent.
        g.fillRect (inKnobX, barY + barControlSize / 2 - 2, (sectionButtons.size() + 1) * (barControlSize + barStep), 4);
    }
}
