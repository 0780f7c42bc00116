/*
 * Gives the library the product's name, plug-in code, version and state tag as compile-time
 * constants, with one inline copy for the whole program.
 */
#pragma once

// Identity of Ombrelle as the library sees it.
namespace SK_ProductConfig
{
    inline constexpr const char* productName  = "Ombrelle";
    inline constexpr const char* pluginCode   = "Ombr";
    inline constexpr const char* version      = "2.5";
    inline constexpr const char* stateTagRoot = "Ombrelle";
    inline constexpr const char* choiceNames  = "";
    inline constexpr const char* warningTitle = "Alert";
    inline constexpr const char* productBuildId = "b0043.7fd5a5f";
}
