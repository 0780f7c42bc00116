// Ombrelle's state element, the same in host state and preset files, with
// the conversion of elements written by versions 2.0 to 2.3.
#include "SifteronAudioProcessor.h"

#include "SK_StateXml.h"
#include "SK_Product.h"

#include <cmath>
#include <optional>

using namespace OmbrelleParameters;

namespace
{
    // The six parameters stored as whole plain numbers.
    bool hasIntegerForm (const juce::String& name)
    {
        // Must agree with the branches of readPresetXml(): a name added here needs a branch there
        // that reads a whole number, or its attribute would be taken as a normalised value.
        return name.contains (" Dest") || name.contains ("Chord Type") || name.contains ("Grain Pitch Scale");
    }

    // A whole-number attribute as a plain value in the parameter's range:
    // absent gives 0; text that is not a finite number gives nothing.
    std::optional<float> readPlainInteger (const juce::XmlElement& element, const juce::String& attribute,
                                           const OmbrelleParameter& parameter)
    {
        if (! element.hasAttribute (attribute))
            return 0.0f;

        const auto text = element.getStringAttribute (attribute).trim();

        // Checked before the conversion, because getDoubleValue() makes a number even of bad text:
        // it takes the leading digits, or 0 when there are none.
        if (! SK_StateXml::isDecimalNumber (text))
            return std::nullopt;

        const auto value = text.getDoubleValue();

        if (! std::isfinite (value))
            return std::nullopt;

        // For a destination, 7.9 gives 7, -3 gives 0 and 140 gives 100; the lower limit of 17 is
        // not applied here.
        return juce::jlimit (parameter.getRangeStart(), parameter.getRangeEnd(), (float) std::trunc (value));
    }
}

void SifteronAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    juce::XmlElement element (SK_Product::stateTag());
    writePresetXml (element);
    copyXmlToBinary (element, destination);
}

void SifteronAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A chunk whose length field runs past its data was cut or damaged: what
    // is left of it is not read.
    if (data != nullptr && sizeInBytes >= 8)
    {
        // The chunk starts with a 4-byte marker and a 4-byte little-endian length, then the text.
        // Of 100 bytes 92 can be text, so a length of 93 is refused.
        const auto length = (juce::int64) (juce::int32) juce::ByteOrder::littleEndianInt (static_cast<const char*> (data) + 4);

        if (length > (juce::int64) sizeInBytes - 8)
        {
            // The time is noted for a refused chunk too, while the values stay as they are.
            lastHostStateTime.store (juce::Time::getMillisecondCounter());
            return;
        }
    }

    SK_PluginProcessor::setStateInformation (data, sizeInBytes);
}

void SifteronAudioProcessor::writePresetXml (juce::XmlElement& element) const
{
    element.setAttribute ("presetName", getCurrentPresetName());
    element.setAttribute ("majorVersion", getPluginVersionPart (0));
    element.setAttribute ("minorVersion", getPluginVersionPart (1));
    element.setAttribute ("revisionVersion", getPluginVersionPart (2));

    for (const auto* p : params)
    {
        const auto name = p->getName (256);
        const auto attribute = SK_StateXml::attributeNameFor (*p);

        // The two forms differ in scale: destination 7 is written as 7, but Mix at 50 % as 0.5.
        if (hasIntegerForm (name))
            element.setAttribute (attribute, p->getRawIntValue());
        else
            element.setAttribute (attribute, (double) p->getValue());
    }

    // Host state only, so a preset file changes neither the window nor HQ. The loop above writes
    // HQ as well, but readPresetXml() skips that attribute and takes HQ from isHQ.
    if (! writingPresetFile)
    {
        element.setAttribute ("CurrentWidth_v24", CurrentWidth);
        element.setAttribute ("CurrentHeight_v24", CurrentHeight);
        element.setAttribute ("isHQ", (double) params[HQ]->getValue());
    }
}

bool SifteronAudioProcessor::savePresetFile (const juce::File& file)
{
    return writePresetFile (file, [this] (juce::XmlElement& element)
    {
        // Puts the flag back when the lambda ends, so the next host state has its window size and
        // isHQ again.
        const juce::ScopedValueSetter<bool> saving (writingPresetFile, true);
        writePresetXml (element);
    });
}

