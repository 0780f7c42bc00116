// Kestrane window: buttons, tap resets, the random generators and the knob map.
#include "KestraneWindowControls.h"
#include "SK_WindowHelpers.h"

namespace L = KestraneWindowLayout;
namespace P = KestraneParameters;

// Looks the knob up in the map from slider to parameter. The result is null for a null slider,
// before productControls exists, and for a slider without an entry, so a caller has to test it.
juce::AudioProcessorParameter* SK_Plugin_Window::getParameterForComponent (juce::Slider* slider)
{
    if (slider == nullptr || productControls == nullptr)
        return nullptr;

    const auto& map = productControls->knobParameters;
    const auto it = map.find (slider);
    return it != map.end() ? it->second : nullptr;
}

//==============================================================================
namespace
{
    // A value the user asked for: the host hears it, without a gesture.
    void setNotifying (juce::AudioProcessorParameter& parameter, float value)
    {
        // The value is stored before the message goes out, so a listener that reads the parameter
        // back sees the new value.
        parameter.setValue (value);
        parameter.sendValueChangedMessageToListeners (value);
    }

    // OK/Cancel through the window's question, or JUCE's asynchronous box.
    void ask (SK_Plugin_Window& window, const char* title, const char* message, std::function<void (SK_Plugin_Window&)> action)
    {
        // The answer can come after the window has been closed. The SafePointer then reads null
        // and the action is dropped instead of running on a deleted window.
        juce::Component::SafePointer<SK_Plugin_Window> safeWindow (&window);

        // Both captures are copies, because ask may have returned by the time the answer comes.
        auto whenAnswered = [safeWindow, action] (bool ok)
        {
            if (safeWindow != nullptr && ok)
                action (*safeWindow);
        };

        askOkCancel (window.confirm, juce::MessageBoxIconType::QuestionIcon, title, message, &window, whenAnswered);
    }

    // The flag is kept in the settings and shown by the preset menu. Both are set together here
    // and cleared together in reloadCurrentPreset, so the two agree.
    void markModified (SK_Plugin_Window& window)
    {
        window.processor.getSettings().presetModified = true;
        window.presetMenu->setModified (true);
    }

    // Runs as the action of the reset question, so after OK, and takes the preset that is current
    // at that moment.
    void reloadCurrentPreset (SK_Plugin_Window& window)
    {
        auto& menu = *window.presetMenu;

        // A negative index, or one past the end of the list, has no path to load; the edits and
        // the modified mark then stay.
        if (! juce::isPositiveAndBelow (menu.currentIndex, menu.presetPaths.size()))
            return;

        const juce::File file (menu.presetPaths[menu.currentIndex]);

        // Only a preset that was really reloaded is clean again.
        if (! window.processor.loadPresetFile (file))
        {
            if (window.showMessage)
                window.showMessage ("Reset preset", "The preset \"" + file.getFileNameWithoutExtension()
                                                        + "\" could not be reloaded; your changes are kept.");
            return;
        }

        window.processor.getSettings().presetModified = false;
        menu.setModified (false);
    }
}

void KestraneWindow::randomizeErTaps (SK_Plugin_Window& window)
{
    for (int n = 0; n < P::numErTaps; ++n)
        setNotifying (*window.processor.getParameterAt (P::er1Time + n), window.randomGenerator.nextFloat());
}

void KestraneWindow::randomizeDiffusionTaps (SK_Plugin_Window& window)
{
    // Diffuser times lie two table entries apart: n = 3 is diff1Time + 6. The mutes use the same
    // stride from their own base, through muteParameter.
    for (int n = 0; n < P::numDiffusers; ++n)
        setNotifying (*window.processor.getParameterAt (P::diff1Time + 2 * n), window.randomGenerator.nextFloat());

    // A switch gets exactly 0 or 1, which suits the exact test for 0 in toggleFromUi.
    for (int n = 0; n < P::numDiffusers; ++n)
        setNotifying (*window.processor.getParameterAt (L::muteParameter (n)), window.randomGenerator.nextBool() ? 1.0f : 0.0f);
}

