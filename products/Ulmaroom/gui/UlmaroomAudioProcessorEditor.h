#pragma once

// The library's editor frame under this product's name.
#include "SK_PluginEditor.h"

using UlmaroomAudioProcessorEditor = SK_PluginEditor;
