#pragma once

#include "SK_Product.h"

// Texts of the about window: the family's footer and the running product's
// build identifiers.
namespace SK_ProductTexts
{
    // Footer of the about window: opening + year + closing.
    inline constexpr const char* aboutFooterOpening = "Copyright \xc2\xa9 ";
    inline constexpr const char* aboutFooterClosing = " Sonderik. All rights reserved.";

    inline juce::String aboutFooter (int year)
    {
        return juce::String (juce::CharPointer_UTF8 (aboutFooterOpening)) + juce::String (year)
             + juce::String (juce::CharPointer_UTF8 (aboutFooterClosing));
    }

    inline juce::String libraryBuildId()    { return SK_ProductInfo::current().libraryBuildId; }
    inline juce::String productBuildId()    { return SK_ProductInfo::current().productBuildId; }
}
