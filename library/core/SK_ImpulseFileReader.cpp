#include "SK_ImpulseFileReader.h"
#include "SK_GuardedReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    juce::uint32 read32 (const juce::uint8* p, bool bigEndian) noexcept
    {
        return bigEndian ? juce::ByteOrder::bigEndianInt (p) : juce::ByteOrder::littleEndianInt (p);
    }

    int read16 (const juce::uint8* p, bool bigEndian) noexcept
    {
        return bigEndian ? (int) juce::ByteOrder::bigEndianShort (p) : (int) juce::ByteOrder::littleEndianShort (p);
    }

    bool tagIs (const juce::uint8* p, const char* tag) noexcept
    {
        return std::memcmp (p, tag, 4) == 0;
    }

    // Walks the chunks after a 12-byte container header to the format chunk,
    // whose channel count is a 16-bit field `offset` bytes into its body.
    // Every step moves forward, so the walk ends within the data.
    int channelsInChunks (const juce::uint8* data, size_t size, bool bigEndian, const char* formatTag, size_t offset) noexcept
    {
        size_t pos = 12;

        while (pos + 8 <= size)
        {
            const auto length = (size_t) read32 (data + pos + 4, bigEndian);

            if (tagIs (data + pos, formatTag))
                return pos + 8 + offset + 2 <= size && length >= offset + 2 ? read16 (data + pos + 8 + offset, bigEndian) : 0;

            if (length > size - pos - 8)
                return 0;

            pos += 8 + length + (length & 1);
        }

        return 0;
    }

    bool isSnkIr (const juce::File& file)
    {
        return file.getFileExtension() == SK_ImpulseFileReader::snkIrExtension;
    }
}

int SK_ImpulseFileReader::declaredChannels (const void* source, size_t size) noexcept
{
    const auto* data = static_cast<const juce::uint8*> (source);

    if (data == nullptr || size < 12)
        return -1;

    const bool riff = tagIs (data, "RIFF") || tagIs (data, "RF64");
    const bool rifx = tagIs (data, "RIFX");

    if ((riff || rifx) && tagIs (data + 8, "WAVE"))
        return channelsInChunks (data, size, rifx, "fmt ", 2);

    if (tagIs (data, "FORM") && (tagIs (data + 8, "AIFF") || tagIs (data + 8, "AIFC")))
        return channelsInChunks (data, size, true, "COMM", 0);

    return -1;
}

juce::Result SK_ImpulseFileReader::read (const juce::File& file, const Limits& limits,
                                         juce::AudioBuffer<float>& impulse, double& sampleRate)
{
    impulse.setSize (0, 0);
    juce::MemoryBlock bytes;
    const auto loaded = SK_GuardedReader::readFileData (file, bytes, maxFileBytes);

    if (loaded.failed())
        return loaded;

    if (! isSnkIr (file))
        return decode (bytes, limits, impulse, sampleRate);

    // One line of standard Base64 and nothing else: any other character,
    // a line break included, makes the file unreadable.
    const auto base64 = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
    bytes.reset();

    if (base64.isEmpty() || base64.length() % 4 != 0)
        return juce::Result::fail ("not Base64");

    juce::MemoryOutputStream decoded;

    if (! juce::Base64::convertFromBase64 (decoded, base64))
        return juce::Result::fail ("not Base64");

    return decode (decoded.getMemoryBlock(), limits, impulse, sampleRate);
}

juce::Result SK_ImpulseFileReader::decode (const juce::MemoryBlock& audioFile, const Limits& limits,
                                           juce::AudioBuffer<float>& impulse, double& sampleRate)
{
    impulse.setSize (0, 0);
    const auto declared = declaredChannels (audioFile.getData(), audioFile.getSize());

    if (declared == 0 || declared > maxDeclaredChannels)
        return juce::Result::fail ("unsupported channel count");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (audioFile, false)));

    if (reader == nullptr)
        return juce::Result::fail ("not an audio file");

    // Formats without a header of ours are checked here, before a sample is decoded.
    if (reader->numChannels < 1 || reader->numChannels > (unsigned int) maxDeclaredChannels)
        return juce::Result::fail ("unsupported channel count");

    // A header rate far outside any recording would make the resampled
    // response enormous; the length cap is in seconds of the file's own rate.
    const double fileRate = reader->sampleRate;

    if (! (fileRate >= limits.minimumRate && fileRate <= limits.maximumRate))
        return juce::Result::fail ("unsupported sample rate");

    const auto maximumLength = (juce::int64) std::llround (limits.maximumSeconds * fileRate);
    const auto length = (int) juce::jmin (reader->lengthInSamples, maximumLength);
    const auto channels = juce::jmin ((int) reader->numChannels, limits.channels);

    if (length <= 0 || channels <= 0)
        return juce::Result::fail ("empty");

    juce::AudioBuffer<float> response (channels, length);

    if (! reader->read (&response, 0, length, 0, true, channels > 1))
        return juce::Result::fail ("unreadable");

    bool audible = false;

    for (int c = 0; c < channels; ++c)
    {
        auto* samples = response.getWritePointer (c);

        for (int i = 0; i < length; ++i)
        {
            samples[i] = std::abs (samples[i]) <= std::numeric_limits<float>::max() ? samples[i] : 0.0f;
            audible = audible || samples[i] != 0.0f;
        }
    }

    // Nothing but zeros, NaN or infinities would silence whatever convolves it.
    if (! audible)
        return juce::Result::fail ("silent");

    impulse = std::move (response);
    sampleRate = fileRate;
    return juce::Result::ok();
}
