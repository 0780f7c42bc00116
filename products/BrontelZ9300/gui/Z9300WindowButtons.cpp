// Brontel Z9300 window: buttons, reset, randomize and the control map.
#include "Z9300WindowControls.h"
#include "SK_WindowHelpers.h"

#include "SK_GuardedReader.h"
#include "SK_StandaloneServices.h"
#include "SK_StateXml.h"

#include <algorithm>

namespace L = Z9300WindowLayout;

namespace
{
    // Accepts a file only if it parses as XML and carries the state tag. A failed parse comes back
    // as null and counts as no preset, so the reset can stop before it loads anything.
    bool isPresetFile (const juce::File& file)
    {
        const auto xml = SK_GuardedReader::parseXmlFile (file);
        return xml != nullptr && SK_StateXml::hasStateTag (*xml);
    }
}

// Finds the parameter a slider edits, or null if there is none. The two gain knobs are matched by
// pointer first, so they resolve even while productControls is null; other sliders are looked up
// through their table row.
juce::AudioProcessorParameter* SK_Plugin_Window::getParameterForComponent (juce::Slider* slider)
{
    // Without this test a null slider would match inKnob or outKnob while that pointer is empty,
    // and would be given a gain parameter.
    if (slider == nullptr)
        return nullptr;

    if (slider == inKnob.get())   return processor.getParameterAt (Z9300Parameters::IGAIN);
    if (slider == outKnob.get())  return processor.getParameterAt (Z9300Parameters::OGAIN);

    if (productControls == nullptr)
        return nullptr;

    const int row = productControls->rowOf (slider);

    // rowOf returns -1 for a slider outside the table, so the range test has to come before the
    // table access. Knob rows carry a real parameter index, while other kinds may hold
    // noParameter.
    if (row < 0 || L::controls[row].kind != L::Kind::knob)
        return nullptr;

    return processor.getParameterAt (L::controls[row].parameter);
}

// Writes the band's table value to NGBAND and then notifies the listeners: band 0 gives 1.0, band
// 1 gives 0.5 and band 2 gives 0.0.
void Z9300Window::setNoiseGateBand (SK_Plugin_Window& window, int bandIndex)
{
    if (! juce::isPositiveAndBelow (bandIndex, (int) L::noiseBandValues.size()))
        return;

    const float value = L::noiseBandValues[(size_t) bandIndex];
    auto* band = window.processor.getParameterAt (Z9300Parameters::NGBAND);
    band->setValue (value);
    band->sendValueChangedMessageToListeners (value);
}

//==============================================================================
void SK_Plugin_Window::buttonClicked (juce::Button* button)
{
    if (button == nullptr)
        return;

    // Inverts the parameter's current value and ignores the button's own toggle state: 0.8 becomes
    // 0, 0.3 becomes 1.
    auto toggleParameter = [this] (int index)
    {
        auto* parameter = processor.getParameterAt (index);
        setParameterFromUI (parameter, parameter->getValue() > 0.5f ? 0.0f : 1.0f);
    };

    if (handlePresetBarButton (button))
        return;

    if (button == randButton.get())
    {
        for (auto* p : processor.getParameters())
        {
            // Drawn before the exclusion tests, so each parameter uses up one random number and a
            // lock does not shift the values that later parameters receive.
            const float r = randomGenerator.nextFloat();
            const int index = p->getParameterIndex();
            const bool excluded = std::find (L::notRandomized.begin(), L::notRandomized.end(), index) != L::notRandomized.end();
            // An index past the end of parameterLocks counts as unlocked.
            const bool locked = juce::isPositiveAndBelow (index, (int) processor.parameterLocks.size())
                                && processor.parameterLocks[(size_t) index];

            if (! excluded && ! locked)
            {
                p->setValue (r);
                p->sendValueChangedMessageToListeners (r);
            }
        }

        processor.getSettings().presetModified = true;
        presetMenu->setModified (true);
        return;
    }

    if (button == resetButton.get())
    {
        // The callback holds a weak pointer, so an answer that arrives after the window is deleted
        // does nothing.
        juce::Component::SafePointer<SK_Plugin_Window> safeThis (this);

        auto whenAnswered = [safeThis] (bool ok)
        {
            if (safeThis == nullptr || ! ok)
                return;

            auto& window = *safeThis;
            auto& menu = *window.presetMenu;

            // With an index outside the list, such as -1, there is nothing to reload and the
            // modified mark stays as it is.
            if (! juce::isPositiveAndBelow (menu.currentIndex, menu.presetPaths.size()))
                return;

            // Only a preset that was really reloaded is clean again.
            const juce::File file (menu.presetPaths[menu.currentIndex]);

            if (! isPresetFile (file))
                return;

            window.processor.loadPresetFile (file);
            window.processor.getSettings().presetModified = false;
            menu.setModified (false);
        };

        askOkCancel (confirm, juce::MessageBoxIconType::QuestionIcon,
                     Z9300Window::resetTitle, Z9300Window::resetMessage, this, whenAnswered);
        return;
    }

    if (button == hqButton.get())
    {
        // Here the button's toggle state supplies the new value, whereas the table's toggle
        // buttons invert the parameter.
        const float value = button->getToggleState() ? 1.0f : 0.0f;
        auto* hq = processor.getParameterAt (Z9300Parameters::HQ);
        hq->setValue (value);
        hq->sendValueChangedMessageToListeners (value);
        return;
    }

    if (productControls == nullptr)
        return;

    const int row = productControls->rowOf (button);

    if (row < 0)
        return;

    const auto& control = L::controls[row];

    switch (control.click)
    {
        case L::Click::toggleParameter:
            toggleParameter (control.parameter);
            break;

        case L::Click::cabinetPower:
        {
            toggleParameter (control.parameter);

            // Both names must exist in the control table, because the result of rowNamed is used
            // as an index without a check.
            auto* powerA = productControls->rows[(size_t) SK_ProductWindowControls::rowNamed ("cabPowerButton0")];
            auto* powerB = productControls->rows[(size_t) SK_ProductWindowControls::rowNamed ("cabPowerButton1")];
            // One lit switch is enough for CAB: A off and B on gives 1.0, both off gives 0.0.
            const bool anyOn = static_cast<sonderik::SK_ImageButton*> (powerA)->getToggleState()
                            || static_cast<sonderik::SK_ImageButton*> (powerB)->getToggleState();
            setParameterFromUI (processor.getParameterAt (Z9300Parameters::CAB), anyOn ? 1.0f : 0.0f);
            break;
        }

        case L::Click::cabinetHome:
        case L::Click::cabinetUp:
        case L::Click::cabinetDown:
            // The mask keeps the index at 0 or 1 for the two-entry array, and a null browser is
            // skipped.
            if (auto* browser = productControls->cabinetBrowsers[(size_t) (control.side & 1)])
            {
                if (control.click == L::Click::cabinetHome)
                    browser->showImpulseFolder();
                else
                    browser->selectAdjacent (control.click == L::Click::cabinetDown);
            }
            break;

        case L::Click::noiseBand:     // handled by the button's own click handler
        case L::Click::nothing:
        default:
            break;
    }
}

//==============================================================================
namespace Z9300Window
{
    void openAudioSettings()
    {
        SK_StandaloneServices::showAudioSettings();
    }
}
