/*
 * Renders the amp chain over one repeatable signal and compares the result with a kept render for
 * each row of settings. The sample-by-sample pass comes first and is the only one that runs in
 * writing mode. The block passes, one chain alone and then two together, are checked against the
 * same named render. For that to hold, each pass must feed the same input and move the controls at
 * the same sample.
 */
#include <gtest/gtest.h>
#include "MorrelAmpChain.h"
#include "MorrelTestSupport.h"
#include "../ReferenceRender.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace morreltest;

namespace
{
// The name selects the kept render shared by all passes of a row. Two of the flags go to setters,
// while withReturn picks which processing function is called.
struct Row
{
    const char* name;
    double fs;
    bool warm, withReturn, boostBypassed;
};

// A shift of 0 gives the starting settings and 0.2 the second ones. Controls move in both
// directions: boost falls from 0.6 to 0.4 while mix rises from 0.5 to 0.7. Master stays at 0.8,
// and the two switches are simply set again to the same state.
void setControls (MorrelAmpChain& chain, float shift, bool warm, bool boostBypassed)
{
    chain.setHmWarm (warm);
    chain.setBoostBypassed (boostBypassed);
    chain.setBoost (0.6f - shift);
    chain.setGain (0.7f - shift);
    chain.setToneControls (0.4f + shift, 0.6f - shift);
    chain.setHmControls (0.3f + shift, 0.6f - shift, 0.5f + shift);
    chain.setMix (0.5f + shift);
    chain.setMasterLevel (0.8f);
}
}

// The whole chain on a fixed signal, the controls moved half-way through so
// that every smoother and the tone circuit's glide are exercised.
TEST (MorrelReferenceRender, ChainMatchesTheKeptRender)
{
    const Row rows[] = {
        { "chain_48k", 48000.0, false, false, false },
        { "chain_48k_warm", 48000.0, true, false, false },
        { "chain_48k_return", 48000.0, false, true, false },
        { "chain_48k_boost_bypassed", 48000.0, false, false, true },
        { "chain_192k", 192000.0, false, false, false },
    };

    for (const auto& row : rows)
    {
        const int length = (int) (row.fs * 0.2);
        std::vector<float> input, loop;
        // Built anew for each row, so every row starts from the same noise state.
        Noise noise (0.2f, 11u), loopNoise (0.1f, 5u);

        for (int i = 0; i < length; ++i)
        {
            const double t = (double) i / row.fs;
            // The sine follows time in seconds, so it keeps its pitch and decay at 192 kHz. The
            // noise advances per sample.
            input.push_back (noise.next() * 0.3f + 0.6f * (float) std::sin (2.0 * pi * 110.0 * t) * (float) std::exp (-4.0 * t));
            loop.push_back (loopNoise.next());
        }

        // Sample by sample.
        {
            MorrelAmpChain chain;
            chain.prepare (row.fs);
            setControls (chain, 0.0f, row.warm, row.boostBypassed);
            std::vector<float> render;

            for (int i = 0; i < length; ++i)
            {
                // The move comes before this sample is processed, so at 48 kHz sample 4800 is the
                // first to run with the new settings.
                if (i == length / 2)
                    setControls (chain, 0.2f, row.warm, row.boostBypassed);

                render.push_back (row.withReturn ? chain.processSampleWithReturn (input[(size_t) i], loop[(size_t) i])
                                                 : chain.processSample (input[(size_t) i]));
            }

            morrelreference::check (render, row.name, -120.0);   // the sample path keeps its bits
        }

        if (morrelreference::writing())
            continue;

        // In blocks of changing sizes, the controls moved at a block start:
        // one chain alone, and two side by side.
        for (const bool pair : { false, true })
        {
            MorrelAmpChain chain, other;
            chain.prepare (row.fs);
            other.prepare (row.fs);
            setControls (chain, 0.0f, row.warm, row.boostBypassed);
            setControls (other, 0.0f, row.warm, row.boostBypassed);
            // The block functions work in place, so each chain needs its own copy of the input.
            std::vector<float> render (input), otherRender (input);
            const int sizes[] = { 1, 7, 64, 100, 333, 65, 512 };

            for (int start = 0, k = 0; start < length; ++k)
            {
                // The third limit cuts the block that would cross the midpoint, so one block
                // starts exactly there and the test below can match. With 9600 samples, the block
                // starting at 4500 would be 333 long and is cut to 300, ending at 4800. In the
                // second half that limit is the full length and has no effect.
                const int n = std::min ({ sizes[k % 7], length - start, start < length / 2 ? length / 2 - start : length });

                if (start == length / 2)
                {
                    setControls (chain, 0.2f, row.warm, row.boostBypassed);
                    setControls (other, 0.2f, row.warm, row.boostBypassed);
                }

                const float* r = row.withReturn ? loop.data() + start : nullptr;

                if (pair)
                    MorrelAmpChain::processBlocks (chain, render.data() + start, r, other, otherRender.data() + start, r, n);
                else if (row.withReturn)
                    chain.processBlockWithReturn (render.data() + start, r, n);
                else
                    chain.processBlock (render.data() + start, n);

                start += n;
            }

            // One chain alone runs the scalar block path (its bits); two side by
            // side run as vector lanes (-100 dB).
            morrelreference::check (render, row.name, pair ? -100.0 : -120.0);

            // The second chain had the same input, settings and return, so it must match the same
            // render.
            if (pair)
                morrelreference::check (otherRender, row.name);
        }
    }
}
