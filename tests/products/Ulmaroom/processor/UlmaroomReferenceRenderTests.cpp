#include "UlmaroomTestSupport.h"
#include "ReferenceRenderFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace ulmaroomtest;

// Seeded renders of the whole processor (input stages, algorithm, output
// stages), HQ off and then on, with parameter moves, against renders stored
// before the speed work on Room, Hall and the plates. Arithmetic may move
// (reciprocals, lanes, faster accurate functions) but the output stays within
// -100 dB of the stored one. SK_WRITE_REFERENCE=1 rewrites the files.
namespace
{
constexpr double rate = 48000.0;
constexpr int frames = 57600;   // 1.2 s

juce::File referenceDir()
{
    return juce::File (SK_ULMAROOM_REFERENCE_RENDERS);
}

struct Move
{
    int frame;
    int index;
    float value;
};

// Plucks and noise bursts, then silence for the tail.
float inputSample (juce::Random& random, int ch, int i)
{
    const double t = (double) i / rate;
    const double note = std::fmod (t, 0.15);
    double v = std::exp (-30.0 * note) * std::sin (juce::MathConstants<double>::twoPi * (ch == 0 ? 196.0 : 247.0) * (1.0 + std::floor (t / 0.15)) * note);
    if (note < 0.004)
        v += 0.4 * (random.nextDouble() * 2.0 - 1.0);
    return t < 0.8 ? (float) (0.5 * v) : 0.0f;
}

std::vector<float> render (int algorithm)
{
    UlmaroomAudioProcessor p;
    p.prepareToPlay (rate, 512);
    setAlgorithm (p, algorithm);
    param (p, DIFF)->setValue (0.5f);
    param (p, RMOD)->setValue (0.3f);
    param (p, MIX)->setValue (0.5f);
    UlmaroomProcessorTestAccess (p).setRandomSeeds (31);
    // The stored renders predate the dry share's alignment with the HQ
    // latency (its own test pins that).
    UlmaroomProcessorTestAccess (p).alignDryWithLatency (false);

    const Move moves[] = {
        { 6000, RTIME, 0.7f }, { 9000, TONE, 0.6f }, { 12000, PARAM1, 0.3f }, { 15000, PARAM2, 0.35f },
        { 18000, RMOD, 0.6f }, { 21000, DIFF, 0.2f }, { 24000, MIX, 0.7f }, { 26000, FREEZE, 1.0f },
        { 27500, FREEZE, 0.0f }, { 28800, HQ, 1.0f }, { 36000, RTIME, 0.4f }, { 40000, TONE, 0.9f },
        { 44000, PARAM1, 0.8f }, { 48000, LIMIT, 1.0f },
    };

    constexpr int sizes[] { 512, 64, 333, 1, 480, 17, 256 };
    juce::Random random (99);
    std::vector<float> out ((size_t) (2 * frames));
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    size_t next = 0;

    for (int start = 0, k = 0; start < frames; ++k)
    {
        const int n = std::min (sizes[k % 7], frames - start);

        while (next < std::size (moves) && moves[next].frame <= start)
        {
            param (p, moves[next].index)->setValue (moves[next].value);
            ++next;
        }

        buffer.setSize (2, n, false, false, true);

        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, inputSample (random, ch, start + i));

        p.processBlock (buffer, midi);

        for (int i = 0; i < n; ++i)
        {
            out[(size_t) (start + i)] = buffer.getSample (0, i);
            out[(size_t) (frames + start + i)] = buffer.getSample (1, i);
        }

        start += n;
    }

    return out;
}

juce::File fileFor (const char* name, int ch)
{
    return referenceDir().getChildFile (juce::String ("render_") + name + (ch == 0 ? "_L.f32" : "_R.f32"));
}
}

TEST (UlmaroomReferenceRender, StaysWithin100dBOfTheStoredRenders)
{
    const std::pair<int, const char*> cases[] = { { room, "Room" }, { hall, "Hall" }, { plate1, "Plate1" }, { plate2, "Plate2" } };
    for (const auto& [algorithm, name] : cases)
    {
        const auto out = render (algorithm);

        for (int ch = 0; ch < 2; ++ch)
        {
            const std::vector<float> channel (out.begin() + (std::ptrdiff_t) ch * frames, out.begin() + (std::ptrdiff_t) (ch + 1) * frames);
            const auto path = fileFor (name, ch).getFullPathName().toStdString();
            skreference::check (channel, path, -100.0);

            if (! skreference::writing())
                std::printf ("%s %s: %.1f dB\n", name, ch == 0 ? "L" : "R", skreference::errorDb (channel, path));
        }
    }
}
