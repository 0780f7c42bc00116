#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "SK_Convolver.h"
#include "SK_OnePoleFilter.h"
#include "SK_SmoothedGain.h"
#include "SK_SvfFilter.h"

#include <atomic>

// One cabinet of the dual cab: a convolution with an impulse-response file
// followed by the voicing chain (delay all-pass, high-pass, low-pass,
// resonance, air, power) for up to two audio channels.
//
// Impulses are read (through SK_ImpulseFileReader) and prepared for the
// convolver off the audio thread, either at once (loadImpulseResponse) or
// later by a loader thread (requestImpulseResponse, then
// loadRequestedImpulse there); the audio thread picks the new response up
// without waiting.
class Z9300CabChannel
{
public:
    Z9300CabChannel();
    ~Z9300CabChannel();

    // Filter set-up at the host rate; restores the voicing defaults and starts
    // the power smoothers from 0. The pending slot and the file name survive.
    void prepare (double fs);

    // Prepares the convolution; from then on convolve runs it.
    void prepareConvolution (const juce::dsp::ProcessSpec& spec);

    void setImpulseFolder (const juce::String& folder);

    // Reads an impulse file (".snkIR" exactly: Base64 text of an audio file;
    // anything else: an audio file). A path that is empty, relative, missing,
    // not a regular file, too large, more than 8 channels, a rate outside 8 to
    // 384 kHz, or a response without a finite non-zero sample changes nothing
    // and returns false. Replaces any request still waiting. Not for the
    // audio thread.
    bool loadImpulseResponse (const juce::String& path);

    // Leaves a file for loadRequestedImpulse; the latest request wins. Until it
    // has been tried, getImpulseFile names it, so that a state saved meanwhile
    // keeps it. Not for the audio thread.
    void requestImpulseResponse (const juce::String& path);

    enum class Request { none, loaded, failed };

    // Loads the file last requested, if any (`path` names it). A failure keeps
    // the response and file in use. Not for the audio thread.
    Request loadRequestedImpulse (juce::String& path);

    // The file requested and not yet tried, or else the file in use.
    juce::String getImpulseFile() const;

    // Hands an impulse to the convolver, which takes it at its next block.
    bool postImpulse (const juce::AudioBuffer<float>& impulse, double impulseSampleRate);

    // Audio thread: the convolution (once prepared).
    void convolve (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    // Audio thread: convolution and voicing chain in place.
    void processBuffer (juce::AudioBuffer<float>& buffer) noexcept;

    // Audio thread: the convolution of up to two channels in place.
    void convolveChannels (float* const* channels, int numChannels, int numSamples) noexcept;

    // Audio thread: one sample of channel c through the voicing chain.
    inline float voiceSample (int c, float x) noexcept
    {
        float y = delay[c].processSample (x);
        y = highPass[c].processHighpass (y);
        y = lowPass[c].processLowpass (y);
        y = resonance[c].processSample (y);
        y = air[c].processSample (y);
        return skFiniteOrZero (y * powerSmoother[c].tick());
    }

    // The impulse is cut to this many seconds of its own rate, before any
    // resampling; rates outside this range are refused.
    static constexpr double maximumImpulseSeconds = 0.5;
    static constexpr double minimumFileRate = 8000.0, maximumFileRate = 384000.0;

    double sampleRate = 44100.0;
    juce::String impulseFolder;
    std::atomic<bool> impulseChanged { false };

    SK_Convolver convolution;
    bool convolutionPrepared = false;

    SK_SmoothedGain powerSmoother[2];
    SK_OnePoleFilter highPass[2];
    SK_OnePoleFilter lowPass[2];
    SK_SvfFilter resonance[2];
    SK_SvfFilter air[2];
    SK_SvfFilter delay[2];

private:
    bool load (const juce::String& path);

    // loadLock keeps one load at a time (a loader thread beside the window);
    // fileLock guards the names, so that reading them never waits for a load.
    juce::CriticalSection loadLock, fileLock;
    juce::String currentImpulseFile, requestedImpulseFile;
    juce::uint32 requestNumber = 0, triedNumber = 0;

    JUCE_DECLARE_NON_COPYABLE (Z9300CabChannel)
};
