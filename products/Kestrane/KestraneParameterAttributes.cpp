// How Kestrane's parameters behave, keyed by the parameter table (the row of
// a parameter is found by its exact name).
#include "KestraneParameterAttributes.h"
#include "KestraneAudioProcessor.h"

#include <cmath>
#include <limits>

using namespace KestraneParameters;

namespace
{
    // Unchecked downcast: these attributes may be attached only to parameters whose owner is a
    // KestraneAudioProcessor. A parameter without an owner gives null, which the callers test for.
    KestraneAudioProcessor* kestraneOf (const SK_NewFloatParameter& parameter) noexcept
    {
        return static_cast<KestraneAudioProcessor*> (parameter.owner);
    }

    // With an owner the processor finds the row; without one the exact parameter name is looked up
    // in the table. Null means that no row matches, so every caller needs a fallback.
    const Row* rowOf (const SK_NewFloatParameter& parameter) noexcept
    {
        if (auto* kestrane = kestraneOf (parameter))
            return kestrane->rowOf (parameter);

        const auto r = indexOfName (parameter.name.toRawUTF8());
        return r >= 0 ? &table[(size_t) r] : nullptr;
    }

    // Clamps the position to the list: 20 in a list of 15 gives the last name, 14. For an empty
    // list the position is 0, and StringArray returns an empty string for that.
    juce::String entry (const juce::StringArray& list, int index)
    {
        return list[juce::jlimit (0, juce::jmax (0, list.size() - 1), index)];
    }

    // The smallest normalised value whose text (which truncates) shows the
    // whole number `whole`: 102 / 255 alone can land just below 102 ms.
    template <typename ToUnit>
    float normalisedShowing (float whole, float v, ToUnit toUnit) noexcept
    {
        // Steps v up one representable float at a time until truncation yields `whole`. The limit
        // of 16 steps ends the search if rounding never gets there, and v < 1 keeps the result
        // inside the normalised range.
        for (int i = 0; i < 16 && v < 1.0f && std::trunc (toUnit (v)) < whole; ++i)
            v = std::nextafter (v, 2.0f);

        return v;
    }

    // Clamps to the range first, then drops the fraction, because the matching texts show whole
    // numbers. In msEchoRange, 102.7 becomes 102 and so about 0.4, while 300 becomes 255 and so 1.
    float fromDisplay (const DisplayRange& range, double number) noexcept
    {
        const auto whole = std::floor ((float) juce::jlimit ((double) range.start, (double) range.end, number));
        return normalisedShowing (whole, range.toNormalised (whole),
                                  [&range] (float v) { return range.fromNormalised (v); });
    }

    // Position of the entry the text names (blanks around it and case aside), or -1.
    int indexOfEntry (const juce::StringArray& list, const juce::String& text)
    {
        const auto t = text.trim();

        for (int i = 0; i < list.size(); ++i)
            if (list[i].equalsIgnoreCase (t))
                return i;

        return -1;
    }

    // "B1" or "Db3": the MIDI note number, or -1.
    int noteNumberOf (const juce::StringArray& noteNames, const juce::String& text)
    {
        const auto t = text.trim();
        int best = -1;

        // The longest matching name wins: "Db3" starts with both "D" and "Db", and taking "D"
        // would leave "b3", which is no octave.
        for (int i = 0; i < noteNames.size(); ++i)
            if (t.startsWithIgnoreCase (noteNames[i]) && (best < 0 || noteNames[i].length() > noteNames[best].length()))
                best = i;

        if (best < 0)
            return -1;

        const auto octave = t.substring (noteNames[best].length()).trim();

        // Three characters leave room for a sign and two digits, and keep the sum below far from
        // overflow.
        if (octave.isEmpty() || ! octave.containsOnly ("-0123456789") || octave.length() > 3)
            return -1;

        // Inverse of the note text in textOf: entry 11 with octave 1 gives 11 + 3 * 12 = 47.
        // Octaves below -2 give a negative number, which valueForText treats as no match.
        return best + (octave.getIntValue() + 2) * 12;
    }
}

