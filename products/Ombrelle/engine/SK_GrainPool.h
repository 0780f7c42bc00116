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

    // Every voice idle, the next grain due at once, the stretch playheads and
    // the count gain back where a fresh pool starts: what follows no longer
    // depends on how long the pool ran before.
    void restart() noexcept;

    // No grain starts for the next `samples` samples (a record buffer still
    // being cleared).
    void holdStarts (int samples) noexcept          { countdown = std::max (countdown, samples); }

    // Slots in use (1..32) and the gain table 1 / sqrt(k).
    void setNumGrains (int n) noexcept;

    float process (const SK_GrainRecorder& buffer, const SK_GrainScheduler& scheduler, double engineRate) noexcept;

    // Block form for runs with no grain start due: the next samples that
    // process() would run on the active voices alone.
    int getQuietSamples() const noexcept { return countdown; }

    // m samples (m <= getQuietSamples(), at most maxRun) of process() into
    // out, for the voices that read none of the samples the recorder writes
    // in them, from the content as it stands. The others follow sample by
    // sample through processNearVoices (j = 0 .. m - 1, after each write);
    // returns whether there are any.
    static constexpr int maxRun = 16;
    bool processQuietRun (const SK_GrainRecorder& buffer, float* out, int m) noexcept;

    // processQuietRun in three steps, so that two channels' gain glides can
    // run side by side: the playhead walk and the gain targets, the glide,
    // then the voices.
    void beginQuietRun (const SK_GrainRecorder& buffer, int m) noexcept;
    void followGains (int m) noexcept;
    static void followGainsPair (SK_GrainPool& a, SK_GrainPool& b, int m) noexcept;
    bool finishQuietRun (const SK_GrainRecorder& buffer, float* out, int m) noexcept;
    inline float processNearVoices (const SK_GrainRecorder& buffer, int j) noexcept
    {
        return nearVoicesAt<false> (buffer, j, 0.0f);
    }

    // processNearVoices after a steady write of `written` at the write head:
    // the groups reading that sample take it from here, so the loop through
    // the feedback does not wait on the store.
    inline float processNearVoicesAfter (const SK_GrainRecorder& buffer, int j, float written) noexcept
    {
        return nearVoicesAt<true> (buffer, j, written);
    }

    // The run's near reads are one group alone, reading at j the samples
    // singleGroupRead() + j and the one before, none across the buffer's end.
    bool singleGroupInRun (int bufferLength, int m) const noexcept
    {
        if (nearVoices != 0 || numGroups != 1)
            return false;

        const int base = runWriteIndex + groupOffset[0];
        return base >= 1 && base + m <= bufferLength;
    }

    int singleGroupRead() const noexcept          { return runWriteIndex + groupOffset[0]; }
    int singleGroupOffset() const noexcept        { return groupOffset[0]; }
    const float* singleGroupNewer() const noexcept { return groupNewer[0]; }
    const float* singleGroupOlder() const noexcept { return groupOlder[0]; }

    // How many samples the near reads of this run stay behind the writes:
    // a group at offset e <= -1 reads the write -e samples back. 0 when a
    // listed voice or a group reads the write itself.
    int nearReadLag() const noexcept
    {
        if (nearVoices != 0)
            return 0;

        int lag = maxRun;
        for (int g = 0; g < numGroups; ++g)
            lag = std::min (lag, -groupOffset[(size_t) g]);
        return std::max (0, lag);
    }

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

    // steps additions of speed to a playhead, each wrapped into [0, span).
    static float advanceSharedPlayhead (float playhead, float speed, int steps, float span) noexcept;

private:
    template <bool given>
    inline float nearVoicesAt (const SK_GrainRecorder& buffer, int j, float written) noexcept
    {
        const int L = buffer.getLength();
        const float* data = buffer.getData();
        float out = 0.0f;

        for (int g = 0; g < numGroups; ++g)
        {
            const int e = groupOffset[(size_t) g];
            const int newer = skWrapIndex (runWriteIndex + j + e, L);
            const int older = newer > 0 ? newer - 1 : L - 1;
            const float vn = given && e == 0 ? written : data[newer];
            const float vo = given && e == 1 ? written : data[older];
            out += groupNewer[g][j] * vn + groupOlder[g][j] * vo;
        }

        return nearVoices != 0 ? processListedNearVoices (buffer, j, out) : out;
    }

    void applyPitch (int steps) noexcept;
    void advancePlayheads (float speed, float span) noexcept;
    float stretchSpeed() noexcept;
    bool readsClearOfWrites (const SK_GrainVoice& voice, int W, int L, int m) const noexcept;

    bool addToLinearGroup (SK_GrainVoice& voice, int W, int L, int m) noexcept;
    float processListedNearVoices (const SK_GrainRecorder& buffer, int j, float out) noexcept;

    // Runs: voices read sample by sample; voices at unit speed reading right
    // at the writes, as weights on the two samples they read, per offset
    // from the write position.
    static constexpr int maxGroups = 4;
    uint32_t nearVoices = 0;
    std::array<float, maxRun> runGains {};
    std::array<float, maxRun> runTargets {};
    int runWriteIndex = 0;
    int numGroups = 0;
    std::array<int, maxGroups> groupOffset {};
    float groupNewer[maxGroups][maxRun] {};
    float groupOlder[maxGroups][maxRun] {};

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
