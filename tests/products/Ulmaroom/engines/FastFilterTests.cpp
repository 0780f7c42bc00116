/*
 * Renders the same seeded noise through two forms of a reverb and measures how far apart the
 * outputs are. One helper compares the fast filters with the exact ones as an energy ratio in dB;
 * the other compares the block forms of the plates with their per-sample steps, bit for bit or
 * within a given limit. Engine differences are passed in as small functions, while the helpers own
 * the signal, the block sizes and the freeze timing. Both sides have to receive the same calls at
 * the same samples, or the difference would measure the timing and not the filters.
 */
#include <gtest/gtest.h>
#include "EngineTestSupport.h"
#include "SK_HallReverb.h"
#include "SK_Plate2Reverb.h"
#include "SK_PlateReverb.h"
#include "SK_RoomReverb.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

using namespace ulmatest;

// The engines' fast filter form against their exact one (whose bits the
// reference checksums hold): the same seeded, modulated render with moves,
// at 48 and 96 kHz, stays within -100 dB.
namespace
{
// Returns the energy of the difference between the fast and exact renders relative to the energy
// of the exact one, in dB, with both channels pooled. A result of -100 dB is an energy ratio of
// 1e-10, or about 1e-5 in amplitude.
template <typename Engine>
double differenceDb (const std::function<void (Engine&, double)>& setUp,
                     const std::function<void (Engine&, float*, float*, int)>& process, double fs)
{
    const size_t n = (size_t) (fs * 1.5);
    std::vector<float> out[2][2];

    // The exact form is rendered first into out[0], the fast form into out[1]; the index is the
    // flag itself.
    for (int fast = 0; fast < 2; ++fast)
    {
        auto e = std::make_unique<Engine>();
        // Set before setUp, so the whole set-up already runs with the chosen form.
        e->fastFilters = fast != 0;
        setUp (*e, fs);

        auto l = noise (n, 3, 0.6f);
        auto r = noise (n, 4, 0.6f);
        // Silences the input from 0.5 s to 0.75 s, so the two forms are also compared on a
        // decaying tail with nothing new coming in.
        std::fill (l.begin() + (std::ptrdiff_t) (n / 3), l.begin() + (std::ptrdiff_t) (n / 2), 0.0f);
        std::fill (r.begin() + (std::ptrdiff_t) (n / 3), r.begin() + (std::ptrdiff_t) (n / 2), 0.0f);
        // Spikes far above the noise, which stays within 0.6, one sample apart on the two
        // channels.
        l[50] = 4.0f;
        r[51] = -4.0f;

        constexpr int sizes[] { 1, 64, 511, 17, 1024, 333, 512 };
        size_t start = 0;

        for (int k = 0; start < n; ++k)
        {
            const int count = (int) std::min ((size_t) sizes[k % 7], n - start);
            // Called for every block, so the state follows the position: frozen for blocks that
            // start after 0.75 s and before 0.9375 s, free again after that.
            e->setFreeze (start > n / 2 && start < 5 * n / 8);

            if (start > n / 4 && start < n / 4 + 600)
                e->setLowCut (300.0f);

            process (*e, l.data() + start, r.data() + start, count);
            start += (size_t) count;
        }

        // The buffers were processed in place, so they now hold the output and can be moved out;
        // the next pass makes its noise again from the same seeds.
        out[fast][0] = std::move (l);
        out[fast][1] = std::move (r);
    }

    double diff = 0.0, ref = 0.0;

    for (int ch = 0; ch < 2; ++ch)
    {
        for (size_t i = 0; i < n; ++i)
        {
            const double d = (double) out[1][ch][i] - out[0][ch][i];
            ref += (double) out[0][ch][i] * out[0][ch][i];
            diff += d * d;
        }
    }

    // An engine that stays silent would make the ratio meaningless, so the reference has to carry
    // real energy.
    EXPECT_GT (ref, 1.0);
    // A difference of exactly 0 has no logarithm, so it is reported as -999 dB.
    return diff > 0.0 ? 10.0 * std::log10 (diff / ref) : -999.0;
}

void expectClose (const char* name, double fs, double db)
{
    // The measured value is printed even when the test passes, so a slow drift towards the limit
    // can be seen.
    std::cout << name << " at " << fs << ": " << db << " dB" << std::endl;
    EXPECT_LT (db, -100.0) << name << " at " << fs;
}
}

