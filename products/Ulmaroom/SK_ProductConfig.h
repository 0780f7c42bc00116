#pragma once

// Identity of Ulmaroom as the library sees it.
namespace SK_ProductConfig
{
    inline constexpr const char* productName  = "Ulmaroom";
    inline constexpr const char* pluginCode   = "Ulmr";
    inline constexpr const char* version      = "1.5.1";
    inline constexpr const char* stateTagRoot = "Ulmaroom";
    inline constexpr const char* choiceNames  = "";
    inline constexpr const char* warningTitle = "Alert";
}
