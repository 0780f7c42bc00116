#pragma once

#include <juce_core/juce_core.h>

// Each target that compiles the library puts its own SK_ProductConfig.h on the
// include path: the product's identity and revision switches live there.
#include "SK_ProductConfig.h"

// Read-only view of the compiling product's identity.
namespace SK_Product
{
    inline juce::String name()          { return SK_ProductConfig::productName; }
    inline juce::String version()       { return SK_ProductConfig::version; }
    inline juce::String stateTag()      { return juce::String (SK_ProductConfig::stateTagRoot) + "_Preset"; }
    inline juce::String choiceNames()   { return SK_ProductConfig::choiceNames; }
    inline juce::String warningTitle()  { return SK_ProductConfig::warningTitle; }

    // The four-character plug-in code read as a big-endian 32-bit number.
    constexpr juce::uint32 codeAsNumber (const char* code) noexcept
    {
        return ((juce::uint32) (unsigned char) code[0] << 24) | ((juce::uint32) (unsigned char) code[1] << 16)
             | ((juce::uint32) (unsigned char) code[2] << 8)  |  (juce::uint32) (unsigned char) code[3];
    }

    inline juce::uint32 pluginCodeNumber() { return codeAsNumber (SK_ProductConfig::pluginCode); }
}
