/*
 * Exercises a two-sided cabinet stage: reading impulse responses from disk, handing them to the
 * audio path, mixing the two sides and coping with damaged samples. Helpers write the response
 * files into one shared folder, and a fixture prepares a cabinet with both sides fading on. A
 * typical test loads a file on a side, sets smoother targets, runs blocks in place through the
 * cabinet and measures the buffer. A load stores the response, and the next processed block puts
 * it to use, so a block must run before the current size means anything. The blend and pan tests
 * divide by the level of a second cabinet in a known state, so the response's own gain cancels.
 */
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "SK_CabinetIrGenerator.h"
#include "dsp/Z9300DualCab.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include <sys/resource.h>

namespace
{
constexpr double pi = 3.141592653589793;

// The folder outlives the run and is shared by the tests, so two tests that pick the same file
// name overwrite each other's file.
juce::File testFolder()
{
    auto f = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("cabinet-tests");
    f.createDirectory();
    return f;
}

// The voicing entry is fixed, so callers vary only the rate and the length.
juce::AudioBuffer<float> voicedImpulse (double rate, int length)
{
    return SK_CabinetIrGenerator::synthesise (cabinetFactoryVoicings[2], rate, length);
}

// The name may contain a folder, hence the parent is created first. The check is an EXPECT because
// gtest's ASSERT macros return without a value and can't be used in a function that returns a
// file.
juce::File writeWav (const juce::String& name, double rate, int length)
{
    auto file = testFolder().getChildFile (name);
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE (SK_CabinetIrGenerator::writeWav (file, voicedImpulse (rate, length), rate));
    return file;
}

juce::File writeText (const juce::String& name, const juce::String& text)
{
    auto file = testFolder().getChildFile (name);
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE (file.replaceWithText (text, false, false, nullptr));
    return file;
}

// A WAV whose header claims another sample rate than it was written with.
juce::File writeWavClaimingRate (const juce::String& name, int length, juce::uint32 claimedRate)
{
    // The samples are encoded as an honest 48 kHz file first; afterwards only the header fields
    // are changed, so the data chunk stays valid.
    auto data = SK_CabinetIrGenerator::encodeWav (voicedImpulse (48000.0, length), 48000.0);
    auto* bytes = static_cast<unsigned char*> (data.getData());
    // Writes the lowest byte first, as WAV requires, whatever the machine's byte order: 8000
    // (0x1F40) becomes 40 1F 00 00.
    const auto put32 = [] (unsigned char* at, juce::uint32 v) { for (int k = 0; k < 4; ++k) at[k] = (unsigned char) (v >> (8 * k)); };

    // The search starts after the 12 bytes of RIFF id, size and WAVE id. The bound keeps the
    // highest byte touched, at offset 21 from the chunk id, inside the data.
    for (size_t i = 12; i + 24 < data.getSize(); ++i)
        if (std::memcmp (bytes + i, "fmt ", 4) == 0)
        {
            // Counted from the chunk id, the sample rate is at 12, the byte rate at 16 and the
            // block align at 20. The byte rate is rewritten too, so the header agrees with itself:
            // with 3 bytes per frame, a claimed 8000 Hz gives 24000 bytes per second.
            const auto blockAlign = (juce::uint32) juce::ByteOrder::littleEndianShort (bytes + i + 20);
            put32 (bytes + i + 12, claimedRate);
            put32 (bytes + i + 16, claimedRate * blockAlign);
            break;
        }

    auto file = testFolder().getChildFile (name);
    EXPECT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
    return file;
}

// A 32-bit float WAV holding one value in every sample.
juce::File writeConstantFloatWav (const juce::String& name, float value)
{
    juce::AudioBuffer<float> b (1, 2000);
    for (int i = 0; i < b.getNumSamples(); ++i)
        b.setSample (0, i, value);
    auto file = testFolder().getChildFile (name);
    // The 32 bits matter: an integer sample format could not carry NaN or infinity to the reader.
    EXPECT_TRUE (SK_CabinetIrGenerator::writeWav (file, b, 48000.0, 32));
    return file;
}

// This is the high-water mark of the whole process, in kilobytes on Linux. It never falls, so the
// difference between two calls shows only growth beyond the earlier peak.
long peakResidentKb()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Length in file samples of the response the channel last accepted (-1: none).
int loadedLength (Z9300CabChannel& cab)
{
    return cab.convolution.getLoadedLength() > 0 ? cab.convolution.getLoadedLength() : -1;
}

// Sine of the given frequency on every channel.
void fillSine (juce::AudioBuffer<float>& b, int startSample, double hz, double fs)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (c, i, (float) (0.5 * std::sin (2.0 * pi * hz * (startSample + i) / fs)));
}

