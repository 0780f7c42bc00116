// Brontel Z9300 window: page switching, page layout and the periodic refresh.
#include "Z9300WindowControls.h"

#include "SK_Product.h"

namespace L = Z9300WindowLayout;

// Hides the lists of all pages before showing one, so a component listed on two pages stays
// visible if the new page has it. Bounds are set for the shown page alone; refreshFromProcessor()
// then follows currentPage.
void SK_Plugin_Window::showPage (int page)
{
    // The page lists exist only for the six pages; anything else (a damaged
    // state, say) shows the amp.
    if (! juce::isPositiveAndBelow (page, L::numPages) || (int) pageComponents.size() != L::numPages)
        page = L::ampPage;

    for (auto& list : pageComponents)
        for (auto* component : list)
            component->setVisible (false);

    // The size is checked again because the fallback above also picks the amp page when the number
    // of lists is wrong. Returning here leaves the listed components hidden and currentPage
    // unchanged.
    if (productControls == nullptr || (size_t) page >= pageComponents.size())
        return;

    for (auto* component : pageComponents[(size_t) page])
        component->setVisible (true);

    processor.setCurrentPage (page);
    currentPage = page;

    auto& c = *productControls;
    const auto& pageRow = L::pages[(size_t) page];
    auto& background = c.pageBackgrounds[(size_t) page];
    background.setImage (c.pageImages[(size_t) page], 1.0f);
    background.setBounds (pageRow.x, pageRow.y, pageRow.width, pageRow.height);

    // The amp page moves with its background.
    const int dy = page == L::ampPage ? background.getY() - pageRow.y : 0;

    // c.rows runs parallel to L::controls: entry i is the component of table row i, and a null
    // entry is skipped. The two must keep the same order.
    for (int i = 0; i < L::numControls; ++i)
    {
        const auto& row = L::controls[i];

        if (row.page == page)
            if (auto* control = c.rows[(size_t) i])
                control->setBounds (row.x, row.y + dy, row.width, row.height);
    }

    if (page == L::cabinetPage)
        for (size_t side = 0; side < c.cabinetBrowsers.size(); ++side)
            if (auto* browser = c.cabinetBrowsers[side])
                browser->setBounds (L::cabinetBrowsers[side].x, L::cabinetBrowsers[side].y,
                                    L::cabinetBrowsers[side].width, L::cabinetBrowsers[side].height);

    if (page == L::tenBandPage && c.tenBandPresetBar != nullptr)
        c.tenBandPresetBar->setBounds (L::tenBandPresetBar.x, L::tenBandPresetBar.y,
                                       L::tenBandPresetBar.width, L::tenBandPresetBar.height);

    if (page == L::fiveBandPage && c.fiveBandPresetBar != nullptr)
        sonderik::SK_EffectsPresetToolbar::placeScaled (*c.fiveBandPresetBar, L::fiveBandPresetBarScale,
                                                        L::fiveBandPresetBarScale);

    repaint();
}

//==============================================================================
namespace
{
    // The first two cases split at 0.5 without gap or overlap: exactly 0.5 is on for onFromHalf
    // and off for onBelowHalf. The last three have no switching point and give false.
    bool isOn (float value, L::Shows shows) noexcept
    {
        switch (shows)
        {
            case L::Shows::onFromHalf:     return value >= 0.5f;
            case L::Shows::onBelowHalf:    return value < 0.5f;
            case L::Shows::onWhenNonZero:  return value != 0.0f;
            case L::Shows::value:
            case L::Shows::nothing:
            case L::Shows::gateAttenuating:
            default:                        return false;
        }
    }
}

// Pulls the processor's state into the window. Knobs and buttons are set with
// dontSendNotification, so a refresh does not reach their listeners as if the user had moved them.
void SK_Plugin_Window::refreshFromProcessor()
{
    if (presetResyncPending)
    {
        syncPresetMenu();
        repaint();
        presetResyncPending = false;
    }

    copyControlLocksToProcessor();

    if (processor.isNewsfeedEnabled())
        syncNewsBell (processor.isNewsfeedReady());

    pluginVersion->setText ("v" + SK_Product::version(), juce::dontSendNotification);

    auto value = [this] (int index) { return processor.getParameterAt (index)->getValue(); };

    hqButton->setToggleState (value (Z9300Parameters::HQ) >= 0.5f, juce::dontSendNotification);

    auto& c = *productControls;

    for (int i = 0; i < L::numControls; ++i)
    {
        const auto& row = L::controls[i];
        auto* control = c.rows[(size_t) i];

        // Controls of other pages keep their old state until the first refresh after their page is
        // shown. Rows that show nothing leave before shownParameter is used as an index.
        if (row.page != currentPage || control == nullptr || row.shows == L::Shows::nothing)
            continue;

        const float v = value (row.shownParameter);

        if (row.kind == L::Kind::button)
        {
            // row.kind alone makes this downcast valid, with no check at run time, so the table
            // must match the component types.
            static_cast<juce::Button*> (static_cast<sonderik::SK_ImageButton*> (control))
                ->setToggleState (isOn (v, row.shows), juce::dontSendNotification);
            continue;
        }

        // With v = 0.2, a value row shows 0.2, an onBelowHalf row 1.0 and an onFromHalf row 0.0.
        double shown = v;

        if (row.shows == L::Shows::gateAttenuating)
            shown = processor.isGateAttenuating() ? 1.0 : 0.0;
        else if (row.shows != L::Shows::value)
            shown = isOn (v, row.shows) ? 1.0 : 0.0;

        auto* slider = row.kind == L::Kind::knob ? static_cast<juce::Slider*> (static_cast<sonderik::FilmStripKnob*> (control))
                                                 : static_cast<juce::Slider*> (static_cast<SK_Animation*> (control));
        slider->setValue (shown, juce::dontSendNotification);
    }

    // The flag is cleared only after a bar has synced. A section reloaded while another page is
    // open therefore stays pending until its own page is shown.
    auto syncSectionBar = [] (sonderik::SK_EffectsPresetToolbar* bar, SK_EffectsPresetSection& section)
    {
        if (bar != nullptr && section.reloadPending)
        {
            bar->syncMenu();
            section.reloadPending = false;
        }
    };

    if (currentPage == L::tenBandPage)   syncSectionBar (c.tenBandPresetBar, processor.eqTenSection);
    if (currentPage == L::fiveBandPage)  syncSectionBar (c.fiveBandPresetBar, processor.eqFiveSection);

    if (currentPage == L::cabinetPage)
        for (auto* browser : c.cabinetBrowsers)
            if (browser != nullptr)
                browser->syncToCurrentFile();

    // These two knobs and the section buttons are updated whichever page is open.
    inKnob->setValue (value (Z9300Parameters::IGAIN), juce::dontSendNotification);
    outKnob->setValue (value (Z9300Parameters::OGAIN), juce::dontSendNotification);

    for (auto* button : c.sectionButtons)
        button->updateLitState (L::sectionLitThreshold);
}
