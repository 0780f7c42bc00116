#pragma once

#include "SK_NewFloatParameter.h"

// How Dravik Morrel's parameters show their values, keyed by the parameter table.
SK_ParameterAttributes morrelParameterAttributes();
