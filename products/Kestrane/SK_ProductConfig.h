#pragma once

// Identity of Kestrane as the library sees it.
namespace SK_ProductConfig
{
    inline constexpr const char* productName  = "Kestrane";
    inline constexpr const char* pluginCode   = "Kstr";
    inline constexpr const char* version      = "1.9";
    inline constexpr const char* stateTagRoot = "Kestrane";
    inline constexpr const char* choiceNames  = "Host|32000Hz|24000Hz|22050Hz|16000Hz|12000Hz|11025Hz|8000Hz|6000Hz|5512.5Hz";
    inline constexpr const char* warningTitle = "Alert";

    inline constexpr const char* productBuildId = "b0010.5030ab3";
}

// The product reads typed text and names its meta parameter itself
// (KestraneParameterBodies.cpp).
#define SK_PRODUCT_PARAMETER_TEXT_BODIES 1
