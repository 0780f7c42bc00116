#pragma once

// What the library's editor frame needs to know of the Ulmaroom window.
#include "UlmaroomAudioProcessor.h"

using SK_WindowProcessor = UlmaroomAudioProcessor;

namespace SK_ProductWindow
{
    inline constexpr int designWidth = 1300, designHeight = 896;

    // Logo menu "Size": Small, Default, Big; also the editor's limits and its default.
    struct EditorSize { int width, height; };
    inline constexpr EditorSize editorSizes[] = { { 433, 298 }, { 650, 448 }, { 975, 672 } };

    // Logo menu web pages.
    inline constexpr const char* websiteUrl    = "https://www.sonderik.com";
    inline constexpr const char* manualUrl     = "https://www.sonderik.com/manuals/Ulmaroom.pdf";
    inline constexpr const char* videoUrl      = "https://www.youtube.com/@sonderik";
    inline constexpr const char* socialPageUrl = "https://www.facebook.com/sonderik";
    inline constexpr const char* userGroupUrl  = "https://www.facebook.com/groups/sonderik";
    inline constexpr const char* userAreaUrl   = "https://www.sonderik.com/user";

    // About box lines of the release.
    inline constexpr const char* aboutCreditLines = "Reverb algorithms, DSP and design: the Sonderik team.";
    inline constexpr const char* aboutSupportLine = "Licence terms, updates and support: www.sonderik.com";

    // Design-time layout editing ("Edit" in the logo menu); off in shipped builds.
    inline constexpr bool layoutEditingOffered = false;

    // Where the processor keeps the editor size.
    inline int& editorWidth (SK_WindowProcessor& p) noexcept    { return p.currentWidth; }
    inline int& editorHeight (SK_WindowProcessor& p) noexcept   { return p.currentHeight; }
}
