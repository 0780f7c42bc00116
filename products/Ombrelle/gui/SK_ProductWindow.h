#pragma once

// What the editor frame needs to know of the Ombrelle window.
#include "SifteronAudioProcessor.h"

using SK_WindowProcessor = SifteronAudioProcessor;

namespace SK_ProductWindow
{
    // A wide window: the 2112 x 852 panel over an 80 pixel footer, shown at half size.
    inline constexpr int footerHeight = 80;
    inline constexpr int designWidth = 2112, designHeight = 852 + footerHeight;

    // Logo menu "Size": Small, Default, Big (the default over and times 1.5).
    struct EditorSize { int width, height; };
    inline constexpr EditorSize editorSizes[] = { { 704, 310 }, { 1056, 466 }, { 1584, 699 } };

    // Logo menu web pages.
    inline constexpr const char* websiteUrl    = "https://www.sonderik.com";
    inline constexpr const char* manualUrl     = "https://www.sonderik.com/manuals/Sonderik_Ombrelle_v2_Manual.pdf";
    inline constexpr const char* videoUrl      = "https://www.youtube.com/@sonderik";
    inline constexpr const char* socialPageUrl = "https://www.facebook.com/sonderik";
    inline constexpr const char* userGroupUrl  = "https://www.facebook.com/groups/sonderik";
    inline constexpr const char* userAreaUrl   = "https://www.sonderik.com/user-area/";

    // About window paragraphs.
    inline constexpr const char* aboutDescription = "Granular processor and reverb.";
    inline constexpr const char* aboutCredits     = "Grain engine, resonators, DSP and design: the Sonderik team.";
    inline constexpr const char* aboutSupport     = "Manuals, updates and support: www.sonderik.com";
}
