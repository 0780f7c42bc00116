#pragma once

// What the shared window bodies need to know of the Kestrane window.
#include "KestraneAudioProcessor.h"
#include "SK_WindowDefaults.h"

using SK_WindowProcessor = KestraneAudioProcessor;

namespace SK_ProductWindow
{
    // A wide, short window, shown at half size by default.
    inline constexpr int designWidth = 1960, designHeight = 592;
    inline constexpr int defaultPage = 0;

    // Logo menu "Size": Small, Default, Big; also the editor's limits.
    struct EditorSize { int width, height; };
    inline constexpr EditorSize editorSizes[] = { { 653, 197 }, { 980, 296 }, { 1470, 444 } };

    // Logo menu web pages.
    inline constexpr const char* websiteUrl    = "https://www.sonderik.com";
    inline constexpr const char* manualUrl     = "https://www.sonderik.com/manuals/Sonderik_Kestrane_Manual.pdf";
    inline constexpr const char* videoUrl      = "https://www.youtube.com/@sonderik";
    inline constexpr const char* socialPageUrl = "https://www.facebook.com/sonderik";
    inline constexpr const char* userGroupUrl  = "https://www.facebook.com/groups/sonderik";
    inline constexpr const char* userAreaUrl   = "https://www.sonderik.com/user-area/";

    // About text: the product line, then these two paragraphs.
    inline constexpr const char* aboutDescription = "Echo/Reverb based on early digital reverbs of the late 70s.";
    inline constexpr const char* aboutCredits     = "Algorithm, DSP and design: the Sonderik team.";
    inline constexpr const char* aboutSupport     = "Updates, the manual and support: www.sonderik.com";

    inline constexpr bool layoutEditingOffered = false;

    // The header sits lower than the family's; the logo lies under the logo menu.
    inline constexpr SK_WindowDefaults::HeaderLayout headerLayout { 64, 22, 18, 6, 0.24f, 64, 28 };
}
