// Ulmaroom window: construction, layout, refresh and handlers.
#include "SK_Ulmaroom_Window.h"

#include "BinaryData.h"
#include "SK_EmbeddedResources.h"
#include "SK_GuardedReader.h"
#include "SK_Product.h"
#include "SK_ProductTexts.h"
#include "SK_StateXml.h"
#include "SK_Typefaces.h"
#include "SK_WindowHelpers.h"
#include "UlmaroomWindowLayout.h"


namespace
{
    // Finds embedded files by their original file name. loadImage and loadDrawable below both go
    // through it.
    const SK_EmbeddedResources embedded { BinaryData::originalFilenames, BinaryData::namedResourceList,
                                          BinaryData::namedResourceListSize, BinaryData::getNamedResource };
}

namespace L = UlmaroomWindowLayout;
namespace P = UlmaroomParameters;

namespace
{
    const juce::Colour transparent { 0x00000000 };
    const juce::Colour displayText { 0xffe1e1e3 };
    juce::String versionText()     { return "v" + SK_Product::version(); }
    const juce::String initPresetName { "00 - INIT" };

    juce::Image loadImage (const char* fileName)
    {
        return embedded.image (fileName);
    }

    std::unique_ptr<juce::Drawable> loadDrawable (const char* fileName)
    {
        return embedded.drawable (fileName);
    }

    // The Picture value is used directly as an index, so the enum and the captionPictures table
    // must keep the same order.
    juce::Image captionPicture (L::Picture p)   { return loadImage (L::captionPictures[(size_t) p].image); }

    juce::String glyph (juce::juce_wchar c)     { return juce::String::charToString (c); }

    // One button of the preset bar as a row of data. The constructor builds the buttons from these
    // rows, resized sets their final fonts and the destructor deletes them, so a new button needs
    // a row here, a member, a place in resized and a branch in buttonClicked.
    struct BarButton
    {
        // Pointer to the window member that owns the button, which lets the loops fill, use and
        // reset the members without naming them.
        std::unique_ptr<SK_TextButton> sonderik::SK_Ulmaroom_Window::* member;
        const char* name;
        juce::juce_wchar icon;
        // Icon font heights: the first is used when the button is made, the second replaces it at
        // each resized.
        float height, laidOutHeight;
        const char* help;
    };

    // The icons are code points from Unicode's private use area, so they make sense only in the
    // icon typeface set on the buttons.
    const BarButton barButtons[] = {
        { &sonderik::SK_Ulmaroom_Window::prevButton,  "prevButton",  0xf0d9, 18.0f, 36.0f, "Previous Preset" },
        { &sonderik::SK_Ulmaroom_Window::nextButton,  "nextButton",  0xf0da, 18.0f, 36.0f, "Next Preset" },
        { &sonderik::SK_Ulmaroom_Window::saveButton,  "saveButton",  0xf0c7, 16.0f, 28.0f, "Save Preset" },
        { &sonderik::SK_Ulmaroom_Window::delButton,   "delButton",   0xf00d, 16.0f, 28.0f, "Delete Preset" },
        { &sonderik::SK_Ulmaroom_Window::randButton,  "randButton",  0xf074, 15.0f, 24.0f, "Randomize" },
        { &sonderik::SK_Ulmaroom_Window::resetButton, "resetButton", 0xf01e, 15.0f, 24.0f, "Reset Preset" },
    };

    struct WebItem { int id; const char* url; };

    // Menu ids and the pages they open. comboBoxChanged searches this table, so another page needs
    // a row here and an item in populateLogoMenu but no new case.
    constexpr WebItem webItems[] = {
        { L::website,    SK_ProductWindow::websiteUrl },
        { L::manual,     SK_ProductWindow::manualUrl },
        { L::video,      SK_ProductWindow::videoUrl },
        { L::socialPage, SK_ProductWindow::socialPageUrl },
        { L::userGroup,  SK_ProductWindow::userGroupUrl },
        { L::userArea,   SK_ProductWindow::userAreaUrl },
    };
}

