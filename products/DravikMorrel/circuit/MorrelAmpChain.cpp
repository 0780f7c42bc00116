#include "MorrelAmpChain.h"
#include "MorrelCircuit.h"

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

inline float MorrelAmpChain::mixBranches (float v, float preampBranch) noexcept
{
    const float H = hm.warm != 0 ? hm.processSampleWarm (v) : hm.processSample (v);
    const float Lh = hmLevelSmoother.tick();
    const float m = mixSmoother.tick();
    const float g = masterSmoother.tick();

    constexpr double halfPi = 1.5707963267948966;
    const float a = (float) std::sin ((double) m * halfPi);
    const float b = (float) std::sin ((1.0 - (double) m) * halfPi);

    const float y = (a * (H * 1.4f * Lh) + b * preampBranch) * 2.0f * g;
    return outputLowpass.processLowpass (outputAmp.processSample (y, morrel::linearForm));
}

float MorrelAmpChain::processSample (float x) noexcept
{
    float v = x * inputGain;
    if (! boostBypassed)
        v = boost.processSample (v);

    const float Lp = preampLevelSmoother.tick();
    const float P = preamp.processSample (v) * 0.089f * Lp * polarity;
    return mixBranches (v, P);
}

float MorrelAmpChain::processSampleWithReturn (float x, float loopReturn) noexcept
{
    float v = x * inputGain;
    if (! boostBypassed)
        v = boost.processSample (v);

    const float Lp = preampLevelSmoother.tick();
    const float P = Lp * loopReturn * polarity;
    return mixBranches (v, P);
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
