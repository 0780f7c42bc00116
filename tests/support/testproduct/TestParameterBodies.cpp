// The per-product parameter bodies of the test product: the generic rules.
#include "SK_NewFloatParameter.h"

void SK_NewFloatParameter::setValue (float newValue)                      { storeAndFlagChange (newValue); }
int SK_NewFloatParameter::getNumSteps() const                             { return genericNumSteps(); }
bool SK_NewFloatParameter::isDiscrete() const                             { return genericIsDiscrete(); }
juce::String SK_NewFloatParameter::getText (float normalised, int) const  { return formatWithLabel (normalised); }
