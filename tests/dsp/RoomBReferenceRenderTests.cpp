#include "ReferenceRenderFile.h"
#include "SK_RoomBReverb.h"

#include <memory>
#include <vector>

// 0.75 s at 48 kHz, stereo frames interleaved: seeded noise bursts
// through a modulated reverb in blocks of varying length, with size, decay,
// damping, low cut and freeze moved on the way.
static std::vector<float> renderRoomB (float modulation, bool modulatorsStopped = false)
{
    auto r = std::make_unique<SK_RoomBReverb>();
    r->modulatorsStopped = modulatorsStopped;
    r->setRandomSeed (9);
    r->setSampleRate (48000.0);
    r->setInputGain (0.25f);
    r->setSize (0.4f);
    r->setDecayTime (1800.0f);
    r->setDamping (0.7f);
    r->setModulation (modulation);
    r->setLowCut (90.0f);

    constexpr int total = 36000;
    const int lengths[] = { 512, 64, 333, 1024, 17, 256 };
    std::vector<float> render;
    render.reserve (2 * total);
    std::vector<float> left (1024), right (1024);
    juce::Random random (33);
    int position = 0;

    for (int b = 0; position < total; ++b)
    {
        const int n = juce::jmin (lengths[(size_t) b % std::size (lengths)], total - position);

        if (b == 20) { r->setSize (0.8f); r->setDecayTime (900.0f); r->setDamping (0.2f); }
        if (b == 40) r->setFreeze (true);
        if (b == 60) { r->setFreeze (false); r->setLowCut (200.0f); }

        for (int i = 0; i < n; ++i)
        {
            const bool burst = ((position + i) % 12000) < 2000;
            left[(size_t) i] = burst ? 3.0f * (random.nextFloat() - 0.5f) : 0.0f;
            right[(size_t) i] = burst ? 3.0f * (random.nextFloat() - 0.5f) : 0.0f;
        }

        r->process (left.data(), right.data(), 0.7f, n);

        for (int i = 0; i < n; ++i)
        {
            render.push_back (left[(size_t) i]);
            render.push_back (right[(size_t) i]);
        }

        position += n;
    }

    return render;
}

// A faster build of the reverb may reorder arithmetic, but stays within
// -100 dB of the render stored from the bit-exact build.
TEST (RoomBReverb, ModulatedAndStillRendersMatchTheStoredOnes)
{
    skreference::check (renderRoomB (0.0f), std::string (SK_ROOMB_REFERENCE_DIR) + "/still.f32", -100.0);
    skreference::check (renderRoomB (0.6f), std::string (SK_ROOMB_REFERENCE_DIR) + "/modulated.f32", -100.0);

    // stopped modulators leave the still render as it is (its combs then run along their lines)
    skreference::check (renderRoomB (0.0f, true), std::string (SK_ROOMB_REFERENCE_DIR) + "/still.f32", -100.0);
}
