/*
 * Builds JUCE typefaces from font data compiled into the binary, and makes fonts of a requested
 * height from a typeface.
 */
#include "SK_Typefaces.h"

#include "SK_FontData.h"

namespace
{
    juce::Typeface::Ptr makeTypeface (const char* data, int size)
    {
        return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    }
}

juce::Typeface::Ptr getTypefaceRegular()
{
    // C++ initialises a function-local static under a lock, so two threads that call this first at
    // the same moment still build one face.
    static const juce::Typeface::Ptr face = makeTypeface (SK_FontData::PTS55F_ttf, SK_FontData::PTS55F_ttfSize);
    return face;
}

juce::Typeface::Ptr getTypefaceBold()
{
    static const juce::Typeface::Ptr face = makeTypeface (SK_FontData::PTS75F_ttf, SK_FontData::PTS75F_ttfSize);
    return face;
}

juce::Typeface::Ptr getTypefaceIcons()
{
    static const juce::Typeface::Ptr face = makeTypeface (SK_FontData::fontawesomewebfont_ttf,
                                                          SK_FontData::fontawesomewebfont_ttfSize);
    return face;
}

juce::Font makeFont (juce::Typeface::Ptr face, float height)
{
    return juce::Font (face).withHeight (height);
}
