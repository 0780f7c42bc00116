#pragma once

#include "SK_ProductInfo.h"

// Read-only view of the running product's identity (SK_ProductInfo::current()).
namespace SK_Product
{
    inline juce::String name()          { return SK_ProductInfo::current().name; }
    inline juce::String version()       { return SK_ProductInfo::current().shownVersion(); }
    inline juce::String stateTag()      { return juce::String (SK_ProductInfo::current().stateTagRoot) + "_Preset"; }
    inline juce::String warningTitle()  { return "Alert"; }

    // The four-character plug-in code read as a big-endian 32-bit number.
    constexpr juce::uint32 codeAsNumber (const char* code) noexcept
    {
        return ((juce::uint32) (unsigned char) code[0] << 24) | ((juce::uint32) (unsigned char) code[1] << 16)
             | ((juce::uint32) (unsigned char) code[2] << 8)  |  (juce::uint32) (unsigned char) code[3];
    }

    inline juce::uint32 pluginCodeNumber() { return codeAsNumber (SK_ProductInfo::current().pluginCode); }
}