// Each engine gets its own settings away from flat or neutral values, so that its filters do real
// work. The engine type is written out because it cannot be deduced from a lambda passed as a
// std::function.
TEST (FastFilters, RoomHallAndPlatesStayWithin100dBOfTheExactForm)
{
    for (const double fs : { 48000.0, 96000.0 })
    {
        expectClose ("room", fs, differenceDb<SK_RoomReverb> ([] (SK_RoomReverb& e, double rate)
                                                             {
                                                                 e.setRandomSeed (27);
                                                                 e.setSampleRate (rate);
                                                                 e.setSize (0.6f);
                                                                 e.setDecayTime (2500.0f);
                                                                 e.setDamping (0.4f);
                                                                 e.setModulation (0.7f);
                                                                 e.setLowCut (120.0f);
                                                             },
                                                             [] (SK_RoomReverb& e, float* l, float* r, int k) { e.process (l, r, 0.8f, k); }, fs));

        expectClose ("plate 1", fs, differenceDb<SK_PlateReverb> ([] (SK_PlateReverb& e, double rate)
                                                                 {
                                                                     e.setSampleRate (rate);
                                                                     e.setDecayGain (0.8f);
                                                                     e.setModulation (0.8f);
                                                                     e.setMidGain (-3.0f);
                                                                     e.setTone (7000.0f);
                                                                     e.setLowCut (90.0f);
                                                                 },
                                                                 [] (SK_PlateReverb& e, float* l, float* r, int k) { e.processBlock (l, r, 0.6f, k); }, fs));

        expectClose ("plate 2", fs, differenceDb<SK_Plate2Reverb> ([] (SK_Plate2Reverb& e, double rate)
                                                                  {
                                                                      e.setRandomSeed (25);
                                                                      e.setSampleRate (rate);
                                                                      e.setDecay (0.85f);
                                                                      e.setModulation (0.8f);
                                                                      e.setMidGain (2.0f);
                                                                      e.setTone (6000.0f);
                                                                      e.setLowCut (70.0f);
                                                                  },
                                                                  [] (SK_Plate2Reverb& e, float* l, float* r, int k) { e.process (l, r, 0.8f, k); }, fs));

        // The hall takes one more value per call than the others: 0.9 comes before the amount of
        // 0.7.
        expectClose ("hall", fs, differenceDb<SK_HallReverb> ([] (SK_HallReverb& e, double rate)
                                                             {
                                                                 e.setRandomSeed (21);
                                                                 e.setSampleRate (rate);
                                                                 e.setTone (9000.0f);
                                                                 e.setMidGain (2.5f);
                                                                 e.setModulation (0.7f);
                                                                 e.setLowCut (80.0f);
                                                             },
                                                             [] (SK_HallReverb& e, float* l, float* r, int k) { e.process (l, r, 0.9f, 0.7f, k); }, fs));
    }
}

// The plates' chunked block forms against their per-sample steps, exact and
// fast filters: the same bits, through modulation, freeze and a decay change.
// Where the fast block form fuses its filters' multiply-adds (Plate 2), its
// fast output is held within fastWithinDb of the per-sample one instead.
template <typename Plate>
void expectBlockFormBits (const std::function<void (Plate&, double)>& setUp,
                          const std::function<void (Plate&, float*, float*, int)>& block,
                          const std::function<void (Plate&, bool)>& setDecay, double fastWithinDb = 0.0)
{
    for (const double fs : { 44100.0, 48000.0, 96000.0 })
    for (const bool fast : { false, true })
    {
        // Two separate engines with the same set-up, since each render changes its engine's state.
        Plate blockForm, single;
        std::vector<float> out[2][2];

        for (auto* e : { &blockForm, &single })
        {
            // The form is chosen before setUp, as in the comparison above, and is the same for
            // both engines: here block and single steps are compared, not fast and exact filters.
            e->fastFilters = fast;
            setUp (*e, fs);
        }

        for (int form = 0; form < 2; ++form)
        {
            auto& e = form == 0 ? blockForm : single;
            const size_t n = (size_t) fs;
            auto l = noise (n, 5, 0.5f);
            auto r = noise (n, 6, 0.5f);
            size_t start = 0;

            for (int k = 0; start < n; ++k)
            {
                // Every third block has 700 samples, the others 61 to 209 in steps of 37, so both
                // long and short blocks with odd lengths occur. For example k = 0, 1, 2 gives 700,
                // 98, 135.
                const int count = (int) std::min ((size_t) (k % 3 == 0 ? 700 : 61 + 37 * (k % 5)), n - start);
                // Freeze covers blocks that start in the third quarter of the second. The
                // per-sample form steps through the same blocks, so its freeze and decay changes
                // fall on the same samples.
                e.setFreeze (start > n / 2 && start < 3 * n / 4);
                setDecay (e, start > n / 3);

                // The amount of 0.7 in the per-sample call is fixed here, so the block function
                // passed in has to use 0.7 as well.
                if (form == 0)
                    block (e, l.data() + start, r.data() + start, count);
                else
                    for (int i = 0; i < count; ++i)
                        e.processSample (l.data() + start, r.data() + start, 0.7f, i);

                start += (size_t) count;
            }

            out[form][0] = std::move (l);
            out[form][1] = std::move (r);
        }

        // A negative limit relaxes only the fast form. With the default of 0, and for exact
        // filters with any limit, the samples have to be equal.
        if (fast && fastWithinDb < 0.0)
        {
            double diff = 0.0, ref = 0.0;

            for (int ch = 0; ch < 2; ++ch)
            {
                for (size_t i = 0; i < out[0][ch].size(); ++i)
                {
                    // Names the first bad sample, where a NaN in the sums would only give a NaN
                    // level.
                    ASSERT_TRUE (std::isfinite (out[0][ch][i])) << fs << " channel " << ch << " sample " << i;
                    const double d = (double) out[0][ch][i] - (double) out[1][ch][i];
                    diff += d * d;
                    ref += (double) out[1][ch][i] * (double) out[1][ch][i];
                }
            }

            // The floor keeps log10 away from 0 when the two renders are identical.
            const double db = 10.0 * std::log10 (std::max (diff, 1.0e-300) / ref);
            EXPECT_LT (db, fastWithinDb) << fs << " fast";
            // Skips the equality check below, which fused multiply-adds cannot meet because they
            // round once instead of twice.
            continue;
        }

        // ASSERT stops at the first difference, which is the one worth looking at: state carries
        // it on into later samples. It returns from the function, which is why this helper has to
        // be void.
        for (int ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < out[0][ch].size(); ++i)
                ASSERT_EQ (out[0][ch][i], out[1][ch][i]) << fs << (fast ? " fast" : " exact") << " channel " << ch << " sample " << i;
    }
}

