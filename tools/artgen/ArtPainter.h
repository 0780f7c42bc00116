#pragma once

#include "ArtDescription.h"

// Draws the images of an art description. One drawing routine per kind; the
// look of a particular image comes only from its options and decorations.
class ArtPainter
{
public:
    ArtPainter (juce::Typeface::Ptr regular, juce::Typeface::Ptr bold);

    // The whole image (every frame of a strip). Kinds: window, panel, knob,
    // fader, selector, led, button, label. Returns an invalid image for an unknown kind.
    juce::Image paint (const ArtImage& image) const;

    // Kind "logo": an SVG document drawn in black (the window recolours it).
    juce::String paintSvg (const ArtImage& image) const;

    // The logo's outline, in image coordinates.
    juce::Path logoPath (const ArtImage& image) const;
    juce::Path logoPath (float height, const juce::String& text) const;

    static bool isSvgKind (const juce::String& kind)   { return kind == "logo"; }

private:
    juce::Font font (float height, bool bold) const;

    void paintWindow (juce::Graphics&, const ArtImage&) const;
    void paintPanel (juce::Graphics&, const ArtImage&) const;
    void paintDecorations (juce::Graphics&, const ArtImage&) const;
    void paintKnobFrame (juce::Graphics&, const ArtImage&, juce::Rectangle<float> frame, float proportion) const;
    void paintFaderFrame (juce::Graphics&, const ArtImage&, juce::Rectangle<float> frame, float proportion) const;
    void paintSelectorFrame (juce::Graphics&, const ArtImage&, juce::Rectangle<float> frame, int position) const;
    void paintLedFrame (juce::Graphics&, const ArtImage&, juce::Rectangle<float> frame, bool lit) const;
    void paintButton (juce::Graphics&, const ArtImage&) const;
    void paintLabel (juce::Graphics&, const ArtImage&) const;

    void paintScrew (juce::Graphics&, juce::Point<float> centre, float radius, float angle) const;
    void paintEngraved (juce::Graphics&, const juce::String& text, juce::Rectangle<float> area,
                        float height, bool bold, juce::Colour colour,
                        juce::Justification just = juce::Justification::centred) const;

    juce::Typeface::Ptr regular, bold;
};
