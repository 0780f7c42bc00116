#pragma once

#include "SK_GrainRecorder.h"
#include "SK_GrainScheduler.h"
#include "SK_GrainVoice.h"
#include "SK_ScaleTable.h"

#include <array>
#include <cstdint>

// The grains of one channel: decides per sample whether a grain starts,
// places it in the record buffer (position, stretch playhead, pitch
// read-ahead) and sums the active grains with a grain-count normalisation.
class SK_GrainPool
{
public:
    static constexpr int maxSlots = 32;

    SK_GrainPool();

    // Every voice idle, windows sized for the longest grain at fs.
    void setSampleRate (double fs);

    // Slots in use (1..32) and the gain table 1 / sqrt(k).
    void setNumGrains (int n) noexcept;

    float process (const SK_GrainRecorder& buffer, const SK_GrainScheduler& scheduler, double engineRate) noexcept;

    // Pitch in scale steps; the selected scale turns it into semitones.
    void setPitch (float steps) noexcept;
    void setScale (int index) noexcept;
    void setPitchModulation (float m) noexcept;

    void setPosition (float p) noexcept             { position = p; }
    void setPositionModulation (float m) noexcept   { positionModulation = m; }
    void setStretch (float s) noexcept              { stretch = s; }
    void setStretchModulation (float m) noexcept    { stretchModulation = m; }
    void setSizeModulation (float m) noexcept       { sizeModulation = m; }
    void setPerGrainStretch (bool on) noexcept      { perGrainStretch = on; }
    void setLegacy (bool on) noexcept               { legacy = on; }

    int getQuantisedPitch() const noexcept          { return juce::jlimit (-48, 48, quantisedPitch); }
    juce::String getScaleName() const               { return scale.getName (scaleIndex); }
    float getPitchRatio() const noexcept            { return pitchRatio; }
    int getNumSlots() const noexcept                { return slots; }
    int getActiveCount() const noexcept             { return active; }
    float getOutputGain() const noexcept            { return outputGain; }
    float getGainTableEntry (int k) const noexcept  { return gainTable[(size_t) juce::jlimit (0, maxSlots, k)]; }
    float getStretchPlayhead (int j) const noexcept { return stretchPlayheads[(size_t) j]; }
    bool isStretchActive() const noexcept           { return stretchActive; }
    uint64_t getGrainStartCount() const noexcept    { return grainStarts; }
    const SK_GrainVoice& getVoice (int k) const noexcept { return voices[(size_t) k]; }
    const SK_ScaleTable& getScale() const noexcept  { return scale; }

    // Distance back from the write position for a grain of n samples read at
    // ratio p > 1: n (p - 1) plus the interpolation's neighbour, so the faster
    // read never overtakes the writes within the grain.
    static float pitchReadAhead (int n, float p) noexcept;

private:
    void applyPitch (int steps) noexcept;
    void advancePlayheads (float speed, float span) noexcept;

    double rate = 44100.0;
    int slots = 1;
    int countdown = 0;
    int active = 0;
    uint32_t activeMask = 0;   // bit k: voice k plays
    std::array<float, maxSlots> stretchPlayheads {};
    float stretch = 0.0f;
    bool stretchActive = false;
    bool perGrainStretch = false;
    float pitchRatio = 1.0f;
    std::array<float, maxSlots + 1> gainTable {};
    std::array<SK_GrainVoice, maxSlots> voices;
    float position = 0.0f;
    float positionModulation = 0.0f;
    float stretchModulation = 0.0f;
    float pitchModulation = 0.0f;       // added to the ratio (no scale)
    float pitchModulationRatio = 1.0f;  // multiplies the ratio (scale selected)
    float sizeModulation = 0.0f;
    SK_ScaleTable scale;
    int scaleIndex = 0;
    int quantisedPitch = 0;
    bool legacy = false;
    float outputGain = 0.0f;
    uint64_t grainStarts = 0;
};