namespace sonderik
{

//==============================================================================
SK_Ulmaroom_Window::SK_Ulmaroom_Window (Processor& p)
    : processor (p)
{
    // A processor younger than 500 ms counts as new. The flag makes the first refreshFromProcessor
    // sync the preset menu once more.
    processorJustCreated = processor.getMillisecondsSinceCreation() < 500;
    // The window's own copy of the name, which writePresetFile puts back into the processor when a
    // save fails.
    currentPresetName = processor.getCurrentPresetName();

    aboutBox.setVersionText ("v" + SK_Product::version() + " (" + SK_ProductTexts::productBuildId() + ")");
    aboutBox.setContentText (juce::String ("Multiple algorithms reverb.") + "\r\n\r\n"
                             + SK_ProductWindow::aboutCreditLines + "\r\n\r\n" + SK_ProductWindow::aboutSupportLine);

    settingsWindow = std::make_unique<SK_SettingsWindow> (this, &processor.getSettings());
    settingsWindow->panel.showSettingsRow = false;
    settingsWindow->panel.showPresetsRow = true;
    settingsWindow->panel.showSamplesRow = false;
    settingsWindow->panel.showIrRow = false;
    // Comes last, as it applies the four flags set above.
    settingsWindow->panel.applyRowVisibility();

    pluginLAF = std::make_unique<pluginLookAndFeel>();
    quillonLAF = std::make_unique<QuillonLookAndFeel>();
    setLookAndFeel (pluginLAF.get());
    pluginLAF->setColourScheme (darkColour, lightColour, 0.85f);
    quillonLAF->setColourScheme (darkColour, lightColour, 0.95f);

    // Seeded from the clock, so that randomize does not repeat the same series in each window.
    random.setSeed ((juce::int64) juce::Time::getMillisecondCounter());

    logo = loadDrawable ("sonderik_logo.svg");

    // logo can be null when the drawing does not load; resized checks it as well.
    if (logo != nullptr)
    {
        addAndMakeVisible (*logo);
        logo->replaceColour (juce::Colours::black, darkColour);
    }

    // Added after the logo and therefore on top of it. With box and arrow transparent, a click on
    // the logo area opens this menu.
    addAndMakeVisible (logoMenu);
    logoMenu.addListener (this);
    logoMenu.setEditableText (false);
    logoMenu.setLookAndFeel (pluginLAF.get());
    for (auto id : { juce::ComboBox::backgroundColourId, juce::ComboBox::outlineColourId,
                     juce::ComboBox::buttonColourId, juce::ComboBox::arrowColourId })
        logoMenu.setColour (id, transparent);
    logoMenu.setColour (juce::ComboBox::textColourId, lightColour);
    populateLogoMenu();

    // The folder is read before anything is selected, because the selections below refer to the
    // entries found here.
    presetMenu.scanFolder (processor.getSettings().getPresetsPath());
    addAndMakeVisible (presetMenu);
    presetMenu.setName ("presetMenu");
    presetMenu.addListener (this);
    presetMenu.setEditableText (false);
    presetMenu.setJustificationType (juce::Justification::centred);
    presetMenu.setLookAndFeel (pluginLAF.get());
    for (auto id : { juce::ComboBox::backgroundColourId, juce::ComboBox::outlineColourId, juce::ComboBox::buttonColourId })
        presetMenu.setColour (id, transparent);
    presetMenu.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xffececec));
    presetMenu.setColour (juce::ComboBox::textColourId, darkColour);
    presetMenu.setTextWhenNothingSelected ("Default");
    presetMenu.selectPreset (0);
    syncPresetMenu();

    for (const auto& b : barButtons)
    {
        // A reference to the owning member, so the assignment on the next line fills prevButton,
        // nextButton and the rest in turn.
        auto& button = this->*(b.member);
        button = std::make_unique<SK_TextButton> (darkColour, darkColour);
        addAndMakeVisible (*button);
        button->setName (b.name);
        button->setButtonText (glyph (b.icon));
        button->setFont (makeFont (getTypefaceIcons(), b.height));
        button->addListener (this);
        button->setClickingTogglesState (true);
        button->setHelpPopupParent (true, this);
        button->setHelpText (b.help);
        button->setHelpPopupColours (darkColour, lightColour, 0.85f);
    }

    addAndMakeVisible (pluginVersion);
    pluginVersion.setName ("pluginVersion");
    pluginVersion.setText (versionText(), juce::dontSendNotification);
    pluginVersion.setJustificationType (juce::Justification::centred);
    pluginVersion.setLookAndFeel (pluginLAF.get());
    pluginVersion.setColour (juce::Label::textColourId, darkColour);

    newsFeed = std::make_unique<SK_NewsFeedComponent> (darkColour);
    // Added hidden; the next line shows it only if the processor has the news feed switched on.
    addChildComponent (*newsFeed);
    newsFeed->setVisible (processor.isNewsfeedEnabled());
    newsFeed->enableHelpPopup (this);
    newsFeed->setHelpText ("News");
    newsFeed->useLargeIcon();

    backgroundImage = loadImage ("ulmaroom_background.png");
    // Added in front of the controls made so far. The toBack call in resized puts it behind them.
    addAndMakeVisible (background);
    background.setName ("Plugin BG");
    background.setLayoutEditable (layoutEditing);

    // A second scheme for the same object. The colours given to single components with setColour
    // are not affected, since JUCE looks at those before it asks the look-and-feel.
    pluginLAF->setColourScheme (juce::Colour (0xff1b1b1b), juce::Colour (0xffe1e1e3), 0.85f);

    addAndMakeVisible (algoLabel);
    algoLabel.setName ("algoLabel");
    algoLabel.setText ("ALGORITHM: ", juce::dontSendNotification);
    algoLabel.setJustificationType (juce::Justification::centredLeft);
    algoLabel.setLookAndFeel (quillonLAF.get());
    algoLabel.setColour (juce::Label::textColourId, displayText);

    addAndMakeVisible (algoMenu);
    algoMenu.addListener (this);
    algoMenu.setEditableText (false);
    algoMenu.setLookAndFeel (quillonLAF.get());
    for (auto id : { juce::ComboBox::backgroundColourId, juce::ComboBox::outlineColourId,
                     juce::ComboBox::buttonColourId, juce::ComboBox::arrowColourId })
        algoMenu.setColour (id, transparent);
    algoMenu.setColour (juce::ComboBox::textColourId, displayText);
    // Item ids are the algorithm index plus 1, because a ComboBox uses 0 for "nothing selected".
    // comboBoxChanged takes the 1 off again.
    for (const auto& item : L::algorithmMenu)
        algoMenu.addItem (item.text, item.algorithm + 1);
    algoMenu.setSelectedId (processor.getAlgorithmIndex() + 1, juce::dontSendNotification);

    addAndMakeVisible (paramLabel);
    paramLabel.setName ("paramLabel");
    paramLabel.setJustificationType (juce::Justification::centredLeft);
    paramLabel.setLookAndFeel (quillonLAF.get());
    paramLabel.setColour (juce::Label::textColourId, displayText);

    const auto strip = loadImage ("knob_ulmaroom.png");

    // knobs, knobHovered and L::knobs run in parallel: index i means the same knob in all three.
    // Layout, hover tracking, captions and refresh depend on this, so knobs must be added in table
    // order and none may be skipped.
    for (const auto& row : L::knobs)
    {
        auto* parameter = processor.getParameterAt (row.parameter);
        // ownedKnobs owns the knob, and knobs, filled further down, only points to it.
        auto* knob = ownedKnobs.add (new FilmStripKnob (strip, L::knobFrames, false, parameter));
        addAndMakeVisible (knob);
        knob->setName (row.name);
        knob->setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        knob->setTextValueSuffix ({});
        knob->addListener (this);
        // The knob works in the parameter's normalised range, so values pass both ways without
        // conversion. The default value below is normalised too.
        knob->setRange (0.0, 1.0, 0.0);
        knob->setDoubleClickReturnValue (true, parameter->getDefaultValue());
        knob->setAlpha (1.0f);
        knob->setLayoutEditable (false);
        // Brings the knob's enter and exit events to this window, which keeps knobHovered up to
        // date. With false, events of the knob's child components are left out.
        knob->addMouseListener (this, false);
        knobs.add (knob);
        knobHovered.add (false);
    }

    // Starting texts only. The forced updateParamCaptions at the end of the constructor replaces
    // them when the algorithm index is valid.
    param1Caption = "SIZE: ";
    param2Caption = "LF CUT: ";

    // As with the knobs, switches[i] must belong to row i of L::switches; buttonClicked, resized
    // and refreshFromProcessor index both with the same number.
    for (const auto& row : L::switches)
    {
        auto* parameter = processor.getParameterAt (row.parameter);
        auto* button = ownedSwitches.add (new SK_ImageButton (parameter));
        addAndMakeVisible (button);
        button->setImages (true, true, true,
                           loadImage (row.offImage), 1.0f, transparent,
                           {}, 1.0f, transparent,
                           loadImage (row.onImage), 1.0f, transparent, 0.0f);
        button->addListener (this);
        button->setClickingTogglesState (true);
        button->setTooltip (row.tooltip);
        button->setToggleState (parameter->getValue() > 0.5f, juce::dontSendNotification);
        button->contextMenuEnabled = true;
        switches.add (button);
    }

    addAndMakeVisible (param1CaptionImage);
    addAndMakeVisible (param2CaptionImage);
    param1CaptionImage.setImage (captionPicture (L::size));
    param2CaptionImage.setImage (captionPicture (L::lfCut));

    for (int i = knobs.size(); --i >= 0;)
    {
        knobs[i]->enableValuePopup (false, true, this);
        knobs[i]->enableContextMenu();
    }

    // Has to come after the context menus are enabled, because syncControlLocks passes over
    // controls that have none.
    syncControlLocks();
    addChildComponent (aboutBox);
    // Forced, so the captions are set even if the current algorithm equals the starting value of
    // lastAlgorithm.
    updateParamCaptions (true);
}