double rms (const juce::AudioBuffer<float>& b, int channel)
{
    return b.getRMSLevel (channel, 0, b.getNumSamples());
}

// Holds one cabinet at 44.1 kHz, prepared for blocks of 256 samples. Its members are open, so a
// test can change targets, gains and filters between construction and the first block.
struct DualCabFixture
{
    static constexpr double fs = 44100.0;
    static constexpr int block = 256;
    Z9300DualCab cab;

    // The channel count given here should match the one passed to settle. Only the power targets
    // are set, not the current values, so the sides fade in over the first blocks and a level
    // measured at once would be too low.
    explicit DualCabFixture (int channels = 2)
    {
        cab.prepare (fs);
        cab.prepare (juce::dsp::ProcessSpec { fs, (juce::uint32) block, (juce::uint32) channels });
        for (auto* side : { &cab.cabA, &cab.cabB })
            for (auto& p : side->powerSmoother)
                p.target = 1.0f;
    }

    // Runs a 1 kHz sine long enough for every smoother to settle; returns
    // the RMS of each output channel over the last block.
    std::pair<double, double> settle (int channels = 2, double seconds = 0.4)
    {
        juce::AudioBuffer<float> b (channels, block);
        // The division is cut to whole blocks: 0.4 s gives 17640 / 256, so 68 blocks, while 0.01 s
        // gives a single one.
        const int blocks = (int) (seconds * fs / block);
        for (int k = 0; k < blocks; ++k)
        {
            // The position counts from zero in each call, so a second call to settle restarts the
            // sine while the cabinet keeps its state.
            fillSine (b, k * block, 1000.0, fs);
            cab.process (b);
        }
        // Processing is in place, so the buffer now holds the output of the last block. A mono run
        // reports 0 for the second channel.
        return { rms (b, 0), channels > 1 ? rms (b, 1) : 0.0 };
    }
};
}

// Checks that the half-second limit is counted in the file's own rate. 96000 samples at 48 kHz
// become 24000; counting at the 44.1 kHz host rate would give 22050 instead.
TEST (CabinetImpulseFiles, WavAndSnkIrAreCutToHalfASecondOfTheirOwnRate)
{
    // A 2 s response at 48 kHz, read while the host runs at 44.1 kHz.
    const auto wav = writeWav ("long.wav", 48000.0, 96000);
    const auto snk = testFolder().getChildFile ("long.snkIR");
    ASSERT_TRUE (SK_CabinetIrGenerator::writeSnkIr (snk, voicedImpulse (48000.0, 96000), 48000.0));

    for (const auto& file : { wav, snk })
    {
        Z9300CabChannel cab;
        cab.prepare (44100.0);
        EXPECT_TRUE (cab.loadImpulseResponse (file.getFullPathName()));

        EXPECT_EQ (loadedLength (cab), 24000) << file.getFileName();
        EXPECT_EQ (cab.convolution.getLoadedSampleRate(), 48000.0);
        EXPECT_EQ (cab.convolution.getLoadedChannels(), 1);
        EXPECT_EQ (cab.getImpulseFile(), file.getFullPathName());
        EXPECT_TRUE (cab.impulseChanged.load());
    }

    // The decoded .snkIR carries the same samples as the WAV: both sound alike.
    DualCabFixture a (1), b (1);
    // Two separate cabinets get the same treatment, one per file format. Side B is faded out in
    // both, so only the loaded side is compared.
    a.cab.cabA.loadImpulseResponse (wav.getFullPathName());
    b.cab.cabA.loadImpulseResponse (snk.getFullPathName());
    for (auto* f : { &a, &b })
        for (auto& p : f->cab.cabB.powerSmoother) p.target = 0.0f;
    // Exact equality is intended: identical samples through identical chains give the same result
    // to the last bit, so a single differing sample value would be enough to show up.
    EXPECT_EQ (a.settle (1, 0.2).first, b.settle (1, 0.2).first);

    // A short file keeps its own length; the host rate plays no part.
    const auto shortWav = writeWav ("short.wav", 44100.0, 4410);
    // 4410 samples at 44.1 kHz last 0.1 s, below the limit, so nothing is cut. The longer file
    // then replaces it in the same channel, which shows that the earlier length does not carry
    // over.
    Z9300CabChannel c;
    c.prepare (96000.0);
    c.loadImpulseResponse (shortWav.getFullPathName());
    EXPECT_EQ (loadedLength (c), 4410);
    c.loadImpulseResponse (wav.getFullPathName());
    EXPECT_EQ (loadedLength (c), 24000);
}

