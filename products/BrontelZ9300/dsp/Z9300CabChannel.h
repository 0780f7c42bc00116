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
// Impulses are read and prepared for the convolver on the calling thread;
// the audio thread picks the new response up without waiting.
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
    // anything else: an audio file). A path that is empty, missing, not a
    // file or unreadable, a rate outside 8 to 384 kHz, or a response without
    // a finite non-zero sample changes nothing and returns false. Not for
    // the audio thread.
    bool loadImpulseResponse (const juce::String& path);
    bool loadWavImpulse (const juce::String& path);
    bool loadSnkIrImpulse (const juce::String& path);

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
    static constexpr const char* snkIrExtension = ".snkIR";

    double sampleRate = 44100.0;
    juce::String currentImpulseFile;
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
    bool readImpulse (std::unique_ptr<juce::InputStream> stream);

    JUCE_DECLARE_NON_COPYABLE (Z9300CabChannel)
};
