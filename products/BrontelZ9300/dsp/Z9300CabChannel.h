#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "SK_OnePoleFilter.h"
#include "SK_SmoothedGain.h"
#include "SK_SvfFilter.h"

#include <atomic>

// One cabinet of the dual cab: a convolution with an impulse-response file
// followed by the voicing chain (delay all-pass, high-pass, low-pass,
// resonance, air, power) for up to two audio channels.
//
// Impulses are read on the calling thread and parked in a pending slot; the
// audio thread only tries the slot lock, once per block, and moves the buffer
// into the convolution, whose own loader thread builds the new engine.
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
    // file or unreadable changes nothing and gives false. Not for the audio thread.
    bool loadImpulseResponse (const juce::String& path);
    bool loadWavImpulse (const juce::String& path);
    bool loadSnkIrImpulse (const juce::String& path);

    // Parks an impulse for the next block (blocks only while the audio
    // thread holds the slot for its hand-over).
    void postImpulse (juce::AudioBuffer<float>&& impulse, double impulseSampleRate);

    // Audio thread: hand-over of a pending impulse, then the convolution.
    void convolve (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    // Audio thread: convolution and voicing chain in place.
    void processBuffer (juce::AudioBuffer<float>& buffer) noexcept;

    // The impulse is cut to this many seconds at the host rate.
    static constexpr double maximumImpulseSeconds = 0.5;
    static constexpr const char* snkIrExtension = ".snkIR";

    double sampleRate = 44100.0;
    juce::String currentImpulseFile;
    juce::String impulseFolder;
    std::atomic<bool> impulseChanged { false };

    juce::AudioBuffer<float> pendingImpulse;
    double pendingSampleRate = 0.0;
    bool pending = false;
    juce::SpinLock slotLock;

    juce::dsp::Convolution convolution;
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
