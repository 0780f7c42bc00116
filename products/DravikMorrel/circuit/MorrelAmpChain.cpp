#include "MorrelAmpChain.h"
#include "MorrelCircuit.h"

#include <algorithm>
#include <cmath>

MorrelAmpChain::MorrelAmpChain()
{
    outputAmp.name = "MR Output Amp";
}

void MorrelAmpChain::prepare (double fs)
{
    if (! (fs > 0.0 && std::isfinite (fs)))
        return;

    boost.prepare (fs);
    preamp.prepare (fs);
    hm.prepare (fs);

    morrel::prepareOpAmp (outputAmp, fs, 18.0);
    morrel::prepareOnePole (outputLowpass, fs, 10261.4404296875f);

    for (auto* s : { &mixSmoother, &preampLevelSmoother, &hmLevelSmoother, &masterSmoother })
        morrel::prepareSmoother (*s, fs);
    preampLevelSmoother.target = 1.0f;
    hmLevelSmoother.target = 1.0f;
}

inline float MorrelAmpChain::mixBranches (float H, float preampBranch) noexcept
{
    const float Lh = hmLevelSmoother.tick();
    const float m = mixSmoother.tick();
    const float g = masterSmoother.tick();

    if (m != sinesMix)
    {
        constexpr double halfPi = 1.5707963267948966;
        sineA = (float) std::sin ((double) m * halfPi);
        sineB = (float) std::sin ((1.0 - (double) m) * halfPi);
        sinesMix = m;
    }

    const float y = (sineA * (H * 1.4f * Lh) + sineB * preampBranch) * 2.0f * g;
    return outputLowpass.processLowpass (outputAmp.processSample (y, morrel::linearForm));
}

float MorrelAmpChain::processSample (float x) noexcept
{
    float v = x * inputGain;
    if (! boostBypassed)
        v = boost.processSample (v);

    const float Lp = preampLevelSmoother.tick();
    const float P = preamp.processSample (v) * 0.089f * Lp * polarity;
    return mixBranches (hm.warm != 0 ? hm.processSampleWarm (v) : hm.processSample (v), P);
}

float MorrelAmpChain::processSampleWithReturn (float x, float loopReturn) noexcept
{
    float v = x * inputGain;
    if (! boostBypassed)
        v = boost.processSample (v);

    const float Lp = preampLevelSmoother.tick();
    const float P = Lp * loopReturn * polarity;
    return mixBranches (hm.warm != 0 ? hm.processSampleWarm (v) : hm.processSample (v), P);
}

void MorrelAmpChain::processBlock (float* samples, int n) noexcept
{
    runBlock (samples, nullptr, n);
}

void MorrelAmpChain::processBlockWithReturn (float* samples, const float* loopReturn, int n) noexcept
{
    runBlock (samples, loopReturn, n);
}

void MorrelAmpChain::runBlock (float* samples, const float* loopReturn, int n) noexcept
{
    for (int start = 0; start < n; start += maxBlock)
    {
        const int m = std::min (maxBlock, n - start);
        float* x = samples + start;
        float v[maxBlock], p[maxBlock];

        for (int i = 0; i < m; ++i)
            v[i] = x[i] * inputGain;

        if (! boostBypassed)
            boost.processBlock (v, m);

        if (loopReturn == nullptr)
        {
            std::copy (v, v + m, p);
            preamp.processBlock (p, m);

            for (int i = 0; i < m; ++i)
                p[i] = p[i] * 0.089f * preampLevelSmoother.tick() * polarity;
        }
        else
        {
            const float* r = loopReturn + start;

            for (int i = 0; i < m; ++i)
                p[i] = preampLevelSmoother.tick() * r[i] * polarity;
        }

        hm.processBlock (v, m);

        for (int i = 0; i < m; ++i)
            x[i] = mixBranches (v[i], p[i]);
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
    hm.setControls (midCut, grind, high, 1.0f);
}
