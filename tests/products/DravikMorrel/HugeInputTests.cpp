/*
 * Runs the shared burst checks of `hugeburst` on this processor type.
 */
#include "MorrelAudioProcessor.h"
#include "HugeInputBurst.h"

TEST (MorrelHugeInput, ABurstNearTheFloatLimitLeavesTheOutputFiniteAndPlaying)
{
    hugeburst::runAll<MorrelAudioProcessor>();
}
