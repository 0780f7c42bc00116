// The application JUCE's standalone plug-in client starts when a deliverable
// builds with JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1.
#if JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP

#include "SK_StandaloneFilterApp.h"

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new sonderik::SK_StandaloneFilterApp();
}

#endif
