// Renders the Brontel Z9300 editor at 1280 x 720, one PNG per page, with a
// few sections switched on so the screens show lit lamps and moved knobs.
// Built with SK_WINDOW_SCREENS_PRODUCT set, it renders that product's window
// instead (renderProductScreens, in the product's own source file).
#if SK_WINDOW_SCREENS_PRODUCT
#include <juce_gui_basics/juce_gui_basics.h>
int renderProductScreens (const juce::File& out);
#else
#include "SK_CabinetIrGenerator.h"
#include "SK_StateXml.h"
#include "Z9300AudioProcessor.h"
#include "Z9300SectionPresets.h"
#include "Z9300AudioProcessorEditor.h"
#include "Z9300WindowLayout.h"
#endif

#include <dlfcn.h>
#include <cstdlib>
#include <tuple>
#include <iostream>

namespace juce
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    // Lets lists and images that fill in asynchronously catch up.
    void runMessages (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

        do
        {
            while (juce::dispatchNextMessageOnSystemQueue (true)) {}
            juce::Thread::sleep (5);
        }
        while (juce::Time::getMillisecondCounter() < end);
    }

    // Xvfb has no window manager; Xlib's default error handler would end the
    // process on the missing window-manager atoms.
    void ignoreXErrors()
    {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);

        if (auto* lib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
            if (auto set = reinterpret_cast<SetHandler> (dlsym (lib, "XSetErrorHandler")))
                set ([] (void*, void*) { return 0; });
    }

#if ! SK_WINDOW_SCREENS_PRODUCT
    const char* const fileNames[] = { "gate", "eq-boost", "amp", "out-eq", "cabinet", "overdrive" };

    struct Setting { int parameter; float value; };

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
}

int main (int argc, char* argv[])
{
    const juce::File out (juce::File::getCurrentWorkingDirectory()
                              .getChildFile (argc > 1 ? argv[1] : "docs/screens"));

    // Settings and preset folders go to a scratch home, not the user's.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("sonderik-screens-" + juce::String (juce::Time::currentTimeMillis()));
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    ignoreXErrors();
    int result = 0;

    {
        juce::ScopedJuceInitialiser_GUI gui;
        out.createDirectory();

#if SK_WINDOW_SCREENS_PRODUCT
        result = renderProductScreens (out);
        runMessages (50);
#else
        auto processor = std::make_unique<Z9300AudioProcessor>();

        for (const auto& s : showcase)
            processor->getParameterAt (s.parameter)->setValue (s.value);

        // The menu shows the first factory preset's name, as after installation.
        const juce::File presets (processor->getSettings().getPresetsPath());
        presets.createDirectory();
        processor->savePresetFile (presets.getChildFile ("00 - INIT.skp"));

        // ... and the equaliser sections theirs, matching the settings above.
        const std::tuple<SK_EffectsPresetSection*, const char*, const char*> sections[] = {
            { &processor->eqTenSection, "EQ Ten", "Mid Scoop" },
            { &processor->eqFiveSection, "EQ Five", "Warm Top" },
        };

        for (auto [section, folder, name] : sections)
        {
            const auto sectionFolder = juce::File (processor->getSettings().presetsRoot).getChildFile (folder);
            sectionFolder.createDirectory();
            juce::XmlElement element (section->presetTag);
            Z9300SectionPresets::writePresetXml (*section, element);
            element.setAttribute ("presetName", name);
            SK_StateXml::writeToFile (element, sectionFolder.getChildFile (juce::String (name) + ".skp"));
            section->currentPresetName = name;
            section->modified = false;
        }

        // The cabinet page browses the synthesised factory cabinets.
        const juce::File irs (processor->getSettings().irFilesPath);
        irs.createDirectory();

        for (const auto& voicing : cabinetFactoryVoicings)
            SK_CabinetIrGenerator::writeWav (irs.getChildFile (SK_CabinetIrGenerator::fileStem (voicing) + ".wav"),
                                             SK_CabinetIrGenerator::synthesise (voicing, 48000.0, 4096), 48000.0);

        processor->loadCabinetFile (0, irs.getChildFile (SK_CabinetIrGenerator::fileStem (cabinetFactoryVoicings[2]) + ".wav").getFullPathName());
        processor->loadCabinetFile (1, irs.getChildFile (SK_CabinetIrGenerator::fileStem (cabinetFactoryVoicings[0]) + ".wav").getFullPathName());

        auto editor = std::make_unique<Z9300AudioProcessorEditor> (*processor);
        editor->setSize (1280, 720);
        auto& window = *editor->getWindow();

        for (size_t s = 0; s < Z9300WindowLayout::sections.size(); ++s)
        {
            const int page = Z9300WindowLayout::sections[s].page;
            window.sectionButtons[(int) s]->setToggleState (true, juce::dontSendNotification);
            window.showPage (page);
            window.refreshFromProcessor();
            runMessages (300);

            const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
            const auto file = out.getChildFile (juce::String ("z9300-") + juce::String (page) + "-"
                                                + fileNames[page] + ".png");
            file.deleteFile();
            juce::FileOutputStream stream (file);
            juce::PNGImageFormat png;

            if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
            {
                std::cerr << "cannot write " << file.getFullPathName() << "\n";
                result = 1;
            }
            else
            {
                std::cout << file.getFullPathName() << "\n";
            }
        }

        editor.reset();
        processor.reset();
#endif
    }

    home.deleteRecursively();
    return result;
}
