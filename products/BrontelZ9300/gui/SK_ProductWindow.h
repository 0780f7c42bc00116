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

    // Where the processor keeps the lock table and the editor size.
    inline auto& lockTable (SK_WindowProcessor& p) noexcept     { return p.parameterLocks; }
    inline int& editorWidth (SK_WindowProcessor& p) noexcept    { return p.CurrentWidth; }
    inline int& editorHeight (SK_WindowProcessor& p) noexcept   { return p.CurrentHeight; }
}