SK_Ulmaroom_Window::~SK_Ulmaroom_Window()
{
    // The components do not own their look-and-feel. They are detached first, so none of them
    // still refers to pluginLAF or quillonLAF when those are destroyed with the other members.
    setLookAndFeel (nullptr);

    for (auto* c : { static_cast<juce::Component*> (&logoMenu), static_cast<juce::Component*> (&presetMenu),
                     static_cast<juce::Component*> (&pluginVersion), static_cast<juce::Component*> (&algoLabel),
                     static_cast<juce::Component*> (&algoMenu), static_cast<juce::Component*> (&paramLabel) })
        c->setLookAndFeel (nullptr);

    // Must happen while the knobs exist: knobs holds bare pointers that dangle once ownedKnobs is
    // cleared below.
    for (auto* k : knobs)
        k->removeMouseListener (this);

    newsFeed.reset();
    ownedSwitches.clear();
    ownedKnobs.clear();

    // Deletes the bar buttons in the reverse of the order they were made in.
    for (int i = (int) std::size (barButtons); --i >= 0;)
        (this->*(barButtons[i].member)).reset();

    logo.reset();
    settingsWindow.reset();
}

//==============================================================================
void SK_Ulmaroom_Window::populateLogoMenu()
{
    logoMenu.clear (juce::dontSendNotification);
    logoMenu.addItem ("Visit Sonderik Website", L::website);
    logoMenu.addItem ("Open Online Manual", L::manual);
    logoMenu.addSeparator();

    // Submenus go straight into the box's root menu, as ComboBox has no call of its own for them.
    // Their items still report through getSelectedId, so their ids must differ from those of the
    // top level.
    juce::PopupMenu online;
    online.addItem (L::video, "Sonderik YouTube");
    online.addItem (L::socialPage, "Facebook Page");
    online.addItem (L::userGroup, "Facebook User Group");
    online.addItem (L::userArea, "Sonderik User Area");
    logoMenu.getRootMenu()->addSubMenu ("Sonderik Online", online);
    logoMenu.addSeparator();

    logoMenu.addItem ("About", L::about);
    logoMenu.addSeparator();
    logoMenu.addItem ("Settings", L::settings);
    logoMenu.addSeparator();

    juce::PopupMenu sizes;
    sizes.addItem (L::small, "Small");
    sizes.addItem (L::standard, "Default");
    sizes.addItem (L::big, "Big");
    logoMenu.getRootMenu()->addSubMenu ("Size", sizes);

    // The item appears only where layout editing is allowed, and comboBoxChanged tests the same
    // flag again before it acts.
    if (layoutEditAllowed)
    {
        logoMenu.addSeparator();
        logoMenu.addItem ("Edit", L::edit);
    }
}

