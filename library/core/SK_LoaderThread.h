#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// A thread that does a product's slow loading (files, decoding, convolver
// set-up) away from the threads a host calls: it runs `work` when woken and,
// with a poll interval, every interval as well, so that the audio thread can
// leave a request in an atomic without signalling anyone. `work` looks for
// what is wanted and does it; it must return soon once nothing is wanted.
class SK_LoaderThread : private juce::Thread
{
public:
    // pollIntervalMs < 0: runs only when woken.
    SK_LoaderThread (const juce::String& name, std::function<void()> work, int pollIntervalMs = -1);

    // Waits for the work under way to end.
    ~SK_LoaderThread() override;

    // Starts the thread if it is not running. Not for the audio thread.
    void start();

    // Starts the thread if needed and has it run the work soon. Not for the audio thread.
    void wake();

private:
    void run() override;

    const std::function<void()> work;
    const int pollIntervalMs;

    JUCE_DECLARE_NON_COPYABLE (SK_LoaderThread)
};
