#pragma once

#include "SK_NewFloatParameter.h"

// How Kestrane's parameters show and read their values, limit what enters and
// route each change into the processor, keyed by the parameter table.
SK_ParameterAttributes kestraneParameterAttributes();
