/*
 * Runs the shared hugeburst checks on this product's processor.
 */
#include "Z9300AudioProcessor.h"
#include "HugeInputBurst.h"

TEST (Z9300HugeInput, ABurstNearTheFloatLimitLeavesTheOutputFiniteAndPlaying)
{
    hugeburst::runAll<Z9300AudioProcessor>();
}
