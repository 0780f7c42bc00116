#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

// The one way in for impulse-response files a user, a preset or a host state
// names. The file is read through SK_GuardedReader (a regular file only, so a
// pipe or a device never blocks; at most maxFileBytes, so a huge or sparse
// file is refused before a byte is read), and a RIFF or AIFF header's channel
// count is checked before any decoder sees it: JUCE's WAV and AIFF readers
// never advance through a frame wider than their scratch buffer.
class SK_ImpulseFileReader
{
public:
    // A cabinet or room response is seconds long at most; longer files are
    // cut anyway, so this is far above anything useful.
    static constexpr juce::int64 maxFileBytes = 16 * 1024 * 1024;

    // Files declaring more channels are refused before decoding.
    static constexpr int maxDeclaredChannels = 8;

    // ".snkIR", matched exactly: one line of standard Base64 holding an
    // audio file. Any other name is read as an audio file.
    static constexpr const char* snkIrExtension = ".snkIR";

    struct Limits
    {
        int channels = 2;              // the first this many channels are used
        double maximumSeconds = 0.5;   // in the file's own rate, before any resampling
        double minimumRate = 8000.0, maximumRate = 384000.0;
    };

    // The response of a file, cut to the limits, with NaN and Inf as 0.
    // Anything not a regular file, too large, not decodable, declaring more
    // than maxDeclaredChannels channels, at a rate outside the limits, or
    // without a finite non-zero sample fails and leaves `impulse` empty.
    static juce::Result read (const juce::File& file, const Limits& limits,
                              juce::AudioBuffer<float>& impulse, double& sampleRate);

    // As read, for the bytes of an audio file already in memory.
    static juce::Result decode (const juce::MemoryBlock& audioFile, const Limits& limits,
                                juce::AudioBuffer<float>& impulse, double& sampleRate);

    // The channel count a RIFF, RF64 or AIFF header declares; 0 when such a
    // header has no readable format chunk, -1 for any other kind of data.
    static int declaredChannels (const void* data, size_t size) noexcept;
};
