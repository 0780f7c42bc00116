// Renders the Ulmaroom editor at its default size (650 x 448): with Room and
// with Bode selected, and with the algorithm menu open.
#include "UlmaroomAudioProcessor.h"
#include "UlmaroomAudioProcessorEditor.h"
#include "SK_Ulmaroom_Window.h"

#include "ScreensSession.h"

namespace
{
    struct Setting { int parameter; float value; };

    const Setting showcase[] = {
        { UlmaroomParameters::PRED, 0.35f }, { UlmaroomParameters::DIFF, 0.7f }, { UlmaroomParameters::RTIME, 0.62f },
        { UlmaroomParameters::RMOD, 0.3f }, { UlmaroomParameters::TONE, 0.72f }, { UlmaroomParameters::PARAM1, 0.55f },
        { UlmaroomParameters::PARAM2, 0.25f }, { UlmaroomParameters::MIX, 0.42f }, { UlmaroomParameters::ACTIVE, 1.0f },
        { UlmaroomParameters::LIMIT, 1.0f },
    };
}

int main (int argc, char* argv[])
{
    ScreensSession session (argc, argv);
    bool ok = true;

    auto processor = std::make_unique<UlmaroomAudioProcessor>();

    for (const auto& s : showcase)
        processor->getParameterAt (s.parameter)->setValue (s.value);

    const juce::File presets (processor->getSettings().getPresetsPath());
    presets.createDirectory();
    processor->savePresetFile (presets.getChildFile ("00 - INIT.skp"));
    processor->setCurrentPresetName ("Vocal Room");
    processor->savePresetFile (presets.getChildFile ("Vocal Room.skp"));
    processor->currentPresetIndex = 1.0f;

    // A few blocks, so the display shows the engine's decay time.
    processor->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    auto runBlocks = [&]
    {
        for (int i = 0; i < 4; ++i)
        {
            block.clear();
            processor->processBlock (block, midi);
        }
    };

    auto editor = std::make_unique<UlmaroomAudioProcessorEditor> (*processor);
    editor->setSize (650, 448);
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto& window = *editor->getWindow();

    auto* algo = processor->getParameterAt (UlmaroomParameters::ALGO);
    auto* time = processor->getParameterAt (UlmaroomParameters::RTIME);

    // The mouse resting on a knob, as the window hears of it.
    auto hover = [&] (juce::Component& knob, bool entering)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto p = knob.getLocalBounds().getCentre().toFloat();
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent e (source, p, {}, juce::MouseInputSource::defaultPressure,
                                  juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                                  juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                                  &knob, &knob, now, p, now, 0, false);
        if (entering)
            window.mouseEnter (e);
        else
            window.mouseExit (e);
    };

    auto shoot = [&] (int algorithm, const char* name, bool menuOpen)
    {
        algo->setValue (algo->toNormalised ((float) algorithm));
        processor->lastChangedParameterIndex.store (UlmaroomParameters::RTIME);
        time->setValue (time->getValue());
        runBlocks();
        window.refreshFromProcessor();

        ScreensSession::runMessages (300);
        window.refreshFromProcessor();

        // The menu opens inside the window; taken before the menu's own
        // timer could close it for want of a focused desktop window.
        if (menuOpen)
        {
            window.algoMenu.showPopup();
            ScreensSession::runMessages (40);
        }
        ok = ScreensSession::writeSnapshot (*editor, session.out.getChildFile (name)) && ok;
    };

    shoot (UlmaroomParameters::room, "ulmaroom-room.png", false);
    // Under Bode, the Param 2 knob (band mix) under the mouse.
    hover (*window.knobs[6], true);
    shoot (UlmaroomParameters::bode, "ulmaroom-bode.png", false);
    hover (*window.knobs[6], false);
    shoot (UlmaroomParameters::bode, "ulmaroom-algorithm-menu.png", true);

    juce::PopupMenu::dismissAllActiveMenus();
    ScreensSession::runMessages (100);
    editor.reset();
    processor->releaseResources();
    processor.reset();
    return ok ? 0 : 1;
}
