// The Ombrelle part of the screenshot tool: the editor at its biggest size
// (1584 x 699) with a few sections turned, the freeze and unipolar switches on.
#include "SifteronAudioProcessor.h"
#include "SifteronAudioProcessorEditor.h"

#include "ScreensSession.h"

namespace
{
    // Unlike a normalised setting, plain is in the parameter's own range, such as 180 or -20, and
    // so needs setRawValueNotifyingHost() rather than setValue().
    struct Setting { int parameter; float plain; };

    const Setting showcase[] = {
        { OmbrelleParameters::GSIZE, 180.0f },   { OmbrelleParameters::GOLAP, 64.0f },
        { OmbrelleParameters::GPITCH, 7.0f },    { OmbrelleParameters::GFBK, 35.0f },
        { OmbrelleParameters::GPOS, -20.0f },    { OmbrelleParameters::GSTR, 40.0f },
        { OmbrelleParameters::GFTYPE, 2.0f },    { OmbrelleParameters::GFFREQ, 3200.0f },
        { OmbrelleParameters::GFRES, 30.0f },    { OmbrelleParameters::GFSAT, 20.0f },
        { OmbrelleParameters::LFOW, 2.0f },      { OmbrelleParameters::LFOD, 3.0f },
        { OmbrelleParameters::LFOR, 9.0f },      { OmbrelleParameters::LFOAMT, 45.0f },
        { OmbrelleParameters::LFOU, 1.0f },
        { OmbrelleParameters::LFO2W, 10.0f },    { OmbrelleParameters::LFO2D, 5.0f },
        { OmbrelleParameters::LFO2R, 4.0f },     { OmbrelleParameters::LFO2AMT, -30.0f },
        { OmbrelleParameters::RNDDST1, 0.0f },   { OmbrelleParameters::RNDAMT1, 25.0f },
        { OmbrelleParameters::RNDDST2, 2.0f },   { OmbrelleParameters::RNDAMT2, 12.0f },
        { OmbrelleParameters::DIFF, 40.0f },     { OmbrelleParameters::GGAIN, 2.0f },
        { OmbrelleParameters::GMIX, 70.0f },
        { OmbrelleParameters::CHTYPE, 5.0f },    { OmbrelleParameters::CHTUNE, 0.4f },
        { OmbrelleParameters::CHDEC, 55.0f },    { OmbrelleParameters::CHGAIN, -3.0f },
        { OmbrelleParameters::CHMIX, 35.0f },    { OmbrelleParameters::RTIME, 70.0f },
        { OmbrelleParameters::RMIX, 30.0f },     { OmbrelleParameters::GPSP, 1.0f },
        { OmbrelleParameters::GFRZSW, 1.0f },    { OmbrelleParameters::MIX, 60.0f },
    };
}

// Called from the shared main(), which already holds the ScreensSession, so HOME and the GUI are
// set up on entry. The return value becomes the exit code of the program: 0 when the PNG was
// written, 1 when not.
int renderProductScreens (const juce::File& out)
{
    auto processor = std::make_unique<SifteronAudioProcessor>();

    for (const auto& s : showcase)
        processor->getParameterAt (s.parameter)->setRawValueNotifyingHost (s.plain);

    // The menu shows the first factory preset's name, as after installation.
    const juce::File presets (processor->getSettings().getPresetsPath());
    // The folder has to exist before the preset is saved into it.
    presets.getChildFile ("Factory").createDirectory();
    processor->setCurrentPresetName ("00 - INIT");
    processor->savePresetFile (presets.getChildFile ("Factory").getChildFile ("00 - INIT.skp"));

    auto editor = std::make_unique<SifteronAudioProcessorEditor> (*processor);
    editor->setSize (1584, 699);
    auto& window = *editor->getWindow();
    // Done once the preset file is on disk and the current name is set, so that the menu is
    // brought up to date with both.
    window.syncPresetMenu();

    // Rather than one refresh and one long wait, the window is refreshed again and again for about
    // 400 ms, so that anything which moves on a little with each refresh can settle.
    const auto end = juce::Time::getMillisecondCounter() + 400;
    do
    {
        // runMessages (0) still makes one pass: it empties the queue and sleeps 5 ms. That paces
        // the loop to at most about 80 refreshes in the 400 ms.
        window.refreshFromProcessor();
        ScreensSession::runMessages (0);
    }
    while (juce::Time::getMillisecondCounter() < end);

    // The outcome is kept in a variable because the editor must still be alive for the snapshot,
    // yet is destroyed before the function returns.
    const auto written = ScreensSession::writeSnapshot (*editor, out.getChildFile ("ombrelle-1584x699.png"));

    // Editor before processor, since it was built on a reference to it; both go while the caller's
    // session still keeps the GUI running.
    editor.reset();
    processor.reset();
    return written ? 0 : 1;
}
