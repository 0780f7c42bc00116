#include "OmbrelleTestSupport.h"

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

// Smear at 100 % changes the engine's block; a mono layout bypasses the
// effects.
TEST (OmbrelleEffectChain, SmearDiffusesStereoAndMonoBypassesTheEffects)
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

    // one channel in and out: the reverb adds no tail
    auto mono = dryBlend();
    setPlain (*mono, RTIME, 100.0f);
    setPlain (*mono, RMIX, 100.0f);
    run (*mono, 40, 512, false, 1);
    juce::AudioBuffer<float> silence (1, 512);
    float peak = 0.0f;
    for (int block = 0; block < 10; ++block)
    {
        silence.clear();
        mono->processBlock (silence, midi);
        peak = juce::jmax (peak, silence.getMagnitude (0, 0, 512));
    }
    EXPECT_LT (peak, 1.0e-6f);
}
