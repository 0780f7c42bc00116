#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

// Zero-latency convolution of up to two channels with an impulse response.
//
// The response is split non-uniformly into frequency-domain partitions
// (FFTW) whose block size grows along the response. The first block follows
// the host's block size: a whole block of input at hand is transformed at
// once, a part of one takes the head from a short direct FIR. Every later
// partition starts at least one block after the block it is computed from,
// so the output never waits for input at any host block size.
//
// Threads: prepare and loadImpulse run off the audio thread (message or a
// loader thread) and build a complete engine there. The
// audio thread picks a new engine up with one atomic exchange, cross-fades to
// it and parks the old one for the next loader call to free; it never
// allocates, locks, plans or waits.
class SK_Convolver
{
public:
    enum class Normalise { no, yes };

    SK_Convolver();
    ~SK_Convolver();

    // Not concurrent with process. Rebuilds the engine for the new rate and
    // maximum block size from the response last loaded; no cross-fade.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Off the audio thread. Takes at most two channels; when the rates differ
    // the response is resampled to the processing rate. Normalise::yes scales
    // the loudest channel to an energy of 1/64 (as juce::dsp::Convolution
    // does). Returns false, changing nothing, for an empty response.
    bool loadImpulse (const juce::AudioBuffer<float>& response, double responseSampleRate, Normalise normalise);

    // Audio thread, in place. Before prepare, or with no response loaded,
    // the signal passes unchanged. Channels above the second are left alone.
    void process (float* const* channels, int numChannels, int numSamples) noexcept;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    // Clears the signal history and ends a cross-fade; not concurrent with process.
    // A long enough silence does the same by itself (see process).
    void reset() noexcept;

    // A convolver that is fed the same signal as another one, and processed
    // right after it on the same thread, may take that one's input spectra
    // instead of transforming its own input again. A spectrum is taken only
    // when the input it came from is equal sample for sample, so the output
    // is the same as without. Set before processing starts; nullptr ends it.
    void shareInputSpectraWith (const SK_Convolver* leader) noexcept { inputLeader = leader; }

    // Length at the processing rate of the response the audio thread uses
    // (0 for none). Audio thread, or when not processing.
    int getCurrentIRSize() const noexcept;

    // The source of the engine: what loadImpulse last accepted.
    int getLoadedLength() const;
    int getLoadedChannels() const;
    double getLoadedSampleRate() const;

    static constexpr int getLatencySamples() noexcept { return 0; }
    static constexpr double crossFadeSeconds = 0.05;

    class Engine;

private:
    std::unique_ptr<Engine> buildEngine (const juce::AudioBuffer<float>& response, double responseRate, Normalise mode) const;
    void publish (std::unique_ptr<Engine> engine);
    void freeRetired();
    bool retire (Engine* engine) noexcept;
    void crossFade (float* const* channels, int numChannels, int numSamples) noexcept;
    static bool isSilent (const float* const* channels, int numChannels, int numSamples) noexcept;
    const Engine* leaderEngine() const noexcept { return inputLeader != nullptr ? inputLeader->current : nullptr; }

    // Loader side, under loaderLock.
    mutable std::mutex loaderLock;
    juce::AudioBuffer<float> source;
    double sourceRate = 0.0;
    Normalise sourceNormalise = Normalise::no;
    double sampleRate = 0.0;
    int headBlock = 128;
    bool prepared = false;

    // Hand-over: the loader fills incoming, the audio thread empties it; the
    // audio thread fills retired slots, the loader empties them.
    std::atomic<Engine*> incoming { nullptr };
    std::array<std::atomic<Engine*>, 4> retired {};

    // Audio side.
    const SK_Convolver* inputLeader = nullptr;
    Engine* current = nullptr;
    Engine* previous = nullptr;
    bool fading = false;
    juce::int64 silentRun = 0;   // input samples of silence up to now
    int fadeLength = 1, fadePosition = 0;
    juce::AudioBuffer<float> fadeBuffer;

    JUCE_DECLARE_NON_COPYABLE (SK_Convolver)
};
