#include "StandaloneTestSupport.h"

// The product the holder constructs in these tests.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new standalone_tests::ProbeProcessor();
}
