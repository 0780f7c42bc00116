// Renders a product's editor at its default size, one PNG per page, with a
// few sections switched on so the screens show lit lamps and moved knobs.
// Built once per product (SK_SCREENS_PRODUCT_MORREL picks Dravik Morrel,
// otherwise Brontel Z9300). Built with SK_WINDOW_SCREENS_PRODUCT set, it
// renders that product's window instead (renderProductScreens, in the
// product's own source file).
#include "ScreensSession.h"

#if SK_WINDOW_SCREENS_PRODUCT
 // Defined in the product's own source file and resolved by the linker, so this signature must
 // stay the same as the one there.
 int renderProductScreens (const juce::File& out);
#else
 #include "SK_StateXml.h"
#endif

#if SK_WINDOW_SCREENS_PRODUCT
#elif SK_SCREENS_PRODUCT_MORREL
 #include "SK_StandaloneDialogs.h"
 #include "SK_StandaloneFilterWindow.h"
 #include "MorrelAudioProcessor.h"
 #include "MorrelAudioProcessorEditor.h"
 #include "MorrelWindowLayout.h"
#else
 #include "SK_CabinetIrGenerator.h"
 #include "Z9300AudioProcessor.h"
 #include "Z9300SectionPresets.h"
 #include "Z9300AudioProcessorEditor.h"
 #include "Z9300WindowLayout.h"
#endif

#include <cmath>
#include <tuple>

namespace
{
#if ! SK_WINDOW_SCREENS_PRODUCT
    // The value is normalised, 0 to 1, as setValue() expects.
    struct Setting { int parameter; float value; };

#if SK_SCREENS_PRODUCT_MORREL
    // Looked up by the page number of a layout section, not by the loop counter, so the order here
    // must follow the page numbers.
    const char* const fileNames[] = { "gate", "preamp", "post-eq", "cabinet" };
    const char* const filePrefix = "morrel-";
    constexpr int editorWidth = 700, editorHeight = 615;
    namespace Layout = MorrelWindowLayout;
    using Processor = MorrelAudioProcessor;
    using Editor = MorrelAudioProcessorEditor;

    const Setting showcase[] = {
        { MorrelParameters::NGATEPOW, 1.0f }, { MorrelParameters::NGATE, 0.3f }, { MorrelParameters::NGATEB, 0.55f },
        { MorrelParameters::BOOST, 0.62f }, { MorrelParameters::GAIN, 0.72f }, { MorrelParameters::BASS, 0.55f },
        { MorrelParameters::TREB, 0.6f }, { MorrelParameters::MCUT, 0.4f }, { MorrelParameters::GRIND, 0.8f },
        { MorrelParameters::HMHI, 0.58f }, { MorrelParameters::MRMIX, 0.35f }, { MorrelParameters::MRMST, 0.5f },
        { MorrelParameters::EQFPOW, 1.0f }, { MorrelParameters::EQF1, 0.55f }, { MorrelParameters::EQF2, 0.3f },
        { MorrelParameters::EQF3, 0.62f }, { MorrelParameters::EQF4, 0.4f }, { MorrelParameters::EQF5, 0.25f },
        { MorrelParameters::CABSEL, 2.0f / 6.0f }, { MorrelParameters::IGAIN, 0.55f },
    };
#else
    // Looked up by page number, as in the other product's table: page 3 gives z9300-3-out-eq.png.
    const char* const fileNames[] = { "gate", "eq-boost", "amp", "out-eq", "cabinet", "overdrive" };
    const char* const filePrefix = "z9300-";
    constexpr int editorWidth = 1280, editorHeight = 720;
    namespace Layout = Z9300WindowLayout;
    using Processor = Z9300AudioProcessor;
    using Editor = Z9300AudioProcessorEditor;

