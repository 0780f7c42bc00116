/*
 * Checks the embedded cabinet images twice over: once by walking the raw RIFF bytes, once through
 * the decoder. readRiff collects what the header claims into an ImageFacts, and the test holds
 * that against a fixed table before decoding the same image and comparing sample counts. The
 * closing checks cover bad indices and the length limit.
 */
#include "MorrelTestSupport.h"

namespace
{
    struct ImageFacts
    {
        // frames starts at -1 so that an image without a data chunk, or one refused at the RIFF
        // check, cannot pass for an empty one.
        int bytes = 0, formatTag = 0, channels = 0, rate = 0, bits = 0, frames = -1;
        bool hasFact = false;
        juce::String chunks;
    };

    ImageFacts readRiff (const void* data, int size)
    {
        ImageFacts facts;
        facts.bytes = size;
        const auto* b = static_cast<const juce::uint8*> (data);

        if (size < 12 || std::memcmp (b, "RIFF", 4) != 0 || std::memcmp (b + 8, "WAVE", 4) != 0)
            return facts;

        EXPECT_EQ ((int) juce::ByteOrder::littleEndianInt (b + 4), size - 8);

        for (int at = 12; at + 8 <= size;)
        {
            const juce::String id (reinterpret_cast<const char*> (b + at), 4);
            const auto length = (int) juce::ByteOrder::littleEndianInt (b + at + 4);
            // Trimming turns "fmt " into "fmt", so the list reads "fmt data " and also records the
            // chunk order.
            facts.chunks << id.trim() << " ";

            if (id == "fmt ")
            {
                facts.formatTag = juce::ByteOrder::littleEndianShort (b + at + 8);
                facts.channels = juce::ByteOrder::littleEndianShort (b + at + 10);
                facts.rate = (int) juce::ByteOrder::littleEndianInt (b + at + 12);
                facts.bits = juce::ByteOrder::littleEndianShort (b + at + 22);
            }
            else if (id == "fact")
            {
                facts.hasFact = true;
            }
            else if (id == "data")
            {
                // Needs the fmt chunk first, as its channels and bits form the divisor. Mono
                // 24-bit gives 3 bytes a frame: 29868 / 3 = 9956.
                facts.frames = length / (facts.channels * facts.bits / 8);
            }

            // RIFF pads odd chunks to an even length without counting the pad byte in the stored
            // length.
            at += 8 + length + (length & 1);
        }

        return facts;
    }
}

TEST (MorrelCabinetImages, SevenMonoTwentyFourBitImagesWithTheirFormatsSizesAndLengths)
{
    struct Row { int bytes, formatTag, frames; };
    // The loop below runs to numImages and indexes these rows, so a new image needs a row here.
    constexpr Row rows[] = {
        { 29912, 1, 9956 }, { 27080, 1, 9012 }, { 28244, 1, 9400 }, { 27080, 1, 9012 },
        { 27116, 65534, 9012 }, { 29666, 1, 9874 }, { 33428, 65534, 11116 },
    };

    for (int i = 0; i < MorrelCabinet::numImages; ++i)
    {
        SCOPED_TRACE ("Cab " + juce::String (i + 1));
        const auto facts = readRiff (MorrelCabinet::getImageData (i), MorrelCabinet::getImageSize (i));
        EXPECT_EQ (facts.bytes, rows[i].bytes);
        EXPECT_EQ (facts.formatTag, rows[i].formatTag);
        EXPECT_EQ (facts.frames, rows[i].frames);
        EXPECT_EQ (facts.channels, 1);
        EXPECT_EQ (facts.rate, 44100);
        EXPECT_EQ (facts.bits, 24);
        EXPECT_EQ (facts.hasFact, rows[i].formatTag == 65534);
        EXPECT_EQ (facts.chunks, juce::String (rows[i].formatTag == 65534 ? "fmt fact data " : "fmt data "));

        // JUCE's reader takes each image whole.
        const auto decoded = MorrelCabinet::decodeImage (i, 1 << 20);
        // The limit of 1 << 20 samples lies far above the longest image (11116), so nothing is cut
        // here.
        EXPECT_EQ (decoded.getNumSamples(), rows[i].frames);
        EXPECT_GT (decoded.getMagnitude (0, 0, decoded.getNumSamples()), 0.1f);
    }

    // Images 2 and 4 (indices 1 and 3) share a size but are different recordings.
    ASSERT_EQ (MorrelCabinet::getImageSize (1), MorrelCabinet::getImageSize (3));
    // The sizes must be known equal first, since this reads that many bytes from both images.
    EXPECT_NE (std::memcmp (MorrelCabinet::getImageData (1), MorrelCabinet::getImageData (3), (size_t) MorrelCabinet::getImageSize (1)), 0);

    EXPECT_EQ (MorrelCabinet::getImageData (7), nullptr);
    EXPECT_EQ (MorrelCabinet::getImageSize (-1), 0);
    EXPECT_EQ (MorrelCabinet::decodeImage (9, 100).getNumSamples(), 0);

    // The length limit (half a second at the host rate) cuts longer responses.
    EXPECT_EQ (MorrelCabinet::decodeImage (6, 5000).getNumSamples(), 5000);
}
