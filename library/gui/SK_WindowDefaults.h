#pragma once

// Header geometry in design coordinates. A product that places its header
// differently declares its own headerLayout in SK_ProductWindow.h, which
// then hides this one.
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
}

namespace SK_ProductWindow
{
    using namespace SK_WindowDefaults;
}
