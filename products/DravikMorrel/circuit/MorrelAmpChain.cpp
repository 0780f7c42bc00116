/*
 * Carries a channel's signal through the circuit, by sample or by block, both forms ending in
 * mixBranches. The boosted input feeds the HM stage and, unless a loop return stands in, the
 * preamp stage, and the crossfade joins the results. Setters store targets, flags or stage
 * settings that later processing picks up. Stages, filters and smoothers hold state between calls,
 * so prepare comes first and samples must arrive in order.
 */
#include "MorrelAmpChain.h"
#include "MorrelCircuit.h"
#include "SK_SimdClones.h"

#include <algorithm>
#include <cmath>

MorrelAmpChain::MorrelAmpChain()
{
    outputAmp.name = "MR Output Amp";
}

void MorrelAmpChain::prepare (double fs)
{
    // The negated test also catches NaN, and a bad rate leaves the chain as it was.
    if (! (fs > 0.0 && std::isfinite (fs)))
        return;

    boost.prepare (fs);
    preamp.prepare (fs);
    hm.prepare (fs);

    morrel::prepareOpAmp (outputAmp, fs, 18.0);
    morrel::prepareOnePole (outputLowpass, fs, 10261.4404296875f);

    for (auto* s : { &mixSmoother, &preampLevelSmoother, &hmLevelSmoother, &masterSmoother })
        morrel::prepareSmoother (*s, fs);
    // These two levels have no setter in this class, so their target is given here; mix and master
    // take theirs from setMix and setMasterLevel.
    preampLevelSmoother.target = 1.0f;
    hmLevelSmoother.target = 1.0f;
}

// Gains whose squares sum to 1: m = 0 gives the preamp branch alone, 0.5 about 0.707 for each
// branch, 1 the HM branch alone.
void MorrelAmpChain::updateSines (float m) noexcept
{
    constexpr double halfPi = 1.5707963267948966;
    sineA = (float) std::sin ((double) m * halfPi);
    sineB = (float) std::sin ((1.0 - (double) m) * halfPi);
    sinesMix = m;
}

inline float MorrelAmpChain::mixBranches (float H, float preampBranch) noexcept
{
    const float Lh = hmLevelSmoother.tick();
    const float m = mixSmoother.tick();
    const float g = masterSmoother.tick();

    // sinesMix starts as NaN, which compares unequal to any value, so the first sample computes
    // the sines.
    if (m != sinesMix)
        updateSines (m);

    const float y = (sineA * (H * 1.4f * Lh) + sineB * preampBranch) * 2.0f * g;
    return outputLowpass.processLowpass (outputAmp.processSample (y, morrel::linearForm));
}

float MorrelAmpChain::processSample (float x) noexcept
{
    float v = x * inputGain;
    if (! boostBypassed)
        v = boost.processSample (v);

    const float Lp = preampLevelSmoother.tick();
    // Polarity flips this branch alone, so it changes how the branches sum, not the sign of the
    // whole output.
    const float P = preamp.processSample (v) * 0.089f * Lp * polarity;
    return mixBranches (hm.warm != 0 ? hm.processSampleWarm (v) : hm.processSample (v), P);
}

float MorrelAmpChain::processSampleWithReturn (float x, float loopReturn) noexcept
{
    float v = x * inputGain;
    if (! boostBypassed)
        v = boost.processSample (v);

    const float Lp = preampLevelSmoother.tick();
    // The return enters without the 0.089 scaling, and the preamp's filter states stand still
    // because it isn't run.
    const float P = Lp * loopReturn * polarity;
    return mixBranches (hm.warm != 0 ? hm.processSampleWarm (v) : hm.processSample (v), P);
}

void MorrelAmpChain::processBlock (float* samples, int n) noexcept
{
    runBlock (this, samples, nullptr, nullptr, nullptr, nullptr, n);
}

void MorrelAmpChain::processBlockWithReturn (float* samples, const float* loopReturn, int n) noexcept
{
    runBlock (this, samples, loopReturn, nullptr, nullptr, nullptr, n);
}

