#pragma once

// The window tests are compiled as the test product.
#include "../../support/testproduct/SK_ProductConfig.h"
