#include <gtest/gtest.h>

#include "HostileImpulseFiles.h"
#include "SK_ImpulseFileReader.h"

using namespace hostile_impulse;

// Every hostile file is refused and returns; what is refused costs no more
// memory than an ordinary response, and ordinary files still load.
TEST (ImpulseFileReader, RefusesPipesWideHeadersAndHugeFilesAndReturns)
{
    const Folder folder;
    const SK_ImpulseFileReader::Limits limits;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto file = folder.make (row);
        const auto peakBefore = peakResidentKb();
        juce::AudioBuffer<float> impulse;
        double rate = 0.0;
        juce::Result result = juce::Result::ok();

        withinWatchdog (row.name, [&] { result = SK_ImpulseFileReader::read (file, limits, impulse, rate); });

        EXPECT_EQ (result.wasOk(), row.loads) << result.getErrorMessage();
        EXPECT_LT (peakResidentKb() - peakBefore, 64 * 1024);

        if (row.loads)
        {
            // At most a stereo pair of the file is used, at the file's rate.
            EXPECT_EQ (impulse.getNumChannels(), 2);
            EXPECT_EQ (impulse.getNumSamples(), 2000);
            EXPECT_EQ (rate, 48000.0);
            EXPECT_GT (impulse.getMagnitude (0, 2000), 0.5f);
        }
        else
        {
            EXPECT_EQ (impulse.getNumChannels(), 0);
        }

        file.deleteFile();
    }
}

TEST (ImpulseFileReader, ReadsTheChannelCountOfRiffAndAiffHeaders)
{
    const auto stereo = encodeWav (response (2));
    const auto wide = wideHeader (32767, false);
    const auto wideAiff = wideHeader (32767, true);
    const auto nine = wideHeader (9, false);

    // A format chunk announced larger than the data that holds it.
    auto overlong = wideHeader (2, false);
    static_cast<juce::uint8*> (overlong.getData())[16] = 0xff;
    static_cast<juce::uint8*> (overlong.getData())[17] = 0xff;
    static_cast<juce::uint8*> (overlong.getData())[18] = 0xff;
    static_cast<juce::uint8*> (overlong.getData())[19] = 0x7f;

    // A chunk ahead of the format chunk whose length runs past the end.
    juce::MemoryOutputStream runaway;
    runaway.write ("RIFF\0\0\0\0WAVEjunk\xff\xff\xff\xff", 20);

    struct Row { const char* name; const void* data; size_t size; int channels; };
    const Row cases[] = {
        { "stereo WAV",                stereo.getData(),   stereo.getSize(),   2 },
        { "32767-channel WAV",         wide.getData(),     wide.getSize(),     32767 },
        { "32767-channel AIFF",        wideAiff.getData(), wideAiff.getSize(), 32767 },
        { "nine-channel WAV",          nine.getData(),     nine.getSize(),     9 },
        { "WAV cut inside its header", stereo.getData(),   22,                 0 },
        { "format chunk too long",     overlong.getData(), overlong.getSize(), 2 },
        { "chunk running past the end", runaway.getData(), runaway.getDataSize(), 0 },
        { "not RIFF or AIFF",          "fLaC\0\0\0\0\0\0\0\0", 12,             -1 },
        { "shorter than any header",   "RIFF",              4,                 -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SK_ImpulseFileReader::declaredChannels (c.data, c.size), c.channels) << c.name;
}
