// Dravik Morrel window: page switching, page layout, meters and the periodic refresh.
#include "MorrelWindowControls.h"

#include "SK_Product.h"

namespace L = MorrelWindowLayout;

// The width is measured against the default entry of editorSizes, 700, and multiplied by the
// square of pictureScale. A window 1050 wide gives 1050 / 700 = 1.5 before that square.
float MorrelWindow::pageScaleX (const juce::Component& window)
{
    const float scaleX = (float) window.getWidth() / (float) SK_ProductWindow::editorSizes[1].width;
    return (float) (scaleX * L::pictureScale * L::pictureScale);
}

// Kept apart from the horizontal factor because the two can differ slightly: the big size gives
// 922 / 615, about 1.499, against 1.5 across.
float MorrelWindow::pageScaleY (const juce::Component& window)
{
    const float scaleY = (float) window.getHeight() / (float) SK_ProductWindow::editorSizes[1].height;
    return (float) (scaleY * L::pictureScale * L::pictureScale);
}

namespace
{
    bool fxLoopOn (SK_WindowProcessor& processor)
    {
        return processor.getParameterAt (MorrelParameters::MRFX)->getValue() >= 0.5f;
    }

    void updateCabinetLights (SK_WindowProcessor& processor, SK_ProductWindowControls& c)
    {
        // The plain value truncated; anything outside the seven lights none.
        const float plain = processor.getParameterAt (MorrelParameters::CABSEL)->getRawValue();
        // The range test comes before the cast, because -0.5 would truncate to 0 and light the
        // first lamp. A NaN fails both comparisons and also ends as -1.
        const int selected = plain >= 0.0f && plain < 7.0f ? (int) plain : -1;

        for (int i = 0; i < L::numControls; ++i)
            if (L::controls[i].shows == L::Shows::cabinet)
                if (auto* lamp = c.rowAs<SK_Animation> (i))
                    lamp->setValue (L::controls[i].index == selected ? 1.0 : 0.0, juce::dontSendNotification);
    }
}

// Hides every page, shows the chosen one, then sizes its background and controls for the current
// window. It also serves as the re-layout step when refreshFromProcessor swaps the preamp picture.
void SK_Plugin_Window::showPage (int page)
{
    // An index outside the pages, or a set of page lists that is not complete, falls back to the
    // preamp page.
    if (! juce::isPositiveAndBelow (page, L::numPages) || (int) pageComponents.size() != L::numPages)
        page = L::preampPage;

    for (auto& list : pageComponents)
        for (auto* component : list)
            component->setVisible (false);

    // Leaving here keeps all listed components hidden and currentPage unchanged.
    if (productControls == nullptr || (size_t) page >= pageComponents.size())
        return;

    for (auto* component : pageComponents[(size_t) page])
        component->setVisible (true);

    processor.setCurrentPage (page);
    currentPage = page;

    auto& c = *productControls;
    const float sx = MorrelWindow::pageScaleX (*this), sy = MorrelWindow::pageScaleY (*this);

    // The preamp entry holds whichever of its two pictures refreshFromProcessor put there last.
    auto& picture = c.pageImages[(size_t) page];
    auto& background = c.pageBackgrounds[(size_t) page];
    background.setImage (picture, sx);
    const int w = (int) ((float) picture.getWidth() * sx), h = (int) ((float) picture.getHeight() * sy);
    background.setSize (w, h);
    // Centring works from the component's present size, so it has to follow setSize.
    background.setCentrePosition (getWidth() / 2, getHeight() / 2);

    const bool fxLoop = fxLoopOn (processor);

    for (int i = 0; i < L::numControls; ++i)
    {
        const auto& row = L::controls[i];
        auto* control = c.rows[(size_t) i];

        if (row.page != page || control == nullptr)
            continue;

        control->setBounds (row.x, row.y, (int) ((float) row.width * sx), (int) ((float) row.height * sy));

        // This must come after the loop that made the whole page visible, or the control would
        // reappear while the FX loop is on.
        if (row.hiddenWithFxLoop)
            control->setVisible (! fxLoop);
    }

    if (page == L::cabinetPage)
        updateCabinetLights (processor, c);

    // The meters at the sides belong to no page; the shared layout knows none,
    // so they are placed with the page.
    const auto& m = L::inputMeter;
    c.inputLevelMeter.setBounds (m.x, m.y, m.width, m.height);
    c.outputLevelMeter.setBounds (getWidth() - L::outputMeterFromRight, m.y, m.width, m.height);

    repaint();
}

