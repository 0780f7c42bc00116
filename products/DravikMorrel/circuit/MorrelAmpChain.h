#pragma once

#include "MorrelBoostStage.h"
#include "MorrelHmStage.h"
#include "MorrelPreampStage.h"
#include "SK_OnePoleFilter.h"
#include "SK_OpAmpStage.h"
#include "SK_SmoothedGain.h"

#include <limits>

// One channel of the pedal: input gain, optional boost, then the preamp and
// HM branches side by side, an equal-power crossfade, the 18 V output op-amp
// and a final low-pass. With the effects loop active the loop return takes
// the preamp branch's place.
class MorrelAmpChain
{
public:
    MorrelAmpChain();
    ~MorrelAmpChain() = default;

    // Set-up for the processing rate (4x the host rate in HQ); allocates.
    // Restarts the fade-ins and smoothers and keeps every setting last made.
    void prepare (double fs);

    float processSample (float x) noexcept;
    float processSampleWithReturn (float x, float loopReturn) noexcept;

    // The same steps over a block, in place, one stage at a time: the stages
    // are independent of each other within a sample, and each stage's short
    // recursions overlap across samples where the whole step's cannot.
    void processBlock (float* samples, int n) noexcept;
    void processBlockWithReturn (float* samples, const float* loopReturn, int n) noexcept;

    // Two channels' chains (distinct) side by side, their returns nullptr
    // without the effects loop. Taking the same path, they run as the two
    // lanes of each vector operation (runLanes: within -100 dB of one
    // processBlock each); otherwise one processBlock each.
    static void processBlocks (MorrelAmpChain& a, float* xa, const float* ra,
                               MorrelAmpChain& b, float* xb, const float* rb, int n) noexcept;

    void setMix (float mix) noexcept;
    void setMasterLevel (float level) noexcept;
    void setPolarityInverted (bool inverted) noexcept;
    void setBoostBypassed (bool bypassed) noexcept;
    void setBoost (float x) noexcept;
    void setGain (float x) noexcept;
    void setToneControls (float bass, float treble) noexcept;
    void setHmWarm (bool warm) noexcept;
    void setHmControls (float midCut, float grind, float high) noexcept;

    MorrelBoostStage boost;
    MorrelPreampStage preamp;
    MorrelHmStage hm;
    SK_OpAmpStage outputAmp { SK_OpAmpStage::SoftCurve::tanh };
    SK_OnePoleFilter outputLowpass;

    bool boostBypassed = false;
    float polarity = 1.0f;
    float inputGain = 2.818382978439331f;   // +9 dB

    SK_SmoothedGain mixSmoother, preampLevelSmoother, hmLevelSmoother, masterSmoother;

private:
    static constexpr int maxBlock = MorrelPreampStage::maxBlock;

    static void runBlock (MorrelAmpChain* a, float* xa, const float* ra,
                          MorrelAmpChain* b, float* xb, const float* rb, int n) noexcept;

    // Two chains taking the same path as the two lanes of each vector
    // operation (MorrelChainLanes.cpp): within -100 dB of runBlock's results,
    // at about half its work.
    static void runLanes (MorrelAmpChain& a, float* xa, const float* ra,
                          MorrelAmpChain& b, float* xb, const float* rb, int n) noexcept;
    void updateSines (float m) noexcept;
    inline float mixBranches (float hmBranch, float preampBranch) noexcept;

    // The crossfade's sines, kept for the last mix value: the mix sits still
    // far more often than it moves.
    float sinesMix = std::numeric_limits<float>::quiet_NaN();
    float sineA = 0.0f, sineB = 1.0f;
};
