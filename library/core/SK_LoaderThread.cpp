#include "SK_LoaderThread.h"

SK_LoaderThread::SK_LoaderThread (const juce::String& name, std::function<void()> w, int interval)
    : juce::Thread (name), work (std::move (w)), pollIntervalMs (interval)
{
}

SK_LoaderThread::~SK_LoaderThread()
{
    // The loads are bounded (size caps, regular files only): waiting for one
    // to end is safer than abandoning it half way.
    signalThreadShouldExit();
    notify();
    stopThread (-1);
}

void SK_LoaderThread::start()
{
    if (! isThreadRunning())
        startThread();
}

void SK_LoaderThread::wake()
{
    start();
    notify();
}

void SK_LoaderThread::run()
{
    while (! threadShouldExit())
    {
        work();
        wait (pollIntervalMs);
    }
}
