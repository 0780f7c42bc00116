/*
 * Measures each block into per-channel levels that other threads read through relaxed atomics.
 * resize lays out the channels and their rings of per-block mean squares; measureBlock then
 * replaces one ring slot per block and publishes the results, which the getters load. The ring,
 * its running sum and its position are plain fields, so they belong to the measuring side. An
 * index outside the channel range reads as 0 or false.
 */
#include "LevelMeterSource.h"

#include <cmath>

void LevelMeterSource::resize (int newChannels, int rmsWindowBlocks)
{
    numChannels = juce::jmax (0, newChannels);
    window = juce::jlimit (1, 1 << 16, rmsWindowBlocks);
    channels.reset (numChannels > 0 ? new Channel[(size_t) numChannels] : nullptr);

    // The trailing () zeroes the ring, so measureBlock can subtract a slot that no block has
    // filled yet.
    for (int c = 0; c < numChannels; ++c)
        channels[(size_t) c].meanSquares.reset (new float[(size_t) window]());
}

void LevelMeterSource::measureBlock (const juce::AudioBuffer<float>& buffer) noexcept
{
    const auto n = buffer.getNumSamples();

    if (n <= 0)
        return;

    for (int c = 0; c < juce::jmin (numChannels, buffer.getNumChannels()); ++c)
    {
        auto& ch = channels[(size_t) c];
        const auto* x = buffer.getReadPointer (c);
        float peak = 0.0f;
        double squares = 0.0;

        for (int i = 0; i < n; ++i)
        {
            const auto v = std::abs (x[i]);

            // A NaN let into the running sum would stay there until reset, since later blocks
            // change it only by differences. A skipped sample still counts in n.
            if (! std::isfinite (v))
                continue;

            peak = juce::jmax (peak, v);
            squares += (double) v * v;
        }

        const auto meanSquare = (float) (squares / n);
        // The oldest slot leaves the sum before it is overwritten, so the cost does not grow with
        // the window.
        ch.sum += (double) meanSquare - (double) ch.meanSquares[(size_t) ch.position];
        ch.meanSquares[(size_t) ch.position] = meanSquare;
        ch.position = (ch.position + 1) % window;

        // Division is by the full window even while it fills: at window 4, blocks of mean square
        // 0.25 read 0.25 after the first and 0.5 after the fourth. The clamp keeps a rounding
        // residue below zero from giving NaN.
        ch.rms.store ((float) std::sqrt (juce::jmax (0.0, ch.sum / window)), std::memory_order_relaxed);
        ch.peak.store (peak, std::memory_order_relaxed);

        if (peak > ch.maxOverall.load (std::memory_order_relaxed))
            ch.maxOverall.store (peak, std::memory_order_relaxed);

        if (peak > 1.0f)
            ch.clip.store (true, std::memory_order_relaxed);
    }
}

float LevelMeterSource::getRMSLevel (int c) const noexcept
{
    return juce::isPositiveAndBelow (c, numChannels) ? channels[(size_t) c].rms.load (std::memory_order_relaxed) : 0.0f;
}

float LevelMeterSource::getMaxLevel (int c) const noexcept
{
    return juce::isPositiveAndBelow (c, numChannels) ? channels[(size_t) c].peak.load (std::memory_order_relaxed) : 0.0f;
}

float LevelMeterSource::getMaxOverallLevel (int c) const noexcept
{
    return juce::isPositiveAndBelow (c, numChannels) ? channels[(size_t) c].maxOverall.load (std::memory_order_relaxed) : 0.0f;
}

bool LevelMeterSource::getClipFlag (int c) const noexcept
{
    return juce::isPositiveAndBelow (c, numChannels) && channels[(size_t) c].clip.load (std::memory_order_relaxed);
}

void LevelMeterSource::clearClipFlag (int c) noexcept
{
    if (juce::isPositiveAndBelow (c, numChannels))
        channels[(size_t) c].clip.store (false, std::memory_order_relaxed);
}

void LevelMeterSource::clearAllClipFlags() noexcept
{
    for (int c = 0; c < numChannels; ++c)
        clearClipFlag (c);
}

void LevelMeterSource::reset() noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        auto& ch = channels[(size_t) c];
        std::fill (ch.meanSquares.get(), ch.meanSquares.get() + window, 0.0f);
        ch.sum = 0.0;
        ch.position = 0;
        ch.rms.store (0.0f);
        ch.peak.store (0.0f);
        ch.maxOverall.store (0.0f);
        ch.clip.store (false);
    }
}