//==============================================================================
namespace
{
// Whatever sets a value (a host, a state, a test), only 0..1 enters.
float limitedValue (const SK_NewFloatParameter&, float newValue)
{
    // Infinity is not clamped to an end: like NaN it comes out as a quiet NaN. The result is thus
    // either within 0..1 or NaN, and 1.7 becomes 1.
    return std::isfinite (newValue) ? juce::jlimit (0.0f, 1.0f, newValue)
                                    : std::numeric_limits<float>::quiet_NaN();
}

// Change callback: hands the parameter to its processor, and does nothing while there is no owner.
void route (SK_NewFloatParameter& parameter)
{
    if (auto* kestrane = kestraneOf (parameter))
        kestrane->routeParameter (parameter);
}

// Turns a normalised value into text by the row's Text kind. The mode-dependent kinds also read
// the processor's current modes, so the same n can give different texts.
juce::String textOf (const SK_NewFloatParameter& parameter, float n)
{
    const auto& range = parameter.range;
    const auto& label = parameter.label;
    const auto& choiceNames = parameter.choiceNames;
    const auto* row = rowOf (parameter);
    auto* kestrane = kestraneOf (parameter);
    // A non-finite input shows as 0, which keeps the integer casts below defined.
    const float v = std::isfinite (n) ? juce::jlimit (0.0f, 1.0f, n) : 0.0f;
    const float plain = range.convertFrom0to1 (v);
    // Fallback for a parameter without row or owner and for a mode number outside the known ones.
    // The cast truncates toward zero, so 99.9 shows as 99.
    const auto integerForm = juce::String ((int) plain) + " " + label;

    if (row == nullptr || kestrane == nullptr)
        return integerForm;

    const auto& tables = kestrane->getTables();
    // Each mode is a single independent value read for display, so no ordering with other memory
    // is needed.
    constexpr auto relaxed = std::memory_order_relaxed;

    switch (row->text)
    {
        case Text::integer:
            return integerForm;

        case Text::twoDecimals:
            return juce::String (plain, 2) + " " + label;

        case Text::milliseconds:
            return juce::String (plain, 1) + "ms";

        case Text::lfoWave:
        {
            static const char* const waves[] = { "Sin", "Tri", "Rnd" };
            // Shows the wave the processor holds, not one derived from n; the clamp keeps the
            // index within the three names.
            return waves[juce::jlimit (0, 2, kestrane->lfoWave.load (relaxed))];
        }

        case Text::echo:
            switch (kestrane->echoMode.load (relaxed))
            {
                // The same position reads in the current mode's unit. For v = 0.4: 102ms in mode
                // 0, division 5 (from 5.6) in mode 1, note 47 in mode 2 and 1000ms in mode 3.
                case 0: return juce::String ((int) msEchoRange.fromNormalised (v)) + "ms";
                case 1: return entry (tables.tempoDivisionNames, (int) divisionRange.fromNormalised (v));
                case 2:
                {
                    const auto note = (int) noteRange.fromNormalised (v);
                    // Note 47 is entry 47 % 12 = 11 with octave 47 / 12 - 2 = 1. noteNumberOf uses
                    // the same octave offset; change both together.
                    return tables.noteNames[note % 12] + juce::String (note / 12 - 2);
                }
                case 3: return juce::String ((int) longEchoRange.fromNormalised (v)) + "ms";
                default: return integerForm;
            }

        case Text::echoMode:
        {
            static const char* const modes[] = { "Ms", "Sync", "Tuned", "Long" };
            return modes[juce::jlimit (0, 3, kestrane->echoMode.load (relaxed))];
        }

        case Text::lfoRateMode:
            return kestrane->lfoRateMode.load (relaxed) == 1 ? "Sync" : "Ms";

        case Text::modRate:
            switch (kestrane->lfoRateMode.load (relaxed))
            {
                case 0: return juce::String (hzRateRange.fromNormalised (v), 2) + "Hz";
                case 1: return entry (tables.tempoDivisionNames, (int) divisionRange.fromNormalised (v));
                default: return integerForm;
            }

        case Text::modBoost:
            return kestrane->modBoost.load (relaxed) ? "On" : "Off";

        case Text::diffuserSwitch:
            // Only exactly 1 shows "Active"; 0.99 still shows "Muted".
            return v == 1.0f ? "Active" : "Muted";

        case Text::sampleRate:
            return entry (choiceNames, (int) plain);
    }

    return integerForm;
}

// Reverse of textOf, giving a normalised value. Each case that finds no match breaks out to the
// generic parser at the end instead of guessing.
float valueForText (const SK_NewFloatParameter& parameter, const juce::String& text)
{
    const auto& range = parameter.range;
    const auto& choiceNames = parameter.choiceNames;
    const auto* row = rowOf (parameter);
    auto* kestrane = kestraneOf (parameter);

    if (row == nullptr || kestrane == nullptr)
        return parameter.genericValueForText (text);

    const auto& tables = kestrane->getTables();
    constexpr auto relaxed = std::memory_order_relaxed;

    // What getText shows reads back: names by name, a mode's numbers in its unit.
    switch (row->text)
    {
        case Text::sampleRate:
        {
            const auto index = indexOfEntry (choiceNames, text);

            if (index < 0)
                break;

            // Uses the parameter's own range, as textOf does for this kind, and nudges the result
            // so that truncation there lands on the same index.
            return normalisedShowing ((float) index, range.convertTo0to1 ((float) index),
                                      [&range] (float v) { return range.convertFrom0to1 (v); });
        }

        case Text::echo:
            switch (kestrane->echoMode.load (relaxed))
            {
                // getDoubleValue reads the leading number and ignores the unit, so "102ms" works.
                // Text without a number reads as 0.
                case 0: return fromDisplay (msEchoRange, text.getDoubleValue());
                case 3: return fromDisplay (longEchoRange, text.getDoubleValue());

                case 1:
                    if (const auto index = indexOfEntry (tables.tempoDivisionNames, text); index >= 0)
                        return fromDisplay (divisionRange, index);
                    break;

                case 2:
                    // Notes outside 24..83 are moved to the nearest end by fromDisplay.
                    if (const auto note = noteNumberOf (tables.noteNames, text); note >= 0)
                        return fromDisplay (noteRange, note);
                    break;

                default:
                    break;
            }
            break;

        case Text::modRate:
            switch (kestrane->lfoRateMode.load (relaxed))
            {
                case 0:
                    // Not floored, since the rate is shown with two decimals: 3.25 gives 0.325.
                    return hzRateRange.toNormalised ((float) juce::jlimit (0.0, 10.0, text.getDoubleValue()));

                case 1:
                    if (const auto index = indexOfEntry (tables.tempoDivisionNames, text); index >= 0)
                        return fromDisplay (divisionRange, index);
                    break;

                default:
                    break;
            }
            break;

        case Text::integer:
        case Text::twoDecimals:
        case Text::milliseconds:
        case Text::lfoWave:
        case Text::echoMode:
        case Text::lfoRateMode:
        case Text::modBoost:
        case Text::diffuserSwitch:
            break;
    }

    return parameter.genericValueForText (text);
}

// Flags the echo mode row alone, as its value decides the unit in which "Echo" is shown and read.
// An AAX wrapper or a missing owner gives false.
bool isMeta (const SK_NewFloatParameter& parameter)
{
    const auto* row = rowOf (parameter);
    return row != nullptr && row->route == Route::echoMode
        && parameter.owner != nullptr && parameter.owner->wrapperType != juce::AudioProcessor::wrapperType_AAX;
}
}

// Choices and switches are continuous to hosts, as the stored sessions expect.
SK_ParameterAttributes kestraneParameterAttributes()
{
    // Ten names for the "Sample Rate" range 0..9: the position in this list is the parameter's
    // plain value, so reordering or inserting names changes what stored values mean.
    return SK_ParameterAttributes()
        .withChoices ("Host|32000Hz|24000Hz|22050Hz|16000Hz|12000Hz|11025Hz|8000Hz|6000Hz|5512.5Hz")
        .withValueRule (limitedValue)
        .withOnChange (route)
        .withText (textOf)
        .withValueFromText (valueForText)
        .withMeta (isMeta);
}
