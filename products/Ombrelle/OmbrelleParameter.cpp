/*
 * Turns a parameter's host value, typed text and modulation offset into settings of the grain
 * engine. The constructor finds the parameter's table row from its name, and that row selects the
 * case in getValueForText and applyToEngine. Values are held normalised, and the plain setter and
 * the numeric text path clamp to the range and then to an optional maximum. Modulation travels
 * apart from the value: an offset is posted with a flag, taken once, and handed to applyToEngine
 * as an addend. There the sum becomes a plain value that goes to the owner's current settings, the
 * engine or both.
 */
#include "OmbrelleParameter.h"
#include "OmbrelleChoiceLists.h"
#include "SifteronAudioProcessor.h"

#include <cmath>

namespace
{
    // Halves go to the even neighbour (the default rounding mode).
    int nearest (float x) noexcept      { return (int) std::nearbyint (x); }

    // Accepts one leading minus and then digits alone: "-1" passes, while "-", "+3" and "b3"
    // don't. The note parser depends on this strictness.
    bool isWholeNumber (const juce::String& text)
    {
        auto body = text.startsWithChar ('-') ? text.substring (1) : text;
        return body.isNotEmpty() && body.containsOnly ("0123456789");
    }

    // The position in the resulting array is the plain value of the setting, so the order of the
    // lists can't change without changing what stored values mean.
    juce::StringArray splitList (const char* text)
    {
        return juce::StringArray::fromTokens (text, "|", {});
    }
}

// The row comes from the trimmed name, not from the ID, so renaming a parameter can cut it off
// from its cases below. The skewed range has the ends of the normal one and serves the random
// modulation amounts.
OmbrelleParameter::OmbrelleParameter (SifteronAudioProcessor& ownerProcessor,
                                      const juce::String& parameterID,
                                      const juce::String& parameterName,
                                      juce::NormalisableRange<float> valueRange,
                                      float defaultPlainValue,
                                      const juce::String& unitLabel)
    : SK_NewFloatParameter (&ownerProcessor, parameterID, parameterName, valueRange, defaultPlainValue, unitLabel),
      key (parameterName.trim()),
      row (OmbrelleParameters::indexOfName (parameterName.trim().toRawUTF8())),
      skewedAmountRange (valueRange.start, valueRange.end, 0.0f, 0.3f),
      normalisedDefault (valueRange.convertTo0to1 (defaultPlainValue)),
      stereoModeNames (splitList (OmbrelleChoiceLists::stereoModeNames)),
      chordTypeNames (splitList (OmbrelleChoiceLists::chordTypeNames)),
      chordNoteNames (splitList (OmbrelleChoiceLists::chordNoteNames)),
      filterTypeNames (splitList (OmbrelleChoiceLists::filterTypeNames)),
      modDestinationNames (splitList (OmbrelleChoiceLists::modDestinationNames))
{
}

SifteronAudioProcessor& OmbrelleParameter::getOwner() const noexcept
{
    // Valid because the constructor takes a SifteronAudioProcessor and passes that same object to
    // the base class.
    return *static_cast<SifteronAudioProcessor*> (owner);
}

// A NaN or infinite input keeps the old value. Others are clamped to 0 to 1 first and then to the
// maximum if one is set: with a maximum of 0.8, an input of 1.3 becomes 1 and is stored as 0.8.
void OmbrelleParameter::storeLimited (float normalised) noexcept
{
    if (! std::isfinite (normalised))
        return;

    normalised = juce::jlimit (0.0f, 1.0f, normalised);
    storeValue (limitEnabled ? juce::jmin (maximumValue, normalised) : normalised);
}

// Takes a value in the parameter's own units. Beyond the range it lands on the nearer end, and the
// maximum is applied after conversion because it is held normalised.
void OmbrelleParameter::setRawValueNotifyingHost (float plain)
{
    if (! std::isfinite (plain))
        return;

    auto v = range.convertTo0to1 (juce::jlimit (range.start, range.end, plain));

    if (limitEnabled)
        v = juce::jmin (maximumValue, v);

    getOwner().setParameterValue (*this, v);
}