//==============================================================================
void SK_Ulmaroom_Window::paint (juce::Graphics&)
{
}

void SK_Ulmaroom_Window::resized()
{
    // Most controls sit at fixed design coordinates from the layout tables. Only the about box,
    // the preset bar and the news feed beside it depend on the window's actual size.
    const int w = getWidth(), h = getHeight();

    aboutBox.setBounds (0, 0, w, h);

    if (logo != nullptr)
    {
        const auto bounds = logo->getDrawableBounds();
        const float lw = bounds.getWidth() * L::logoScale, lh = bounds.getHeight() * L::logoScale;

        // A drawing without extent cannot be fitted into a rectangle, so it keeps its transform.
        if (lw > 0.0f && lh > 0.0f)
            logo->setTransformToFit ({ (float) L::logoMenu.x, (float) L::logoMenu.y, lw, lh }, juce::RectanglePlacement::centred);
    }

    logoMenu.setBounds (L::logoMenu.x, L::logoMenu.y, L::logoMenu.w, L::logoMenu.h);
    // Starts 225 pixels left of the middle: x = 425 at the design width of 1300.
    presetMenu.setBounds ((int) (w * 0.5 - 225.0), L::presetMenuY, L::presetMenuWidth, L::presetMenuHeight);

    const int side = presetMenu.getHeight(), y = presetMenu.getY();
    // The bar buttons are squares as high as the menu, chained outwards from it: previous, reset
    // and random to the left, next, save and delete to the right. Each is placed from the bounds
    // of the one before, so the order of these lines matters. With a side of 40 and the menu at x
    // = 425, previous would start at 385, reset at 345 and random at 305.
    prevButton->setBounds (presetMenu.getX() - side, y, side, side);
    nextButton->setBounds (presetMenu.getRight(), y, side, side);
    saveButton->setBounds (nextButton->getRight(), y, side, side);
    delButton->setBounds (saveButton->getRight(), y, side, side);
    resetButton->setBounds (prevButton->getX() - side, y, side, side);
    randButton->setBounds (resetButton->getX() - side, y, side, side);

    for (const auto& b : barButtons)
        (this->*(b.member))->setFont (makeFont (getTypefaceIcons(), b.laidOutHeight));

    // Starts 20 pixels inside the delete button's square, so it has to be placed after the button
    // chain.
    if (processor.isNewsfeedEnabled())
        newsFeed->setBounds (delButton->getRight() - 20, 0, 80, 80);

    pluginVersion.setFont (makeFont (getTypefaceRegular(), 10.0f));
    pluginVersion.setBounds (L::pluginVersion.x, L::pluginVersion.y, L::pluginVersion.w, L::pluginVersion.h);

    background.setImage (backgroundImage, 1.0f);
    background.repaint();
    // Takes the picture's own size and not the window's. An image that did not load is 0 by 0 and
    // leaves the background empty.
    background.setBounds (0, 0, backgroundImage.getWidth(), backgroundImage.getHeight());
    background.toBack();

    algoLabel.setBounds (L::algoLabel.x, L::algoLabel.y, L::algoLabel.w, L::algoLabel.h);
    algoMenu.setBounds (L::algoMenu.x, L::algoMenu.y, L::algoMenu.w, L::algoMenu.h);
    paramLabel.setBounds (L::paramLabel.x, L::paramLabel.y, L::paramLabel.w, L::paramLabel.h);

    for (size_t i = 0; i < L::knobs.size(); ++i)
        knobs[(int) i]->setBounds (L::knobs[i].x, L::knobs[i].y, L::knobWidth, L::knobHeight);

    for (size_t i = 0; i < L::switches.size(); ++i)
    {
        const auto& s = L::switches[i];
        switches[(int) i]->setBounds (s.x, s.y, s.w, s.h);
    }

    param1CaptionImage.setBounds (L::param1CaptionImage.x, L::param1CaptionImage.y, L::param1CaptionImage.w, L::param1CaptionImage.h);
    param2CaptionImage.setBounds (L::param2CaptionImage.x, L::param2CaptionImage.y, L::param2CaptionImage.w, L::param2CaptionImage.h);
}

//==============================================================================
juce::AudioProcessorParameter* SK_Ulmaroom_Window::getParameterForComponent (juce::Component* component) const
{
    // Only knobs are searched. A null pointer, a switch or any other component gives nullptr, and
    // the slider callbacks then leave the parameters alone.
    for (size_t i = 0; i < L::knobs.size(); ++i)
        if (component != nullptr && component == knobs[(int) i])
            return processor.getParameterAt (L::knobs[i].parameter);

    return nullptr;
}

void SK_Ulmaroom_Window::markModified()
{
    // The flag in the processor's settings outlives this window, while the menu only shows it.
    // Both are set together so that they cannot disagree.
    processor.getSettings().presetModified = true;
    presetMenu.setModified (true);
}

