#include "UlmaroomTestSupport.h"
#include "ProcessorStress.h"

// Uneven blocks, moving parameters and damaged input at several rates; the
// sanitizer builds check every read and write of the block paths here. The
// algorithm's normalised steps are small, so each run holds one algorithm
// and now and then jumps to another.
TEST (UlmaroomStress, SurvivesUnevenBlocksMovingParametersAndDamagedInput)
{
    for (int algorithm = 0; algorithm < (int) UlmaroomParameters::numAlgorithms; ++algorithm)
    {
        SCOPED_TRACE ("algorithm " + juce::String (algorithm));

        processorstress::runAll<UlmaroomAudioProcessor> (120, [algorithm] (UlmaroomAudioProcessor& p, juce::Random& random)
        {
            const int chosen = random.nextInt (8) == 0 ? random.nextInt ((int) UlmaroomParameters::numAlgorithms) : algorithm;
            ulmaroomtest::setAlgorithm (p, chosen);
        });
    }
}
