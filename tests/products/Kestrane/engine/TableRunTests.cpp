// Kestrane's table runs must give SK_QuadratureOsc::nextTableValue's bits
// step for step: the values, the phase left behind and the random values the
// oscillator draws where it wraps. The phases of a forward run are stepped in
// closed form within a binade, so the cases cross binades, ties of the
// rounding, wraps and phases too small for the closed form.
#include "KestraneEngineTestSupport.h"

#include "KestraneTableRun.h"

#include <cstring>

namespace
{
    using Osc = sonderik::SK_QuadratureOsc;

    // Phase and increment are counted in table entries, 4096 to a cycle, so 1.1 Hz at 48 kHz moves
    // about 0.094 entries a step.
    struct Case
    {
        const char* name;
        float increment;
        float startPhase;
        int shape;
    };

    // Single-precision numbers between 2048 and 4096 lie 1/4096 apart. An increment of 1.5 / 4096
    // therefore lands halfway between two of them and the tie goes to the even one, while 1.0e-5
    // added to 3000 is less than half a spacing and leaves the phase where it was.
    const Case cases[] {
        { "1.1 Hz at 48 kHz, from 0", (float) (4096.0 * 1.1 / 48000.0), 0.0f, Osc::sine },
        { "0.9 Hz at 44.1 kHz, near the top", (float) (4096.0 * 0.9 / 44100.0), 4095.97f, Osc::sine },
        { "a slow triangle", 1.0e-3f, 2047.9995f, Osc::triangle },
        { "an increment lost to rounding", 1.0e-5f, 3000.0f, Osc::triangle },
        { "a rounding tie in the top binade", 1.5f / 4096.0f, 2048.0f, Osc::rampUp },
        { "a rounding tie in a low binade", 3.0f / 1048576.0f, 1.0f, Osc::rampUp },
        { "a tiny phase", 0.25f, 1.0e-30f, Osc::sine },
        { "whole steps", 1.0f, 5.0f, Osc::square },
        { "a few entries in eight steps, to the table's end", 0.3f, 4070.0f, Osc::sine },
        { "entries apart, to the table's end", 2.37f, 3900.0f, Osc::triangle },
        { "fast, wrapping every few steps", 900.7f, 100.0f, Osc::sine },
        { "faster than the table", 5000.3f, 10.0f, Osc::cosine },
        { "no motion", 0.0f, 1234.5f, Osc::sine },
        { "backwards", -0.37f, 12.0f, Osc::sine },
        { "a negative phase", 0.37f, -3.0f, Osc::sine },
    };

    // Comparing bytes tells 0 from -0 and lets equal NaNs match, which == would not. The two
    // overloads compare each field in its own width.
    bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; }
    bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; }
}

TEST (KestraneTableRun, GivesTheOscillatorsOwnSteps)
{
    // State carries over between blocks, so the mixed lengths start runs at many different phases.
    // No length may exceed maximumSteps, the size of the output arrays.
    constexpr int lengths[] { 64, 1, 7, 8, 9, 128, 256, 33, 200, 16 };

    for (const bool pair : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.name) + (pair ? ", in a pair" : ", alone"));
            Osc reference, run, partner, partnerReference;

            for (auto* o : { &reference, &run, &partner, &partnerReference })
            {
                // Equal seeds make the random values drawn at each wrap comparable between an
                // oscillator and its reference.
                o->setRandomSeed (3);
                o->increment = c.increment;
                o->phase = c.startPhase;
            }

            // the partner of a pair runs at another rate
            partner.increment = partnerReference.increment = 0.0859375f;

            // Both forms read through the same table pointers, so a mismatch has to come from the
            // stepping.
            const double* table = reference.getTable (c.shape);
            const double* partnerTable = reference.getTable (Osc::sine);
            int mismatches = 0;

            for (int block = 0; block < 300; ++block)
            {
                const int n = lengths[block % (int) std::size (lengths)];
                alignas (32) float out[KestraneTableRun::maximumSteps], partnerOut[KestraneTableRun::maximumSteps];

                if (pair)
                    KestraneTableRun::runPair (run, table, out, partner, partnerTable, partnerOut, n);
                else
                    KestraneTableRun::run (run, table, out, n);

                for (int k = 0; k < n; ++k)
                {
                    // The reference catches up one step at a time after the whole run is done, so
                    // both stand at the same step once this loop ends.
                    reference.nextTableValue (table);
                    // The run writes floats, so the reference value is narrowed first; the
                    // full-width value is compared after the block. Each mismatch is counted, but
                    // only the first three are printed.
                    if (! sameBits ((float) reference.value, out[k]) && ++mismatches <= 3)
                        ADD_FAILURE() << "block " << block << ", step " << k << ": " << out[k] << " instead of " << reference.value;

                    if (pair)
                    {
                        partnerReference.nextTableValue (partnerTable);
                        if (! sameBits ((float) partnerReference.value, partnerOut[k]) && ++mismatches <= 3)
                            ADD_FAILURE() << "partner, block " << block << ", step " << k;
                    }
                }

                // The assertions stop at the first block whose end state differs, because the next
                // block would start from that state and fail as well.
                ASSERT_TRUE (sameBits (reference.phase, run.phase)) << "block " << block << ": " << run.phase << " instead of " << reference.phase;
                ASSERT_TRUE (sameBits (reference.value, run.value));
                ASSERT_TRUE (sameBits (reference.heldRandom, run.heldRandom));
                ASSERT_TRUE (sameBits (reference.secondRandom, run.secondRandom));

                if (pair)
                {
                    // The partner moves at its own rate and wraps at other steps, so its phase and
                    // random draws must stay independent of the first oscillator's.
                    ASSERT_TRUE (sameBits (partnerReference.phase, partner.phase));
                    ASSERT_TRUE (sameBits (partnerReference.heldRandom, partner.heldRandom));
                }
            }

            EXPECT_EQ (mismatches, 0);
        }
}
