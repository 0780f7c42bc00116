#pragma once

#include "SK_BiquadFilter.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

// Design of one biquad, written by any thread and picked up by the audio thread.
// A setter stores type, corner (Hz), Q and gain and counts the change; the audio
// thread redesigns its filter once per change, from a set no setter was writing
// while it read, and swaps in all five coefficients at once. The filter's states
// stay, and the audio thread never waits: a set caught mid-write is taken on
// the next frame. The corner is kept in Hz so that a new rate needs no setter.
class KestraneBiquadControl
{
public:
    static constexpr double minimumFrequency = 1.0e-5;   // of the sample rate
    static constexpr double maximumFrequency = 0.49;
    static constexpr double minimumQ = 0.05;

    void set (int type, float hz, float q, float gainDb) noexcept
    {
        writers.fetch_add (1, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);
        designType.store (type, std::memory_order_relaxed);
        designHz.store (hz, std::memory_order_relaxed);
        designQ.store (q, std::memory_order_relaxed);
        designGainDb.store (gainDb, std::memory_order_relaxed);
        version.fetch_add (1, std::memory_order_release);
        writers.fetch_sub (1, std::memory_order_release);
    }

    // Audio thread. True when the filter was redesigned.
    bool applyTo (SK_BiquadFilter& filter, double sampleRate) noexcept
    {
        const auto v = version.load (std::memory_order_acquire);
        if (v == applied || writers.load (std::memory_order_acquire) != 0)
            return false;

        const int type = designType.load (std::memory_order_relaxed);
        const float hz = designHz.load (std::memory_order_relaxed);
        const float q = designQ.load (std::memory_order_relaxed);
        const float gainDb = designGainDb.load (std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_acquire);

        if (writers.load (std::memory_order_relaxed) != 0 || version.load (std::memory_order_relaxed) != v)
            return false;

        // Below Nyquist and with a positive Q, so that no setting (a corner
        // above half a low host rate, say) can make the section unstable.
        applied = v;
        filter.type = type;
        filter.frequency = std::clamp ((double) hz / sampleRate, minimumFrequency, maximumFrequency);
        filter.q = std::max ((double) q, minimumQ);
        filter.gainDb = (double) gainDb;
        filter.updateCoefficients();
        return true;
    }

    bool hasPendingChange() const noexcept { return version.load (std::memory_order_acquire) != applied; }

    float getGainDb() const noexcept { return designGainDb.load (std::memory_order_relaxed); }
    float getHz() const noexcept { return designHz.load (std::memory_order_relaxed); }
    float getQ() const noexcept { return designQ.load (std::memory_order_relaxed); }

private:
    std::atomic<int> designType { 0 };
    std::atomic<float> designHz { 0.0f };
    std::atomic<float> designQ { 0.707f };
    std::atomic<float> designGainDb { 0.0f };
    std::atomic<uint32_t> version { 0 };
    std::atomic<int> writers { 0 };
    uint32_t applied = 0;
};
