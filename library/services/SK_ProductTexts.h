#pragma once

#include "SK_Product.h"

// Texts a product may set in its SK_ProductConfig.h. A name the product does
// not declare falls back to the default below: qualified lookup only looks
// into a using-directive's namespace when the product's namespace lacks it.
namespace SK_ProductTextDefaults
{
    // Footer of the about window: opening + year + closing.
    inline constexpr const char* aboutFooterOpening = "Copyright \xc2\xa9 ";
    inline constexpr const char* aboutFooterClosing = " Sonderik. All rights reserved.";

    // Build identifiers: "b", four digits, ".", seven hexadecimal digits.
    inline constexpr const char* libraryBuildId = "b0001.0000000";
    inline constexpr const char* productBuildId = "b0001.0000000";
}

namespace SK_ProductConfig
{
    using namespace SK_ProductTextDefaults;
}

namespace SK_ProductTexts
{
    inline juce::String aboutFooter (int year)
    {
        return juce::String (juce::CharPointer_UTF8 (SK_ProductConfig::aboutFooterOpening)) + juce::String (year)
             + juce::String (juce::CharPointer_UTF8 (SK_ProductConfig::aboutFooterClosing));
    }

    inline juce::String libraryBuildId()    { return SK_ProductConfig::libraryBuildId; }
    inline juce::String productBuildId()    { return SK_ProductConfig::productBuildId; }
}