    const Setting showcase[] = {
        { Z9300Parameters::NGATEPOW, 1.0f }, { Z9300Parameters::NGATE, 0.35f },
        { Z9300Parameters::TEQPOW, 1.0f },   { Z9300Parameters::TEQBST, 0.6f },
        { Z9300Parameters::TEQ1, 0.62f }, { Z9300Parameters::TEQ2, 0.58f }, { Z9300Parameters::TEQ3, 0.5f },
        { Z9300Parameters::TEQ4, 0.42f }, { Z9300Parameters::TEQ5, 0.38f }, { Z9300Parameters::TEQ6, 0.46f },
        { Z9300Parameters::TEQ7, 0.6f },  { Z9300Parameters::TEQ8, 0.66f }, { Z9300Parameters::TEQ9, 0.58f },
        { Z9300Parameters::TEQ10, 0.5f },
        { Z9300Parameters::CH, 1.0f }, { Z9300Parameters::GAIN_B, 0.7f }, { Z9300Parameters::GAIN_N, 0.4f },
        { Z9300Parameters::REVERB, 0.3f }, { Z9300Parameters::VOL_M, 0.6f }, { Z9300Parameters::CAB, 1.0f },
        { Z9300Parameters::EQFPOW, 1.0f }, { Z9300Parameters::EQF1, 0.6f }, { Z9300Parameters::EQF2, 0.45f },
        { Z9300Parameters::EQF4, 0.56f }, { Z9300Parameters::EQF5, 0.4f },
        { Z9300Parameters::CBLEND, 0.5f }, { Z9300Parameters::CPAN1, 0.3f }, { Z9300Parameters::CPAN2, 0.7f },
        { Z9300Parameters::ODPOW, 1.0f }, { Z9300Parameters::ODDRV, 0.55f }, { Z9300Parameters::ODATK, 3.0f / 7.0f },
    };
#endif
#endif
}

