#pragma once

// The parts of clap-juce-extensions the products use (our own stand-in).
#include "SK_ClapAudioProcessorCapabilities.h"
#include "SK_ClapParameterCapabilities.h"
#include "SK_ClapProperties.h"
