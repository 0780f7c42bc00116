#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// Impulse files a hostile preset or host state can name: pipes that block an
// open() for ever, headers whose frames JUCE's readers never step through,
// and sparse files of gigabytes that cost nothing on disk but everything in
// memory once read. Each is made in a folder of its own, which goes with it.
namespace hostile_impulse
{
    enum class Kind { fifo, wideHeader, wideAiff, sparse, good, eightChannels };

    struct Row
    {
        const char* name;
        Kind kind;
        const char* fileName;
        juce::int64 bytes;     // size of a sparse file
        bool loads;
    };

    constexpr juce::int64 GB = 1024LL * 1024 * 1024;

    constexpr Row rows[] = {
        { "a pipe named .wav",                       Kind::fifo,          "x.wav",          0,             false },
        { "a pipe named .snkIR",                     Kind::fifo,          "x.snkIR",        0,             false },
        { "a WAV header of 32767 channels",          Kind::wideHeader,    "wide.wav",       0,             false },
        { "an .snkIR of 32767 channels",             Kind::wideHeader,    "wide.snkIR",     0,             false },
        { "an AIFF header of 32767 channels",        Kind::wideAiff,      "wide.aiff",      0,             false },
        { "a 5 GB sparse WAV",                       Kind::sparse,        "huge.wav",       5 * GB,        false },
        { "a 5 GB sparse .snkIR",                    Kind::sparse,        "huge.snkIR",     5 * GB,        false },
        { "a 600 MB sparse .snkIR",                  Kind::sparse,        "big.snkIR",      600LL << 20,   false },
        { "a WAV of nine channels",                  Kind::wideHeader,    "nine.wav",       0,             false },
        // The limits' other side: these load.
        { "an ordinary stereo WAV",                  Kind::good,          "good.wav",       0,             true },
        { "an ordinary stereo .snkIR",               Kind::good,          "good.snkIR",     0,             true },
        { "a WAV of eight channels",                 Kind::eightChannels, "eight.wav",      0,             true },
    };

    // A short decaying response.
    inline juce::AudioBuffer<float> response (int channels, int length = 2000)
    {
        juce::AudioBuffer<float> b (channels, length);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                b.setSample (c, i, (float) (std::exp (-i / 150.0) * (i % 3 == 0 ? 0.6 : -0.25) * (1.0 - 0.1 * c)));

        return b;
    }

    inline juce::MemoryBlock encodeWav (const juce::AudioBuffer<float>& b, double rate = 48000.0)
    {
        juce::MemoryBlock data;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (data, false), rate, (unsigned int) b.getNumChannels(), 24, {}, 0));
        writer->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
        writer.reset();
        return data;
    }

    // A WAV (or AIFF) header declaring `channels` 16-bit channels over a few frames' data.
    inline juce::MemoryBlock wideHeader (int channels, bool aiff)
    {
        juce::MemoryOutputStream out;
        const int frameBytes = channels * 2;
        const int frames = 4;

        if (aiff)
        {
            out.write ("FORM", 4);
            out.writeIntBigEndian (4 + 26 + 16 + frames * frameBytes);
            out.write ("AIFFCOMM", 8);
            out.writeIntBigEndian (18);
            out.writeShortBigEndian ((short) channels);
            out.writeIntBigEndian (frames);
            out.writeShortBigEndian (16);
            const juce::uint8 rate44100[10] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
            out.write (rate44100, sizeof (rate44100));
            out.write ("SSND", 4);
            out.writeIntBigEndian (8 + frames * frameBytes);
            out.writeIntBigEndian (0);
            out.writeIntBigEndian (0);
        }
        else
        {
            out.write ("RIFF", 4);
            out.writeInt (36 + frames * frameBytes);
            out.write ("WAVEfmt ", 8);
            out.writeInt (16);
            out.writeShort (1);                        // PCM
            out.writeShort ((short) channels);
            out.writeInt (48000);
            out.writeInt (48000 * frameBytes);
            out.writeShort ((short) frameBytes);       // block align 65534 for 32767 channels
            out.writeShort (16);
            out.write ("data", 4);
            out.writeInt (frames * frameBytes);
        }

        for (int i = 0; i < frames * frameBytes; ++i)
            out.writeByte ((char) (i % 7));

        return out.getMemoryBlock();
    }

    inline bool isSnkIr (const juce::String& fileName)     { return fileName.endsWith (".snkIR"); }

    inline bool writeAs (const juce::File& file, const juce::MemoryBlock& audio)
    {
        if (isSnkIr (file.getFileName()))
            return file.replaceWithText (juce::Base64::toBase64 (audio.getData(), audio.getSize()), false, false, nullptr);

        return file.replaceWithData (audio.getData(), audio.getSize());
    }

    // A folder of its own for each hostile file.
    class Folder
    {
    public:
        Folder() : folder (juce::File::createTempFile ("hostile-impulses"))    { folder.createDirectory(); }
        ~Folder()                                                               { folder.deleteRecursively(); }

        const juce::File& get() const noexcept                                  { return folder; }

        // The file of a row, made in this folder.
        juce::File make (const Row& row) const
        {
            const auto file = folder.getChildFile (row.fileName);
            file.deleteFile();
            bool made = false;

            switch (row.kind)
            {
                case Kind::fifo:          made = ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0; break;
                case Kind::wideAiff:      made = writeAs (file, wideHeader (32767, true)); break;
                case Kind::wideHeader:    made = writeAs (file, wideHeader (juce::String (row.fileName).startsWith ("nine") ? 9 : 32767, false)); break;
                case Kind::good:          made = writeAs (file, encodeWav (response (2))); break;
                case Kind::eightChannels: made = writeAs (file, encodeWav (response (8))); break;
                case Kind::sparse:
                {
                    // A real header (or its Base64) first, then a hole up to the size.
                    made = writeAs (file, encodeWav (response (2)))
                        && ::truncate (file.getFullPathName().toRawUTF8(), (off_t) row.bytes) == 0;
                    break;
                }
            }

            if (! made)
                std::fprintf (stderr, "could not make %s\n", file.getFullPathName().toRawUTF8());

            return file;
        }

    private:
        juce::File folder;
    };

    inline long peakResidentKb()
    {
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    }

    // Runs `work` on a thread of its own and waits for it. A load that hangs
    // ends the test program with a message instead of blocking the run.
    inline void withinWatchdog (const juce::String& what, std::function<void()> work, int seconds = 60)
    {
        auto done = std::make_shared<std::promise<void>>();
        auto finished = done->get_future();
        std::thread worker ([work = std::move (work), done] { work(); done->set_value(); });

        if (finished.wait_for (std::chrono::seconds (seconds)) != std::future_status::ready)
        {
            std::fprintf (stderr, "\n%s did not return within %d s: the load hangs\n", what.toRawUTF8(), seconds);
            std::fflush (stderr);
            std::_Exit (3);
        }

        worker.join();
    }
}
