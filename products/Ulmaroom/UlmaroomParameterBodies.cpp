// Ulmaroom's bodies of the library parameter class. Every Ulmaroom parameter is
// an UlmaroomParameter, which overrides setValue and getText; these are the
// plain forms for the library.
#include "SK_NewFloatParameter.h"

void SK_NewFloatParameter::setValue (float newValue)                { storeAndFlagChange (newValue); }
bool SK_NewFloatParameter::isDiscrete() const                       { return false; }
int SK_NewFloatParameter::getNumSteps() const                       { return AudioProcessorParameter::getNumSteps(); }
juce::String SK_NewFloatParameter::getText (float n, int) const     { return formatWithLabel (n); }
