#pragma once

#include <cstdint>

// The family's window shape in design coordinates, and where a processor keeps
// what the window reads. A product whose window differs declares its own
// headerLayout, look, lockTable, editorWidth or editorHeight in
// SK_ProductWindow.h, which then hides the one here.
namespace SK_WindowDefaults
{
    struct HeaderLayout
    {
        int logoMenuX, logoMenuY;
        int presetMenuY;
        int newsBellY;
        float logoScale;        // the vector logo: scaled, then placed at (logoX, logoY)
        int logoX, logoY;
    };

    inline constexpr HeaderLayout headerLayout { 20, 20, 12, 0, 0.2f, 20, 20 };

    // Shape of the shared window parts below the header.
    struct Look
    {
        bool versionUnderPresetMenu;    // else right of the preset bar
        int barY, inKnobX, captionGap;  // bottom bar
        float captionFontHeight;
        int settingsButtonX;
        std::uint32_t backgroundFill;   // ARGB behind the background image; 0 for none
        float backgroundScale;          // background image, units per pixel
    };

    inline constexpr Look look { false, 1016, 538, 48, 26.0f, 20, 0, 1.0f };

    template <typename Processor> auto& lockTable (Processor& p) noexcept     { return p.parameterLocks; }
    template <typename Processor> int& editorWidth (Processor& p) noexcept    { return p.CurrentWidth; }
    template <typename Processor> int& editorHeight (Processor& p) noexcept   { return p.CurrentHeight; }
}

namespace SK_ProductWindow
{
    using namespace SK_WindowDefaults;
}
