#include "Z9300AudioProcessor.h"
#include "ProcessorStress.h"

// Uneven blocks, moving parameters and damaged input at several rates; the
// sanitizer builds check every read and write of the block paths here.
TEST (Z9300Stress, SurvivesUnevenBlocksMovingParametersAndDamagedInput)
{
    processorstress::runAll<Z9300AudioProcessor>();
}