//==============================================================================
namespace
{
    // The first two cases differ at exactly 0.5, which is on for onFromHalf and off for
    // onAboveHalf. Rows that show a value or a cabinet are no switches and give false.
    bool isOn (float value, L::Shows shows) noexcept
    {
        switch (shows)
        {
            case L::Shows::onFromHalf:     return value >= 0.5f;
            case L::Shows::onAboveHalf:    return value > 0.5f;
            case L::Shows::offFromHalf:    return value < 0.5f;
            case L::Shows::onWhenNonZero:  return value != 0.0f;
            case L::Shows::value:
            case L::Shows::cabinet:
            case L::Shows::nothing:
            default:                        return false;
        }
    }
}

// Pulls processor state into the controls without notifying listeners, so a refresh is not taken
// for a user's edit. Needs productControls to exist. Among the table's rows, those of the current
// page are updated.
void SK_Plugin_Window::refreshFromProcessor()
{
    if (presetResyncPending)
    {
        syncPresetMenu();
        repaint();
        presetResyncPending = false;
    }

    copyControlLocksToProcessor();

    syncNewsBell (processor.hasUnreadNews());

    pluginVersion->setText (" - v" + SK_Product::version(), juce::dontSendNotification);

    auto value = [this] (int index) { return processor.getParameterAt (index)->getValue(); };

    hqButton->setToggleState (value (MorrelParameters::HQ) >= 0.5f, juce::dontSendNotification);

    auto& c = *productControls;

    for (int i = 0; i < L::numControls; ++i)
    {
        const auto& row = L::controls[i];
        auto* control = c.rows[(size_t) i];

        // Cabinet lamps are skipped because they follow the shared CABSEL value and their own
        // index; updateCabinetLights sets them further down.
        if (row.page != currentPage || control == nullptr || row.shows == L::Shows::nothing
            || row.shows == L::Shows::cabinet)
            continue;

        const float v = value (row.parameter);

        if (row.kind == L::Kind::button)
        {
            // The casts are unchecked, so a row's kind must match the component stored for it in
            // c.rows.
            static_cast<juce::Button*> (static_cast<sonderik::SK_ImageButton*> (control))
                ->setToggleState (isOn (v, row.shows), juce::dontSendNotification);
            continue;
        }

        // A value row passes the parameter through, so 0.7 shows as 0.7; a switch row with
        // onFromHalf turns the same 0.7 into 1.0, its lit frame.
        const double shown = row.shows == L::Shows::value ? (double) v : (isOn (v, row.shows) ? 1.0 : 0.0);
        auto* slider = row.kind == L::Kind::knob ? static_cast<juce::Slider*> (static_cast<sonderik::FilmStripKnob*> (control))
                                                 : static_cast<juce::Slider*> (static_cast<SK_Animation*> (control));
        slider->setValue (shown, juce::dontSendNotification);
    }

    // A change made while another page is up is caught by the first refresh after the preamp page
    // returns, since fxLoopShown still holds the old state.
    if (currentPage == L::preampPage && fxLoopOn (processor) != c.fxLoopShown)
    {
        c.fxLoopShown = fxLoopOn (processor);
        // The picture is swapped before showPage, which reads pageImages to set and size the
        // background.
        c.pageImages[(size_t) L::preampPage] = c.fxLoopShown ? c.preampFxLoopImage : c.preampImage;
        showPage (currentPage);
    }

    if (currentPage == L::cabinetPage)
        updateCabinetLights (processor, c);

    inKnob->setValue (value (MorrelParameters::IGAIN), juce::dontSendNotification);
    outKnob->setValue (value (MorrelParameters::OGAIN), juce::dontSendNotification);

    for (auto* button : c.sectionButtons)
        button->updateLitState (L::sectionLitThreshold);

    // The IN and OUT captions show the gain while its knob is dragged or hovered.
    auto caption = [] (juce::Label* label, sonderik::SK_ColorKnob& knob, SK_NewFloatParameter& parameter, const char* name)
    {
        if (label != nullptr)
            label->setText (knob.isHoverActive()
                                ? parameter.getText (parameter.getValue(), 2) : juce::String (name),
                            juce::dontSendNotification);
    };

    caption (inCaption, *inKnob, *processor.getParameterAt (MorrelParameters::IGAIN), "IN");
    caption (outCaption, *outKnob, *processor.getParameterAt (MorrelParameters::OGAIN), "OUT");
}
