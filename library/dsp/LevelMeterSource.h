#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>

// Levels of an audio stream for a meter: per channel the peak of the last
// block, the RMS over a window of recent blocks, the highest peak since the
// last reset and a clip flag. The audio thread measures; any thread reads.
// resize allocates, measureBlock does not.
class LevelMeterSource
{
public:
    LevelMeterSource() = default;

    // Channels and RMS window (in blocks, at least 1). Not concurrent with measureBlock.
    void resize (int numChannels, int rmsWindowBlocks);

    // Channels beyond those given to resize are not measured.
    void measureBlock (const juce::AudioBuffer<float>& buffer) noexcept;

    int getNumChannels() const noexcept                 { return numChannels; }
    int getRmsWindow() const noexcept                   { return window; }
    float getRMSLevel (int channel) const noexcept;
    float getMaxLevel (int channel) const noexcept;
    float getMaxOverallLevel (int channel) const noexcept;
    bool getClipFlag (int channel) const noexcept;
    void clearClipFlag (int channel) noexcept;
    void clearAllClipFlags() noexcept;

    // Clears the history, the levels and the flags; not concurrent with measureBlock.
    void reset() noexcept;

private:
    struct Channel
    {
        std::unique_ptr<float[]> meanSquares;
        double sum = 0.0;
        int position = 0;
        std::atomic<float> rms { 0.0f }, peak { 0.0f }, maxOverall { 0.0f };
        std::atomic<bool> clip { false };
    };

    std::unique_ptr<Channel[]> channels;
    int numChannels = 0;
    int window = 1;

    JUCE_DECLARE_NON_COPYABLE (LevelMeterSource)
};