// The maximum is given in plain units and kept normalised, ready to compare with stored values. It
// takes effect at the next write; the present value is not lowered here.
void OmbrelleParameter::setMaximumRawValue (float plain) noexcept
{
    maximumValue = range.convertTo0to1 (plain);
    limitEnabled = true;
}

void OmbrelleParameter::applyMonophonicModulation (double offset)
{
    if (! std::isfinite (offset))
        return;

    // The offset is written before the flag, and the flag's release pairs with the exchange in
    // takePendingModulation, so a reader that sees the flag also sees this offset. A second offset
    // posted before the first is taken replaces it.
    modulationOffset.store ((float) offset, std::memory_order_relaxed);
    modulationPending.store (true, std::memory_order_release);
}

bool OmbrelleParameter::takePendingModulation (float& offset) noexcept
{
    // Reading and clearing the flag is one step, so a posted offset isn't lost between the two.
    // Without a pending one, the caller's offset is left untouched.
    if (! modulationPending.exchange (false, std::memory_order_acq_rel))
        return false;

    offset = modulationOffset.load (std::memory_order_relaxed);
    return true;
}

bool OmbrelleParameter::isMetaParameter() const
{
    if (getOwner().wrapperType == juce::AudioProcessor::wrapperType_AAX)
        return false;

    // A change of GFRZSW also writes GFRZ in applyToEngine, and a host is told through this answer
    // that a parameter can move another.
    return row == OmbrelleParameters::GFRZ || row == OmbrelleParameters::GFRZSW;
}

// Returns a normalised value. Names of the row's choices are tried first, then a leading number,
// and a text that fits neither gives back the current value.
float OmbrelleParameter::getValueForText (const juce::String& textIn) const
{
    using namespace OmbrelleParameters;

    const auto text = textIn.trim();
    const auto& tables = getOwner().getMusicTables();

    const auto fromPlain = [this] (float plain)
    {
        auto v = range.convertTo0to1 (juce::jlimit (range.start, range.end, plain));
        return limitEnabled ? juce::jmin (maximumValue, v) : v;
    };

    const auto indexIn = [&text] (const juce::StringArray& names)
    {
        // The whole text has to match, whatever its case. Empty names are passed over, so an empty
        // text can't select one.
        for (int i = 0; i < names.size(); ++i)
            if (names[i].isNotEmpty() && names[i].equalsIgnoreCase (text))
                return i;

        return -1;
    };

    // The names the value texts show.
    int index = -1;

    switch (row)
    {
        case GMODE:   index = indexIn (stereoModeNames); break;
        case GFTYPE:  index = indexIn (filterTypeNames); break;
        case CHTYPE:  index = indexIn (chordTypeNames); break;
        // The position found is the plain value: "square" is entry 5 of the wave list, and
        // fromPlain then normalises that 5.
        case LFOW: case LFO2W:  index = indexIn (splitList (OmbrelleChoiceLists::lfoWaveNames)); break;
        case LFOD: case LFO2D: case RNDDST1: case RNDDST2:  index = indexIn (modDestinationNames); break;
        case LFOR: case LFO2R:  index = indexIn (tables.rateDivisionNames); break;
        case LFOU: case LFO2U:
            if (text.equalsIgnoreCase ("Unipolar")) index = 1;
            if (text.equalsIgnoreCase ("Bipolar"))  index = 0;
            break;
        case GFRZSW:
            if (text.equalsIgnoreCase ("On"))  index = 1;
            if (text.equalsIgnoreCase ("Off")) index = 0;
            break;
        case GFRZ:
            if (text.equalsIgnoreCase ("Off"))      index = 0;
            else if (text.equalsIgnoreCase ("On"))  index = 1;
            else if (const auto r = indexIn (tables.rateDivisionNames); r >= 0 && r + 2 <= (int) range.end)
                index = r + 2;
            break;
        case CHTUNE:
        {
            // A note name and octave, "E3", "Db-1": MIDI note = (octave + 2) x 12 + note.
            for (int note = 11; note >= 0 && index < 0; --note)
            {
                const auto& noteName = chordNoteNames[note];

                if (text.startsWithIgnoreCase (noteName))
                {
                    const auto octave = text.substring (noteName.length()).trim();

                    if (octave.isNotEmpty() && isWholeNumber (octave))
                    {
                        // "E3" gives (3 + 2) x 12 + 4 = 64 and "Db-1" gives (-1 + 2) x 12 + 1 =
                        // 13.
                        const auto n = (octave.getIntValue() + 2) * 12 + note;

                        // "G8" is 127 and passes; "A8" would be 129 and is refused, after which
                        // the number step finds no digit and the current value stays. The result
                        // is already normalised, so it doesn't go through fromPlain.
                        if (juce::isPositiveAndNotGreaterThan (n, 127))
                            return (float) n / 127.0f;
                    }
                }
            }
            break;
        }
        default: break;
    }

    if (index >= 0)
        return fromPlain ((float) index);

    // Otherwise the leading number, as a plain value ("60 ms", "-12"); a text
    // without one leaves the value as it is.
    auto p = text.getCharPointer();

    if (*p == '+' || *p == '-')
        ++p;

    if (*p == '.')
        ++p;

    // One sign and one point may come before the first digit, so "-.5" is a number. Without this
    // test a word would be read as 0 and move the parameter.
    if (! (*p >= '0' && *p <= '9'))
        return getValue();

    const auto plain = text.getDoubleValue();

    if (! std::isfinite (plain))
        return getValue();

    return fromPlain ((float) plain);
}

