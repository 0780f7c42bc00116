// The factory "00 - INIT" preset is what a fresh processor saves under that
// name, and loading it at start-up changes nothing.
#include "OmbrelleTestSupport.h"

using namespace ombrelletest;

TEST (OmbrelleFactoryPreset, InitIsWhatAFreshProcessorSaves)
{
    const juce::File factoryInit { juce::String (SK_OMBRELLE_FACTORY_PRESETS) + "/Factory/00 - INIT.skp" };

    SifteronAudioProcessor fresh;
    fresh.setCurrentPresetName ("00 - INIT");
    const auto saved = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("ombrelle-tests").getChildFile ("00 - INIT.skp");
    saved.getParentDirectory().createDirectory();
    ASSERT_TRUE (fresh.savePresetFile (saved));

    ASSERT_TRUE (factoryInit.existsAsFile()) << "fresh copy at " << saved.getFullPathName();
    EXPECT_EQ (factoryInit.loadFileAsString(), saved.loadFileAsString());

    // Installed where the processor looks for it: loaded, same values.
    const auto installed = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                               .getChildFile ("Sonderik/Presets/Ombrelle/Factory/00 - INIT.skp");
    installed.getParentDirectory().createDirectory();
    ASSERT_TRUE (factoryInit.copyFileTo (installed));

    SifteronAudioProcessor processor;
    EXPECT_EQ (processor.getCurrentPresetName(), "00 - INIT");

    for (int i = 0; i < count; ++i)
        EXPECT_FLOAT_EQ (param (processor, i).getValue(), param (processor, i).getDefaultValue()) << table[(size_t) i].name;

    installed.deleteFile();
}