void SK_Ulmaroom_Window::sliderDragStarted (juce::Slider* slider)
{
    if (auto* parameter = getParameterForComponent (slider))
    {
        // updateValueCaptions falls back on this index when no knob is hovered, so the value line
        // stays with the knob dragged last.
        processor.lastChangedParameterIndex.store (parameter->getParameterIndex());
        // Opens the gesture that sliderDragEnded closes. Hosts use the pair to record one drag as
        // one automation edit, so neither may go without the other.
        parameter->beginChangeGesture();
    }

    markModified();
}

void SK_Ulmaroom_Window::sliderValueChanged (juce::Slider* slider)
{
    if (auto* parameter = getParameterForComponent (slider))
    {
        const auto value = (float) slider->getValue();
        // Sets the value first and then tells the listeners, the host among them; together these
        // two calls do what setValueNotifyingHost does. refreshFromProcessor moves the knobs
        // without notification, so its updates do not come back through here.
        parameter->setValue (value);
        parameter->sendValueChangedMessageToListeners (value);
    }
}

void SK_Ulmaroom_Window::sliderDragEnded (juce::Slider* slider)
{
    if (auto* parameter = getParameterForComponent (slider))
        parameter->endChangeGesture();
}

void SK_Ulmaroom_Window::setParameterAndRefresh (juce::AudioProcessorParameter* parameter, float value)
{
    if (parameter == nullptr)
        return;

    setParameterAsGesture (*parameter, value);
    markModified();
    repaint();
}

void SK_Ulmaroom_Window::mouseEnter (const juce::MouseEvent& e)
{
    // The window's own mouse events arrive here too. For anything but a knob the cast gives null,
    // which is not in the list, so the index is -1 and nothing happens.
    const int i = knobs.indexOf (dynamic_cast<FilmStripKnob*> (e.eventComponent));

    if (i >= 0)
        knobHovered.set (i, true);
}

void SK_Ulmaroom_Window::mouseExit (const juce::MouseEvent& e)
{
    const int i = knobs.indexOf (dynamic_cast<FilmStripKnob*> (e.eventComponent));

    if (i >= 0)
        knobHovered.set (i, false);
}

//==============================================================================
void SK_Ulmaroom_Window::buttonClicked (juce::Button* button)
{
    if (button == prevButton.get())
    {
        presetMenu.selectPrevious();
    }
    else if (button == nextButton.get())
    {
        presetMenu.selectNext();
    }
    else if (button == saveButton.get())
    {
        savePresetWithDialog();
    }
    else if (button == delButton.get())
    {
        deleteCurrentPreset (presetMenu.presetPaths[presetMenu.currentIndex]);
    }
    else if (button == randButton.get())
    {
        randomize();
    }
    else if (button == resetButton.get())
    {
        resetPreset();
    }
    else
    {
        // What is not a bar button is looked up among the switches; an unknown button gives -1 and
        // is ignored.
        const int i = switches.indexOf (dynamic_cast<SK_ImageButton*> (button));

        if (i >= 0)
        {
            auto* parameter = processor.getParameterAt (L::switches[(size_t) i].parameter);
            // Flips the parameter's value and does not read the button's toggle state. 0.5 still
            // counts as off and becomes 1, in line with the > 0.5 test that sets the button in
            // refreshFromProcessor.
            setParameterAndRefresh (parameter, parameter->getValue() <= 0.5f ? 1.0f : 0.0f);
        }
    }
}

void SK_Ulmaroom_Window::randomize()
{
    auto& parameters = processor.getParameters();

    for (auto* parameter : parameters)
    {
        // Drawn ahead of the tests below, so a parameter that is passed over still uses up a
        // number, and locking one does not shift the values drawn for those after it.
        const float drawn = random.nextFloat();
        const int index = parameter->getParameterIndex();

        // These four keep their setting whatever is drawn.
        if (index == P::HQ || index == P::ACTIVE || index == P::FREEZE || index == P::LIMIT)
            continue;

        if (index == P::ALGO)
        {
            auto* algo = processor.getParameterAt (P::ALGO);
            // Picks a whole index from 0 to numAlgorithms - 1 and normalises it, which gives each
            // algorithm the same chance. The number drawn above is not used in this case.
            algo->setValueNotifyingHost (algo->toNormalised ((float) processor.random.nextInt (P::numAlgorithms)));
            continue;
        }

        // The range test comes first, as a parameter index beyond lockFlags must not be used to
        // read it.
        if (juce::isPositiveAndBelow (index, (int) processor.lockFlags.size()) && processor.lockFlags[(size_t) index])
            continue;

        parameter->setValueNotifyingHost (drawn);
    }

    markModified();
    // Empties the value line, whose text may no longer match the new values; the next refresh
    // writes it again.
    paramLabel.setText ({}, juce::dontSendNotification);
}

void SK_Ulmaroom_Window::resetPreset()
{
    // The answer can arrive after the window has been closed. The safe pointer is then null and
    // the callback returns without touching anything.
    juce::Component::SafePointer<SK_Ulmaroom_Window> safeThis (this);

    auto whenAnswered = [safeThis] (bool ok)
    {
        if (safeThis == nullptr || ! ok)
            return;

        auto& window = *safeThis;
        // Looked up when the answer comes, so the preset reloaded is the one selected at that
        // moment.
        const juce::File file (window.presetMenu.presetPaths[window.presetMenu.currentIndex]);

        // The mark goes only when the preset was really read back.
        if (! window.processor.loadPresetFile (file))
        {
            // showMessage may be unset. The failure then passes without a message, but the
            // modified mark still stays.
            if (window.showMessage)
                window.showMessage ("Reset preset", "The preset \"" + file.getFileNameWithoutExtension()
                                                        + "\" could not be reloaded.");
            return;
        }

        window.processor.getSettings().presetModified = false;
        window.presetMenu.setModified (false);
    };

    const juce::String title ("Reset preset");
    const juce::String message ("Discard your changes and reload the preset?");

    askOkCancel (confirm, juce::MessageBoxIconType::NoIcon, title, message, this, whenAnswered);
}

