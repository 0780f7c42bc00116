#pragma once

// Ulmaroom's window is a class of its own; the library's editor frame holds it.
#include "SK_Ulmaroom_Window.h"

using SK_EditorWindow = sonderik::SK_Ulmaroom_Window;
