/*
 * Converts one table row's parameter between the host's 0 to 1 values, plain values and texts. The
 * conversions ask layout() first, so Param 1 and Param 2 follow the processor's layout algorithm
 * while the others use the range built from their row. Texts are made from plain values, and typed
 * numbers go back the same way; Time is the exception in both directions, as its text and inverse
 * depend on the engine. Modulation is kept apart from the stored value.
 */
#include "UlmaroomParameter.h"
#include "UlmaroomAudioProcessor.h"

using namespace UlmaroomParameters;

namespace
{
    juce::NormalisableRange<float> rangeOf (const Row& row)
    {
        return { row.minimum, row.maximum, 0.0f, row.skew, false };
    }
}

// The base class is built before index and processor exist, so its arguments read tableIndex. It
// must be a valid row, since the table is read unchecked.
UlmaroomParameter::UlmaroomParameter (UlmaroomAudioProcessor& ownerProcessor, int tableIndex)
    : SK_NewFloatParameter (&ownerProcessor, table[(size_t) tableIndex].id, table[(size_t) tableIndex].name,
                            rangeOf (table[(size_t) tableIndex]), table[(size_t) tableIndex].defaultValue,
                            table[(size_t) tableIndex].label),
      index (tableIndex),
      processor (ownerProcessor)
{
}

void UlmaroomParameter::setValue (float newValue)
{
    // A host's NaN or Inf changes nothing.
    if (! std::isfinite (newValue))
        return;

    // This must follow the finite test: NaN fails both comparisons of a clamp and would pass
    // through it.
    newValue = juce::jlimit (0.0f, 1.0f, newValue);

    // A value above the limit is stored at the limit, silently: the host keeps
    // its own value, whose text names the algorithm that plays.
    if (clampToMax && newValue > maxNormalisedValue)
        newValue = maxNormalisedValue;

    processor.lastChangedParameterIndex.store (index, std::memory_order_relaxed);
    storeAndFlagChange (newValue);
}

const Layout* UlmaroomParameter::layout() const noexcept
{
    if (index != PARAM1 && index != PARAM2)
        return nullptr;

    // The layout index may also be numAlgorithms, whose extra last row keeps this read in bounds
    // before the first set-up.
    const auto& row = layouts[(size_t) processor.getLayoutAlgorithm()];
    return index == PARAM1 ? &row.param1 : &row.param2;
}

const char* UlmaroomParameter::unitLabel() const noexcept
{
    if (const auto* l = layout())
        return l->label;

    return table[(size_t) index].label;
}

// The same position means different things per algorithm: Param 1 at 0.75 is 3 dB in Hall and 12
// st in Shimmer.
float UlmaroomParameter::toPlain (float normalised) const noexcept
{
    if (const auto* l = layout())
        return l->toPlain (normalised);

    return range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised));
}

float UlmaroomParameter::toNormalised (float plain) const noexcept
{
    if (const auto* l = layout())
        return l->toNormalised (plain);

    return range.convertTo0to1 (juce::jlimit (range.start, range.end, plain));
}

juce::String UlmaroomParameter::getText (float x, int) const
{
    const auto a = toPlain (x);
    const juce::String labelText (unitLabel());

    switch (table[(size_t) index].text)
    {
        // Type spans 0 to 100, so 0.07 gives 7, Shimmer. An index past the names gives an empty
        // text.
        case Text::type:
        {
            // A host may still hold a value above the limit: it plays as the limit.
            const auto algorithm = juce::roundToInt (toPlain (clampToMax ? juce::jmin (x, maxNormalisedValue) : x));
            return juce::isPositiveAndBelow (algorithm, (int) numAlgorithms) ? juce::String (algorithmNames[(size_t) algorithm])
                                                                             : juce::String();
        }

        case Text::time:
        {
            // The text shows the processor's decay time, not x: 1500 reads "1.5 s", while exactly
            // 1000 stays in ms.
            auto t = std::abs (processor.getDecayTimeMs());
            const char* unit = " ms";

            if (t > 1000.0f)
            {
                t *= 0.001f;
                unit = " s";
            }

            return juce::String (t, 1) + unit;
        }

        case Text::param2:
            if (processor.getLayoutAlgorithm() == bode)
            {
                // x at 0.25 gives "100% | 50%" and 0.75 gives "50% | 100%"; only the exact centre
                // reads "RM".
                if (x == 0.5f)
                    return "RM";

                if (x < 0.5f)
                    return "100% | " + juce::String ((int) (2.0f * a)) + labelText;

                return juce::String ((int) (200.0f - 2.0f * a)) + labelText + " | 100%";
            }

            return juce::String ((int) a) + " " + labelText;

        case Text::number:      return juce::String ((int) a) + " " + labelText;
        case Text::onOff:       return a > 0.5f ? "ON" : "OFF";
        case Text::twoDecimals: return juce::String (a, 2) + " " + labelText;
    }

    return {};
}

float UlmaroomParameter::getValueForText (const juce::String& text) const
{
    const auto v = (float) text.getDoubleValue();

    if (! std::isfinite (v))
        return getValue();

    if (index != RTIME)
        return toNormalised (v);

    // The inverse follows the engine's own time curve: 2000 gives about 0.56 for Room but 0.40 for
    // Glass.
    switch (processor.getAlgorithmIndex())
    {
        case glass:
            return glassTimeRange.convertTo0to1 (juce::jlimit (glassTimeRange.start, glassTimeRange.end, v));
        case room: case bode: case roomB:
            return timeRange.convertTo0to1 (juce::jlimit (timeRange.start, timeRange.end, v));
        default:
            // A time of 0 or less reads as the shortest; the loop never rises above unity.
            return juce::jlimit (0.0f, 1.0f, processor.timeToNormalised (v));
    }
}

void UlmaroomParameter::applyMonophonicModulation (double amount)
{
    // The amount is stored before the flag, so a reader that sees the flag set finds this amount
    // or a newer one.
    modulationAmount.store ((float) amount);
    modulationPending.store (true);
}