// Pairs file names with contents to show that the reader is picked by a case-sensitive match of
// the last extension, not by looking at the content.
TEST (CabinetImpulseFiles, ExtensionDecidesTheReaderThroughTheFileName)
{
    const auto audio = SK_CabinetIrGenerator::encodeWav (voicedImpulse (44100.0, 1000), 44100.0);

    // asAudio tells whether the file holds plain WAV bytes or their Base64 text; loads tells
    // whether the channel should accept it.
    struct Case { const char* name; bool asAudio; bool loads; };
    const Case cases[] = {
        { "upper.SNKIR", true, true },            // other case: read as audio, not decoded
        { "noextension", true, true },
        { "old.irs/cab", true, true },            // the only dot is in a folder name
        { "cab.aiff.snkIR", false, true },
        { "upper-text.SNKIR", false, false },     // Base64 text read as audio: no format accepts it
    };

    for (const auto& c : cases)
    {
        auto file = testFolder().getChildFile (c.name);
        // Needed for the name with a folder in it, as the write would fail without that folder.
        file.getParentDirectory().createDirectory();
        if (c.asAudio)
            ASSERT_TRUE (file.replaceWithData (audio.getData(), audio.getSize()));
        else
            ASSERT_TRUE (file.replaceWithText (SK_CabinetIrGenerator::encodeSnkIr (audio), false, false, nullptr));

        // A new channel per case, so a refused file must leave the initial state: no length (-1)
        // and an empty file name.
        Z9300CabChannel cab;
        EXPECT_EQ (cab.loadImpulseResponse (file.getFullPathName()), c.loads) << c.name;
        EXPECT_EQ (loadedLength (cab), c.loads ? 1000 : -1) << c.name;
        EXPECT_EQ (cab.getImpulseFile(), c.loads ? file.getFullPathName() : juce::String()) << c.name;
    }
}

