// The factory "00 - INIT" preset the install command puts in the documents
// folder (products/BrontelZ9300/presets/Factory).
#include "Z9300TestSupport.h"

using z9300test::param;

namespace
{
    const juce::File factoryInit { juce::String (SK_Z9300_FACTORY_PRESETS) + "/Factory/00 - INIT.skp" };
}

// The file is exactly what a fresh processor saves under that name, so it
// follows the parameter table; on a mismatch the expected text is printed.
TEST (FactoryPreset, IsWhatAFreshProcessorSaves)
{
    ASSERT_TRUE (factoryInit.existsAsFile()) << factoryInit.getFullPathName();
    const auto shipped = juce::parseXML (factoryInit);
    ASSERT_NE (shipped, nullptr);

    Z9300AudioProcessor fresh;
    fresh.setCurrentPresetName ("00 - INIT");
    const auto saved = juce::File::createTempFile (".skp");
    ASSERT_TRUE (fresh.savePresetFile (saved));
    const auto expected = juce::parseXML (saved);
    ASSERT_NE (expected, nullptr);

    EXPECT_TRUE (shipped->isEquivalentTo (expected.get(), false))
        << "expected " << factoryInit.getFullPathName() << " to read:\n" << saved.loadFileAsString();
    saved.deleteFile();
}

// Installed where the installer puts it, the application starts on it.
TEST (FactoryPreset, InstalledItIsTheStartingPreset)
{
    const auto installed = z9300test::presetsFolder().getChildFile ("Factory/00 - INIT.skp");
    ASSERT_TRUE (installed.getParentDirectory().createDirectory());
    ASSERT_TRUE (factoryInit.copyFileTo (installed));

    Z9300AudioProcessor processor;
    EXPECT_EQ (processor.getCurrentPresetName(), "00 - INIT");

    for (int i = 0; i < processor.getParameters().size(); ++i)
        EXPECT_FLOAT_EQ (param (processor, i)->getValue(), param (processor, i)->getDefaultValue())
            << param (processor, i)->getName (64);

    z9300test::presetsFolder().deleteRecursively();
}