void MorrelAmpChain::processBlocks (MorrelAmpChain& a, float* xa, const float* ra,
                                    MorrelAmpChain& b, float* xb, const float* rb, int n) noexcept
{
    // Side by side only where both take the same path.
    if (&a != &b && a.boostBypassed == b.boostBypassed && a.hm.warm == b.hm.warm && (ra == nullptr) == (rb == nullptr))
    {
        // runLanes reads the bypass flag, the HM variant and the presence of a return from a
        // alone, so a mismatched b would follow the wrong path.
        runLanes (a, xa, ra, b, xb, rb, n);
        return;
    }

    runBlock (&a, xa, ra, nullptr, nullptr, nullptr, n);
    runBlock (&b, xb, rb, nullptr, nullptr, nullptr, n);
}

// Chain b may be nullptr. With two chains, a's bypass flag and return pointer decide the path for
// both.
SK_SIMD_CLONES_EXACT [[gnu::flatten]] void MorrelAmpChain::runBlock (MorrelAmpChain* a, float* xa, const float* ra,
                               MorrelAmpChain* b, float* xb, const float* rb, int n) noexcept
{
    MorrelAmpChain* const chains[2] = { a, b };
    const int numChains = b != nullptr ? 2 : 1;

    for (int start = 0; start < n; start += maxBlock)
    {
        const int m = std::min (maxBlock, n - start);
        float* const x[2] = { xa + start, b != nullptr ? xb + start : nullptr };
        float v[2][maxBlock], p[2][maxBlock];

        for (int c = 0; c < numChains; ++c)
            for (int i = 0; i < m; ++i)
                v[c][i] = x[c][i] * chains[c]->inputGain;

        if (! a->boostBypassed)
            MorrelBoostStage::processBlocks (&a->boost, v[0], b != nullptr ? &b->boost : nullptr, v[1], m);

        if (ra == nullptr)
        {
            // The preamp and HM stages both work in place, so the preamp gets a copy and v stays
            // intact for the HM stage.
            for (int c = 0; c < numChains; ++c)
                std::copy (v[c], v[c] + m, p[c]);

            MorrelPreampStage::processBlocks (&a->preamp, p[0], b != nullptr ? &b->preamp : nullptr, p[1], m);

            for (int c = 0; c < numChains; ++c)
                for (int i = 0; i < m; ++i)
                    p[c][i] = p[c][i] * 0.089f * chains[c]->preampLevelSmoother.tick() * chains[c]->polarity;
        }
        else
        {
            const float* const r[2] = { ra + start, b != nullptr ? rb + start : nullptr };

            for (int c = 0; c < numChains; ++c)
                for (int i = 0; i < m; ++i)
                    p[c][i] = chains[c]->preampLevelSmoother.tick() * r[c][i] * chains[c]->polarity;
        }

        MorrelHmStage::processBlocks (&a->hm, v[0], b != nullptr ? &b->hm : nullptr, v[1], m);

        // mixBranches advances its three smoothers once per sample, as in processSample; the
        // preamp level has already been advanced above.
        for (int c = 0; c < numChains; ++c)
            for (int i = 0; i < m; ++i)
                x[c][i] = chains[c]->mixBranches (v[c][i], p[c][i]);
    }
}

void MorrelAmpChain::setMix (float mix) noexcept             { mixSmoother.target = mix; }
void MorrelAmpChain::setMasterLevel (float level) noexcept   { masterSmoother.target = level; }
void MorrelAmpChain::setPolarityInverted (bool inverted) noexcept { polarity = inverted ? -1.0f : 1.0f; }
void MorrelAmpChain::setBoostBypassed (bool bypassed) noexcept    { boostBypassed = bypassed; }

void MorrelAmpChain::setBoost (float x) noexcept           { boost.setBoost (x); }
void MorrelAmpChain::setGain (float x) noexcept            { preamp.setGain (x); }

void MorrelAmpChain::setToneControls (float bass, float treble) noexcept
{
    preamp.toneCircuit.setControls (bass, treble);
}

void MorrelAmpChain::setHmWarm (bool warm) noexcept
{
    hm.setWarm (warm);
}

void MorrelAmpChain::setHmControls (float midCut, float grind, float high) noexcept
{
    // The fourth control isn't exposed by the chain and stays at 1.
    hm.setControls (midCut, grind, high, 1.0f);
}