// Feeds a working channel one unusable path after another and checks that nothing about the good
// response changes, neither its length, its name, its change flag nor its sound.
TEST (CabinetImpulseFiles, UnreadableFilesKeepThePreviousResponseAndName)
{
    const auto good = writeWav ("good.wav", 44100.0, 2000);
    const auto base64 = SK_CabinetIrGenerator::encodeSnkIr (SK_CabinetIrGenerator::encodeWav (voicedImpulse (44100.0, 500), 44100.0));
    const auto half = base64.length() / 2;
    // At the claimed 1 Hz these 16000 samples would last 16000 s. Stretched to 44.1 kHz that is
    // about 705 million samples, which is why the memory check further down can tell whether the
    // rate was refused early.
    const auto oneHertz = writeWavClaimingRate ("one-hertz.wav", 16000, 1);   // 48 KB of 24-bit samples

    // The same bytes are packed again as Base64 below, so the rate limit is tested through both
    // readers.
    juce::MemoryBlock oneHertzData;
    ASSERT_TRUE (oneHertz.loadFileAsData (oneHertzData));

    // The list covers missing files, a folder, damaged Base64, decodable text that is no audio,
    // rates just outside 8000 to 384000 Hz, and responses that are silent or not finite. The files
    // are written while the array is built, before any of them is loaded.
    const juce::String badPaths[] = {
        "",
        testFolder().getChildFile ("missing.wav").getFullPathName(),
        testFolder().getChildFile ("missing.snkIR").getFullPathName(),
        testFolder().getFullPathName(),                                                   // a folder
        writeText ("trailing-newline.snkIR", base64 + "\n").getFullPathName(),
        writeText ("line-break.snkIR", base64.substring (0, half) + "\n" + base64.substring (half)).getFullPathName(),
        writeText ("crlf.snkIR", base64.substring (0, half) + "\r\n" + base64.substring (half)).getFullPathName(),
        writeText ("space.snkIR", " " + base64).getFullPathName(),
        writeText ("truncated.snkIR", base64.dropLastCharacters (1)).getFullPathName(),
        writeText ("not-audio.snkIR", juce::Base64::toBase64 ("just some text")).getFullPathName(),
        writeText ("empty.snkIR", {}).getFullPathName(),
        writeText ("text.wav", "RIFF but not really").getFullPathName(),
        "relative/good.wav",
        oneHertz.getFullPathName(),                                                       // header rate 1 Hz
        writeText ("one-hertz.snkIR", SK_CabinetIrGenerator::encodeSnkIr (oneHertzData)).getFullPathName(),
        writeWavClaimingRate ("one-megahertz.wav", 16000, 1000000).getFullPathName(),
        writeWavClaimingRate ("seven-kilohertz.wav", 1000, 7999).getFullPathName(),
        writeWavClaimingRate ("too-fast.wav", 1000, 384001).getFullPathName(),
        writeConstantFloatWav ("all-nan.wav", std::numeric_limits<float>::quiet_NaN()).getFullPathName(),
        writeConstantFloatWav ("all-inf.wav", std::numeric_limits<float>::infinity()).getFullPathName(),
        writeConstantFloatWav ("all-minus-inf.wav", -std::numeric_limits<float>::infinity()).getFullPathName(),
        writeConstantFloatWav ("all-zero.wav", 0.0f).getFullPathName(),
    };

    DualCabFixture f (1);
    auto& cab = f.cab.cabA;
    for (auto& p : f.cab.cabB.powerSmoother) p.target = 0.0f;
    ASSERT_TRUE (cab.loadImpulseResponse (good.getFullPathName()));
    ASSERT_EQ (loadedLength (cab), 2000);
    // The level with the good response in use, taken as the mark for the comparison after all
    // refusals. The check that follows rules out silence, which would match itself trivially.
    const double heard = f.settle (1, 0.2).first;
    ASSERT_GT (heard, 0.01);

    // Read after the files have been written and the good response has played, so the memory those
    // steps needed is already part of the peak.
    const auto peakBefore = peakResidentKb();

    for (const auto& path : badPaths)
    {
        // The accepted load raised this flag, so it has to be lowered before each attempt;
        // otherwise a refused file could not be told from an accepted one.
        cab.impulseChanged = false;

        EXPECT_FALSE (cab.loadImpulseResponse (path)) << path;

        EXPECT_EQ (loadedLength (cab), 2000) << path;
        EXPECT_FALSE (cab.impulseChanged.load()) << path;
        EXPECT_EQ (cab.getImpulseFile(), good.getFullPathName()) << path;
    }

    // Refused before anything is resampled: memory stays bounded.
    EXPECT_LT (peakResidentKb() - peakBefore, 50 * 1024);

    // The previous response still plays.
    EXPECT_NEAR (f.settle (1, 0.2).first, heard, 1.0e-6);

    // The extremes of the accepted range load.
    for (const juce::uint32 rate : { 8000u, 384000u })
        EXPECT_TRUE (cab.loadImpulseResponse (writeWavClaimingRate ("edge-" + juce::String (rate) + ".wav", 1000, rate).getFullPathName())) << rate;
}

// Checks that one block is enough to bring a loaded response into use, and that this block
// allocates nothing.
TEST (CabinetHandOver, NewResponseTakesOverAtTheNextBlockWithoutWaiting)
{
    DualCabFixture f;
    const auto wav = writeWav ("handover.wav", 44100.0, 3000);
    // The current size belongs to the response in use by the audio path, so it stays 0 until a
    // block has run, even though the load itself has already succeeded.
    EXPECT_EQ (f.cab.cabA.convolution.getCurrentIRSize(), 0);
    ASSERT_TRUE (f.cab.cabA.loadImpulseResponse (wav.getFullPathName()));
    EXPECT_EQ (f.cab.cabA.getImpulseFile(), wav.getFullPathName());

    juce::AudioBuffer<float> b (2, 64);
    b.clear();
    // Created after the load and the buffer, both of which may allocate, so only the processing
    // call falls into the counted span.
    AllocationCounter counter;
    f.cab.process (b);
    EXPECT_EQ (counter.count(), 0u);
    // File and host share 44.1 kHz, so the size in use equals the 3000 samples in the file.
    EXPECT_EQ (f.cab.cabA.convolution.getCurrentIRSize(), 3000);
}

