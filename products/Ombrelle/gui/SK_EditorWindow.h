#pragma once

// The editor frame holds Ombrelle's own window class.
#include "SK_Ombrelle_Window.h"

using SK_EditorWindow = sonderik::SK_Ombrelle_Window;