//==============================================================================
void SK_Ulmaroom_Window::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &logoMenu)
    {
        // This box serves as a command menu, and its selection is cleared after each choice. The
        // clearing reports back here with id 0, which matches no item, and clearing it again
        // changes nothing, so the round ends there.
        const int id = box->getSelectedId();

        for (const auto& item : webItems)
            if (item.id == id && openWebPage)
                openWebPage (juce::URL (item.url));

        switch (id)
        {
            case L::about:
                aboutBox.setVisible (true);
                aboutBox.toFront (false);
                break;

            case L::settings:
                settingsWindow->show();
                break;

            case L::small:
            case L::standard:
            case L::big:
                // The parent holds this window, so it is resized and not the window itself. Its
                // top left corner stays where it is.
                if (auto* editor = getParentComponent())
                {
                    // Needs small, standard and big to be consecutive ids in the order of
                    // editorSizes: standard, one above small, gives entry 1, 650 by 448.
                    const auto size = SK_ProductWindow::editorSizes[id - L::small];
                    editor->setBounds (editor->getX(), editor->getY(), size.width, size.height);
                }
                break;

            case L::edit:
                if (layoutEditAllowed)
                    setLayoutEditing (! layoutEditing);
                break;

            default:
                break;
        }

        // Cleared so the same item can be chosen again.
        box->setSelectedId (0, juce::sendNotificationAsync);
        return;
    }

    if (box == &presetMenu)
    {
        // Loads only when the menu has moved away from the preset in use, so setting the menu to
        // match the processor does not load the preset again. An index of -1, as set after a
        // delete, equals no entry, and any entry chosen then is loaded.
        if ((float) presetMenu.currentIndex != processor.currentPresetIndex)
            choosePresetFromMenu();
        return;
    }

    if (box == &algoMenu)
    {
        // Undoes the + 1 of the item ids. With nothing selected this is -1, which the range test
        // below turns away.
        const int v = algoMenu.getSelectedId() - 1;

        if (! juce::isPositiveAndBelow (v, (int) P::numAlgorithms))
            return;

        auto* algo = processor.getParameterAt (P::ALGO);
        // The parameter takes normalised values, so the index has to be converted first.
        setParameterAsGesture (*algo, algo->toNormalised ((float) v));
        markModified();
        repaint();
    }
}

void SK_Ulmaroom_Window::setLayoutEditing (bool editing)
{
    layoutEditing = editing;
    // Half transparency is the visible sign of the mode, and a call with false restores full
    // opacity.
    const float alpha = editing ? 0.5f : 1.0f;

    for (auto* k : knobs)      { k->setLayoutEditable (editing); k->setAlpha (alpha); }
    for (auto* s : switches)   { s->setLayoutEditable (editing); s->setAlpha (alpha); }

    for (auto* c : { &param1CaptionImage, &param2CaptionImage })
    {
        c->layoutEditable = editing;
        c->setAlpha (alpha);
    }

    repaint();
}

//==============================================================================
void SK_Ulmaroom_Window::choosePresetFromMenu()
{
    // Index and file are taken before the load, because the failure branch moves the menu to
    // another entry.
    const int index = presetMenu.currentIndex;
    const juce::File file (presetMenu.presetPaths[index]);

    // A preset that does not load leaves the sound, the name and the index as
    // they were; the menu goes back to the preset really in use.
    if (! processor.loadPresetFile (file))
    {
        const int loaded = (int) processor.currentPresetIndex;

        // The index can be -1 after a delete, or lie past the end of the list. The menu's
        // selection is then left alone and only its text is put right below.
        if (juce::isPositiveAndBelow (loaded, presetMenu.presetPaths.size()))
            presetMenu.selectPreset (loaded);

        // Written out by hand, so that the name in use and its star show even when no entry could
        // be selected.
        presetMenu.setText (processor.getCurrentPresetName() + (processor.getSettings().presetModified ? "*" : ""),
                            juce::dontSendNotification);

        if (showMessage)
            showMessage ("Load preset", "The preset \"" + file.getFileNameWithoutExtension() + "\" could not be loaded.");
        return;
    }

    // Reached only after a successful load. Storing the menu's index in the processor is what
    // keeps comboBoxChanged from loading the same preset again.
    processor.getSettings().lastPresetFile = file;
    currentPresetName = processor.getCurrentPresetName();
    processor.currentPresetIndex = (float) index;
}

void SK_Ulmaroom_Window::syncPresetMenu()
{
    syncPresetMenuTo (presetMenu, currentPresetName, processor.currentPresetIndex,
                      processor.getCurrentPresetName(), initPresetName, processor.getSettings());
}