// Sends a single unit sample through the cabinet and looks for it about 100 samples later, which
// proves that the loaded samples are what the audio is convolved with.
TEST (CabinetHandOver, LoadedResponseShapesTheOutput)
{
    // A response that is a single tap 100 samples late.
    juce::AudioBuffer<float> tap (1, 400);
    // A new AudioBuffer holds undefined samples, so it must be cleared before the one tap is set.
    tap.clear();
    tap.setSample (0, 100, 0.5f);
    const auto file = testFolder().getChildFile ("tap.wav");
    ASSERT_TRUE (SK_CabinetIrGenerator::writeWav (file, tap, 44100.0));

    DualCabFixture f (1);
    f.cab.cabA.loadImpulseResponse (file.getFullPathName());
    // Value and target are both set, so there is no ramp and only side A is heard from the first
    // block.
    f.cab.blendSmoother[0].value = f.cab.blendSmoother[0].target = 0.0f;

    // The response takes over with a cross-fade; keep feeding blocks until
    // an impulse comes out late.
    juce::AudioBuffer<float> b (1, 256);
    int peakAt = -1;
    // Up to 400 attempts, with 5 ms between those that find no late peak. If none succeeds, peakAt
    // stays -1 and the final check fails.
    for (int attempt = 0; attempt < 400 && peakAt < 0; ++attempt)
    {
        // Forces the gain fully open, so the impulse at sample 0 is not lost in the fade-in.
        f.cab.cabA.powerSmoother[0].value = 1.0f;
        b.clear();
        b.setSample (0, 0, 1.0f);
        f.cab.process (b);
        const auto* d = b.getReadPointer (0);
        // Position of the largest sample by magnitude, so a negative peak counts as well.
        const int at = (int) (std::max_element (d, d + 256, [] (float x, float y) { return std::abs (x) < std::abs (y); }) - d);
        // An impulse that has not yet gone through the tap peaks near sample 0, while the tap puts
        // it near 100; 50 separates the two.
        if (at > 50)
            peakAt = at;
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (5));

        // Let the tail of this attempt die out before the next.
        for (int k = 0; k < 4; ++k) { b.clear(); f.cab.process (b); }
    }

    // The tolerance of 3 samples leaves room for the filters around the convolution to shift the
    // peak a little.
    EXPECT_NEAR (peakAt, 100, 3);
}

