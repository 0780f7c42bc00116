#pragma once

// What the shared window bodies need to know of the Brontel Z9300 window.
#include "Z9300AudioProcessor.h"

using SK_WindowProcessor = Z9300AudioProcessor;

namespace SK_ProductWindow
{
    inline constexpr int designWidth = 1920, designHeight = 1080;
    inline constexpr int defaultPage = 2;

    // Logo menu "Size": Small, Default, Big.
    struct EditorSize { int width, height; };
    inline constexpr EditorSize editorSizes[] = { { 853, 480 }, { 1280, 720 }, { 2560, 1440 } };

    // Logo menu web pages.
    inline constexpr const char* websiteUrl    = "https://www.sonderik.com";
    inline constexpr const char* manualUrl     = "https://www.sonderik.com/manuals/BrontelZ9300.pdf";
    inline constexpr const char* videoUrl      = "https://www.youtube.com/@sonderik";
    inline constexpr const char* socialPageUrl = "https://www.facebook.com/sonderik";
    inline constexpr const char* userGroupUrl  = "https://www.facebook.com/groups/sonderik";
    inline constexpr const char* userAreaUrl   = "https://www.sonderik.com/user";

    // Design-time layout editing ("Edit" in the logo menu); off in shipped builds.
    inline constexpr bool layoutEditingOffered = false;

    // Where the processor keeps the editor size.
    inline int& editorWidth (SK_WindowProcessor& p) noexcept    { return p.CurrentWidth; }
    inline int& editorHeight (SK_WindowProcessor& p) noexcept   { return p.CurrentHeight; }
}
