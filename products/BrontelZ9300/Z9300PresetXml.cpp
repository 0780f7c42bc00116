// The state element Z9300_Preset: host state chunk and preset files.
#include "Z9300AudioProcessor.h"
#include "SK_StateXml.h"
#include "SK_Product.h"

using namespace Z9300Parameters;

namespace
{
    juce::String sectionNameForFile (const SK_EffectsPresetSection& section)
    {
        // An unnamed section is stored under this name, so the attribute is not written empty.
        return section.currentPresetName.isEmpty() ? juce::String ("00 - INIT") : section.currentPresetName;
    }
}

//==============================================================================
void Z9300AudioProcessor::writePresetXml (juce::XmlElement& element) const
{
    // While savePresetFile holds the flag, this too leaves out the attributes meant only for the
    // host.
    writeStateXml (element, ! savingPresetFile);
}

// A preset file carries the sound; window size, page, dark mode and HQ go only into the host
// state, so loading a preset leaves them alone.
void Z9300AudioProcessor::writeStateXml (juce::XmlElement& element, bool forHostState) const
{
    element.setAttribute ("presetName", getCurrentPresetName());
    element.setAttribute ("majorVersion", getPluginVersionPart (0));
    element.setAttribute ("minorVersion", getPluginVersionPart (1));
    element.setAttribute ("revisionVersion", getPluginVersionPart (2));

    SK_StateXml::writeParameters (element, *this);

    element.setAttribute ("eqTenPreset", sectionNameForFile (eqTenSection));
    element.setAttribute ("eqFivePreset", sectionNameForFile (eqFiveSection));

    const juce::File impulseFolder (settings->irFilesPath);
    const auto relativeCabinetPath = [&impulseFolder] (const juce::String& path)
    {
        // Relative paths let a preset find its files when the impulse folder lies elsewhere: with
        // the folder /ir, /ir/amps/x.wav is stored as amps/x.wav. An empty path stays empty, which
        // the reader takes as nothing to load.
        return path.isEmpty() ? juce::String() : juce::File (path).getRelativePathFrom (impulseFolder);
    };

    element.setAttribute ("cabFileA", relativeCabinetPath (getCabinetFile (0)));
    element.setAttribute ("cabFileB", relativeCabinetPath (getCabinetFile (1)));

    if (forHostState)
    {
        element.setAttribute ("CurrentWidth", CurrentWidth);
        element.setAttribute ("CurrentHeight", CurrentHeight);
        element.setAttribute ("CurrentPage", currentPage);
        element.setAttribute ("isDarkMode", isDarkMode ? 1 : 0);
        // Stored under its own name because the parameter loop in readPresetXml skips HQ.
        element.setAttribute ("isHQ", juce::var ((double) params[HQ]->getValue()).toString());
    }
}

bool Z9300AudioProcessor::readPresetXml (const juce::XmlElement& element, bool fromHostState)
{
    // Has to come first: it supplies the version numbers that choose the cabinet format below, and
    // a refusal here leaves before the settings below are touched.
    if (! readStateHead (element, presetMajorVersion, presetMinorVersion, presetRevisionVersion))
        return false;

    if (fromHostState)
    {
        SK_StateXml::readWindowSize (element, CurrentWidth, CurrentHeight);

        const auto page = element.getIntAttribute ("CurrentPage", 2);
        // A page that is negative or not below numPages falls back to 2, the same as a missing
        // one.
        currentPage = juce::isPositiveAndBelow (page, numPages) ? page : 2;

        isDarkMode = element.getBoolAttribute ("isDarkMode", false);
        // A missing or unreadable value turns HQ off.
        params[HQ]->setValue (SK_StateXml::readNormalised (element, "isHQ").value_or (0.0f));
    }

    eqTenSection.currentPresetName = element.getStringAttribute ("eqTenPreset");
    eqTenSection.reloadPending = true;
    eqFiveSection.currentPresetName = element.getStringAttribute ("eqFivePreset");
    eqFiveSection.reloadPending = true;

    for (size_t i = 0; i < params.size(); ++i)
    {
        auto* parameter = params[i];

        // Locked parameters keep their present value. HQ is skipped because only a host state may
        // set it, from isHQ above.
        if (parameterLocks[i] || i == (size_t) HQ)
            continue;

        // An unreadable value (not a number, infinite) is ignored.
        if (const auto value = SK_StateXml::readStoredValue (element, *parameter))
            setParameterValue (*parameter, *value);
    }

    // A host state's files are read by the loader thread, so that a slow
    // disk never holds up the host; a preset's are read here.
    const auto impulseFolder = settings->irFilesPath;
    const auto loadCabinet = [this, &impulseFolder, fromHostState] (int side, const juce::String& storedPath)
    {
        // Without a stored path the side keeps the cabinet it has.
        if (storedPath.isEmpty())
            return;

        const auto file = resolveCabinetPath (storedPath, impulseFolder);

        // An empty File means the path could not be resolved, so the warning shows the text as
        // stored.
        if (file == juce::File())
            warnCabinetNotLoaded (storedPath);
        else if (fromHostState)
            requestCabinetFile (side, file.getFullPathName());
        else if (! loadCabinetFile (side, file.getFullPathName()))
            warnCabinetNotLoaded (file.getFullPathName());
    };

    // Version 1.1 takes this branch; 1.2 and 2.0 take the other.
    if (presetMajorVersion == 1 && presetMinorVersion < 2)
    {
        // Single-cabinet presets: cabinet B goes off, whatever its lock.
        loadCabinet (0, element.getStringAttribute ("cabFile"));
        // Has to follow the parameter loop, which may have just set CAB2 from the element.
        setParameterValue (*params[CAB2], 0.0f);
    }
    else
    {
        loadCabinet (0, element.getStringAttribute ("cabFileA"));
        loadCabinet (1, element.getStringAttribute ("cabFileB"));
    }

    return true;
}

juce::File Z9300AudioProcessor::resolveCabinetPath (const juce::String& storedPath, const juce::String& impulseFolder)
{
    // Paths stored on Windows use backslashes; the working directory is never
    // consulted, so another plug-in's (or the host's) current folder plays no part.
    const auto path = storedPath.replaceCharacter ('\\', '/');

    if (path.isEmpty())
        return {};

    if (juce::File::isAbsolutePath (path))
        return juce::File (path);

    // A relative path needs an absolute folder to start from. The empty File returned otherwise
    // makes the caller warn instead of load.
    if (impulseFolder.isEmpty() || ! juce::File::isAbsolutePath (impulseFolder))
        return {};

    // With the folder /ir, a stored amps\x.wav has become amps/x.wav by now and gives
    // /ir/amps/x.wav.
    return juce::File (impulseFolder).getChildFile (path);
}

//==============================================================================
void Z9300AudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    juce::XmlElement element (SK_Product::stateTag());
    writeStateXml (element, true);
    copyXmlToBinary (element, destination);
}

bool Z9300AudioProcessor::savePresetFile (const juce::File& file)
{
    return writePresetFile (file, [this] (juce::XmlElement& element)
    {
        // Puts the old value back when the lambda ends, even through an exception, so later calls
        // of writePresetXml write the host form again.
        const juce::ScopedValueSetter<bool> saving (savingPresetFile, true);
        writeStateXml (element, false);
    });
}

bool Z9300AudioProcessor::loadPresetFile (const juce::File& file)
{
    return readPresetFile (file);
}