// Runs blocks shorter than, equal to and longer than the prepared 256 samples and expects no
// allocation in any of them. Side B's 48 kHz file also brings in a response whose rate differs
// from the host's.
TEST (DualCab, ProcessingNeverAllocatesWhateverTheBlockLength)
{
    DualCabFixture f;
    f.cab.cabA.loadImpulseResponse (writeWav ("alloc-a.wav", 44100.0, 8000).getFullPathName());
    f.cab.cabB.loadImpulseResponse (writeWav ("alloc-b.wav", 48000.0, 8000).getFullPathName());

    const int lengths[] = { 256, 17, 1, 255, 128, 64, 256, 3, 200, 600, 1000, 256 };   // the last ones exceed the prepared size
    // One buffer of 1024 samples backs every view below and is long enough for the largest block
    // of 1000.
    juce::AudioBuffer<float> big (2, 1024);
    big.clear();

    // Warm-up block performs the impulse hand-over.
    {
        juce::AudioBuffer<float> view (big.getArrayOfWritePointers(), 2, 256);
        f.cab.process (view);
    }

    for (int round = 0; round < 20; ++round)
    {
        for (int n : lengths)
        {
            juce::AudioBuffer<float> view (big.getArrayOfWritePointers(), 2, n);
            fillSine (view, 0, 440.0, 44100.0);
            // A fresh counter per block, started after the view and the sine are ready, so a
            // failure names the exact block length that allocated.
            AllocationCounter counter;
            f.cab.process (view);
            ASSERT_EQ (counter.count(), 0u) << "block of " << n;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    // A mono block through the stereo-prepared cabinet, and a fresh load handed over.
    f.cab.cabA.loadImpulseResponse (writeWav ("alloc-c.wav", 44100.0, 5000).getFullPathName());
    // A single channel of 100 samples, run while a new response is waiting. The hand-over must
    // neither allocate nor depend on a full stereo block: the size in use becomes 5000.
    juce::AudioBuffer<float> mono (big.getArrayOfWritePointers(), 1, 100);
    AllocationCounter counter;
    f.cab.process (mono);
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_EQ (f.cab.cabA.convolution.getCurrentIRSize(), 5000);
}

// Measures each side alone at several blend settings. Side A follows sin((1 - blend) * pi / 2) and
// side B sin(blend * pi / 2): at 0.25 that is about 0.924 and 0.383, whose squares add up to 1.
TEST (DualCab, EqualPowerBlendLaw)
{
    struct Case { float blend; bool sideA; double expected; };
    const Case cases[] = {
        { 0.0f, true, 1.0 },      { 0.0f, false, 0.0 },
        { 0.5f, true, 0.70710678 }, { 0.5f, false, 0.70710678 },
        { 1.0f, true, 0.0 },      { 1.0f, false, 1.0 },
        { 0.25f, true, std::sin (0.75 * pi / 2) }, { 0.25f, false, std::sin (0.25 * pi / 2) },
    };

    // Reference: side A alone at blend 0 (the same response on both sides).
    DualCabFixture reference;
    for (auto& p : reference.cab.cabB.powerSmoother) p.target = 0.0f;
    const double full = reference.settle().first;
    ASSERT_GT (full, 0.1);

    for (const auto& c : cases)
    {
        DualCabFixture f;
        // Silences the side that is not being measured: for a side A case this is side B, and the
        // other way round.
        for (auto& p : (c.sideA ? f.cab.cabB : f.cab.cabA).powerSmoother)
            p.target = 0.0f;
        // Only the target moves; the 68 blocks of settle give the blend time to arrive before the
        // last block is measured.
        for (auto& s : f.cab.blendSmoother)
            s.target = c.blend;

        const auto out = f.settle();
        EXPECT_NEAR (out.first / full, c.expected, 2.0e-3) << "blend " << c.blend << (c.sideA ? " side A" : " side B");
        EXPECT_NEAR (out.second / full, c.expected, 2.0e-3);
    }
}

TEST (DualCab, PanVolumeAndMono)
{
    DualCabFixture reference;
    for (auto& p : reference.cab.cabB.powerSmoother) p.target = 0.0f;
    // The first index is the output channel, the second the side. With both at 1 the level is that
    // of side A without any pan loss, which the cases below are divided by.
    reference.cab.panGains[0][0] = reference.cab.panGains[1][0] = 1.0f;
    const double unity = reference.settle().first;

    struct Case { double theta; float volume; };
    // Theta 0 is hard left, pi / 4 the centre and pi / 2 hard right. The last case mixes both
    // controls: cos(pi / 6) * 0.5 gives 0.433 on the left, sin(pi / 6) * 0.5 gives 0.25 on the
    // right.
    const Case cases[] = { { 0.0, 1.0f }, { pi / 4, 1.0f }, { pi / 2, 1.0f }, { pi / 6, 0.5f } };

    for (const auto& c : cases)
    {
        DualCabFixture f;
        for (auto& p : f.cab.cabB.powerSmoother) p.target = 0.0f;
        f.cab.panGains[0][0] = (float) std::cos (c.theta);
        f.cab.panGains[1][0] = (float) std::sin (c.theta);
        f.cab.volume[0] = c.volume;

        const auto out = f.settle();
        EXPECT_NEAR (out.first / unity, std::cos (c.theta) * c.volume, 2.0e-3) << c.theta;
        EXPECT_NEAR (out.second / unity, std::sin (c.theta) * c.volume, 2.0e-3) << c.theta;
    }

    // Mono: only the channel-0 gain applies, so a centred pan lowers the side by 3 dB.
    DualCabFixture mono (1);
    // The pan gains are left as prepared here. At the centre they are about 0.7071, and 20 *
    // log10(0.7071) is the -3.01 dB expected below.
    for (auto& p : mono.cab.cabB.powerSmoother) p.target = 0.0f;
    const auto out = mono.settle (1);
    EXPECT_NEAR (20.0 * std::log10 (out.first / unity), -3.01, 0.02);
}

TEST (DualCab, SidePowerOffSilencesAndBadInputStaysFinite)
{
    DualCabFixture f;
    for (auto& p : f.cab.cabA.powerSmoother) p.target = 0.0f;   // CAB1 off, blend 0: nothing heard
    const auto out = f.settle (2, 0.5);
    EXPECT_LT (out.first, 1.0e-6);
    EXPECT_LT (out.second, 1.0e-6);

    DualCabFixture g;
    g.cab.cabA.loadImpulseResponse (writeWav ("nan.wav", 44100.0, 8000).getFullPathName());
    // Each pass runs a single block, and the loop ends as soon as the 8000-sample response is in
    // use. Without it the bad samples might be sent before there is a response to disturb.
    for (int tries = 0; tries < 400 && g.cab.cabA.convolution.getCurrentIRSize() == 0; ++tries)
    {
        g.settle (2, 0.01);
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    ASSERT_GT (g.cab.cabA.convolution.getCurrentIRSize(), 0);
    juce::AudioBuffer<float> b (2, 256);
    fillSine (b, 0, 1000.0, 44100.0);
    // One bad sample per channel, at different positions, so each channel has to be guarded for
    // itself.
    b.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    b.setSample (1, 20, std::numeric_limits<float>::infinity());
    for (int k = 0; k < 20; ++k)
    {
        g.cab.process (b);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (b.getSample (c, i)));
        // The block was overwritten by the output, so it is filled and damaged again for the next
        // pass.
        fillSine (b, (k + 1) * 256, 1000.0, 44100.0);
        b.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
        b.setSample (1, 20, std::numeric_limits<float>::infinity());
    }

    // The response keeps sounding: bad samples never reach the convolution.
    g.settle (2, 0.05);
    // Together with the eight blocks just run, this makes 2304 samples of clean input, shorter
    // than the 8000-sample response. A NaN in the convolution's history would therefore still be
    // sounding, and its RMS would fail the comparisons.
    fillSine (b, 0, 1000.0, 44100.0);
    g.cab.process (b);
    EXPECT_GT (rms (b, 0), 0.05);
    EXPECT_GT (rms (b, 1), 0.05);
}

// Compares the combined stereo pass with a mix worked out by hand from each side processed alone,
// sample by sample over 80 blocks.
TEST (DualCab, StereoChainsRunTogetherSoundAsEachChainAlone)
{
    // Both sides voiced differently, blend and pan moving: the stereo pass
    // runs the four chains side by side, the reference one chain at a time.
    const auto wavA = writeWav ("lanes-a.wav", 44100.0, 6000);
    const auto wavB = writeWav ("lanes-b.wav", 48000.0, 9000);

    // Gives both cabinets the same uneven settings. Sides differ in filters and response, and the
    // air filter also differs per channel (3000 and 3500 Hz), so a swap of two chains would change
    // the sound.
    const auto setUp = [&] (DualCabFixture& f)
    {
        f.cab.cabA.loadImpulseResponse (wavA.getFullPathName());
        f.cab.cabB.loadImpulseResponse (wavB.getFullPathName());
        for (int c = 0; c < 2; ++c)
        {
            f.cab.cabA.resonance[c].setParameters (SK_SvfFilter::bell, 120.0, 0.79, 9.0);
            f.cab.cabB.air[c].setParameters (SK_SvfFilter::highShelf, 3000.0 + 500.0 * c, 0.71, -6.0);
            f.cab.cabB.delay[c].setParameters (SK_SvfFilter::allpass, 2000.0, 0.7071, 0.0);
            f.cab.cabA.highPass[c].setCutoff (80.0f);
            f.cab.cabB.lowPass[c].setCutoff (5000.0f);
            // Left as a target, so the blend is still travelling during the first blocks and the
            // ramp itself is compared too.
            f.cab.blendSmoother[c].target = 0.3f;
        }
        f.cab.panGains[0][1] = 0.3f;
        f.cab.volume[1] = 0.7f;
    };

    DualCabFixture lanes, reference;
    setUp (lanes);
    setUp (reference);

    constexpr double halfPi = 1.5707963267948966;
    juce::AudioBuffer<float> block (2, DualCabFixture::block), sideA (2, DualCabFixture::block), sideB (2, DualCabFixture::block);
    double signal = 0.0, error = 0.0;

    for (int k = 0; k < 80; ++k)
    {
        // The pitch climbs from 220 to 457 Hz and jumps at the block borders, which excites the
        // filters over a wider range than a steady tone.
        fillSine (block, k * DualCabFixture::block, 220.0 + 3.0 * k, DualCabFixture::fs);
        // The copies are taken before the stereo pass, since that pass overwrites the block with
        // its output.
        sideA.makeCopyOf (block, true);
        sideB.makeCopyOf (block, true);

        lanes.cab.process (block);

        auto& r = reference.cab;
        r.cabA.processBuffer (sideA);
        r.cabB.processBuffer (sideB);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < DualCabFixture::block; ++i)
            {
                // One step per sample and channel, which keeps this hand-made ramp in time with
                // the one inside the stereo pass.
                const double e = r.blendSmoother[c].tick();
                // Equal-power mix with pan and volume applied per side. At a settled blend of 0.3
                // side A is weighted by sin(0.7 * pi / 2), about 0.891, and side B by about 0.454.
                const double expected = std::sin ((1.0 - e) * halfPi) * (sideA.getSample (c, i) * (r.panGains[c][0] * r.volume[0]))
                                      + std::sin (e * halfPi) * (sideB.getSample (c, i) * (r.panGains[c][1] * r.volume[1]));
                signal += expected * expected;
                error += (expected - block.getSample (c, i)) * (expected - block.getSample (c, i));
            }
    }

    ASSERT_GT (signal, 1.0);
    // -120 dB of energy is a ratio of 1e-12. The tiny addend keeps the logarithm finite should the
    // two agree exactly.
    EXPECT_LT (10.0 * std::log10 (error / signal + 1.0e-300), -120.0);
}

// The voicing lanes guard their states once per block: NaN or Inf in a
// filter state never reaches the output and is gone by the block's end.
TEST (DualCab, DamagedVoicingStatesAreClearedByTheBlockEnd)
{
    for (const double bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        DualCabFixture f;
        // Eight blocks of sine first, so the filters carry real state before parts of it are
        // damaged.
        f.settle (2, 0.05);
        // The damage is spread over both sides, both channels and both kinds of filter, so a guard
        // that skips one of them is noticed.
        f.cab.cabA.resonance[0].ic1eq = bad;
        f.cab.cabA.delay[1].ic2eq = bad;
        f.cab.cabB.air[0].ic2eq = bad;
        f.cab.cabB.highPass[1].state = (float) bad;
        f.cab.cabA.lowPass[0].state = (float) bad;

        juce::AudioBuffer<float> b (2, DualCabFixture::block);

        // The first block must contain the damage; the second shows that the sound has come back.
        for (int k = 0; k < 2; ++k)
        {
            fillSine (b, k * DualCabFixture::block, 1000.0, DualCabFixture::fs);
            f.cab.process (b);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < DualCabFixture::block; ++i)
                    ASSERT_TRUE (std::isfinite (b.getSample (c, i))) << "block " << k;

            for (auto* side : { &f.cab.cabA, &f.cab.cabB })
                for (int c = 0; c < 2; ++c)
                {
                    // Finite output alone would not do: a state left damaged could still spoil a
                    // later block, so the states are read directly.
                    for (auto* svf : { &side->delay[c], &side->resonance[c], &side->air[c] })
                        ASSERT_TRUE (std::isfinite (svf->ic1eq) && std::isfinite (svf->ic2eq));

                    ASSERT_TRUE (std::isfinite (side->highPass[c].state) && std::isfinite (side->lowPass[c].state));
                }
        }

        EXPECT_GT (rms (b, 0), 0.05);   // the second block sounds
        EXPECT_GT (rms (b, 1), 0.05);
    }
}