void KestraneWindow::randomizeEchoAndModulation (SK_Plugin_Window& window)
{
    for (int index : { P::echoMode, P::echo, P::feedback, P::smooth, P::lfoWave, P::lfoRateMode, P::modRate, P::modAmount })
        setNotifying (*window.processor.getParameterAt (index), window.randomGenerator.nextFloat());

    setNotifying (*window.processor.getParameterAt (P::modBoost), window.randomGenerator.nextBool() ? 1.0f : 0.0f);
}

//==============================================================================
void SK_Plugin_Window::buttonClicked (juce::Button* button)
{
    if (button == nullptr || productControls == nullptr)
        return;

    auto& c = *productControls;

    // Only an exact 0 turns on; anything else (automation's 0.5 too) turns off.
    auto toggleFromUi = [this] (int index)
    {
        auto* parameter = processor.getParameterAt (index);
        setParameterFromUI (parameter, parameter->getValue() == 0.0f ? 1.0f : 0.0f);
    };

    // The preset bar sees the click first; true means it has dealt with the button.
    if (handlePresetBarButton (button))
        return;

    if (button == randButton.get())
    {
        KestraneWindow::randomizeErTaps (*this);
        KestraneWindow::randomizeDiffusionTaps (*this);
        KestraneWindow::randomizeEchoAndModulation (*this);

        // These complete what the three helpers leave out. Input, cut filters, pre-delay, dry and
        // wet levels, EQ and HQ are not drawn, so a random sound keeps them.
        for (int index : { P::er12, P::er34, P::er56, P::er78, P::erMix, P::diffusion })
            setNotifying (*processor.getParameterAt (index), randomGenerator.nextFloat());

        markModified (*this);
        return;
    }

    if (button == resetButton.get())
    {
        // The action is handed over, not run here: nothing is reloaded until the question is
        // answered with OK.
        ask (*this, KestraneWindow::resetTitle, KestraneWindow::resetMessage, reloadCurrentPreset);
        return;
    }

    if (button == hqButton.get())
    {
        setNotifying (*processor.getParameterAt (P::hq), button->getToggleState() ? 1.0f : 0.0f);
        return;
    }

    // A tab switched on opens its page; switched off, it leads back to the main page. The toggle
    // state is read as the state after the click.
    if (button == c.erPageTab)         { showPage (button->getToggleState() ? L::erPage : L::mainPage); return; }
    if (button == c.diffusionPageTab)  { showPage (button->getToggleState() ? L::diffusionPage : L::mainPage); return; }
    if (button == c.echoPageTab)       { showPage (button->getToggleState() ? L::echoPage : L::mainPage); return; }

    for (int n = 0; n < P::numDiffusers; ++n)
    {
        if (button == c.tapMuteButtons[(size_t) n])
        {
            toggleFromUi (L::muteParameter (n));
            return;
        }
    }

    if (button == c.modRateSyncButton)
    {
        // Here the button's own state decides the value, whereas the mute and boost buttons flip
        // the value the parameter holds.
        setParameterFromUI (processor.getParameterAt (P::lfoRateMode), button->getToggleState() ? 1.0f : 0.0f);
        return;
    }

    if (button == c.modBoostButton)    { toggleFromUi (P::modBoost); return; }

    if (button == c.resetERTapsButton)
    {
        ask (*this, KestraneWindow::resetErTitle, KestraneWindow::resetErMessage,
             [] (SK_Plugin_Window& w) { w.processor.resetErTaps(); });
        return;
    }

    if (button == c.resetDiffusionTapsButton)
    {
        ask (*this, KestraneWindow::resetDiffusionTitle, KestraneWindow::resetDiffusionMessage,
             [] (SK_Plugin_Window& w) { w.processor.resetDiffusionTaps(); });
        return;
    }

    if (button == c.randomizeERTapsButton)
    {
        KestraneWindow::randomizeErTaps (*this);
        // The helper changes parameters but leaves the modified mark alone, so each caller sets it
        // once when its draws are done.
        markModified (*this);
        return;
    }

    if (button == c.randomizeDiffusionTapsButton)
    {
        KestraneWindow::randomizeDiffusionTaps (*this);
        markModified (*this);
    }
}
