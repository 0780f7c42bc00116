#pragma once

#include "SK_ChordComb.h"
#include "SK_SmoothedGain.h"

#include <array>
#include <limits>

// A bank of up to five combs tuned to a chord on a root note, summed, scaled
// by the chord gain and blended with the input. Decay, tune, gain and mix
// take a modulation once per block.
class SK_ChordResonator
{
public:
    static constexpr int maxCombs = 5;

    // {count, intervals above the root of combs 1..4}; comb 0 is the root.
    struct ChordRow
    {
        int count;
        std::array<int, maxCombs - 1> intervals;
    };

    static constexpr std::array<ChordRow, 11> chordTable {{
        { 1, {{ 0, 0, 0, 0 }} },      // None
        { 3, {{ 4, 7, 0, 0 }} },      // Maj
        { 3, {{ 3, 7, 0, 0 }} },      // Min
        { 3, {{ 3, 6, 0, 0 }} },      // Dim
        { 4, {{ 4, 7, 11, 0 }} },     // Maj 7th
        { 4, {{ 3, 7, 10, 0 }} },     // Min 7th
        { 4, {{ 4, 7, 10, 0 }} },     // Dom 7th
        { 3, {{ 2, 7, 0, 0 }} },      // Sus2
        { 3, {{ 5, 7, 0, 0 }} },      // Sus4
        { 3, {{ 4, 8, 0, 0 }} },      // Augm
        { 5, {{ 4, 5, 10, 14 }} },    // Dom 9th (with the fourth, as voiced)
    }};

    static constexpr float minGain = 0.2512f;
    static constexpr float maxGain = 3.98f;

    SK_ChordResonator();

    // Re-allocates the combs' lines and restarts every smoother from 0.
    void setSampleRate (double fs);

    // Every comb restarted and the modulation glides from 0, as
    // setSampleRate leaves them (or on their targets when !fromZero: the
    // chords heard again after a rest); the chord, gain and mix settings stay.
    void restart (bool fromZero = true) noexcept;

    void setRootNote (int note) noexcept;
    void setChordType (int row) noexcept;

    // Once per block: decay offset, tune (x 127 semitones, notes kept in
    // 0..127), gain (x 12 dB) and mix offset.
    void applyModulation (float decay, float tune, float gain, float mix) noexcept;

    float processSample (float x) noexcept;

    // processSample over a block of up to maxBlock samples (in == out allowed).
    static constexpr int maxBlock = 64;
    void processBlock (const float* in, float* out, int n) noexcept;

    // processBlock on two resonators (each in == out allowed). Where every
    // comb of both is settled on a loop longer than the block, all of them
    // run as the lanes of one loop (the same bits), so that their low-pass
    // recursions overlap instead of following one another.
    static void processBlockPair (SK_ChordResonator& a, const float* inA, float* outA,
                                  SK_ChordResonator& b, const float* inB, float* outB, int n) noexcept;

    // dB to linear, exactly 0 at -100 dB or below.
    static float gainForDb (float db) noexcept;

    double rate = 44100.0;
    std::array<SK_ChordComb, maxCombs> combs;
    int chordType = 0;
    int rootNote = 60;
    int combCount = 1;
    float inverseCount = 1.0f;

    // Written directly by the owner: 1 - Chord Decay, Chord Gain (linear),
    // and the Chord Mix target.
    float dampingBase = 1.0f;
    float chordGain = 1.0f;
    SK_SmoothedGain mix;

    SK_SmoothedGain decayModulation, gainModulation, mixModulation;

private:
    void retune (int root, bool clampNotes) noexcept;

    // What the combs were last tuned for.
    int retunedRoot = std::numeric_limits<int>::min();
    bool retunedClamped = false;
    int retunedType = -1;

    float lastGainModulation = 0.0f;
    float gainModulationTarget = 1.0f;   // gainForDb of 12 x lastGainModulation

    // processBlock's parts: the input and damping per sample (acc zeroed),
    // and the gain and mix after the combs.
    void beginBlock (const float* in, float* x, float* d, float* acc, int n) noexcept;
    void endBlock (const float* x, const float* acc, float* out, int n) noexcept;
    bool combsRunAsLanes (int n) const noexcept;
};
