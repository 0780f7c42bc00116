// Dravik Morrel window: buttons, reset, randomize and the control map.
#include "MorrelWindowControls.h"
#include "SK_WindowHelpers.h"

namespace L = MorrelWindowLayout;

// Connects the window's widgets to processor parameters. A click passes through buttonClicked as a
// chain of tests, in the order preset bar, random, reset, HQ and then the control table, and the
// first match ends it. Sliders are resolved by getParameterForComponent, which checks the two gain
// knobs by pointer before it turns to the table. Both paths use rowOf on the shared record, so a
// page widget works only if construction stored it there.
juce::AudioProcessorParameter* SK_Plugin_Window::getParameterForComponent (juce::Slider* slider)
{
    if (slider == nullptr)
        return nullptr;

    if (slider == inKnob.get())   return processor.getParameterAt (MorrelParameters::IGAIN);
    if (slider == outKnob.get())  return processor.getParameterAt (MorrelParameters::OGAIN);

    if (productControls == nullptr)
        return nullptr;

    const int row = productControls->rowOf (slider);

    // Lights are sliders with table rows too, and often name a parameter they merely show; the
    // kind test keeps them from being taken for its control.
    if (row < 0 || L::controls[row].kind != L::Kind::knob)
        return nullptr;

    return processor.getParameterAt (L::controls[row].parameter);
}

//==============================================================================
namespace
{
    // Switches, cabinet buttons, HQ and random write without a gesture.
    void writeWithoutGesture (juce::AudioProcessorParameter& parameter, float value)
    {
        // setValue alone tells no listener, so the second call reports the change. The value is
        // normalised, 0 to 1.
        parameter.setValue (value);
        parameter.sendValueChangedMessageToListeners (value);
    }
}

void SK_Plugin_Window::buttonClicked (juce::Button* button)
{
    if (button == nullptr)
        return;

    if (handlePresetBarButton (button))
        return;

    if (button == randButton.get())
    {
        // One draw per parameter, also for those the processor leaves alone
        // (locked, or one of those never randomised).
        for (auto* p : processor.getParameters())
        {
            const float r = randomGenerator.nextFloat();
            processor.randomiseParameter (dynamic_cast<SK_NewFloatParameter*> (p), r);
        }

        // The settings flag and the menu's mark go together; a successful reset clears both.
        processor.getSettings().presetModified = true;
        presetMenu->setModified (true);
        return;
    }

    if (button == resetButton.get())
    {
        // The answer may come after the window has closed; the safe pointer then reads null and
        // the callback does nothing.
        juce::Component::SafePointer<SK_Plugin_Window> safeThis (this);

        auto whenAnswered = [safeThis] (bool ok)
        {
            if (safeThis == nullptr || ! ok)
                return;

            auto& window = *safeThis;
            auto& menu = *window.presetMenu;
            // An index outside the list, such as -1, gives an empty file, which leads to the
            // failure message instead of a load.
            const juce::File file (juce::isPositiveAndBelow (menu.currentIndex, menu.presetPaths.size())
                                       ? menu.presetPaths[menu.currentIndex] : juce::String());

            // Only a preset that was really reloaded is clean again.
            if (file == juce::File() || ! window.processor.loadPresetFile (file))
            {
                if (window.showMessage)
                    window.showMessage ("Reset preset", "The preset \"" + file.getFileNameWithoutExtension()
                                                            + "\" could not be reloaded.");
                return;
            }

            window.processor.getSettings().presetModified = false;
            menu.setModified (false);
        };

        askOkCancel (confirm, juce::MessageBoxIconType::QuestionIcon,
                     MorrelWindow::resetTitle, MorrelWindow::resetMessage, this, whenAnswered);
        return;
    }

    if (button == hqButton.get())
    {
        writeWithoutGesture (*processor.getParameterAt (MorrelParameters::HQ), button->getToggleState() ? 1.0f : 0.0f);
        return;
    }

    if (productControls == nullptr)
        return;

    const int row = productControls->rowOf (button);

    // Buttons outside the table, such as audioSettingsButton, end here.
    if (row < 0)
        return;

    const auto& control = L::controls[row];
    auto* parameter = control.parameter != L::noParameter ? processor.getParameterAt (control.parameter) : nullptr;

    if (parameter == nullptr)
        return;

    switch (control.click)
    {
        case L::Click::flip:
            // Any non-zero value counts as on: 0.25 becomes 0, and only an exact 0 becomes 1.
            writeWithoutGesture (*parameter, parameter->getValue() == 0.0f ? 1.0f : 0.0f);
            break;

        case L::Click::toggle:
            // The state has already changed when this runs, so it is the value to write.
            writeWithoutGesture (*parameter, button->getToggleState() ? 1.0f : 0.0f);
            break;

        case L::Click::cabinetSelect:
            // The clamp keeps the index within the seven entries. cabSelectButton3 has index 3 and
            // writes 0.5, and six times 0.5 is 3 again.
            writeWithoutGesture (*parameter, L::cabinetValues[(size_t) juce::jlimit (0, 6, control.index)]);
            break;

        case L::Click::nothing:
        default:
            break;
    }
}