void SK_Ulmaroom_Window::savePresetWithDialog()
{
    // Guards the callback in the same way as in resetPreset, since a file may be picked after the
    // window has closed.
    juce::Component::SafePointer<SK_Ulmaroom_Window> safeThis (this);

    launchSavePresetDialog (chooseSaveFile, saveChooser, processor.getSettings().lastPresetFile,
                            [safeThis] (const juce::File& file)
                            {
                                if (safeThis != nullptr)
                                    safeThis->writePresetFile (file);
                            });
}

void SK_Ulmaroom_Window::writePresetFile (const juce::File& file)
{
    const auto name = file.getFileNameWithoutExtension();

    // Name, menu and mark change only once the file is really there.
    processor.setCurrentPresetName (name);

    if (! processor.savePresetFile (file))
    {
        // The processor already carries the new name at this point. currentPresetName still holds
        // the old one, as it is changed only after a successful save.
        processor.setCurrentPresetName (currentPresetName);

        if (showMessage)
            showMessage ("Save preset", "The preset could not be saved to " + file.getFullPathName() + ".");
        return;
    }

    auto& settings = processor.getSettings();
    settings.lastPresetFile = file;
    settings.presetModified = false;
    currentPresetName = name;

    // The folder is read again so that a new file gets its entry, which can shift the indices of
    // the others. The index is therefore looked up by name afterwards.
    presetMenu.scanFolder (settings.getPresetsPath());
    const int index = presetMenu.indexOfPreset (name);
    // Set before selectPreset, so that comboBoxChanged finds both indices equal and does not load
    // the file that was just written.
    processor.currentPresetIndex = (float) index;

    // A preset saved outside the presets folder has no entry. The selection then stays and only
    // the modified mark is removed.
    if (index >= 0)
        presetMenu.selectPreset (index);
    else
        presetMenu.setModified (false);
}

void SK_Ulmaroom_Window::deleteCurrentPreset (const juce::String& presetFilePath)
{
    const juce::File file (presetFilePath);
    juce::Component::SafePointer<SK_Ulmaroom_Window> safeThis (this);

    // The file is captured when the question is asked, so the answer deletes the preset named in
    // the message even if the menu has moved on since.
    auto whenAnswered = [safeThis, file] (bool ok)
    {
        if (safeThis == nullptr || ! ok)
            return;

        // A file that is already gone counts as deleted. Only one that exists and cannot be
        // removed stops here, with list and index unchanged.
        if (file.exists() && ! file.deleteFile())
        {
            if (safeThis->showMessage)
                safeThis->showMessage ("Delete preset", "The preset could not be deleted.");
            return;
        }

        auto& window = *safeThis;
        window.presetMenu.scanFolder (window.processor.getSettings().getPresetsPath());
        // The old index means nothing in the new list. With -1, whichever entry selectPrevious
        // lands on differs from it and passes the test in comboBoxChanged.
        window.processor.currentPresetIndex = -1.0f;
        window.presetMenu.selectPrevious();
    };

    const juce::String title ("Delete preset");
    const auto message = "Do you want to permanently delete " + file.getFileNameWithoutExtension() + "?";

    askOkCancel (confirm, juce::MessageBoxIconType::NoIcon, title, message, this, whenAnswered);
}

//==============================================================================
juce::String SK_Ulmaroom_Window::getHoveredParameterID() const
{
    // Runs from the last knob down, so if two flags were set the later knob in the table would
    // win. No hovered knob gives an empty string.
    for (int i = knobs.size(); --i >= 0;)
        if (knobHovered[i])
            return processor.getParameterAt (L::knobs[(size_t) i].parameter)->paramID;

    return {};
}

FilmStripKnob* SK_Ulmaroom_Window::knobForParameter (const juce::String& id) const
{
    // Finds knobs only: the id of a switch, or an unknown one, gives nullptr, which callers have
    // to expect.
    for (size_t i = 0; i < L::knobs.size(); ++i)
        if (id == P::table[(size_t) L::knobs[i].parameter].id)
            return knobs[(int) i];

    return nullptr;
}

juce::String SK_Ulmaroom_Window::valueCaptionFor (const juce::String& id) const
{
    for (size_t i = 0; i < L::knobs.size(); ++i)
    {
        const auto& row = L::knobs[i];

        if (id != P::table[(size_t) row.parameter].id)
            continue;

        // PARAM1 and PARAM2 change their meaning with the algorithm, so their captions come from
        // the members that updateParamCaptions keeps. The other knobs have a fixed caption in the
        // table.
        const juce::String caption = row.parameter == P::PARAM1 ? param1Caption
                                   : row.parameter == P::PARAM2 ? param2Caption
                                                                : juce::String (row.caption);
        // This caption stands alone, with no value after it.
        if (caption == "N/A")
            return caption;

        auto* knob = knobs[(int) i];
        return caption + knob->getTextFromValue (processor.getParameterAt (row.parameter)->getValue());
    }

    return {};
}

void SK_Ulmaroom_Window::updateValueCaptions()
{
    auto id = getHoveredParameterID();

    // A hovered knob comes first and the parameter changed last comes second. If neither gives an
    // id that belongs to a knob, valueCaptionFor returns an empty string and the line is cleared.
    if (id.isEmpty())
    {
        const int last = processor.lastChangedParameterIndex.load();

        if (juce::isPositiveAndBelow (last, (int) P::count))
            id = P::table[(size_t) last].id;
    }

    paramLabel.setText (valueCaptionFor (id), juce::dontSendNotification);
}