// Adds the offset to the normalised value for this call alone; the stored parameter keeps its own
// value. w is the clamped sum, p the same in plain units, and each case uses the one its target
// expects.
void OmbrelleParameter::applyToEngine (float normalisedValue, float offset, bool legacy) noexcept
{
    using namespace OmbrelleParameters;

    auto& ombrelle = getOwner();
    auto& s = ombrelle.current;
    auto& engine = ombrelle.getEngine();

    float w = normalisedValue + offset;
    w = w > 0.0f ? juce::jmin (w, 1.0f) : 0.0f;     // NaN reads as 0
    const float p = range.convertFrom0to1 (w);
    // Legacy mode cuts the fraction off: 3.7 gives 3 instead of 4. The rate, freeze and filter
    // type cases use this; the other choices round in both modes.
    const int nearestOrLegacy = legacy ? (int) p : nearest (p);

    // Everything that isn't a row of the first LFO counts as the second, so this may be called
    // from the LFO cases alone.
    const auto lfoIndex = [this] { return (row == LFOW || row == LFOD || row == LFOR || row == LFOU || row == LFOAMT) ? 0 : 1; };
    const auto lfoAt = [&engine] (int k) -> sonderik::SK_QuadratureOsc& { return k == 0 ? engine.lfo1 : engine.lfo2; };

    switch (row)
    {
        case GMODE:
            s.stereoMode = juce::jlimit (0, 2, nearest (p));
            break;

        case GSIZE:
            // Stored before updateGrainTiming, which gets no argument and is also called when the
            // distance changes.
            s.grainSizeMs = (float) nearest (p);
            ombrelle.updateGrainTiming();
            break;

        case GOLAP:
            s.distance = w;
            ombrelle.updateGrainTiming();
            break;

        case GPOS:
            s.position = p * 0.01f;
            engine.setPosition (s.position);
            break;

        case GPITCH:
            s.pitchSteps = (float) nearest (p);
            engine.setPitch (s.pitchSteps);
            break;

        case GSTR:
            s.stretch = w;
            engine.setStretch (w);
            break;

        case GFBK:
            s.feedback = w;
            // The setting keeps the full 0 to 1, while the engine gets at most 0.95.
            engine.setFeedbackBase (w * 0.95f);
            break;

        case GGAIN:
            // Decibels to a linear factor: 0 gives 1, and -6 gives about 0.5.
            s.grainGain = std::pow (10.0f, p * 0.05f);
            engine.setGrainVolume (s.grainGain);
            break;

        case RTIME:
            ombrelle.applyReverbDecay (w * 0.95f);
            break;

        case LFOW: case LFO2W:
        {
            const auto k = lfoIndex();
            // Eleven waves, 0 to 10, as in the list of names.
            s.lfo[(size_t) k].wave = juce::jlimit (0, 10, nearest (p));
            lfoAt (k).shape = s.lfo[(size_t) k].wave;
            // The oscillator starts its new shape from the beginning, and does so whenever this
            // case is applied, even with the same wave.
            lfoAt (k).phase = 0.0f;
            break;
        }

        case LFOD: case LFO2D:
        {
            const auto k = lfoIndex();
            s.lfo[(size_t) k].destination = juce::jlimit (0, SifteronAudioProcessor::numModDestinations - 1, nearest (p));
            engine.modulation.setDestination (k, s.lfo[(size_t) k].destination);
            break;
        }

        case LFOR: case LFO2R:
        {
            const auto k = lfoIndex();
            s.lfo[(size_t) k].rateIndex = juce::jlimit (0, SK_TempoNoteTables::numRateDivisions - 1, nearestOrLegacy);
            ombrelle.updateLfoTiming (k);
            break;
        }

        case LFOU: case LFO2U:
        {
            const auto k = lfoIndex();
            s.lfo[(size_t) k].unipolar = nearest (p) != 0;
            lfoAt (k).unipolar = s.lfo[(size_t) k].unipolar;
            break;
        }

        case LFOAMT: case LFO2AMT:
        {
            const auto k = lfoIndex();
            s.lfo[(size_t) k].amount = p * 0.01f;
            ombrelle.updateLfoTiming (k);
            break;
        }

        case RNDDST1: case RNDDST2:
        {
            const auto k = row == RNDDST1 ? 0 : 1;
            s.random[(size_t) k].destination = juce::jlimit (0, SifteronAudioProcessor::numModDestinations - 1, nearest (p));
            // The modulation slots are shared: 0 and 1 belong to the LFOs, 2 and 3 to the two
            // random sources.
            engine.modulation.setDestination (2 + k, s.random[(size_t) k].destination);
            break;
        }

        case RNDAMT1: case RNDAMT2:
        {
            const auto k = row == RNDAMT1 ? 0 : 1;
            // The skew of 0.3 gives small amounts more of the travel: half way, w = 0.5, is 0.5 to
            // the power 1 / 0.3, about 0.099 of the span. The factor 0.01 then turns percent into
            // a fraction.
            s.random[(size_t) k].amount = skewedAmountRange.convertFrom0to1 (w) * 0.01f;
            engine.modulation.setAmount (2 + k, s.random[(size_t) k].amount);
            break;
        }

        case GFRZ:
            s.freezeMode = juce::jlimit (0, 12, nearestOrLegacy);
            ombrelle.applyFreezeFlags();
            break;

        case GFRZSW:
        {
            // Drives "Freeze" (mode 1 reads as "On"): part of this switch's
            // change, reported to the host as an edit of "Freeze" unless a
            // state is being applied.
            const float f = p == 0.0f ? 0.0f : 0.09909375011920929f;

            // GFRZ has to be written before applyFreezeFlags is called, so that the flags follow
            // the new mode.
            if (auto* freeze = ombrelle.getParameterAt (GFRZ))
                ombrelle.setDependentValue (*freeze, f);

            ombrelle.applyFreezeFlags();
            break;
        }

        case GFTYPE:
            s.filterType = juce::jlimit (0, 6, nearestOrLegacy);
            engine.setFilterType (s.filterType);
            break;

        // The frequency is passed in plain units, the resonance and saturation normalised.
        case GFFREQ:   ombrelle.setFilterFrequency (p); break;
        case GFRES:    ombrelle.setFilterResonance (w); break;
        case GFSAT:    engine.setSaturation (w); break;
        case GFRAND:   s.filterRandomness = w * 0.5f; break;

        case CHTYPE:
            s.chordType = juce::jlimit (0, 10, nearest (p));
            ombrelle.setChordType (s.chordType);
            break;

        // The fraction is cut off, so the note covers 0 to 127 and w = 0.5 gives 63.
        case CHTUNE:   ombrelle.setChordNote ((int) (w * 127.0f)); break;
        case CHDEC:    ombrelle.setChordDecay (w); break;
        case CHGAIN:   ombrelle.setChordGain (p); break;
        case CHMIX:    ombrelle.setChordMix (w); break;

        case GPSP:
            // The limit comes from the scale table itself, so the index stays inside when scales
            // are added.
            s.scaleIndex = juce::jlimit (0, SK_ScaleTable::numScales - 1, nearest (p));
            ombrelle.setGrainScale (s.scaleIndex);
            break;

        default:
            break;      // read by the block processing
    }
}
