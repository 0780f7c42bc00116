#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>

// The character of one synthetic guitar cabinet: speaker resonance, cone
// break-up, presence, microphone comb and a little room.
struct SK_CabinetVoicing
{
    const char* name;
    float speakerHz;       // low resonance of the speaker in the box
    float speakerQ;
    float breakupHz;       // where the cone stops following (steep low-pass)
    float presenceHz;
    float presenceDb;
    float micDelayMs;      // reflection that combs the response
    float micReflection;
    float boxModeHz;       // closed-back box mode, 0 for an open back
    float roomLevel;
    float roomMs;          // decay time constant of the room tail
    uint32_t seed;         // cone break-up ripples and room noise
};

// The voicings that ship as factory impulse responses, one row each.
inline constexpr SK_CabinetVoicing cabinetFactoryVoicings[] = {
    //  name                   spkHz  Q     brkHz   presHz  dB    micMs reflect boxHz  room    roomMs seed
    { "1x12 Open Back",        95.0f, 1.1f, 5200.0f, 2600.0f, 3.0f, 0.25f, 0.35f,   0.0f, 0.020f, 12.0f, 0x1a2b3c01u },
    { "2x12 Closed Back",      85.0f, 1.3f, 4800.0f, 2200.0f, 4.0f, 0.32f, 0.30f, 180.0f, 0.015f, 10.0f, 0x1a2b3c02u },
    { "4x12 Classic",          78.0f, 1.4f, 4400.0f, 1900.0f, 3.5f, 0.40f, 0.28f, 140.0f, 0.012f,  9.0f, 0x1a2b3c03u },
    { "4x12 Modern",           72.0f, 1.5f, 5600.0f, 3200.0f, 5.0f, 0.18f, 0.25f, 125.0f, 0.010f,  8.0f, 0x1a2b3c04u },
    { "1x10 Tweed",           115.0f, 1.0f, 5900.0f, 3000.0f, 2.0f, 0.22f, 0.40f,   0.0f, 0.025f, 14.0f, 0x1a2b3c05u },
    { "2x10 Bright",          105.0f, 0.9f, 6600.0f, 3600.0f, 4.5f, 0.15f, 0.30f, 210.0f, 0.018f, 11.0f, 0x1a2b3c06u },
    { "4x10 Deep",             65.0f, 1.5f, 4500.0f, 1500.0f, 2.0f, 0.45f, 0.25f, 110.0f, 0.012f, 10.0f, 0x1a2b3c07u },
    { "1x15 Dark",             58.0f, 1.0f, 3500.0f, 1200.0f, 1.5f, 0.50f, 0.30f,  95.0f, 0.020f, 13.0f, 0x1a2b3c08u },
};

// A WAV image built into a product: a mono 24-bit PCM file at 44.1 kHz with an
// exact frame count, in the plain (format tag 1) or the extensible layout
// (format tag 65534, PCM sub-format, with a "fact" chunk).
struct SK_EmbeddedCabinetImage
{
    SK_CabinetVoicing voicing;
    int frames;
    bool extensible;
};

// Dravik Morrel's seven built-in cabinets, in selector order. The byte size of
// each image follows from its layout: 44 + 3 * frames (plain) or 80 + 3 *
// frames (extensible).
inline constexpr SK_EmbeddedCabinetImage morrelCabinetImages[] = {
    //  name             spkHz  Q     brkHz    presHz   dB    micMs reflect boxHz  room    roomMs seed          frames extensible
    { { "Cab 1",         82.0f, 1.3f, 4700.0f, 2100.0f, 4.0f, 0.30f, 0.30f, 160.0f, 0.012f, 9.0f, 0x6d726c01u }, 9956,  false },
    { { "Cab 2",         76.0f, 1.4f, 4300.0f, 1800.0f, 3.5f, 0.42f, 0.26f, 135.0f, 0.010f, 8.5f, 0x6d726c02u }, 9012,  false },
    { { "Cab 3",        100.0f, 1.0f, 5400.0f, 2800.0f, 3.0f, 0.24f, 0.36f,   0.0f, 0.022f, 12.0f, 0x6d726c03u }, 9400, false },
    { { "Cab 4",         70.0f, 1.5f, 5800.0f, 3300.0f, 5.0f, 0.17f, 0.24f, 120.0f, 0.010f, 8.0f, 0x6d726c04u }, 9012,  false },
    { { "Cab 5",         64.0f, 1.5f, 4200.0f, 1500.0f, 2.0f, 0.46f, 0.25f, 105.0f, 0.012f, 10.0f, 0x6d726c05u }, 9012, true },
    { { "Cab 6",        110.0f, 0.9f, 6400.0f, 3500.0f, 4.5f, 0.15f, 0.30f, 205.0f, 0.018f, 11.0f, 0x6d726c06u }, 9874, false },
    { { "Cab 7",         58.0f, 1.0f, 3600.0f, 1250.0f, 1.5f, 0.50f, 0.30f,  95.0f, 0.020f, 13.0f, 0x6d726c07u }, 11116, true },
};

// Synthesises cabinet impulse responses and writes them as WAV or as
// ".snkIR" (one line of standard Base64 holding a complete WAV file).
struct SK_CabinetIrGenerator
{
    // A mono response of the given length, peak-normalised to 0.9 and faded
    // out over its last tenth. Deterministic for a voicing, rate and length.
    static juce::AudioBuffer<float> synthesise (const SK_CabinetVoicing& voicing, double sampleRate, int length);

    // A complete WAV file in memory (integer PCM of the given bit depth).
    static juce::MemoryBlock encodeWav (const juce::AudioBuffer<float>& impulse, double sampleRate, int bitsPerSample = 24);

    // A mono 24-bit PCM WAV image written chunk by chunk (no writer metadata):
    // "RIFF", "fmt " (16 bytes, or 40 with the extensible layout), "fact"
    // (extensible only), "data". Channel 0 of the impulse is used.
    static juce::MemoryBlock encodeImage (const juce::AudioBuffer<float>& impulse, double sampleRate, bool extensible);

    // An embedded image synthesised at 44.1 kHz with its exact frame count.
    static juce::MemoryBlock synthesiseImage (const SK_EmbeddedCabinetImage& image);

    // The ".snkIR" text of a complete audio file: Base64 on one line, no newline.
    static juce::String encodeSnkIr (const juce::MemoryBlock& audioFile);

    static bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& impulse, double sampleRate, int bitsPerSample = 24);
    static bool writeSnkIr (const juce::File& file, const juce::AudioBuffer<float>& impulse, double sampleRate, int bitsPerSample = 24);

    // File-name stem of a voicing (its name).
    static juce::String fileStem (const SK_CabinetVoicing& voicing);
};
