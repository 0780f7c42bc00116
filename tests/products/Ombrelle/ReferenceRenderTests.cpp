#include "OmbrelleTestSupport.h"
#include "OmbrelleReferenceRender.h"

#include <vector>

using namespace ombrelletest;

namespace
{
// The benchmark's "grains, chords and reverb" settings (normalised), an LFO on
// the grain size, then moves: pitch, position, filter, smear on; stretch,
// a 12 dB filter, saturation and feedback.
// Variant 1: a 6 dB high-pass, pitch up a fifth, reversed position and the
// stretch playhead running backwards, then a 6 dB low-pass and pitch down.
std::vector<float> render (bool hq, int block, int frames, int variant = 0)
{
    constexpr double rate = 48000.0;
    SifteronAudioProcessor p;
    p.prepareToPlay (rate, block);
    p.getEngine().setRandomSeeds (1234);

    const std::pair<int, float> start[] = {
        { GSIZE, 0.0909f }, { GOLAP, 0.5f }, { GPITCH, 0.5f }, { GFBK, 0.3f }, { GPOS, 0.5f }, { GSTR, 0.5f },
        { LFOR, 0.2273f }, { LFOAMT, 0.5f }, { LFO2R, 0.2273f }, { LFO2AMT, 0.5f }, { GGAIN, 0.5f }, { GMIX, 1.0f },
        { RTIME, 0.5f }, { RMIX, 0.3f }, { GFFREQ, 1.0f }, { CHTYPE, 0.1f }, { CHDEC, 0.5f }, { CHGAIN, 0.5f },
        { CHMIX, 0.5f }, { MIX, 1.0f }, { HQ, hq ? 1.0f : 0.0f } };

    for (const auto& [index, value] : start)
        param (p, index).setValue (value);

    setPlain (p, LFOD, 2.0f);
    setPlain (p, LFO2D, 12.0f);

    if (variant == 1)
    {
        setPlain (p, GFTYPE, 1.0f);
        setPlain (p, GFFREQ, 300.0f);
        setPlain (p, GPITCH, 7.0f);
        setPlain (p, GPOS, -30.0f);
        setPlain (p, GSTR, -40.0f);
        setPlain (p, GFSAT, 50.0f);
    }

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    uint32_t noise = 12345u;
    std::vector<float> left, right;

    for (int done = 0; done < frames; done += block)
    {
        if (variant == 1)
        {
            if (done >= frames / 2 && done < frames / 2 + block)
            {
                setPlain (p, GFTYPE, 0.0f);
                setPlain (p, GPITCH, -5.0f);
                setPlain (p, GPOS, 10.0f);
            }
        }
        else if (done >= frames * 2 / 5 && done < frames * 2 / 5 + block)
        {
            param (p, GPITCH).setValue (0.75f);
            param (p, GPOS).setValue (0.3f);
            param (p, GFFREQ).setValue (0.6f);
            param (p, DIFF).setValue (0.4f);
        }

        if (variant == 0 && done >= frames * 7 / 10 && done < frames * 7 / 10 + block)
        {
            param (p, GSTR).setValue (0.8f);
            setPlain (p, GFTYPE, 2.0f);
            param (p, GFSAT).setValue (0.3f);
            param (p, GFBK).setValue (0.6f);
        }

        fillPlucks (buffer, rate, done, noise);
        p.processBlock (buffer, midi);

        for (int i = 0; i < block && done + i < frames; ++i)
        {
            left.push_back (buffer.getSample (0, i));
            right.push_back (buffer.getSample (1, i));
        }
    }

    left.insert (left.end(), right.begin(), right.end());
    return left;
}
}

// Seeded renders, 48 kHz stereo, normal and HQ, against renders kept from
// before the speed work: within -100 dB.
TEST (OmbrelleReferenceRender, RendersMatchTheKeptOnes)
{
    constexpr int second = 48000;

    const auto normal = render (false, 512, second);
    ombrellereference::check ({ normal.begin(), normal.begin() + second }, "normal_512_left");
    ombrellereference::check ({ normal.begin() + second, normal.end() }, "normal_512_right");

    const auto hq = render (true, 512, second);
    ombrellereference::check ({ hq.begin(), hq.begin() + second }, "hq_512_left");
    ombrellereference::check ({ hq.begin() + second, hq.end() }, "hq_512_right");

    // Small, uneven blocks: half a second, both channels in one file.
    ombrellereference::check (render (false, 100, second / 2), "normal_100_stereo");

    // One-pole filter types, pitched and reversed grains: half a second.
    ombrellereference::check (render (false, 512, second / 2, 1), "normal_512_variant_stereo");
}
