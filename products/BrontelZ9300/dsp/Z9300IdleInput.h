#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <vector>

// The input of a stage that is not heard (its power at exactly 0) while the
// stage itself does not run. Before the stage is heard or changed again it
// replays what it missed; after a long pause only the most recent stretch,
// from a cleared state, which its filters forget long before the end.
class Z9300IdleInput
{
public:
    // Allocates: the longest stretch kept, per channel.
    void prepare (int capacitySamples, int maximumBlock)
    {
        capacity = juce::jmax (1, capacitySamples);
        ring.setSize (2, capacity, false, true, false);
        slice.setSize (2, juce::jmax (1, maximumBlock), false, true, false);
        clear();
    }

    // Forgets what was kept, as when the stage itself is cleared.
    void clear() noexcept { pending = 0; overflowed = false; }

    bool hasPending() const noexcept { return pending > 0 || overflowed; }

    void record (const float* const* channels, int numChannels, int n) noexcept
    {
        if (capacity == 0)
            return;

        for (int done = 0; done < n;)
        {
            const int count = juce::jmin (n - done, capacity - writePosition);
            for (int c = 0; c < 2; ++c)
                std::copy (channels[juce::jmin (c, numChannels - 1)] + done,
                           channels[juce::jmin (c, numChannels - 1)] + done + count,
                           ring.getWritePointer (c, writePosition));
            writePosition = (writePosition + count) % capacity;
            done += count;
        }

        pending += n;
        if (pending > capacity)
        {
            pending = capacity;
            overflowed = true;
        }
    }

    // restart clears the stage's state; replay (buffer) runs the stage on a
    // stretch of two channels, in order, its output dropped.
    template <typename Restart, typename Replay>
    void catchUp (Restart&& restart, Replay&& replay) noexcept
    {
        if (! hasPending())
            return;

        if (overflowed)
            restart();

        int readPosition = (writePosition - pending + capacity) % capacity;

        for (int left = pending; left > 0;)
        {
            const int count = juce::jmin (left, slice.getNumSamples(), capacity - readPosition);
            juce::AudioBuffer<float> view (slice.getArrayOfWritePointers(), 2, count);
            for (int c = 0; c < 2; ++c)
                view.copyFrom (c, 0, ring, c, readPosition, count);
            replay (view);
            readPosition = (readPosition + count) % capacity;
            left -= count;
        }

        clear();
    }

private:
    juce::AudioBuffer<float> ring, slice;
    int capacity = 0, writePosition = 0, pending = 0;
    bool overflowed = false;
};
