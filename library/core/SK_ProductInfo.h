#pragma once

#include <juce_core/juce_core.h>

// Who the running product is: the name, code and version the host, the saved
// states, the settings file and the about window use. The build writes one
// per product from its sk_add_product line (SK_ProductIdentity.h in the
// product's generated folder), which registers it as the product's code is
// loaded; the library reads it from here at run time. One product per binary:
// each plug-in links its own copy of the library.
struct SK_ProductInfo
{
    const char* name = "";
    const char* pluginCode = "    ";                   // four characters
    const char* version = "0.0.0";                     // as the host is told it
    const char* stateTagRoot = "";                     // states and presets are <root>_Preset
    const char* settingsFolder = "";                   // the standalone's folder under ~/.config; empty: the name
    const char* productBuildId = "b0001.0000000";      // "b", four digits, ".", seven hex digits
    const char* libraryBuildId = "b0001.0000000";

    // The version as the product shows it and writes it into states: a zero
    // revision is left out ("1.9.0" reads "1.9"), as releases always named it.
    juce::String shownVersion() const;

    // The registered product; an empty identity before one registers.
    static const SK_ProductInfo& current() noexcept;

    // Makes `info` the running product's. `info` must outlive every reader.
    struct Registration
    {
        explicit Registration (const SK_ProductInfo& info) noexcept;
    };
};
