#include "OmbrelleTestSupport.h"

#include <vector>

// The chord resonators, the smear and the plate in the processor's output
// chain. Blend 0 hands the dry input straight to them.
using namespace ombrelletest;

namespace
{
// Peak of the output over `blocks` blocks of silence.
float silentPeak (SifteronAudioProcessor& p, int blocks, int block = 512)
{
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    float peak = 0.0f;

    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
            {
                const float v = buffer.getSample (ch, i);
                EXPECT_TRUE (std::isfinite (v));
                peak = juce::jmax (peak, std::abs (v));
            }
    }
    return peak;
}

std::unique_ptr<SifteronAudioProcessor> dryBlend()
{
    auto p = prepared (48000.0, 512);
    setPlain (*p, GMIX, 0.0f);
    return p;
}
}

// With every effect at 0 the tail ends with the input; "Reverb" and "Reverb
// Mix" at 100 % leave a plate tail that also survives switching HQ.
TEST (OmbrelleEffectChain, PlateTailFollowsTheInputAndSurvivesHq)
{
    auto plain = dryBlend();
    run (*plain, 40);
    EXPECT_LT (silentPeak (*plain, 10), 1.0e-6f);

    auto wet = dryBlend();
    setPlain (*wet, RTIME, 100.0f);
    setPlain (*wet, RMIX, 100.0f);
    run (*wet, 40);
    EXPECT_GT (silentPeak (*wet, 20), 1.0e-3f);   // 0.2 s after the input stopped

    setPlain (*wet, HQ, 1.0f);
    EXPECT_GT (silentPeak (*wet, 20), 1.0e-3f);
}

// Chord Mix and Chord Decay at 100 %: the combs ring on after the input.
TEST (OmbrelleEffectChain, ChordsRingOnAtFullDecay)
{
    auto p = dryBlend();
    setPlain (*p, CHTYPE, 1.0f);
    setPlain (*p, CHMIX, 100.0f);
    setPlain (*p, CHDEC, 100.0f);
    run (*p, 40);
    EXPECT_GT (silentPeak (*p, 10), 1.0e-2f);

    // Decay back to 0 while ringing: nothing is fed back any more, so once
    // the lines have passed on what they hold (root C-2: 122 ms) the output
    // is silent, with no value held in the damping low-pass.
    setPlain (*p, CHDEC, 0.0f);
    silentPeak (*p, 15);
    EXPECT_LT (silentPeak (*p, 10), 1.0e-6f);
}

// Smear at 100 % changes the engine's block.
TEST (OmbrelleEffectChain, SmearDiffusesTheBlock)
{
    auto a = prepared(), b = prepared();
    setPlain (*b, DIFF, 100.0f);

    juce::AudioBuffer<float> x (2, 512), y (2, 512);
    juce::MidiBuffer midi;
    float difference = 0.0f;
    for (int block = 0; block < 10; ++block)
    {
        fillSine (x, 48000.0, block * 512, 3000.0);
        y.makeCopyOf (x);
        a->processBlock (x, midi);
        b->processBlock (y, midi);
        for (int i = 0; i < 512; ++i)
            difference = juce::jmax (difference, std::abs (x.getSample (0, i) - y.getSample (0, i)));
    }
    EXPECT_GT (difference, 0.05f);
}

namespace
{
// Every parameter at the top of its range (HQ, Legacy Mode and the gains
// included), plucks for three seconds: the peak and whether all was finite.
// A mono processor gets the left channel; a stereo one the same on both.
struct Loudest { float peak = 0.0f; bool finite = true; std::vector<float> left; };

Loudest renderAtMaximum (int channels, bool everyParameterAtMaximum)
{
    SifteronAudioProcessor p;
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    EXPECT_TRUE (p.setBusesLayout (layout));

    if (everyParameterAtMaximum)
        for (int i = 0; i < count; ++i)
            param (p, i).setValue (1.0f);
    else
        for (const auto index : { DIFF, RTIME, RMIX, CHTYPE, CHMIX, CHDEC, GFBK, GFSAT })
            setPlain (p, index, 0.7f * table[(size_t) index].end);

    p.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> in (2, 512), buffer (channels, 512);
    juce::MidiBuffer midi;
    uint32_t noise = 5u;
    Loudest result;

    for (int done = 0; done < 3 * 48000; done += 512)
    {
        fillPlucks (in, 48000.0, done, noise);

        for (int ch = 0; ch < channels; ++ch)
            buffer.copyFrom (ch, 0, in, 0, 0, 512);

        p.processBlock (buffer, midi);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                const float v = buffer.getSample (ch, i);
                result.finite = result.finite && std::isfinite (v);
                result.peak = juce::jmax (result.peak, std::abs (v));
            }

        result.left.insert (result.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
    }

    return result;
}
}

// A mono layout runs the stereo chain (smear, chords, saturators, plate) on
// two copies of its channel and hears the left one: the left output of a
// stereo instance fed the same signal on both sides, bit for bit.
TEST (OmbrelleEffectChain, MonoRunsTheStereoChain)
{
    for (const bool maximum : { false, true })
    {
        SCOPED_TRACE (maximum ? "every parameter at its maximum" : "effects on");
        const auto mono = renderAtMaximum (1, maximum);
        const auto stereo = renderAtMaximum (2, maximum);
        EXPECT_TRUE (mono.left == stereo.left);
    }
}

// Every parameter at its maximum (+24 dB in and out): the output saturators
// hold both layouts within one bound (stereo peaks near +22 dBFS here; a mono
// chain without them reached beyond +40).
TEST (OmbrelleEffectChain, EveryParameterAtMaximumStaysBoundedInBothLayouts)
{
    constexpr float bound = 16.0f;     // +24 dBFS

    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels == 1 ? "mono" : "stereo");
        const auto r = renderAtMaximum (channels, true);
        EXPECT_TRUE (r.finite);
        EXPECT_LE (r.peak, bound);
        EXPECT_GT (r.peak, 0.01f);
    }
}

// A stage whose share has settled at 0 is not heard: it rests (writes
// nothing while the input goes on) and, heard again, starts from a cleared
// state, its lines written from the start.
TEST (OmbrelleEffectChain, StagesAtZeroRestAndStartClearedWhenHeardAgain)
{
    struct Row { const char* name; int share; int OmbrelleChainPositions::* position; };
    const Row rows[] = {
        { "smear", DIFF, &OmbrelleChainPositions::smear },
        { "chords", CHMIX, &OmbrelleChainPositions::chords },
        { "plate", RMIX, &OmbrelleChainPositions::plate },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto p = prepared (48000.0, 512);
        OmbrelleProcessorTestAccess access (*p);

        setPlain (*p, row.share, 100.0f);
        run (*p, 7);
        setPlain (*p, row.share, 0.0f);
        run (*p, 20);     // the share's glide settles at 0

        const int resting = access.positions().*row.position;
        ASSERT_NE (resting, 0);
        run (*p, 5);
        EXPECT_EQ (access.positions().*row.position, resting);

        setPlain (*p, row.share, 100.0f);
        run (*p, 1);
        EXPECT_EQ (access.positions().*row.position, 512);
    }
}
