#pragma once

// What the shared window bodies need to know of the Dravik Morrel window.
#include "MorrelAudioProcessor.h"
#include "SK_WindowDefaults.h"

using SK_WindowProcessor = MorrelAudioProcessor;

namespace SK_ProductWindow
{
    inline constexpr int designWidth = 1400, designHeight = 1230;
    inline constexpr int defaultPage = 1;

    // Logo menu "Size": Small, Default, Big; also the editor's limits and its
    // default. Small and Big are the default divided and multiplied by 1.5.
    struct EditorSize { int width, height; };
    inline constexpr EditorSize editorSizes[] = { { 466, 410 }, { 700, 615 }, { 1050, 922 } };

    // Logo menu web pages: configuration of the release, empty until the
    // maker's addresses for this product are given. An empty one opens nothing.
    inline constexpr const char* websiteUrl    = "";
    inline constexpr const char* manualUrl     = "";
    inline constexpr const char* videoUrl      = "";
    inline constexpr const char* socialPageUrl = "";
    inline constexpr const char* userGroupUrl  = "";
    inline constexpr const char* userAreaUrl   = "";

    // About box: the credit lines and the support line, likewise left to the
    // release; an empty entry is left out of the text.
    inline constexpr const char* aboutCreditLines = "";
    inline constexpr const char* aboutSupportLine = "";

    inline constexpr bool layoutEditingOffered = false;

    // Shape of the shared window parts: a larger logo, the version under the
    // preset menu, a dark fill behind a background drawn at 4/3 of its pixels.
    inline constexpr SK_WindowDefaults::HeaderLayout headerLayout { 20, 20, 12, 0, 0.24f, 20, 20 };
    inline constexpr SK_WindowDefaults::Look look { true, 1166, 374, 40, 32.0f, 30, 0xff252628, 0.75f };

    // Where the processor keeps the lock table and the editor size.
    inline auto& lockTable (SK_WindowProcessor& p) noexcept     { return p.lockFlags; }
    inline int& editorWidth (SK_WindowProcessor& p) noexcept    { return p.currentWidth; }
    inline int& editorHeight (SK_WindowProcessor& p) noexcept   { return p.currentHeight; }
}
