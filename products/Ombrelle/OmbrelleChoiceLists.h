#pragma once

// Names of the discrete settings, by index (an index outside a list names
// nothing). The rate names come from the processor's tempo tables.
namespace OmbrelleChoiceLists
{
    inline constexpr const char* stereoModeNames     = "Stereo|Mono (Mid)|Side";
    inline constexpr const char* chordTypeNames      = "None|Maj|Min|Dim|Maj 7th|Min 7th|Dom 7th|Sus2|Sus4|Augm|Dom 9th";
    inline constexpr const char* chordNoteNames      = "C|Db|D|Eb|E|F|Gb|G|Ab|A|Bb|B";
    inline constexpr const char* filterTypeNames     = "LPF6|HPF6|LPF12|HPF12|BPF12|Notch|Allpass";
    inline constexpr const char* modDestinationNames = "Position|Stretch|Pitch|Size|Distance|Flt Freq|Flt Res|Flt Sat|Feedback|Smear"
                                                       "|Grain Vol|Blend|Chord Decay|Chord Tune|Chord Gain|Chord Mix|Rev Decay|Rev Mix";
    inline constexpr const char* lfoWaveNames        = "Sine|Cosine|Triangle|Saw|Ramp Down|Square|Smooth Square|Blip Down|Blip Up|Random|Smooth Random";
}
