#pragma once

// Identity of the test product the library tests are compiled as. It mirrors
// Brontel Z9300 so file names, codes and versions match the shipped product.
namespace SK_ProductConfig
{
    inline constexpr const char* productName  = "Brontel Z9300";
    inline constexpr const char* pluginCode   = "Bz93";
    inline constexpr const char* version      = "1.3";
    inline constexpr const char* stateTagRoot = "Z9300";
    inline constexpr const char* choiceNames  = "Hiss|Mid|Full";
    inline constexpr const char* warningTitle = "Alert";
}
