// The record buffers belong to the audio thread: a preset or state read on
// another thread only asks for them to be emptied. Run under ThreadSanitizer
// this shows that no other thread touches them while blocks are processed.
#include "OmbrelleTestSupport.h"

#include <atomic>
#include <thread>

using namespace ombrelletest;

TEST (OmbrelleRecordClear, HandedToTheAudioThread)
{
    auto p = prepared (48000.0, 256);
    std::atomic<bool> stop { false };
    std::atomic<int> clearsSeen { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        int block = 0;

        while (! stop.load())
        {
            const bool pending = p->isRecordClearPending();
            fillSine (buffer, 48000.0, block++ * 256);
            p->processBlock (buffer, midi);

            // A clear asked for before the block is done at its start: the
            // buffer then holds only this block's writes.
            if (pending)
            {
                const auto& r = p->getEngine().recorders[0];
                int written = 0;

                for (int i = 0; i < r.getLength(); ++i)
                    written += r.getData()[i] != 0.0f ? 1 : 0;

                EXPECT_LE (written, 256);
                clearsSeen.fetch_add (1);
            }
        }
    });

    for (int i = 0; i < 200; ++i)
    {
        p->requestRecordClear();
        std::this_thread::sleep_for (std::chrono::microseconds (500));
    }

    stop.store (true);
    audio.join();

    EXPECT_GT (clearsSeen.load(), 0);
}
