// Ombrelle's bodies of the parameter class. Every Ombrelle parameter is an
// OmbrelleParameter; its row of the parameter table chooses the text.
#include "OmbrelleChoiceLists.h"
#include "OmbrelleParameter.h"
#include "SifteronAudioProcessor.h"

#include <cmath>

// Storing comes first because the engine is given getValue(), not newValue, and so sees the value
// after the limit: 0.5 on LFO Dest is plain 50, is stored as 17 and is applied as 0.17.
void SK_NewFloatParameter::setValue (float newValue)
{
    auto& self = static_cast<OmbrelleParameter&> (*this);

    if (! std::isfinite (newValue))
        return;

    self.storeLimited (newValue);
    self.appliedAsLegacy.store (false, std::memory_order_relaxed);
    self.applyToEngine (getValue(), 0.0f, false);

    // Raised last and with release order, so a reader that acquires the flag also sees the value
    // applied above.
    if (owner != nullptr)
        owner->parametersChanged.store (true, std::memory_order_release);
}

// Choices and switches are continuous ranges on purpose: stored values and
// host automation were made that way.
int SK_NewFloatParameter::getNumSteps() const   { return AudioProcessorParameter::getNumSteps(); }
bool SK_NewFloatParameter::isDiscrete() const   { return false; }

juce::String SK_NewFloatParameter::getText (float normalisedValue, int) const
{
    using namespace OmbrelleParameters;

    const auto& self = static_cast<const OmbrelleParameter&> (*this);
    const auto& ombrelle = self.getOwner();
    const auto& s = ombrelle.current;
    const auto& rates = ombrelle.getMusicTables().rateDivisionNames;

    const float p = range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalisedValue));
    // Ties go to the even number under the default rounding mode: plain 0.5 gives 0 and 1.5 gives
    // 2.
    const auto nearest = [] (float x) { return (int) std::nearbyint (x); };
    const auto withLabel = [this] (int n) { return juce::String (n) + " " + label; };

    switch (self.row)
    {
        case GMODE:   return self.stereoModeNames[nearest (p)];
        case GPITCH:  return withLabel (ombrelle.getEngine().pools[0].getQuantisedPitch());
        case GFTYPE:  return self.filterTypeNames[nearest (p)];

        case LFOW: case LFO2W:
        {
            const auto wave = s.lfo[self.row == LFOW ? 0 : 1].wave;

            if (juce::isPositiveAndBelow (wave, 11))
                return juce::StringArray::fromTokens (OmbrelleChoiceLists::lfoWaveNames, "|", {})[wave];

            return withLabel ((int) p);
        }

        // From here to LFO2U the text names the setting in force, not normalisedValue.
        case LFOD:    return self.modDestinationNames[s.lfo[0].destination];
        case LFO2D:   return self.modDestinationNames[s.lfo[1].destination];
        case RNDDST1: return self.modDestinationNames[s.random[0].destination];
        case RNDDST2: return self.modDestinationNames[s.random[1].destination];
        case LFOR:    return rates[s.lfo[0].rateIndex];
        case LFO2R:   return rates[s.lfo[1].rateIndex];
        case LFOU:    return s.lfo[0].unipolar ? "Unipolar" : "Bipolar";
        case LFO2U:   return s.lfo[1].unipolar ? "Unipolar" : "Bipolar";

        case GFRZ:
            if (s.freezeMode == 0) return "Off";
            if (s.freezeMode == 1) return "On";
            // Modes from 2 up are rates shifted by two: mode 2 names rates[0], mode 12 names
            // rates[10].
            return rates[s.freezeMode - 2];

        case GFRZSW:  return getValue() >= 0.5f ? "On" : "Off";
        case CHTYPE:  return self.chordTypeNames[nearest (normalisedValue * 10.0f)];

        case CHTUNE:
        {
            // The range is only 0 to 1, so the note number is made here: 0.5 gives 63.5, rounded
            // to 64, which is name 4 with octave 64 / 12 - 2 = 3; 0 gives name 0 with -2.
            const auto n = nearest (juce::jlimit (0.0f, 1.0f, normalisedValue) * 127.0f);
            return self.chordNoteNames[n % 12] + juce::String (n / 12 - 2);
        }

        default:
            // Truncates toward zero, so Grain Vol at -3.7 shows as -3 dB. Row -1 also ends here,
            // as no case matches it.
            return withLabel ((int) p);
    }
}
