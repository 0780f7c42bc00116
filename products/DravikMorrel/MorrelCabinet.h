#pragma once

#include "SK_Convolver.h"
#include "SK_LoaderThread.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>

// The speaker cabinet: one of seven built-in mono responses, convolved with a
// +10 dB make-up gain. The audio thread only names the response it wants; a
// loader thread decodes that image and hands it to the convolver, which swaps
// it in with a short cross-fade. The response in use is reloaded only when the
// selection changes: a reload of the same response would only restart its
// history.
class MorrelCabinet
{
public:
    static constexpr int numImages = 7;
    static constexpr float makeUpGain = 3.1622777f;   // +10 dB

    MorrelCabinet();
    ~MorrelCabinet();

    // The built-in WAV image of an index (nullptr and 0 outside 0..6).
    static const void* getImageData (int index) noexcept;
    static int getImageSize (int index) noexcept;

    // The image decoded, at most maxLength frames; empty when it cannot be read.
    static juce::AudioBuffer<float> decodeImage (int index, int maxLength);

    // Off the audio thread. Loads the selected response at once (the first
    // block already hears it) and prepares the convolver for the host rate.
    void prepare (const juce::dsp::ProcessSpec& spec, int index);

    // Audio thread: asks for a response; an index outside 0..6 keeps the one in use.
    void select (int index) noexcept;

    // Audio thread: convolution plus make-up gain, in place.
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    void reset() noexcept                           { convolver.reset(); }

    // The response last handed to the convolver (-1 before the first).
    int getLoadedIndex() const noexcept             { return loadedIndex.load(); }
    int getRequestedIndex() const noexcept          { return requestedIndex.load(); }

    SK_Convolver convolver;

private:
    void load (int index);

    std::atomic<int> requestedIndex { 0 }, loadedIndex { -1 };
    std::atomic<int> maxLength { 22050 };
    juce::CriticalSection loadLock;   // the loader thread and prepare, never the audio thread
    SK_LoaderThread loader;   // last: stops before the rest goes

    JUCE_DECLARE_NON_COPYABLE (MorrelCabinet)
};
