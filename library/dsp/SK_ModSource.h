#pragma once

#include <juce_core/juce_core.h>

namespace sonderik
{

// Base of every modulation source; engines hold sources through this type so an
// LFO, an envelope or a random source can drive the same destination.
class SK_ModSource
{
public:
    SK_ModSource() = default;
    virtual ~SK_ModSource() = default;

    virtual void tickScaled (float /*rateFactor*/) {}
    virtual void tick() {}
    virtual float getValue() { return 0.0f; }

    juce::String name;
};

} // namespace sonderik
