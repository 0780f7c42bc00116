/*
 * Builds cabinet impulse responses from a voicing and encodes them as files. synthesise lays down
 * a direct pulse, a reflection, box modes and room noise, then shapes the sum with a chain of
 * filters, fades it and normalises it. The mono result goes either through JUCE's WAV writer, for
 * the WAV and Base64 files, or through encodeImage, which sets out the bytes itself so that the
 * file size is exact. An empty memory block is how encodeWav reports failure to the write
 * functions.
 */
#include "SK_CabinetIrGenerator.h"

#include "SK_SvfFilter.h"

#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586;

// Small deterministic generator: the same file on every machine and library.
struct XorShift
{
    // Must not start at zero: the shifts and XORs would keep it there for good. synthesise
    // replaces a zero seed with 1.
    uint32_t s;
    float next() noexcept
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        // Maps the 32-bit state to -1 to 1; a state of 2147483648 gives 0.
        return (float) ((double) s / 2147483648.0 - 1.0);
    }
};

void runFilter (SK_SvfFilter& f, float* data, int length)
{
    for (int i = 0; i < length; ++i)
        data[i] = f.processSample (data[i]);
}

void applyFilter (float* data, int length, double fs, int type, double hz, double q, double gainDb)
{
    // A new filter for each call, so no stage inherits another's state. The stages act in series
    // because each overwrites the data.
    SK_SvfFilter f;
    f.prepare (fs);
    f.setParameters (type, hz, q, gainDb);
    runFilter (f, data, length);
}
}

juce::AudioBuffer<float> SK_CabinetIrGenerator::synthesise (const SK_CabinetVoicing& v, double fs, int length)
{
    juce::AudioBuffer<float> out (1, juce::jmax (1, length));
    out.clear();
    auto* d = out.getWritePointer (0);
    const int n = out.getNumSamples();
    // Room noise and break-up ripples draw from this one stream, noise first. The number of noise
    // draws depends on length and rate, so changing either also changes the ripples, not just the
    // tail.
    XorShift rng { v.seed != 0 ? v.seed : 1u };

    // Direct sound and the microphone's reflection off the baffle.
    d[0] = 1.0f;
    // 0.25 ms at 48 kHz is 12 samples. The subtracted copy combs the response with dips at
    // multiples of 4 kHz. A delay that rounds to zero or falls past the end is skipped.
    const int reflectionAt = (int) std::lround (v.micDelayMs * 0.001 * fs);
    if (reflectionAt > 0 && reflectionAt < n)
        d[reflectionAt] -= v.micReflection;

    // Closed-back box modes: two damped partials.
    if (v.boxModeHz > 0.0f)
    {
        const double decay = 1.0 / (0.012 * fs);
        for (int i = 0; i < n; ++i)
        {
            const double env = std::exp (-decay * i);
            // With a 12 ms time constant (576 samples at 48 kHz) this ends the loop after about
            // 166 ms, when the partials no longer matter.
            if (env < 1.0e-6)
                break;
            d[i] += (float) (0.0025 * env * (std::sin (twoPi * v.boxModeHz * i / fs)
                                           + 0.5 * std::sin (twoPi * v.boxModeHz * 1.63 * i / fs)));
        }
    }

    // Room: decaying noise after a millisecond.
    const int roomStart = (int) std::lround (0.001 * fs);
    // roomMs is a divisor here, so a voicing needs a value above zero even when its roomLevel is
    // 0.
    const double roomDecay = 1.0 / (v.roomMs * 0.001 * fs);
    for (int i = roomStart; i < n; ++i)
        d[i] += (float) (v.roomLevel * std::exp (-roomDecay * (i - roomStart)) * rng.next());

    // Speaker: resonant high-pass, presence, cone break-up ripples, steep roll-off.
    applyFilter (d, n, fs, SK_SvfFilter::highpass, v.speakerHz, v.speakerQ, 0.0);
    applyFilter (d, n, fs, SK_SvfFilter::highpass, v.speakerHz * 0.7, 0.6, 0.0);
    applyFilter (d, n, fs, SK_SvfFilter::bell, v.speakerHz * 1.4, 1.0, 2.0);
    applyFilter (d, n, fs, SK_SvfFilter::bell, v.presenceHz, 1.4, v.presenceDb);

    for (int k = 0; k < 3; ++k)
    {
        // The ripples centre on 0.45, 0.65 and 0.85 of breakupHz, each moved by up to 0.05: for
        // 5200 Hz, around 2340, 3380 and 4420 Hz, give or take 260. Drawing hz in its own
        // statement fixes the order of the two draws; as arguments of one call their order would
        // be unspecified.
        const double hz = v.breakupHz * (0.45 + 0.2 * k + 0.05 * rng.next());
        applyFilter (d, n, fs, SK_SvfFilter::bell, hz, 4.0, 3.5 * rng.next());
    }

    // These two Q values together make a fourth-order Butterworth low-pass, 24 dB per octave.
    applyFilter (d, n, fs, SK_SvfFilter::lowpass, v.breakupHz, 0.5412, 0.0);
    applyFilter (d, n, fs, SK_SvfFilter::lowpass, v.breakupHz, 1.3066, 0.0);
    applyFilter (d, n, fs, SK_SvfFilter::highShelf, 8000.0, 0.7, -9.0);

    // Fade the last tenth so a cut response ends without a step.
    const int fade = juce::jmax (1, n / 10);
    // The i + 1 makes the last factor exactly the cosine's low point, so the final sample becomes
    // zero. For 9600 samples the fade covers the last 960.
    for (int i = 0; i < fade; ++i)
        d[n - fade + i] *= (float) (0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * (i + 1) / fade));

    // Measured after filtering and fading, since both change the peak. A one-sample response is
    // faded to silence, and the test avoids dividing by zero.
    const float peak = out.getMagnitude (0, n);
    if (peak > 0.0f)
        out.applyGain (0.9f / peak);

    return out;
}