int main (int argc, char* argv[])
{
    // Declared outside the inner block, so that what the block creates is destroyed before the
    // session closes the GUI and deletes the scratch home.
    ScreensSession session (argc, argv);
    const auto& out = session.out;
    int result = 0;

    {

#if SK_WINDOW_SCREENS_PRODUCT
        // The product builds and destroys its processor and editor inside this call; only the
        // result comes back.
        result = renderProductScreens (out);
        // Gives messages still queued after the window's destruction a chance to be delivered
        // before the GUI shuts down.
        ScreensSession::runMessages (50);
#else
        auto processor = std::make_unique<Processor>();

        for (const auto& s : showcase)
            processor->getParameterAt (s.parameter)->setValue (s.value);

        // The menu shows the first factory preset's name, as after installation.
        const juce::File presets (processor->getSettings().getPresetsPath());
        presets.createDirectory();
        // Saved after the showcase loop and before the editor is built, so the file is already
        // there when the window first looks for presets.
        processor->savePresetFile (presets.getChildFile ("00 - INIT.skp"));

#if ! SK_SCREENS_PRODUCT_MORREL
        // ... and the equaliser sections theirs, matching the settings above.
        const std::tuple<SK_EffectsPresetSection*, const char*, const char*> sections[] = {
            { &processor->eqTenSection, "EQ Ten", "Mid Scoop" },
            { &processor->eqFiveSection, "EQ Five", "Warm Top" },
        };

        // The tuples hold pointers to the processor's own sections, so the name and flag set below
        // change the live processor and not a copy.
        for (auto [section, folder, name] : sections)
        {
            // These folders hang off presetsRoot, while the main preset above goes to
            // getPresetsPath().
            const auto sectionFolder = juce::File (processor->getSettings().presetsRoot).getChildFile (folder);
            sectionFolder.createDirectory();
            // The root element takes the section's own tag, and the section's current values are
            // then written into it, so the saved preset agrees with the showcase settings.
            juce::XmlElement element (section->presetTag);
            Z9300SectionPresets::writePresetXml (*section, element);
            element.setAttribute ("presetName", name);
            SK_StateXml::writeToFile (element, sectionFolder.getChildFile (juce::String (name) + ".skp"));
            // The name must equal the file's stem for the section to match the preset on disk.
            // Clearing the modified flag marks the section as unchanged since that preset,
            // although the showcase loop has just moved its values.
            section->currentPresetName = name;
            section->modified = false;
        }

        // The cabinet page browses the synthesised factory cabinets.
        const juce::File irs (processor->getSettings().irFilesPath);
        irs.createDirectory();

        // Each impulse response is 4096 samples at 48 kHz, about 85 ms. The same rate is passed to
        // synthesise() and to writeWav(), and the two must agree or the file would play back at
        // the wrong pitch.
        for (const auto& voicing : cabinetFactoryVoicings)
            SK_CabinetIrGenerator::writeWav (irs.getChildFile (SK_CabinetIrGenerator::fileStem (voicing) + ".wav"),
                                             SK_CabinetIrGenerator::synthesise (voicing, 48000.0, 4096), 48000.0);

        // Must follow the loop that writes the files. The path is rebuilt with the same fileStem()
        // call, so it names the file just written. Slot 0 takes voicing 2 and slot 1 voicing 0,
        // which gives the two slots different cabinets and needs at least three voicings.
        processor->loadCabinetFile (0, irs.getChildFile (SK_CabinetIrGenerator::fileStem (cabinetFactoryVoicings[2]) + ".wav").getFullPathName());
        processor->loadCabinetFile (1, irs.getChildFile (SK_CabinetIrGenerator::fileStem (cabinetFactoryVoicings[0]) + ".wav").getFullPathName());

#endif

#if SK_SCREENS_PRODUCT_MORREL
        // Levels on the meters, as while a guitar plays.
        auto feedMeter = [] (LevelMeterSource& meter, float amplitude)
        {
            // Two channels of 512 samples, refilled for each of the eight passes.
            juce::AudioBuffer<float> block (2, 512);
            meter.resize (2, 8);

            for (int i = 0; i < 8; ++i)
            {
                // The phase runs on from block to block: block 1 starts at sample 512, where block
                // 0 left off. One cycle of the sine is about 126 samples, so each block holds some
                // four cycles and comes close to the full amplitude. The second channel is at 85
                // percent, so 0.55 gives about 0.47 there and the two bars differ.
                for (int c = 0; c < 2; ++c)
                    for (int n = 0; n < block.getNumSamples(); ++n)
                        block.setSample (c, n, amplitude * (c == 0 ? 1.0f : 0.85f)
                                                   * std::sin (0.05f * (float) (n + 512 * i)));
                meter.measureBlock (block);
            }
        };
        // Peak amplitudes, not decibels: 0.18 is about -15 dB and 0.55 about -5 dB relative to
        // full scale. Fed before the editor exists, so the first refresh already finds levels.
        feedMeter (processor->inputMeter, 0.18f);
        feedMeter (processor->outputMeter, 0.55f);
#endif

        auto editor = std::make_unique<Editor> (*processor);
        editor->setSize (editorWidth, editorHeight);
        auto& window = *editor->getWindow();

        // Walks the layout's sections, not its pages. Two sections on one page would write the
        // same file name, and the later picture would replace the earlier.
        for (size_t s = 0; s < Layout::sections.size(); ++s)
        {
            const int page = Layout::sections[s].page;
            // Lights the button without telling its listeners, so no click handling runs. Nothing
            // switches it off again, so by the third picture the first three buttons have been
            // switched on.
            window.sectionButtons[(int) s]->setToggleState (true, juce::dontSendNotification);
            window.showPage (page);
            window.refreshFromProcessor();
            ScreensSession::runMessages (300);

            // A failure is remembered in the exit code while the other pages are still rendered.
            if (! ScreensSession::writeSnapshot (*editor, out.getChildFile (juce::String (filePrefix) + juce::String (page)
                                                                           + "-" + fileNames[page] + ".png")))
                result = 1;
        }

        // The editor refers to the processor and so goes first. Both are released before the
        // application window below creates a processor of its own.
        editor.reset();
        processor.reset();

#if SK_SCREENS_PRODUCT_MORREL
        // The application's main window (content and options strip; the
        // operating system draws the title bar), without an audio device.
        setenv ("JACK_DEFAULT_SERVER", "sk-no-such-server", 1);
        auto& dialogs = sonderik::SK_StandaloneDialogs::defaults();
        dialogs.showWarning = [] (const juce::String&, const juce::String&) {};
        dialogs.askOkCancel = [] (const juce::String&, const juce::String&, std::function<void (bool)>) {};

        juce::PropertiesFile::Options options;
        options.applicationName = "Dravik Morrel";
        options.filenameSuffix = ".settings";
        options.folderName = "Sonderik";
        // Declared outside the block below because the window keeps being handed its address; it
        // has to outlive the window.
        juce::PropertiesFile props (options);

        {
            sonderik::SK_StandaloneFilterWindow app ("Dravik Morrel", juce::Colours::black, &props, false);
            app.setVisible (true);

            // The application window has its own processor, still at its defaults, so the showcase
            // is applied again. Here the parameters are reached through getParameters(), whose
            // positions must match the parameter numbers. If there is no processor, the window is
            // still pictured.
            if (auto* appProcessor = app.getAudioProcessor())
                for (const auto& s : showcase)
                    appProcessor->getParameters()[s.parameter]->setValue (s.value);

            // Longer than the 300 ms given to a page, as this window has only just been created
            // and shown.
            ScreensSession::runMessages (500);

            if (! ScreensSession::writeSnapshot (app, out.getChildFile ("morrel-application.png")))
                result = 1;
        }

        // Drops the silent replacements, and only after the window has been destroyed, so that
        // closing it cannot bring up a dialog.
        dialogs = {};
#endif
#endif
    }

    // 0 when the pictures were written, 1 if one or more failed, so that a calling script can
    // tell.
    return result;
}
