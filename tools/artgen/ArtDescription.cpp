/*
 * Turns the text of an art description into a list of images with their decorations, and reads
 * typed values out of the options attached to both. parseArtDescription walks the rows once,
 * splitRow sorts the tokens of a row into words and options, and a decoration joins the image most
 * recently added. Option values stay text until a getter converts them, so a missing key gives the
 * caller's fallback at that point.
 */
#include "ArtDescription.h"

juce::Colour parseArtColour (const juce::String& text, juce::Colour fallback)
{
    auto t = text.trim();
    if (! t.startsWithChar ('#'))
        return fallback;

    auto hex = t.substring (1);
    // Six digits carry no alpha, so full opacity is put in front: #8f0000 becomes 0xff8f0000.
    // Eight digits are taken as they are, alpha first.
    if (hex.length() == 6)
        return juce::Colour ((juce::uint32) (0xff000000u | (juce::uint32) hex.getHexValue32()));
    if (hex.length() == 8)
        return juce::Colour ((juce::uint32) hex.getHexValue32());
    return fallback;
}

juce::String ArtOptions::get (const juce::String& key, const juce::String& fallback) const
{
    return has (key) ? values[key] : fallback;
}

float ArtOptions::getFloat (const juce::String& key, float fallback) const
{
    return has (key) ? values[key].getFloatValue() : fallback;
}

int ArtOptions::getInt (const juce::String& key, int fallback) const
{
    return has (key) ? values[key].getIntValue() : fallback;
}

juce::Colour ArtOptions::getColour (const juce::String& key, juce::Colour fallback) const
{
    return has (key) ? parseArtColour (values[key], fallback) : fallback;
}

float ArtDecoration::number (int index, float fallback) const
{
    // An index outside the words gives the fallback, so a decoration row may leave out trailing
    // numbers.
    return juce::isPositiveAndBelow (index, args.size()) ? args[index].getFloatValue() : fallback;
}

namespace
{
    // Splits a row into positional words and key=value options.
    void splitRow (const juce::String& row, juce::StringArray& words, ArtOptions& options)
    {
        juce::StringArray tokens;
        tokens.addTokens (row, " \t", "\"");
        tokens.removeEmptyStrings();

        for (auto& token : tokens)
        {
            // A token that opens with a quote or with '=' stays a word, so a quoted caption may
            // contain '=' without turning into an option.
            auto eq = token.indexOfChar ('=');
            if (eq > 0 && ! token.startsWithChar ('"'))
                options.values.set (token.substring (0, eq), token.substring (eq + 1).unquoted());
            else
                words.add (token.unquoted());
        }
    }
}

bool parseArtDescription (const juce::String& text, std::vector<ArtImage>& images, juce::String& error)
{
    juce::StringArray lines;
    lines.addLines (text);

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto& raw = lines[i];
        auto trimmed = raw.trim();
        if (trimmed.isEmpty() || trimmed.startsWithChar ('#'))
            continue;

        juce::StringArray words;
        ArtOptions options;
        splitRow (trimmed, words, options);

        // The indent that marks a decoration survives only in the untrimmed row; raw isn't empty
        // here because blank rows were skipped above.
        if (juce::CharacterFunctions::isWhitespace (raw[0]))
        {
            if (images.empty())
            {
                error = "line " + juce::String (i + 1) + ": decoration before any image";
                return false;
            }
            ArtDecoration d;
            d.verb = words[0];
            words.remove (0);
            d.args = words;
            d.options = options;
            d.lineNumber = i + 1;
            images.back().decorations.push_back (d);
            continue;
        }

        if (words.size() < 4 || words[2].getIntValue() <= 0 || words[3].getIntValue() <= 0)
        {
            error = "line " + juce::String (i + 1) + ": expected <kind> <name> <width> <height>";
            return false;
        }

        ArtImage image;
        image.kind = words[0];
        image.name = words[1];
        image.width = words[2].getIntValue();
        image.height = words[3].getIntValue();
        image.options = options;
        image.lineNumber = i + 1;

        // Frames are cut along the strip's length, which must divide evenly: 6400 rows at 64
        // frames give 100 each, 6401 is refused. frames() is at least 1, so the remainder is
        // defined.
        const int along = image.horizontal() ? image.width : image.height;
        if (along % image.frames() != 0)
        {
            error = "line " + juce::String (i + 1) + ": " + image.name + " does not divide into "
                    + juce::String (image.frames()) + " frames";
            return false;
        }
        images.push_back (image);
    }
    return true;
}