juce::MemoryBlock SK_CabinetIrGenerator::encodeWav (const juce::AudioBuffer<float>& impulse, double sampleRate, int bitsPerSample)
{
    juce::MemoryBlock block;
    {
        auto* stream = new juce::MemoryOutputStream (block, false);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream, sampleRate,
                                                                               (unsigned int) impulse.getNumChannels(),
                                                                               bitsPerSample, {}, 0));
        // The writer owns the stream only if it was created; on failure the stream must be deleted
        // here.
        if (writer == nullptr)
        {
            delete stream;
            return {};
        }

        if (! writer->writeFromAudioSampleBuffer (impulse, 0, impulse.getNumSamples()))
            return {};
    }   // the writer finishes the header and flushes the stream here
    return block;
}

juce::MemoryBlock SK_CabinetIrGenerator::encodeImage (const juce::AudioBuffer<float>& impulse, double sampleRate, bool extensible)
{
    const auto frames = (juce::uint32) juce::jmax (0, impulse.getNumSamples());
    const juce::uint32 bytesPerFrame = 3;
    const auto dataBytes = frames * bytesPerFrame;
    const juce::uint32 fmtBytes = extensible ? 40 : 16;
    // Counts everything after the first 8 bytes, padding included. For 9956 plain frames: 4 + 24 +
    // 8 + 29868 = 29904, so the file has 29912 bytes.
    const juce::uint32 riffBytes = 4 + (8 + fmtBytes) + (extensible ? 12 : 0) + (8 + dataBytes) + (dataBytes & 1);

    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);

    out.write ("RIFF", 4);
    out.writeInt ((int) riffBytes);
    out.write ("WAVE", 4);

    out.write ("fmt ", 4);
    out.writeInt ((int) fmtBytes);
    out.writeShort ((short) (extensible ? 0xfffe : 1));
    out.writeShort (1);                                        // channels
    out.writeInt ((int) sampleRate);
    out.writeInt ((int) (sampleRate * bytesPerFrame));         // bytes per second
    out.writeShort ((short) bytesPerFrame);                    // block align
    out.writeShort (24);                                       // bits per sample

    if (extensible)
    {
        out.writeShort (22);                                   // extension size
        out.writeShort (24);                                   // valid bits
        out.writeInt (4);                                      // channel mask: front centre
        // KSDATAFORMAT_SUBTYPE_PCM
        const juce::uint8 pcmGuid[16] = { 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                          0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        out.write (pcmGuid, sizeof (pcmGuid));

        out.write ("fact", 4);
        out.writeInt (4);
        out.writeInt ((int) frames);
    }

    out.write ("data", 4);
    out.writeInt ((int) dataBytes);

    const auto* samples = impulse.getNumChannels() > 0 ? impulse.getReadPointer (0) : nullptr;

    for (juce::uint32 i = 0; i < frames; ++i)
    {
        // Full scale is 8388607 either way, so 0.9 becomes 7549746. The limits catch input beyond
        // full scale. Bytes go out lowest first, as WAV requires.
        const auto v = juce::jlimit (-8388608, 8388607, juce::roundToInt ((double) samples[i] * 8388607.0));
        const juce::uint8 bytes[3] = { (juce::uint8) (v & 0xff), (juce::uint8) ((v >> 8) & 0xff), (juce::uint8) ((v >> 16) & 0xff) };
        out.write (bytes, 3);
    }

    // RIFF chunks start on even offsets. The pad byte counts in the RIFF size but not in the data
    // chunk's own size.
    if ((dataBytes & 1) != 0)
        out.writeByte (0);

    // The stream may hold the block larger than its contents while writing. Flushing trims it,
    // which has to happen before the return because out is still alive then.
    out.flush();
    return block;
}

juce::MemoryBlock SK_CabinetIrGenerator::synthesiseImage (const SK_EmbeddedCabinetImage& image)
{
    constexpr double rate = 44100.0;
    // The same rate goes to synthesis and header; if they differed, the cabinet would play back at
    // the wrong pitch.
    return encodeImage (synthesise (image.voicing, rate, image.frames), rate, image.extensible);
}

juce::String SK_CabinetIrGenerator::encodeSnkIr (const juce::MemoryBlock& audioFile)
{
    return juce::Base64::toBase64 (audioFile.getData(), audioFile.getSize());
}

bool SK_CabinetIrGenerator::writeWav (const juce::File& file, const juce::AudioBuffer<float>& impulse, double sampleRate, int bitsPerSample)
{
    const auto data = encodeWav (impulse, sampleRate, bitsPerSample);
    // Testing the size first leaves an existing file untouched when encoding fails.
    return data.getSize() > 0 && file.replaceWithData (data.getData(), data.getSize());
}

bool SK_CabinetIrGenerator::writeSnkIr (const juce::File& file, const juce::AudioBuffer<float>& impulse, double sampleRate, int bitsPerSample)
{
    const auto data = encodeWav (impulse, sampleRate, bitsPerSample);
    if (data.getSize() == 0)
        return false;

    const auto text = encodeSnkIr (data);
    // The byte count leaves out the terminating null, so none ends up in the file.
    return file.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::String SK_CabinetIrGenerator::fileStem (const SK_CabinetVoicing& voicing)
{
    // Used unchanged, so voicing names must be valid as file names and differ from one another, or
    // one file would replace another.
    return juce::String (voicing.name);
}
