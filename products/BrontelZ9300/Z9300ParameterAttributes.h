#pragma once

#include "SK_NewFloatParameter.h"
#include "Z9300Parameters.h"

// How a Brontel Z9300 parameter shows its value, steps for hosts and marks
// its section preset, from its row of the parameter table.
SK_ParameterAttributes z9300ParameterAttributes (const Z9300Parameters::Row& row);
