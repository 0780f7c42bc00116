#pragma once

// Identity of Dravik Morrel as the library sees it.
namespace SK_ProductConfig
{
    inline constexpr const char* productName  = "Dravik Morrel";
    inline constexpr const char* pluginCode   = "Dmrl";
    inline constexpr const char* version      = "1.3.2";
    inline constexpr const char* stateTagRoot = "Morrel";
    inline constexpr const char* choiceNames  = "";
    inline constexpr const char* warningTitle = "Alert";
}
