#pragma once

// The window constants of the test product: those of Brontel Z9300, with
// layout editing offered so its menu item can be tested.
#include "WindowTestProcessor.h"

using SK_WindowProcessor = WindowTestProcessor;

namespace SK_ProductWindow
{
    inline constexpr int designWidth = 1920, designHeight = 1080;
    inline constexpr int defaultPage = 0;

    struct EditorSize { int width, height; };
    inline constexpr EditorSize editorSizes[] = { { 853, 480 }, { 1280, 720 }, { 2560, 1440 } };

    inline constexpr const char* websiteUrl    = "https://www.sonderik.com";
    inline constexpr const char* manualUrl     = "https://www.sonderik.com/manuals/test.pdf";
    inline constexpr const char* videoUrl      = "https://video.example/sonderik";
    inline constexpr const char* socialPageUrl = "https://social.example/sonderik";
    inline constexpr const char* userGroupUrl  = "https://social.example/groups/sonderik";
    inline constexpr const char* userAreaUrl   = "https://www.sonderik.com/user";

    inline constexpr bool layoutEditingOffered = true;

    // Shape of the shared window parts.
    struct Look
    {
        float logoScale;                // logo width and height, of its own
        bool versionUnderPresetMenu;    // else right of the preset bar
        int barY, inKnobX, captionGap;  // bottom bar
        float captionFontHeight;
        int settingsButtonX;
        juce::uint32 backgroundFill;    // ARGB behind the background image; 0 for none
        float backgroundScale;          // background image, units per pixel
    };

    inline constexpr Look look { 0.2f, false, 1016, 538, 48, 26.0f, 20, 0, 1.0f };

    // Where the processor keeps the lock table.
    inline auto& lockTable (SK_WindowProcessor& p) noexcept     { return p.parameterLocks; }
}
