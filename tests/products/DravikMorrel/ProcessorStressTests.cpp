#include "MorrelAudioProcessor.h"
#include "ProcessorStress.h"

// Uneven blocks, moving parameters and damaged input at several rates; the
// sanitizer builds check every read and write of the block paths here.
TEST (MorrelStress, SurvivesUnevenBlocksMovingParametersAndDamagedInput)
{
    processorstress::runAll<MorrelAudioProcessor>();
}
