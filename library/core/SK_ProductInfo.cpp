/*
 * Keeps a pointer to the running product's identity, which starts at an empty one and moves when a
 * Registration is constructed.
 */
#include "SK_ProductInfo.h"

namespace
{
    const SK_ProductInfo unregistered;
    const SK_ProductInfo* registered = &unregistered;
}

juce::String SK_ProductInfo::shownVersion() const
{
    const juce::String full (version);
    // "1.10.0" becomes "1.10", while "1.9.10" stays whole because its last part is not a lone 0.
    return full.matchesWildcard ("*.*.0", true) ? full.dropLastCharacters (2) : full;
}

const SK_ProductInfo& SK_ProductInfo::current() noexcept
{
    return *registered;
}

SK_ProductInfo::Registration::Registration (const SK_ProductInfo& info) noexcept
{
    registered = &info;
}
