#pragma once

// Identity of Brontel Z9300 as the library sees it.
namespace SK_ProductConfig
{
    inline constexpr const char* productName  = "Brontel Z9300";
    inline constexpr const char* pluginCode   = "Bz93";
    inline constexpr const char* version      = "1.3";
    inline constexpr const char* stateTagRoot = "Z9300";
    inline constexpr const char* choiceNames  = "Hiss|Mid|Full";
    inline constexpr const char* warningTitle = "Alert";

    // Build identifiers shown in the about window: the product's own and the
    // library's it was built with.
    inline constexpr const char* productBuildId = "b0042.201e46c";
    inline constexpr const char* libraryBuildId = "b0772.3b2e829";
}
