// Kestrane window: pages, drawing and the periodic refresh.
#include "KestraneWindowControls.h"

#include "SK_Product.h"

#include <cstring>

namespace L = KestraneWindowLayout;
namespace P = KestraneParameters;

// Hides the body controls, then places and shows those in the page's row, and composes the
// background. An invalid page number, or a call before productControls exists, leaves the present
// page as it is.
void SK_Plugin_Window::showPage (int page)
{
    if (! juce::isPositiveAndBelow (page, (int) L::numPages) || productControls == nullptr)
        return;

    // refreshFromProcessor reads this to decide which controls to update.
    currentPage = page;
    auto& c = *productControls;
    const auto& row = L::pages[(size_t) page];

    // Hiding comes first, because a control shared by two pages must end up visible at its new
    // place while those of the former page alone stay hidden.
    for (auto& [name, control] : c.body)
        control->setVisible (false);

    for (int i = 0; i < row.count; ++i)
    {
        const auto& place = row.places[i];
        auto* control = c.find (place.name);

        if (control == nullptr)
            continue;

        int width = place.width, height = place.height;

        // The width alone marks a knob that takes its size from the strip; the height is then
        // replaced too. The factor 1 gives the frame size in design units, like the other bounds.
        if (auto* knob = dynamic_cast<sonderik::FilmStripKnob*> (control); knob != nullptr && width == L::frame)
        {
            width = knob->getFrameWidth (1.0f);
            height = knob->getFrameHeight (1.0f);
        }

        control->setBounds (place.x, place.y, width, height);
        control->setVisible (true);
    }

    // One picture under the page: the header strip with the page's background over it.
    backgroundImage = juce::Image (juce::Image::ARGB, SK_ProductWindow::designWidth, SK_ProductWindow::designHeight, true);
    {
        // The inner block ends the Graphics object, and with it the drawing, before the repaint is
        // asked for.
        juce::Graphics g (backgroundImage);

        if (c.headerStrip.isValid())
            g.drawImageAt (c.headerStrip, 0, 0);

        if (c.pageImages[(size_t) page].isValid())
            g.drawImageAt (c.pageImages[(size_t) page], 0, 0);
    }

    repaint();
}

void KestraneWindow::updateEchoModeImage (SK_Plugin_Window& window)
{
    if (window.productControls == nullptr)
        return;

    auto& c = *window.productControls;
    const int mode = window.processor.echoMode.load (std::memory_order_relaxed);

    // A mode outside the four pictures leaves the last caption in place.
    if (juce::isPositiveAndBelow (mode, (int) c.echoModeImages.size()))
        c.echoTimeModeBg.setImage (c.echoModeImages[(size_t) mode], 1.0f);
}

//==============================================================================
void SK_Plugin_Window::refreshFromProcessor()
{
    if (productControls == nullptr)
        return;

    // Runs the other way from the rest of this method: the locks go from the window to the
    // processor.
    copyControlLocksToProcessor();

    if (processor.isNewsfeedEnabled())
        syncNewsBell (processor.isNewsfeedReady());

    pluginVersion->setText (SK_Product::name() + " - v" + SK_Product::version(),
                            juce::dontSendNotification);

    // Values here are normalised, 0 to 1, as the knobs are.
    auto value = [this] (int index) { return processor.getParameterAt (index)->getValue(); };
    hqButton->setToggleState (value (P::hq) >= 0.5f, juce::dontSendNotification);

    auto& c = *productControls;

    auto showKnob = [&c, &value] (const L::Knob& row)
    {
        // A row whose slider can't be found is skipped. Like the other updates it sends no
        // notification, so showing a value doesn't come back as an edit by the user.
        if (auto* knob = dynamic_cast<juce::Slider*> (c.find (row.id)))
            knob->setValue (value (row.parameter), juce::dontSendNotification);
    };

    auto showEchoMode = [this, &c]
    {
        // ComboBox IDs start at 1, since 0 means that nothing is selected: mode 0 is ID 1 and mode
        // 3 is ID 4.
        c.echoTimeMode.setSelectedId (processor.echoMode.load (std::memory_order_relaxed) + 1, juce::dontSendNotification);
    };

    auto showModulationSwitches = [this, &c, &value]
    {
        c.modRateSyncButton->setToggleState (value (P::lfoRateMode) >= 0.5f, juce::dontSendNotification);
        c.modBoostButton->setToggleState (processor.modBoost.load (std::memory_order_relaxed), juce::dontSendNotification);
    };

    // Only controls of the visible page are brought up to date; the others wait until their page
    // is current.
    switch (currentPage)
    {
        case L::mainPage:
            KestraneWindow::updateEchoModeImage (*this);

            for (const auto& row : L::mainKnobs)
            {
                showKnob (row);

                // Compares the text, not the pointers. The name occurs once in the table, so the
                // selector is set once per refresh.
                if (std::strcmp (row.id, "MODAMT") == 0)
                    showEchoMode();
            }

            showModulationSwitches();
            break;

        case L::erPage:
            // Rows 10 to 14 are ER12, ER34, ER56, ER78 and ERMIX.
            for (size_t k = 10; k < 15; ++k)
                showKnob (L::mainKnobs[k]);

            for (int n = 0; n < P::numErTaps; ++n)
                showKnob (L::erTimeKnob (n));
            break;

        case L::diffusionPage:
            showKnob (L::mainKnobs[15]);

            for (int n = 0; n < P::numDiffusers; ++n)
                showKnob (L::diffuserTimeKnob (n));

            // A mute shows as on for whatever is not exactly 0, matching the click, which turns
            // such a value off: 0.5 is lit, and a click makes it 0.
            for (int n = 0; n < P::numDiffusers; ++n)
                c.tapMuteButtons[(size_t) n]->setToggleState (value (L::muteParameter (n)) != 0.0f, juce::dontSendNotification);
            break;

        case L::echoPage:
            // Rows 16 to 21, ECHO to MODAMT; a knob appended to mainKnobs would be included as
            // well.
            for (size_t k = 16; k < L::mainKnobs.size(); ++k)
                showKnob (L::mainKnobs[k]);

            showEchoMode();
            c.modRateSyncButton->setToggleState (value (P::lfoRateMode) >= 0.5f, juce::dontSendNotification);

            for (const auto& row : L::eqKnobs)
                showKnob (row);
            break;

        default:
            break;
    }
}
