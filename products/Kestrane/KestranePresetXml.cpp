// The state element Kestrane_Preset: host state chunk and preset files.
#include "KestraneAudioProcessor.h"
#include "SK_Product.h"
#include "SK_StateXml.h"

using namespace KestraneParameters;

// Shared by the host state and preset files; savingPresetFile decides whether the session values
// are added.
void KestraneAudioProcessor::writePresetXml (juce::XmlElement& element) const
{
    element.setAttribute ("presetName", getCurrentPresetName());
    element.setAttribute ("majorVersion", getPluginVersionPart (0));
    element.setAttribute ("minorVersion", getPluginVersionPart (1));
    element.setAttribute ("revisionVersion", getPluginVersionPart (2));

    // "HQ" is left out here because it is written separately as "isHQ", and only for the session.
    SK_StateXml::writeParameters (element, *this, { table[hq].id });

    // Window size and HQ belong to the session, never to a preset file.
    if (! savingPresetFile)
    {
        element.setAttribute ("CurrentWidth", CurrentWidth);
        element.setAttribute ("CurrentHeight", CurrentHeight);
        element.setAttribute ("isHQ", juce::var ((double) row (hq)->getValue()).toString());
    }
}

// Returns false, before any parameter is set, if the head is not accepted.
bool KestraneAudioProcessor::readPresetXml (const juce::XmlElement& element, bool fromHostState)
{
    if (! readStateHead (element, presetMajorVersion, presetMinorVersion, presetRevisionVersion))
        return false;

    if (fromHostState)
    {
        SK_StateXml::readWindowSize (element, CurrentWidth, CurrentHeight);

        // State without a readable "isHQ" switches HQ off instead of keeping the current value.
        setParameterValue (*row (hq), SK_StateXml::readNormalised (element, "isHQ").value_or (0.0f));
    }

    const auto& all = getParameters();

    for (int i = 0; i < all.size(); ++i)
    {
        auto* parameter = all[i];

        // `i` is a host index, so rowAtIndex gives the table row. HQ was handled above, or stays
        // untouched when a preset file is loaded. Locked parameters keep their value, for host
        // state too; the bound is tested first because only the first numLockSlots parameters have
        // a lock.
        if (rowAtIndex[(size_t) i] == hq || (juce::isPositiveAndBelow (i, numLockSlots) && parameterLocks[(size_t) i]))
            continue;

        // An unreadable value (not a number, infinite) is ignored; what is
        // read is clamped to 0..1, so no level becomes a raw factor.
        if (const auto value = SK_StateXml::readStoredValue (element, *parameter))
            setParameterValue (*parameter, *value);
    }

    return true;
}

//==============================================================================
void KestraneAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    juce::XmlElement element (SK_Product::stateTag());
    writePresetXml (element);
    copyXmlToBinary (element, destination);
}

bool KestraneAudioProcessor::savePresetFile (const juce::File& file)
{
    return writePresetFile (file, [this] (juce::XmlElement& element)
    {
        // Set only around the write; the setter restores the old value on leaving the scope, even
        // through an exception, so later host states contain the session values again.
        const juce::ScopedValueSetter<bool> saving (savingPresetFile, true);
        writePresetXml (element);
    });
}

bool KestraneAudioProcessor::loadPresetFile (const juce::File& file)
{
    return readPresetFile (file);
}
