// The standalone host around the test product: a pass-through processor, so
// what reaches its input comes back at its output.
#include "SK_StandaloneFilterApp.h"
#include "TestProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TestProcessor();
}

START_JUCE_APPLICATION (sonderik::SK_StandaloneFilterApp)
