#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// One row of an art description file:
//   <kind> <resource name> <width> <height> [key=value ...]
// followed by indented decoration rows that belong to it:
//   <verb> [positional ...] [key=value ...]
// Quoted words keep their blanks; '#' starts a comment row.
struct ArtOptions
{
    juce::StringPairArray values;

    bool has (const juce::String& key) const                { return values.containsKey (key); }
    juce::String get (const juce::String& key, const juce::String& fallback = {}) const;
    float getFloat (const juce::String& key, float fallback) const;
    int getInt (const juce::String& key, int fallback) const;
    juce::Colour getColour (const juce::String& key, juce::Colour fallback) const;
};

struct ArtDecoration
{
    juce::String verb;
    juce::StringArray args;     // positional words, quotes removed
    ArtOptions options;
    int lineNumber = 0;

    float number (int index, float fallback = 0.0f) const;
};

struct ArtImage
{
    juce::String kind, name;
    int width = 0, height = 0;
    ArtOptions options;
    std::vector<ArtDecoration> decorations;
    int lineNumber = 0;

    int frames() const                  { return juce::jmax (1, options.getInt ("frames", 1)); }
    bool horizontal() const             { return options.get ("dir") == "h"; }
    int frameWidth() const              { return horizontal() ? width / frames() : width; }
    int frameHeight() const             { return horizontal() ? height : height / frames(); }
};

// Parses the text; on a malformed row returns false with a message naming it.
bool parseArtDescription (const juce::String& text, std::vector<ArtImage>& images, juce::String& error);

juce::Colour parseArtColour (const juce::String& text, juce::Colour fallback);