void SK_Ulmaroom_Window::updateParamCaptions (bool force)
{
    const int a = processor.getAlgorithmIndex();

    // Without force the captions and pictures are exchanged only when the algorithm has changed,
    // which saves a repaint on each refresh. An index outside the table leaves them as they were.
    if ((a != lastAlgorithm || force) && juce::isPositiveAndBelow (a, (int) P::numAlgorithms))
    {
        const auto& row = L::algorithmCaptions[(size_t) a];
        param1Caption = row.param1;
        param2Caption = row.param2;
        param1CaptionImage.setImage (captionPicture (row.picture1));
        param2CaptionImage.setImage (captionPicture (row.picture2));
        repaint();
    }

    lastAlgorithm = a;
}

//==============================================================================
void SK_Ulmaroom_Window::refreshFromProcessor()
{
    // The constructor may have read the preset before the host restored its session, so a window
    // opened on a new processor syncs the menu once more. The flag is cleared, and later refreshes
    // skip this.
    if (processorJustCreated)
    {
        syncPresetMenu();
        repaint();
        processorJustCreated = false;
    }

    // Carries a control's lock from its menu's parameter to processor.lockFlags, which randomize
    // reads. An "unlock all" request is served first, so the value copied afterwards is already
    // the unlocked one.
    auto copyLock = [this] (SK_ControlContextualMenu* menu)
    {
        if (menu == nullptr)
            return;

        if (menu->unlockAllRequested)
            unlockAllControls();

        if (auto* parameter = menu->getParameter())
            if (juce::isPositiveAndBelow (parameter->getParameterIndex(), (int) processor.lockFlags.size()))
                processor.lockFlags[(size_t) parameter->getParameterIndex()] = parameter->locked;
    };

    for (int i = knobs.size(); --i >= 0;)
        copyLock (knobs[i]->contextMenu.get());

    for (int i = switches.size(); --i >= 0;)
        copyLock (switches[i]->contextMenu.get());

    if (processor.isNewsfeedEnabled())
    {
        const auto news = processor.getNewsItems();

        // The list is handed over once per window, as soon as the processor has any items. The
        // flag keeps later refreshes from setting it and repainting each time.
        if (! news.isEmpty() && ! newsListPassed)
        {
            newsFeed->fetchedNews = news;
            newsFeed->setUnreadCount (processor.getUnreadNewsCount());
            newsFeed->repaint();
            newsListPassed = true;
            newsFeed->setNewsCache (processor.getNewsCacheEntries());
        }

        // The first opening of the news menu marks everything read. The count is fetched again
        // after markAllNewsRead, since the one shown before is out of date by then.
        if (newsFeed->newsMenuOpened && ! newsMarkedRead)
        {
            processor.markAllNewsRead();
            newsFeed->setUnreadCount (processor.getUnreadNewsCount());
            newsFeed->repaint();
            newsMarkedRead = true;
            newsFeed->setNewsCache (processor.getNewsCacheEntries());
            repaint();
        }
    }

    pluginVersion.setText (versionText(), juce::dontSendNotification);
    // This and the control updates below send no notification. Otherwise a change coming from the
    // processor would return through the listeners as if the user had made it, and for this menu
    // it would mark the preset as modified.
    algoMenu.setSelectedId (processor.getAlgorithmIndex() + 1, juce::dontSendNotification);
    processor.algorithmLayoutChanged = false;

    for (size_t i = 0; i < L::knobs.size(); ++i)
        knobs[(int) i]->setValue (processor.getParameterAt (L::knobs[i].parameter)->getValue(), juce::dontSendNotification);

    for (size_t i = 0; i < L::switches.size(); ++i)
        switches[(int) i]->setToggleState (processor.getParameterAt (L::switches[i].parameter)->getValue() > 0.5f,
                                           juce::dontSendNotification);

    // The captions must be renewed before the value line, because valueCaptionFor reads
    // param1Caption and param2Caption and would otherwise show the previous algorithm's names for
    // one refresh.
    updateParamCaptions (false);
    updateValueCaptions();
}

//==============================================================================
void SK_Ulmaroom_Window::syncControlLocks()
{
    // The opposite direction of copyLock in refreshFromProcessor: here the processor's flags go to
    // the parameters. It has to run before the first refresh, which would otherwise overwrite the
    // stored flags with whatever the parameters hold.
    auto syncMenu = [this] (SK_ControlContextualMenu* menu)
    {
        if (menu == nullptr || menu->getParameter() == nullptr)
            return;

        const int index = menu->getParameter()->getParameterIndex();

        if (juce::isPositiveAndBelow (index, (int) processor.lockFlags.size()))
            menu->getParameter()->locked = processor.lockFlags[(size_t) index];
    };

    for (auto* k : knobs)      syncMenu (k->contextMenu.get());
    for (auto* s : switches)   syncMenu (s->contextMenu.get());
}

void SK_Ulmaroom_Window::unlockAllControls()
{
    // Clears the locks and also each menu's request, the one that asked included, so that the next
    // refresh does not unlock everything again. processor.lockFlags is not written here; copyLock
    // brings the change over.
    auto unlockMenu = [] (SK_ControlContextualMenu* menu)
    {
        if (menu == nullptr)
            return;

        if (auto* parameter = menu->getParameter())
            parameter->locked = false;

        menu->unlockAllRequested = false;
    };

    for (int i = knobs.size(); --i >= 0;)      unlockMenu (knobs[i]->contextMenu.get());
    for (int i = switches.size(); --i >= 0;)   unlockMenu (switches[i]->contextMenu.get());
}

} // namespace sonderik