bool SifteronAudioProcessor::loadPresetFile (const juce::File& file)
{
    return readPresetFile (file, true);
}

bool SifteronAudioProcessor::readPresetXml (const juce::XmlElement& element, bool fromHostState)
{
    stateRestored = firstPrepare;

    if (! readStateHead (element, majorVersion, minorVersion, revisionVersion, true))
        return false;

    // So 2.0 to 2.3 are legacy, while 1.x, 2.4 and 3.0 are not.
    const bool legacy = majorVersion == 2 && minorVersion < 4;

    // Recorded and frozen audio goes with every element; the audio thread
    // empties the buffers at its next block.
    requestRecordClear();

    if (fromHostState)
    {
        SK_StateXml::readWindowSize (element, CurrentWidth, CurrentHeight, "CurrentWidth_v24", "CurrentHeight_v24");

        if (const auto hq = SK_StateXml::readNormalised (element, "isHQ"))
            setParameterValue (*params[HQ], *hq);
    }

    for (int i = 0; i < count; ++i)
    {
        auto& p = *params[(size_t) i];
        const auto name = p.getName (256);
        const auto attribute = SK_StateXml::attributeNameFor (p);

        // The normal form: absent gives the default, a damaged value nothing.
        const auto normal = [&] { return SK_StateXml::readStoredValue (element, p); };

        const auto setPlain = [&p] (std::optional<float> plainValue)
        {
            if (plainValue)
                p.setRawValueNotifyingHost (*plainValue);
        };

        // Takes LFO Rate, LFO2 Rate, Freeze and Filter Type. Freeze is compared whole, so that
        // Freeze Switch goes to the last branch.
        if (name.contains (" Rate") || name == "Freeze" || name == "Filter Type")
        {
            if (const auto t = normal())
            {
                if (legacy)
                {
                    // Older versions truncated these choices: stored and applied
                    // as they were (a host reads the stored value back after a state).
                    p.storeLimited (*t);
                    // Bypasses setValue(), which would apply the value again without the legacy
                    // conversion and clear the mark set below. An LFO Rate of 0.3 is 6.6 on the 0
                    // to 22 range and is truncated to 6.
                    p.applyToEngine (*t, 0.0f, true);
                    p.appliedAsLegacy.store (true, std::memory_order_relaxed);
                }
                else
                {
                    setParameterValue (p, *t);
                }
            }
        }
        else if (name.contains (" Dest"))
        {
            if (legacy)
            {
                // Legacy elements hold destinations as a share of 0 to 7, not of today's 0 to 100:
                // 0.5 is 3.5 and becomes plain 3. The cast to float before the truncation lifts a
                // product such as 2.99999999 to 3, where the double would drop to 2.
                if (const auto t = normal())
                    setPlain ((float) (int) (float) ((double) *t * 7.0));
            }
            else
            {
                setPlain (readPlainInteger (element, attribute, p));
            }
        }
        else if (name == "Pitch")
        {
            if (const auto t = normal())
            {
                // Whole semitones, cut toward zero: 0.6 is 4.8 and becomes 4, 0.4 is -4.8 and
                // becomes -4.
                if (legacy)
                    setPlain (std::trunc (p.range.convertFrom0to1 (*t)));
                else
                    setParameterValue (p, *t);
            }
        }
        else if (name == "Chord Type")
        {
            if (legacy)
            {
                if (const auto t = normal())
                    setPlain ((float) (int) (float) ((double) *t * 10.0));
            }
            else
            {
                setPlain (readPlainInteger (element, attribute, p));
            }
        }
        else if (name == "Grain Pitch Scale")
        {
            // Read as a plain number whatever the version; an element without the attribute sets
            // 0.
            setPlain (readPlainInteger (element, attribute, p));
        }
        else if (name == "Legacy Mode")
        {
            // A legacy element turns the mode on whatever value it carries.
            if (legacy)
                setParameterValue (p, 1.0f);
            else if (const auto t = normal())
                setParameterValue (p, *t);
        }
        else
        {
            // A nonzero lockTable entry keeps the present value of a parameter that reaches this
            // branch. HQ is skipped because host state has already set it above.
            if (lockTable[(size_t) i] != 0 || name == "HQ")
                continue;

            if (const auto t = normal())
                setParameterValue (p, *t);
        }
    }

    return true;
}
