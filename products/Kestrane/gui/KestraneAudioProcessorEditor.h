#pragma once

// The library's editor frame under this product's name.
#include "SK_PluginEditor.h"

using KestraneAudioProcessorEditor = SK_PluginEditor;