// Full modulation keeps the delays moving, and the decay drops from 0.85 to 0.6 after the first
// third. Plate 1 has to match exactly in both forms; plate 2 gets a limit of -110 dB for its fast
// form.
TEST (FastFilters, PlateBlockFormsHaveThePerSampleBits)
{
    expectBlockFormBits<SK_PlateReverb> ([] (SK_PlateReverb& e, double fs)
                                         {
                                             e.setSampleRate (fs);
                                             e.setModulation (1.0f);
                                             e.setLowCut (60.0f);
                                             e.setTone (9000.0f);
                                         },
                                         [] (SK_PlateReverb& e, float* l, float* r, int k) { e.processBlock (l, r, 0.7f, k); },
                                         [] (SK_PlateReverb& e, bool later) { e.setDecayGain (later ? 0.6f : 0.85f); });

    expectBlockFormBits<SK_Plate2Reverb> ([] (SK_Plate2Reverb& e, double fs)
                                          {
                                              e.setRandomSeed (9);
                                              e.setSampleRate (fs);
                                              e.setModulation (1.0f);
                                              e.setLowCut (60.0f);
                                              e.setTone (9000.0f);
                                          },
                                          [] (SK_Plate2Reverb& e, float* l, float* r, int k) { e.process (l, r, 0.7f, k); },
                                          [] (SK_Plate2Reverb& e, bool later) { e.setDecay (later ? 0.6f : 0.85f); }, -110.0);
}

// The block forms leave a 0 dB mid pair alone once its states are clear; the
// per-sample steps always run it. Boosted first, then back to 0 dB: the same bits.
TEST (FastFilters, PlateBlockFormsSkipAFlatMidPairExactly)
{
    expectBlockFormBits<SK_PlateReverb> ([] (SK_PlateReverb& e, double fs)
                                         {
                                             e.setSampleRate (fs);
                                             e.setModulation (0.5f);
                                         },
                                         [] (SK_PlateReverb& e, float* l, float* r, int k) { e.processBlock (l, r, 0.7f, k); },
                                         [] (SK_PlateReverb& e, bool later)
                                         {
                                             e.setDecayGain (later ? 0.6f : 0.85f);
                                             // The pair runs with a 4 dB boost for the first
                                             // third, so its states are filled when the gain
                                             // returns to 0 dB. The block form has to let them run
                                             // out before it can leave the pair alone without
                                             // changing a bit.
                                             e.setMidGain (later ? 0.0f : 4.0f);
                                         });

    expectBlockFormBits<SK_Plate2Reverb> ([] (SK_Plate2Reverb& e, double fs)
                                          {
                                              e.setRandomSeed (4);
                                              e.setSampleRate (fs);
                                              e.setModulation (0.5f);
                                          },
                                          [] (SK_Plate2Reverb& e, float* l, float* r, int k) { e.process (l, r, 0.7f, k); },
                                          [] (SK_Plate2Reverb& e, bool later)
                                          {
                                              e.setDecay (later ? 0.6f : 0.85f);
                                              // Here a cut comes first instead of a boost, so a
                                              // gain below 0 dB is covered as well.
                                              e.setMidGain (later ? 0.0f : -4.0f);
                                          },
                                          -110.0);

    // and the skip is reached: back at 0 dB the states settle at exactly 0
    auto p = std::make_unique<SK_PlateReverb>();
    p->fastFilters = true;
    p->setSampleRate (48000.0);
    p->setMidGain (4.0f);
    auto l = noise (48000, 7, 0.5f), r = noise (48000, 8, 0.5f);
    // Half a second with the boost on, to fill the filter states before the gain goes back.
    p->processBlock (l.data(), r.data(), 1.0f, 24000);
    p->setMidGain (0.0f);
    // Goes through the second half in 375 blocks of 64, so a choice made once per block has many
    // chances to take effect.
    for (int start = 24000; start < 48000; start += 64)
        p->processBlock (l.data() + start, r.data() + start, 1.0f, 64);
    // The noise runs to the end, so the zeros cannot come from a silent input. The test is for
    // exact equality, as a state that is merely small would still change the output bits.
    EXPECT_TRUE (p->midL.z1 == 0.0 && p->midL.z2 == 0.0 && p->midR.z1 == 0.0 && p->midR.z2 == 0.0);
}
