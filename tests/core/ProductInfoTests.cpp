#include <gtest/gtest.h>

#include "SK_Product.h"

// The version a product shows and writes into its states leaves out a zero
// revision, as its releases were always named.
TEST (ProductInfo, ShownVersionDropsOnlyAZeroRevision)
{
    struct Case { const char* version; const char* shown; };
    constexpr Case cases[] = {
        { "1.9.0",  "1.9" },
        { "2.5.0",  "2.5" },
        { "1.3.2",  "1.3.2" },
        { "1.5.1",  "1.5.1" },
        { "1.10.0", "1.10" },
        { "1.5.10", "1.5.10" },
        { "1.0.0",  "1.0" },
        { "3.0.20", "3.0.20" },
    };

    for (const auto& c : cases)
    {
        SK_ProductInfo info;
        info.version = c.version;
        EXPECT_EQ (info.shownVersion(), c.shown) << c.version;
    }
}

// What the library reads is the registered product's identity, and a later
// registration replaces it.
TEST (ProductInfo, LibraryReadsTheRegisteredIdentity)
{
    const auto& previous = SK_ProductInfo::current();
    EXPECT_EQ (SK_Product::name(), "Brontel Z9300");
    EXPECT_EQ (SK_Product::stateTag(), "Z9300_Preset");
    EXPECT_EQ (SK_Product::version(), "1.3");
    EXPECT_EQ (SK_Product::pluginCodeNumber(), SK_Product::codeAsNumber ("Bz93"));

    const SK_ProductInfo other { "Kestrane", "Kstr", "1.9.0", "Kestrane" };
    {
        SK_ProductInfo::Registration registration { other };
        EXPECT_EQ (SK_Product::name(), "Kestrane");
        EXPECT_EQ (SK_Product::stateTag(), "Kestrane_Preset");
        EXPECT_EQ (SK_Product::version(), "1.9");
        EXPECT_EQ (SK_Product::pluginCodeNumber(), SK_Product::codeAsNumber ("Kstr"));
    }

    SK_ProductInfo::Registration restore { previous };
    EXPECT_EQ (SK_Product::name(), "Brontel Z9300");
}
