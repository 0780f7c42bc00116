// Renders the Kestrane editor at 1470 x 444, one PNG per page, with a few
// knobs moved from their defaults so the screens show a working setting.
#include "KestraneAudioProcessor.h"
#include "KestraneAudioProcessorEditor.h"
#include "KestraneWindowLayout.h"

#include "ScreensSession.h"

namespace
{
    namespace P = KestraneParameters;

    // Indexed by page number, so the order must match the window's pages and there must be at
    // least numPages names: page 2 gives kestrane-2-diffusion.png.
    const char* const fileNames[] = { "main", "early-reflections", "diffusion", "echo" };

    struct Setting { int parameter; float value; };

    // Values are normalised, 0 to 1, because they go to setValue() unconverted. The two mute
    // entries are reached by offset from diff1Mute (8 and 22 places on), so they depend on the
    // order of the parameter list.
    const Setting showcase[] = {
        { P::wet, 0.35f }, { P::preDelay, 0.12f }, { P::shimmer, 0.2f }, { P::width, 0.65f }, { P::swell, 0.1f },
        { P::er12, 0.7f }, { P::er34, 0.55f }, { P::er56, 0.4f }, { P::er78, 0.3f }, { P::erMix, 0.8f },
        { P::diffusion, 0.62f }, { P::echo, 0.45f }, { P::feedback, 0.38f }, { P::lfoWave, 0.5f },
        { P::modRate, 0.35f }, { P::modAmount, 0.25f }, { P::eqLowGain, 0.6f }, { P::eqMidGain, 0.42f },
        { P::eqHighGain, 0.55f }, { P::echoMode, 1.0f / 3.0f }, { P::diff1Mute + 2 * 4, 0.0f },
        { P::diff1Mute + 2 * 11, 0.0f },
    };
}

int main (int argc, char* argv[])
{
    // Comes first so that HOME points at the scratch folder and JUCE's GUI is running before the
    // processor and editor exist.
    ScreensSession session (argc, argv);
    int result = 0;

    auto processor = std::make_unique<KestraneAudioProcessor>();

    for (const auto& s : showcase)
        processor->getParameterAt (s.parameter)->setValue (s.value);

    // The menu shows the first factory preset's name, as after installation.
    const juce::File presets (processor->getSettings().getPresetsPath());
    presets.getChildFile ("Factory").createDirectory();
    processor->savePresetFile (presets.getChildFile ("Factory").getChildFile ("00 - INIT.skp"));
    processor->setCurrentPresetName ("00 - INIT");

    auto editor = std::make_unique<KestraneAudioProcessorEditor> (*processor);
    editor->setSize (1470, 444);
    auto& window = *editor->getWindow();

    for (int page = 0; page < KestraneWindowLayout::numPages; ++page)
    {
        // Select the page before refreshing, then let the message loop run for at least 300 ms, so
        // that pending repaints and asynchronous loads are done when the snapshot is taken.
        window.showPage (page);
        window.refreshFromProcessor();
        ScreensSession::runMessages (300);

        // A failed page sets the exit code but does not stop the loop, so the remaining pages are
        // still written.
        if (! ScreensSession::writeSnapshot (*editor, session.out.getChildFile (juce::String ("kestrane-") + juce::String (page)
                                                                               + "-" + fileNames[page] + ".png")))
            result = 1;
    }

    // The editor was built on a reference to the processor, so it goes first. Both must be gone
    // before the session's destructor shuts JUCE's GUI down.
    editor.reset();
    processor.reset();
    return result;
}
