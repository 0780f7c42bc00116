#pragma once

// The library's editor frame under this product's name, holding SK_Ombrelle_Window.
#include "SK_PluginEditor.h"

using SifteronAudioProcessorEditor = SK_PluginEditor;
