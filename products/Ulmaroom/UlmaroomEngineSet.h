#pragma once

#include "SK_DelayLine.h"
#include "SK_OnePoleFilter.h"
#include "SK_RoomBReverb.h"
#include "SK_SmoothedGain.h"

#include "SK_BodeReverb.h"
#include "SK_FlowReverb.h"
#include "SK_FormantReverb.h"
#include "SK_GlassReverb.h"
#include "SK_HallReverb.h"
#include "SK_Plate2Reverb.h"
#include "SK_PlateReverb.h"
#include "SK_ReverbLimiter.h"
#include "SK_RoomReverb.h"
#include "SK_ShimmerReverb.h"
#include "SK_SpringyReverb.h"
#include "SK_StereoDiffuser.h"

#include "UlmaroomDiffuserRun.h"
#include "UlmaroomEngineValues.h"

#include <array>

// Everything of the wet chain that depends on the engine rate: pre-delay,
// input diffuser, the eleven engines, limiter, DC blockers and the smoothers.
// The processor keeps one set for the host rate and one for twice it, both
// sized in prepareToPlay, so an HQ switch on the audio thread only restarts a
// set that is already built.
class UlmaroomEngineSet
{
public:
    UlmaroomEngineSet() = default;

    // Sizes every buffer for the rate and returns every setting to its set-up
    // value (engines cleared, freeze off, smoothers at 0 with their targets kept).
    // At the rate the set already has it allocates nothing.
    void setSampleRate (double engineRate);
    double getSampleRate() const noexcept           { return rate; }

    // setSampleRate at the set's own rate for an HQ switch, on the audio
    // thread: the stages every algorithm hears and the selected engine now,
    // each other engine when it is next selected (restartIfStale), so a
    // switch costs one engine rather than eleven. Nothing is heard of an
    // engine in between, so the output is the same. Allocates nothing.
    void restart (int selectedAlgorithm) noexcept;
    void restartIfStale (int algorithm) noexcept;

    // Clears the twelve engine objects; pre-delay, limiter and smoothers keep theirs.
    void resetEngines() noexcept;

    void prepareAlgorithm (int algorithm, const UlmaroomEngineValues& values) noexcept;
    void processAlgorithm (int algorithm, float* left, float* right, float timeNormalised, int count) noexcept;
    void setFreeze (int algorithm, bool on) noexcept;
    void clearSpringyLoops() noexcept               { springyReverb.reset(); }
    void clearDiffuser() noexcept                   { inputDiffuser.clear(); }

    // The decay time the selected engine runs with, in ms (texts of Time).
    float getDecayTimeMs (int algorithm, float timeNormalised) const noexcept;

    // Per-sample stages of the chain.
    void setPreDelayMs (float ms) noexcept;
    void processPreDelay (float* left, float* right, int count) noexcept;
    void processDiffuser (float* left, float* right, float amount, int count) noexcept;
    void processLimiter (float* left, float* right, int count) noexcept;
    void processDcBlockers (float* left, float* right, int count) noexcept;

    // The soft clip (non-finite samples read as 0), then the DC blockers, in one pass.
    void processClipAndDcBlockers (float* left, float* right, int count) noexcept;

    void setRandomSeed (juce::int64 seed);

    SK_SmoothedGain mixSmoother, activeFade, wetFade;

private:
    double rate = 0.0;
    // Engines (bit = algorithm) still to be restarted at this rate.
    juce::uint32 staleEngines = 0;
    std::array<SK_OnePoleFilter, 2> dcBlockers;
    std::array<SK_DelayLine, 2> preDelayLines;

    SK_RoomReverb roomReverb;
    SK_HallReverb hallReverb;
    SK_StereoDiffuser inputDiffuser;
    UlmaroomDiffuserRun inputDiffuserRun;
    SK_PlateReverb plate1Reverb;
    SK_Plate2Reverb plate2Reverb;
    SK_SpringyReverb springyReverb;
    SK_GlassReverb glassReverb;
    SK_FlowReverb flowReverb;
    SK_ShimmerReverb shimmerReverb;
    SK_BodeReverb bodeReverb;
    SK_FormantReverb formantReverb;
    SK_RoomBReverb roomBReverb;
    SK_ReverbLimiter limiter;

    void setStagesRate (double engineRate);
    void restartEngine (int algorithm);

    // The two forms of processClipAndDcBlockers: four lanes per channel (any
    // x86-64) and both channels in eight (AVX2), with the same bits.
    void processClipAndDcBlockersFourLanes (float* left, float* right, int count) noexcept;
    void processClipAndDcBlockersEightLanes (float* left, float* right, int count) noexcept;

    friend class UlmaroomProcessorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UlmaroomEngineSet)
};
