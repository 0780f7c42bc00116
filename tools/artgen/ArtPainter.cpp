/*
 * Draws a parsed art entry with JUCE graphics calls, as a bitmap through paint or as SVG text
 * through paintSvg. paint chooses a painter by the entry's kind; strip kinds are drawn one frame
 * at a time, each clipped to its own cell. Windows, panels and captions hand over to
 * paintDecorations at the end, which places their rows in design units and calls back into the
 * button, logo, screw and text painters. Shapes are built up in layers, so the order of fills
 * decides what stays visible. Random detail is seeded from constants or the entry's row number,
 * which makes repeated runs draw the same pattern.
 */
#include "ArtPainter.h"

using namespace juce;

namespace
{
    const Colour lightText { 0xffdcdcdc };
    // Angles are radians clockwise from twelve o'clock. The dial runs from -150 to +150 degrees
    // and leaves 60 degrees open at the bottom, so half way points straight up.
    constexpr float startAngle = -MathConstants<float>::pi * 150.0f / 180.0f;
    constexpr float sweepAngle =  MathConstants<float>::pi * 300.0f / 180.0f;

    // Screen y grows downwards, so the cosine is subtracted: angle 0 about (50, 50) with radius 10
    // gives (50, 40), and a quarter turn gives (60, 50).
    Point<float> polar (Point<float> c, float radius, float angle)
    {
        return { c.x + radius * std::sin (angle), c.y - radius * std::cos (angle) };
    }

    // Deterministic speckle so every build draws identical pixels.
    void addGrain (Image& image, Rectangle<int> area, int amount, int64 seed)
    {
        Random random (seed);
        // area has to lie inside the image, because its pixels are read and written in place.
        Image::BitmapData data (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                Image::BitmapData::readWrite);
        for (int y = 0; y < data.height; ++y)
            for (int x = 0; x < data.width; ++x)
            {
                auto c = data.getPixelColour (x, y);
                if (c.getAlpha() == 0)
                    continue;
                // An amount of 3 gives -3 to +3. One step is shared by red, green and blue, so the
                // speckle changes brightness with hardly any shift of hue, and the clamp keeps a
                // value such as 254 + 3 from wrapping round.
                const int d = random.nextInt (2 * amount + 1) - amount;
                auto adjust = [d] (uint8 v) { return (uint8) jlimit (0, 255, (int) v + d); };
                data.setPixelColour (x, y, Colour (adjust (c.getRed()), adjust (c.getGreen()),
                                                   adjust (c.getBlue()), c.getAlpha()));
            }
    }

    void fillSoftShadow (Graphics& g, Rectangle<float> r, float corner, float spread, float alpha)
    {
        // Six rounded rectangles shrink towards r and overlap, so the shade deepens inwards. With
        // alpha 0.5 the innermost area collects six layers of 0.083, about 0.41 altogether, while
        // the rim gets a single layer.
        for (int i = 6; i >= 1; --i)
        {
            const float grow = spread * (float) i / 6.0f;
            g.setColour (Colours::black.withAlpha (alpha / 6.0f));
            g.fillRoundedRectangle (r.expanded (grow), corner + grow);
        }
    }

    void fillEllipseShadow (Graphics& g, Point<float> c, float radius, float drop, float alpha)
    {
        // The discs go from 1.2 down to 1.025 times the radius. drop moves them down together, so
        // more of the shade shows below the round body drawn over them.
        for (int i = 8; i >= 1; --i)
        {
            const float rr = radius * (1.0f + 0.025f * (float) i);
            g.setColour (Colours::black.withAlpha (alpha / 8.0f));
            g.fillEllipse (c.x - rr, c.y - rr + drop, 2 * rr, 2 * rr);
        }
    }

    // Builds the symbol inside a unit square and then fits it to box. The result is an outline
    // meant for filling; an unknown name leaves it empty and draws nothing.
    Path iconPath (const String& icon, Rectangle<float> box)
    {
        Path p;
        const float w = box.getWidth(), h = box.getHeight();
        if (icon == "home")
        {
            p.startNewSubPath (0.5f, 0.0f);
            p.lineTo (1.0f, 0.45f); p.lineTo (0.85f, 0.45f); p.lineTo (0.85f, 1.0f);
            p.lineTo (0.6f, 1.0f);  p.lineTo (0.6f, 0.68f);  p.lineTo (0.4f, 0.68f);
            p.lineTo (0.4f, 1.0f);  p.lineTo (0.15f, 1.0f);  p.lineTo (0.15f, 0.45f);
            p.lineTo (0.0f, 0.45f); p.closeSubPath();
        }
        else if (icon == "up" || icon == "down")
        {
            p.addTriangle (0.5f, 0.1f, 1.0f, 0.85f, 0.0f, 0.85f);
            // The flip maps y to 0.95 - y, so the triangle between 0.1 and 0.85 turns over but
            // stays in the same band.
            if (icon == "down")
                p.applyTransform (AffineTransform::verticalFlip (0.95f));
        }
        else if (icon == "power")
        {
            Path arc;
            // The arc starts 0.65 radians after the top and stops 0.65 before it, which leaves the
            // gap the bar stands in.
            arc.addCentredArc (0.5f, 0.55f, 0.42f, 0.42f, 0.0f, 0.65f, MathConstants<float>::twoPi - 0.65f, true);
            PathStrokeType (0.13f, PathStrokeType::curved, PathStrokeType::rounded).createStrokedPath (p, arc);
            Path bar;
            bar.startNewSubPath (0.5f, 0.02f);
            bar.lineTo (0.5f, 0.5f);
            // createStrokedPath replaces the contents of its target, so the bar is stroked into a
            // path of its own and then added; stroking into p would wipe out the ring.
            Path barStroke;
            PathStrokeType (0.13f, PathStrokeType::curved, PathStrokeType::rounded).createStrokedPath (barStroke, bar);
            p.addPath (barStroke);
        }
        else if (icon == "reset")     // an open ring with an arrow head: go back to the start
        {
            Path arc;
            arc.addCentredArc (0.5f, 0.55f, 0.36f, 0.36f, 0.0f, 0.4f, MathConstants<float>::twoPi - 0.5f, true);
            PathStrokeType (0.12f, PathStrokeType::curved, PathStrokeType::rounded).createStrokedPath (p, arc);
            // Added after the stroking, which would have cleared it, and placed at the open left
            // end of the ring near the top.
            p.addTriangle (0.34f, 0.0f, 0.62f, 0.2f, 0.3f, 0.38f);
        }
        else if (icon == "random")    // two crossing arrows: shuffle
        {
            Path lines;
            lines.startNewSubPath (0.05f, 0.25f);
            lines.cubicTo (0.45f, 0.25f, 0.45f, 0.75f, 0.8f, 0.75f);
            lines.startNewSubPath (0.05f, 0.75f);
            lines.cubicTo (0.45f, 0.75f, 0.45f, 0.25f, 0.8f, 0.25f);
            PathStrokeType (0.1f, PathStrokeType::curved, PathStrokeType::rounded).createStrokedPath (p, lines);
            p.addTriangle (0.76f, 0.1f, 1.0f, 0.25f, 0.76f, 0.4f);
            p.addTriangle (0.76f, 0.6f, 1.0f, 0.75f, 0.76f, 0.9f);
        }
        // The shorter side sets the scale and the square is centred: a 20 x 10 box at the origin
        // gets a symbol 10 wide that starts at x = 5.
        p.applyTransform (AffineTransform::scale (jmin (w, h)).translated (box.getCentreX() - jmin (w, h) * 0.5f,
                                                                           box.getCentreY() - jmin (w, h) * 0.5f));
        return p;
    }
}

ArtPainter::ArtPainter (Typeface::Ptr r, Typeface::Ptr b) : regular (r), bold (b) {}

// Regular and bold fall back separately. With a loaded face the weight comes from the chosen
// typeface; without one JUCE's default font is asked for a bold or plain style.
Font ArtPainter::font (float height, bool isBold) const
{
    auto face = isBold ? bold : regular;
    return face != nullptr ? Font (face).withHeight (height) : Font (height, isBold ? Font::bold : Font::plain);
}

// Starts from a fully transparent image, so whatever a painter leaves uncovered stays clear. An
// unknown kind returns an invalid image, which the caller must test for; SVG entries go through
// paintSvg instead.
Image ArtPainter::paint (const ArtImage& art) const
{
    Image image (Image::ARGB, art.width, art.height, true);
    Graphics g (image);
    const auto& k = art.kind;

    // The grain is applied to the finished picture, so it covers the decorations as well as the
    // background.
    if (k == "window")       { paintWindow (g, art); addGrain (image, image.getBounds(), 3, 9300); }
    else if (k == "panel")   { paintPanel (g, art); }
    else if (k == "button")  { paintButton (g, art); }
    else if (k == "label")   { paintLabel (g, art); }
    else if (k == "caption") { paintDecorations (g, art); }   // a caption picture made of its decorations
    else if (k == "knob" || k == "fader" || k == "selector" || k == "led")
    {
        const int n = art.frames();
        // Lights a window drives with 1 - on show their lit picture first.
        const bool litFirst = art.options.get ("litfirst", "no") == "yes";
        for (int i = 0; i < n; ++i)
        {
            // Frame i starts at i times the frame's size along the strip. The painters get this
            // rectangle in strip coordinates and must position their parts from it, not from zero.
            const auto frame = art.horizontal()
                ? Rectangle<int> (i * art.frameWidth(), 0, art.frameWidth(), art.height).toFloat()
                : Rectangle<int> (0, i * art.frameHeight(), art.width, art.frameHeight()).toFloat();
            // The first frame stands for 0 and the last for 1, so 64 frames divide by 63. A single
            // frame takes 0 and avoids a division by zero.
            const float proportion = n > 1 ? (float) i / (float) (n - 1) : 0.0f;

            // Shadows and glows can reach past a frame; the clip keeps them out of the
            // neighbouring one, and the saved state lifts it again before the next turn.
            Graphics::ScopedSaveState save (g);
            g.reduceClipRegion (frame.toNearestInt());
            if (k == "knob")          paintKnobFrame (g, art, frame, proportion);
            else if (k == "fader")    paintFaderFrame (g, art, frame, proportion);
            else if (k == "selector") paintSelectorFrame (g, art, frame, i);
            else                      paintLedFrame (g, art, frame, litFirst ? i == 0 : i > 0);
        }
    }
    else
        return {};

    // Seeding with the row number gives panels on different rows different speckle. Moving a panel
    // to another row of the description therefore changes its pixels.
    if (k == "panel")
        addGrain (image, image.getBounds(), 2, art.lineNumber);
    return image;
}

//==============================================================================
void ArtPainter::paintEngraved (Graphics& g, const String& text, Rectangle<float> area, float height,
                                bool isBold, Colour colour, Justification just) const
{
    // Bold print gets wider letter spacing than regular, so a text changes width with its weight
    // by more than the glyphs themselves.
    auto f = font (height, isBold).withExtraKerningFactor (isBold ? 0.08f : 0.04f);
    g.setFont (f);
    // Dark print on a light face is lifted by a highlight, light print sunk by a shadow.
    const bool darkPrint = colour.getPerceivedBrightness() < 0.4f;
    // The offset copy goes first so that the print covers most of it and just an edge shows. The
    // default light grey 0xffdcdcdc is above the 0.4 limit and gets the shadow.
    g.setColour (darkPrint ? Colours::white.withAlpha (0.3f) : Colours::black.withAlpha (0.55f));
    g.drawText (text, area.translated (0.0f, darkPrint ? 1.0f : 1.5f), just, false);
    g.setColour (colour);
    g.drawText (text, area, just, false);
}

void ArtPainter::paintScrew (Graphics& g, Point<float> c, float r, float angle) const
{
    fillEllipseShadow (g, c, r, r * 0.25f, 0.6f);
    g.setGradientFill (ColourGradient (Colour (0xffe6e6e6), c.x - r, c.y - r, Colour (0xff5a5a5a), c.x + r, c.y + r, false));
    g.fillEllipse (c.x - r, c.y - r, 2 * r, 2 * r);
    g.setColour (Colours::black.withAlpha (0.5f));
    g.drawEllipse (c.x - r, c.y - r, 2 * r, 2 * r, 0.8f);
    Path slot;
    // Both bars of the cross are centred on (0, 0). The fill below rotates first and then moves
    // them to c; in the other order the cross would swing away from the screw.
    slot.addRectangle (-r * 0.75f, -r * 0.13f, r * 1.5f, r * 0.26f);
    slot.addRectangle (-r * 0.13f, -r * 0.75f, r * 0.26f, r * 1.5f);
    g.setColour (Colour (0xff2a2a2a));
    g.fillPath (slot, AffineTransform::rotation (angle).translated (c));
}

//==============================================================================
void ArtPainter::paintWindow (Graphics& g, const ArtImage& art) const
{
    const float w = (float) art.width, h = (float) art.height;
    const auto base = art.options.getColour ("colour", Colour (0xff1c1d1f));
    const float top = art.options.getFloat ("topbar", 96.0f);
    const float bottom = art.options.getFloat ("bottombar", 124.0f);

    // Each fillAll covers the whole window, so this gradient, the slats, the vignette and the bars
    // have to come in this order.
    g.setGradientFill (ColourGradient (base.brighter (0.15f), 0, 0, base.darker (0.4f), 0, h, false));
    g.fillAll();

    // Board slats behind the pages.
    for (float y = top; y < h - bottom; y += 64.0f)
    {
        // A dark line with a thin light one directly below it reads as a groove lit from above.
        // The loop starts under the top bar and stops at the bottom bar.
        g.setColour (Colours::black.withAlpha (0.35f));
        g.fillRect (0.0f, y, w, 2.0f);
        g.setColour (Colours::white.withAlpha (0.035f));
        g.fillRect (0.0f, y + 2.0f, w, 1.0f);
    }

    // The vignette centres on the part a window shows (visible=w,h, from the top left).
    auto shown = StringArray::fromTokens (art.options.get ("visible", String (w) + "," + String (h)), ",", "");
    // Centre of the shown part. The gradient's other point is the top left corner, which sets the
    // radius: visible=1200,800 gives the centre (600, 400) and full darkness about 721 pixels
    // away.
    const float cx = shown[0].getFloatValue() * 0.5f, cy = shown[1].getFloatValue() * 0.5f;
    ColourGradient vignette (Colours::transparentBlack, cx, cy, Colours::black.withAlpha (0.55f), 0, 0, true);
    g.setGradientFill (vignette);
    g.fillAll();

    // isTop tells which edge faces the middle of the window. The highlight, the dark edge and the
    // pinstripe are placed on that edge, the lower one for the top bar and the upper one for the
    // bottom bar.
    auto bar = [&] (Rectangle<float> r, bool isTop)
    {
        const auto c = art.options.getColour ("bar", Colour (0xff2a2c2f));
        g.setGradientFill (ColourGradient (c.brighter (0.12f), 0, r.getY(), c.darker (0.35f), 0, r.getBottom(), false));
        g.fillRect (r);
        g.setColour (Colours::white.withAlpha (0.12f));
        g.fillRect (r.getX(), isTop ? r.getBottom() - 2.0f : r.getY(), r.getWidth(), 1.0f);
        g.setColour (Colours::black.withAlpha (0.6f));
        g.fillRect (r.getX(), isTop ? r.getBottom() - 1.0f : r.getY() + 1.0f, r.getWidth(), 2.0f);
        // A thin red pinstripe, the family's accent.
        g.setColour (art.options.getColour ("accent", Colour (0xff8f0000)).withAlpha (0.9f));
        g.fillRect (r.getX(), isTop ? r.getBottom() - 5.0f : r.getY() + 4.0f, r.getWidth(), 2.0f);
    };
    // Drawn after the vignette, so the bars keep their own brightness.
    bar ({ 0, 0, w, top }, true);
    bar ({ 0, h - bottom, w, bottom }, false);

    paintDecorations (g, art);
}

// Lays down shadow, body, edges, screws and title in turn, with the decorations on top. The style
// "amp" gets a cabinet with an inner face plate, "pedal" a glossy body, and other values a brushed
// one.
void ArtPainter::paintPanel (Graphics& g, const ArtImage& art) const
{
    const auto bounds = Rectangle<float> (0, 0, (float) art.width, (float) art.height);
    const auto style = art.options.get ("style", "metal");
    const auto base = art.options.getColour ("colour", Colour (0xff3a3d41));
    // The default radius depends on the style, 30 for a pedal and 12 otherwise; radius= overrides
    // both.
    const float corner = art.options.getFloat ("radius", style == "pedal" ? 30.0f : 12.0f);
    // trimtop= leaves the top rows clear for a strip drawn under the panel.
    auto body = bounds.withTrimmedTop (art.options.getFloat ("trimtop", 0.0f))
                      .reduced (art.options.getFloat ("margin", 4.0f));

    // The margin round the body is what gives this shadow room. A smaller margin= cuts more of it
    // off at the image edge.
    fillSoftShadow (g, body.translated (0, 2), corner, 4.0f, 0.5f);

    if (style == "amp")
    {
        // Tolex cabinet with piping, brushed face plate inside.
        const auto tolex = art.options.getColour ("tolex", Colour (0xff151515));
        g.setColour (tolex);
        g.fillRoundedRectangle (body, corner);
        // Seeded from the row, so the cabinet's texture repeats from run to run.
        Random random (art.lineNumber);
        // The number of dots is fixed and doesn't follow the area, so a small cabinet looks more
        // densely grained than a large one.
        for (int i = 0; i < 9000; ++i)
        {
            g.setColour ((random.nextBool() ? Colours::white : Colours::black).withAlpha (0.06f));
            g.fillEllipse (body.getX() + random.nextFloat() * body.getWidth(),
                           body.getY() + random.nextFloat() * body.getHeight(), 2.5f, 2.5f);
        }
        g.setColour (art.options.getColour ("piping", Colour (0xffb9b2a0)));
        g.drawRoundedRectangle (body.reduced (14.0f), corner, 3.0f);

        auto face = body.reduced (art.options.getFloat ("facemargin", 40.0f));
        if (art.options.has ("face"))   // design coordinates, like the decorations
        {
            // The face moves with the origin but keeps its size: face=140,120,600,300 with
            // origin=100,100 is drawn at 40,20 and stays 600 x 300. It replaces the facemargin
            // rectangle completely.
            auto f = StringArray::fromTokens (art.options.get ("face"), ",", "");
            auto o = StringArray::fromTokens (art.options.get ("origin", "0,0"), ",", "");
            face = { f[0].getFloatValue() - o[0].getFloatValue(), f[1].getFloatValue() - o[1].getFloatValue(),
                     f[2].getFloatValue(), f[3].getFloatValue() };
        }
        g.setGradientFill (ColourGradient (base.brighter (0.25f), 0, face.getY(), base.darker (0.25f), 0, face.getBottom(), false));
        g.fillRoundedRectangle (face, 6.0f);
        // A seed one higher than the cabinet's, so the brush lines don't replay the random
        // sequence of the dots.
        Random lines (art.lineNumber + 1);
        // One line per pixel row, light or dark at random with an alpha between 0.025 and 0.055,
        // which gives a horizontal brushed finish.
        for (float y = face.getY(); y < face.getBottom(); y += 1.0f)
        {
            g.setColour ((lines.nextBool() ? Colours::white : Colours::black).withAlpha (0.025f + 0.03f * lines.nextFloat()));
            g.fillRect (face.getX(), y, face.getWidth(), 1.0f);
        }
        // Outlined after the brush lines so the edge isn't streaked by them.
        g.setColour (Colours::black.withAlpha (0.7f));
        g.drawRoundedRectangle (face, 6.0f, 2.0f);
        g.setColour (Colours::white.withAlpha (0.2f));
        g.drawLine (face.getX() + 6, face.getY() + 1.5f, face.getRight() - 6, face.getY() + 1.5f, 1.0f);
    }
    else
    {
        const bool glossy = style == "pedal";
        // The glossy body runs through a wider range of brightness than the brushed one, 0.35 up
        // and 0.45 down against 0.18 and 0.3.
        g.setGradientFill (ColourGradient (base.brighter (glossy ? 0.35f : 0.18f), 0, body.getY(),
                                           base.darker (glossy ? 0.45f : 0.3f), 0, body.getBottom(), false));
        g.fillRoundedRectangle (body, corner);

        if (! glossy)
        {
            Random lines (art.lineNumber);
            // The brush lines are plain rectangles across the body's full width; the rounded clip
            // keeps them out of the corners. It ends with this block, so the rims below are drawn
            // without it.
            Graphics::ScopedSaveState save (g);
            Path clip;
            clip.addRoundedRectangle (body, corner);
            g.reduceClipRegion (clip);
            for (float y = body.getY(); y < body.getBottom(); y += 1.0f)
            {
                g.setColour ((lines.nextBool() ? Colours::white : Colours::black).withAlpha (0.02f + 0.025f * lines.nextFloat()));
                g.fillRect (body.getX(), y, body.getWidth(), 1.0f);
            }
        }
        else
        {
            // Sheen across the painted enclosure.
            g.setGradientFill (ColourGradient (Colours::white.withAlpha (0.16f), body.getX(), body.getY(),
                                               Colours::transparentWhite, body.getCentreX(), body.getY() + body.getHeight() * 0.4f, false));
            // The same shape is filled again over the base. The sheen fades to nothing towards the
            // middle, and past that point the paint shows unchanged.
            g.fillRoundedRectangle (body, corner);
        }

        // The light rim sits 1.5 pixels inside the body and the dark one on its edge, which makes
        // the edge look bevelled.
        g.setColour (Colours::white.withAlpha (0.22f));
        g.drawRoundedRectangle (body.reduced (1.5f), corner, 1.5f);
        g.setColour (Colours::black.withAlpha (0.75f));
        g.drawRoundedRectangle (body, corner, 2.0f);

        if (art.options.get ("border", "yes") == "yes")
        {
            g.setColour (lightText.withAlpha (0.35f));
            // The border lies 14 pixels inside, so its corners are tightened by 8 to follow the
            // body; the floor of 2 keeps the radius positive on panels with small corners.
            g.drawRoundedRectangle (body.reduced (14.0f), jmax (2.0f, corner - 8.0f), 1.5f);
        }
    }

    if (art.options.get ("screws", "yes") == "yes")
    {
        // Measured from the image's edges, with the margin added: the defaults 16 + 4 put the
        // screws 20 pixels in from both sides, top and bottom.
        const float inset = art.options.getFloat ("screwinset", 16.0f) + body.getX();
        const float r = art.options.getFloat ("screwsize", 7.0f);
        // Each screw gets its own angle up to half a turn, drawn in the order of the list below;
        // reordering the corners would change which screw has which angle.
        Random random (art.lineNumber * 7);
        for (auto p : { Point<float> (inset, inset), Point<float> ((float) art.width - inset, inset),
                        Point<float> (inset, (float) art.height - inset), Point<float> ((float) art.width - inset, (float) art.height - inset) })
            paintScrew (g, p, r, random.nextFloat() * MathConstants<float>::pi);
    }

    if (art.options.has ("title"))
    {
        const float size = art.options.getFloat ("titlesize", 34.0f);
        // Image pixels, not design units, because the design transform isn't set until
        // paintDecorations.
        const float y = art.options.getFloat ("titley", 22.0f);
        paintEngraved (g, art.options.get ("title"), { 0.0f, y, (float) art.width, size * 1.3f },
                       size, true, art.options.getColour ("titlecolour", lightText));
        // Shown just under a title and never without one. With the defaults the title starts at 22
        // and the subtitle at 22 + 34 * 1.25 = 64.5, in print of size 17.
        if (art.options.has ("subtitle"))
            paintEngraved (g, art.options.get ("subtitle"), { 0.0f, y + size * 1.25f, (float) art.width, size * 0.7f },
                           size * 0.5f, false, lightText.withAlpha (0.7f));
    }

    paintDecorations (g, art);
}

// Rows are drawn in the order they were written, so a plate has to come before the text that lies
// on it. Verbs not handled here are passed over in silence; "control" rows are used by composePage
// instead. Missing numbers count as 0 unless a verb gives another fallback.
void ArtPainter::paintDecorations (Graphics& g, const ArtImage& art) const
{
    Point<float> origin;
    auto o = StringArray::fromTokens (art.options.get ("origin", "0,0"), ",", "");
    // Subtracted from positions before the scale below applies, so the origin is itself in design
    // units, the same rule composePage follows.
    origin = { o[0].getFloatValue(), o[1].getFloatValue() };

    // Pictures drawn at a multiple of the design size take decorations in
    // design units all the same.
    Graphics::ScopedSaveState designUnits (g);
    // Affects sizes as well as positions: at designscale=2 a line of width 2 comes out 4 pixels
    // thick. The saved state above undoes it when the method returns.
    g.addTransform (AffineTransform::scale (art.options.getFloat ("designscale", 1.0f)));

    for (const auto& d : art.decorations)
    {
        const auto& opt = d.options;
        // first is the index of x among the row's words, not counting the verb. Verbs that begin
        // with a text word pass 1, the others 0. Just x and y are moved by the origin; width and
        // height are lengths.
        auto rect = [&] (int first) {
            return Rectangle<float> (d.number (first) - origin.x, d.number (first + 1) - origin.y,
                                     d.number (first + 2), d.number (first + 3));
        };
        const auto colour = opt.getColour ("colour", lightText);
        const float size = opt.getFloat ("size", 22.0f);
        // Bold is the default, and a weight= other than "bold" selects the regular face.
        const bool isBold = opt.get ("weight", "bold") == "bold";

        if (d.verb == "text")
        {
            auto just = opt.get ("just") == "left"  ? Justification::centredLeft
                      : opt.get ("just") == "right" ? Justification::centredRight : Justification::centred;
            paintEngraved (g, d.args[0], rect (1), size, isBold, colour, just);
        }
        else if (d.verb == "caption")   // text centred below (or above) a control's rectangle
        {
            auto r = rect (1);
            const float gap = opt.getFloat ("gap", 4.0f);
            // The area reaches 40 units past the control on both sides, so a label may be wider
            // than its control: a control 60 wide gets 140 for its text. In both positions gap is
            // the distance between the control and this area.
            auto area = opt.get ("at") == "above"
                ? Rectangle<float> (r.getX() - 40, r.getY() - gap - size * 1.3f, r.getWidth() + 80, size * 1.3f)
                : Rectangle<float> (r.getX() - 40, r.getBottom() + gap, r.getWidth() + 80, size * 1.3f);
            paintEngraved (g, d.args[0], area, size, isBold, colour);
        }
        else if (d.verb == "plate" || d.verb == "display")
        {
            auto r = rect (0);
            const float corner = opt.getFloat ("radius", 8.0f);
            const bool screen = d.verb == "display";
            // A plate's default fill is black at about a quarter opacity, so the panel shows
            // through it; a display is opaque.
            const auto fill = opt.getColour ("fill", screen ? Colour (0xff0d0f10) : Colour (0x40000000));
            g.setColour (fill);
            g.fillRoundedRectangle (r, corner);
            g.setColour (Colours::black.withAlpha (0.6f));
            g.drawRoundedRectangle (r, corner, 2.0f);
            g.setColour (Colours::white.withAlpha (0.14f));
            // A light line just below the lower edge makes the plate look let into the surface.
            g.drawLine (r.getX() + corner, r.getBottom() + 1.0f, r.getRight() - corner, r.getBottom() + 1.0f, 1.0f);
            if (screen)
            {
                g.setGradientFill (ColourGradient (Colours::white.withAlpha (0.06f), r.getX(), r.getY(),
                                                   Colours::transparentWhite, r.getX(), r.getCentreY(), false));
                g.fillRoundedRectangle (r.reduced (3.0f), corner);
            }
        }
        else if (d.verb == "logo")      // the maker's logo fitted into a rectangle
        {
            auto r = rect (0);
            auto path = logoPath (r.getHeight(), opt.get ("text", "SONDERIK"));
            // The width of the outline depends on the text and the font, so it is measured and
            // fitted afterwards. Proportions are kept, and spare width is left on the right.
            path.applyTransform (path.getTransformToScaleToFit (r, true, Justification::centredLeft));
            g.setColour (colour);
            g.fillPath (path);
        }
        else if (d.verb == "screw")
        {
            // Here size= is the screw's radius with a default of 7, not the text size read above.
            // The third number is the angle in radians.
            paintScrew (g, { d.number (0) - origin.x, d.number (1) - origin.y }, opt.getFloat ("size", 7.0f), d.number (2, 0.6f));
        }
        else if (d.verb == "line")
        {
            // The alpha multiplies whatever the colour already has. The four numbers are two end
            // points, so the origin is taken off both, unlike a rectangle's size.
            g.setColour (colour.withMultipliedAlpha (opt.getFloat ("alpha", 0.5f)));
            g.drawLine (d.number (0) - origin.x, d.number (1) - origin.y, d.number (2) - origin.x, d.number (3) - origin.y,
                        opt.getFloat ("width", 2.0f));
        }
        else if (d.verb == "scale")     // end numbers of a knob's dial, outside its frame
        {
            auto r = rect (0);
            auto labels = StringArray::fromTokens (opt.get ("labels", "0|10"), "|", "");
            // Puts the label centres outside the control: an 80 x 80 dial with size 20 gives 40 +
            // 11 = 51 from its centre.
            const float radius = jmin (r.getWidth(), r.getHeight()) * 0.5f + size * 0.55f;
            for (int i = 0; i < labels.size(); ++i)
            {
                // Labels are spread evenly over the knob's own sweep: "0|5|10" puts 0 at -150
                // degrees, 5 at the top and 10 at +150. A single label sits at the start of the
                // dial.
                const float t = labels.size() > 1 ? (float) i / (float) (labels.size() - 1) : 0.0f;
                auto p = polar (r.getCentre(), radius, startAngle + t * sweepAngle);
                paintEngraved (g, labels[i], Rectangle<float> (size * 3.0f, size * 1.2f).withCentre (p),
                               size, false, colour.withAlpha (0.8f));
            }
        }
        else if (d.verb == "faderscale")  // tick marks and labels beside a fader's travel
        {
            auto r = rect (0);
            auto labels = StringArray::fromTokens (opt.get ("labels", ""), "|", "");
            const int ticks = opt.getInt ("ticks", 11);
            // Distance from the rectangle's ends to the first and last mark. It has to match the
            // inset of the drawn fader's travel for the marks to meet the cap's end positions.
            const float margin = opt.getFloat ("travelmargin", 18.0f);
            for (int i = 0; i < ticks; ++i)
            {
                // A rectangle at y = 0, 200 high, with margin 18 and 11 ticks leaves 164 between
                // the ends, so the marks stand at 18, 34.4 and so on down to 182.
                const float y = r.getY() + margin + (r.getHeight() - 2 * margin) * (float) i / (float) (ticks - 1);
                // The two ends and the tick at index ticks / 2 are longer; with 11 ticks that is
                // the sixth.
                const float len = (i == 0 || i == ticks - 1 || i == ticks / 2) ? 9.0f : 5.0f;
                g.setColour (colour.withAlpha (0.6f));
                g.fillRect (r.getX() - len - 3, y - 0.75f, len, 1.5f);
                g.fillRect (r.getRight() + 3, y - 0.75f, len, 1.5f);
            }
            for (int i = 0; i < labels.size(); ++i)
            {
                // Spaced by the number of labels, not ticks, and listed from the top down: three
                // labels beside 11 ticks meet the first, sixth and last. jmax covers a single
                // label, which would otherwise divide by zero.
                const float y = r.getY() + margin + (r.getHeight() - 2 * margin) * (float) i / (float) jmax (1, labels.size() - 1);
                // The box ends 16 units left of the control and the longest tick reaches 12, so 4
                // units stay free between them.
                paintEngraved (g, labels[i], { r.getX() - 60.0f, y - size * 0.6f, 44.0f, size * 1.2f },
                               size, false, colour.withAlpha (0.75f), Justification::centredRight);
            }
        }
        else if (d.verb == "badge")
        {
            auto r = rect (1);
            // Without fill= a badge is red; its text is bold whatever weight= says.
            g.setColour (opt.getColour ("fill", Colour (0xff8f0000)));
            g.fillRoundedRectangle (r, 4.0f);
            g.setColour (Colours::black.withAlpha (0.6f));
            g.drawRoundedRectangle (r, 4.0f, 1.5f);
            paintEngraved (g, d.args[0], r, size, true, colour);
        }
        else if (d.verb == "icon")      // a drawn symbol under a control that is only a hit area
        {
            auto r = rect (0);
            // A faint copy one unit lower goes first and serves as the symbol's shadow.
            g.setColour (Colours::black.withAlpha (0.35f));
            g.fillPath (iconPath (opt.get ("name", "power"), r.translated (0.0f, 1.0f)));
            g.setColour (colour);
            g.fillPath (iconPath (opt.get ("name", "power"), r));
        }
        else if (d.verb == "switch")    // artwork for a control that is only a hit area
        {
            auto r = rect (0);
            // paintButton draws from (0, 0) and takes its size and options from an ArtImage, so a
            // temporary one is filled in. The row's own options, such as style= and state=, reach
            // the button this way.
            ArtImage button;
            button.kind = "button";
            button.width = jmax (1, roundToInt (r.getWidth()));
            button.height = jmax (1, roundToInt (r.getHeight()));
            button.options = opt;
            Image img (Image::ARGB, button.width, button.height, true);
            {
                // This Graphics ends with the inner block, so the drawing into img is finished
                // before img is used as a source.
                Graphics bg (img);
                paintButton (bg, button);
            }
            g.drawImageAt (img, roundToInt (r.getX()), roundToInt (r.getY()));
        }
        else if (d.verb == "grille")    // woven speaker cloth
        {
            auto r = rect (0);
            Graphics::ScopedSaveState save (g);
            // The threads overshoot the rectangle at both sides and rely on this clip to be cut
            // off.
            g.reduceClipRegion (r.toNearestInt());
            g.setColour (opt.getColour ("fill", Colour (0xff1f1d1a)));
            g.fillRect (r);
            const auto thread = opt.getColour ("thread", Colour (0xff8a8170));
            // A thread moves sideways by the full height as it goes down, so the first has to
            // start one height to the left or a corner would stay bare. A 300 x 100 grille gets 80
            // crossing pairs.
            for (float t = -r.getHeight(); t < r.getWidth(); t += 5.0f)
            {
                g.setColour (thread.withAlpha (0.22f));
                g.drawLine (r.getX() + t, r.getY(), r.getX() + t + r.getHeight(), r.getBottom(), 1.6f);
                g.setColour (Colours::black.withAlpha (0.25f));
                g.drawLine (r.getX() + t + r.getHeight(), r.getY(), r.getX() + t, r.getBottom(), 1.6f);
            }
            // Shades the top 40 units as if the frame stood out; below that the gradient is clear
            // and changes nothing.
            g.setGradientFill (ColourGradient (Colours::black.withAlpha (0.5f), r.getX(), r.getY(),
                                               Colours::transparentBlack, r.getX(), r.getY() + 40.0f, false));
            g.fillRect (r);
            g.setColour (Colours::black);
            g.drawRect (r, 2.0f);
        }
        else if (d.verb == "hole")      // dark socket around a lamp or switch
        {
            // grow is added on each side, so a 20 x 20 lamp gets a hole 28 across by default.
            auto r = rect (0).expanded (opt.getFloat ("grow", 4.0f));
            g.setColour (Colours::black.withAlpha (0.55f));
            g.fillEllipse (r);
            g.setColour (Colours::white.withAlpha (0.15f));
            g.drawEllipse (r, 1.2f);
        }
    }
}

//==============================================================================
void ArtPainter::paintKnobFrame (Graphics& g, const ArtImage& art, Rectangle<float> frame, float p) const
{
    // Built from the outside in: scale and arc, shadow, skirt, cap, pointer. The knurls and the
    // pointer turn with the angle while the shading stays put, so the light seems to come from one
    // place through the whole strip.
    const auto& o = art.options;
    const auto c = frame.getCentre();
    // One pixel less than half the shorter side, which leaves room for smoothed edges inside the
    // frame.
    const float R = jmin (frame.getWidth(), frame.getHeight()) * 0.5f - 1.0f;
    const bool withScale = o.get ("scale", "yes") == "yes";
    // Without a scale the body may fill the frame: at 100 x 100, R is 49 and the body's radius
    // 36.3 with a scale or 44.1 without.
    const float rb = R * (withScale ? o.getFloat ("bodyratio", 0.74f) : 0.9f);
    const float angle = startAngle + p * sweepAngle;
    const int ticks = o.getInt ("ticks", 11);

    if (withScale)
    {
        const auto tickColour = o.getColour ("tickcolour", lightText);
        for (int i = 0; i < ticks; ++i)
        {
            const float a = startAngle + sweepAngle * (float) i / (float) (ticks - 1);
            // The middle tick is emphasised just for the standard 11, where index 5 lies exactly
            // at the top.
            const bool major = i == 0 || i == ticks - 1 || (ticks == 11 && i == 5);
            g.setColour (tickColour.withAlpha (major ? 0.95f : 0.65f));
            // Long and short ticks end on the same outer circle; the longer ones start nearer the
            // body.
            Line<float> line (polar (c, R * (major ? 0.84f : 0.87f), a), polar (c, R * 0.98f, a));
            g.drawLine (line, jmax (1.2f, R * (major ? 0.045f : 0.03f)));
        }
        // Lit arc: how far the knob is turned, in the family's red.
        if (o.has ("arc") && p > 0.0f)
        {
            // Runs at 0.8 R, between the default body at 0.74 R and the ticks from 0.84 R, so a
            // larger bodyratio would cover it. The option both turns the arc on and names its
            // colour; a value that isn't a colour gives the default red.
            Path arc;
            arc.addCentredArc (c.x, c.y, R * 0.8f, R * 0.8f, 0.0f, startAngle, angle, true);
            g.setColour (o.getColour ("arc", Colour (0xff8f0000)));
            g.strokePath (arc, PathStrokeType (jmax (1.5f, R * 0.035f)));
        }
    }

    fillEllipseShadow (g, c, rb, rb * 0.09f, 0.7f);

    // Knurled skirt.
    const auto skirt = o.getColour ("body", Colour (0xff1e1e20));
    g.setGradientFill (ColourGradient (skirt.brighter (0.5f), c.x - rb, c.y - rb, skirt.darker (0.6f), c.x + rb, c.y + rb, false));
    g.fillEllipse (c.x - rb, c.y - rb, 2 * rb, 2 * rb);
    const int knurls = o.getInt ("knurls", 36);
    for (int i = 0; i < knurls; ++i)
    {
        // Starting at the pointer's angle makes the knurls turn with the knob. The default 36
        // stand 10 degrees apart.
        const float a = angle + MathConstants<float>::twoPi * (float) i / (float) knurls;
        g.setColour (Colours::black.withAlpha (0.45f));
        g.drawLine (Line<float> (polar (c, rb * 0.82f, a), polar (c, rb * 0.99f, a)), jmax (0.8f, rb * 0.03f));
        g.setColour (Colours::white.withAlpha (0.08f));
        // A pale line slightly clockwise of the dark one gives the groove a lit edge.
        g.drawLine (Line<float> (polar (c, rb * 0.82f, a + 0.04f), polar (c, rb * 0.99f, a + 0.04f)), jmax (0.6f, rb * 0.02f));
    }
    g.setColour (Colours::black.withAlpha (0.8f));
    g.drawEllipse (c.x - rb, c.y - rb, 2 * rb, 2 * rb, jmax (1.0f, rb * 0.02f));

    // Cap: metal brushed rings or painted, lit from the top left.
    const float rc = rb * o.getFloat ("capratio", 0.78f);
    const auto cap = o.getColour ("cap", Colour (0xffb9b9b9));
    g.setGradientFill (ColourGradient (cap.brighter (0.45f), c.x - rc * 0.7f, c.y - rc, cap.darker (0.55f), c.x + rc * 0.5f, c.y + rc, false));
    g.fillEllipse (c.x - rc, c.y - rc, 2 * rc, 2 * rc);
    if (o.get ("capstyle", "metal") == "metal")
        for (float r = rc * 0.12f; r < rc; r += jmax (1.0f, rc / 24.0f))
        {
            // The tint depends on the ring's radius alone, so the cap shows the same rings in each
            // frame and they don't flicker as the knob turns.
            g.setColour ((((int) (r * 7.0f)) % 2 == 0 ? Colours::white : Colours::black).withAlpha (0.05f));
            g.drawEllipse (c.x - r, c.y - r, 2 * r, 2 * r, 0.7f);
        }
    // A round highlight up and to the left of the centre, faded out at 0.8 rc. Filling the whole
    // cap with it is harmless beyond that, where it is clear.
    ColourGradient spec (Colours::white.withAlpha (0.35f), c.x - rc * 0.35f, c.y - rc * 0.45f,
                         Colours::transparentWhite, c.x - rc * 0.35f + rc * 0.8f, c.y - rc * 0.45f, true);
    g.setGradientFill (spec);
    g.fillEllipse (c.x - rc, c.y - rc, 2 * rc, 2 * rc);
    g.setColour (Colours::black.withAlpha (0.55f));
    g.drawEllipse (c.x - rc, c.y - rc, 2 * rc, 2 * rc, jmax (0.8f, rc * 0.03f));

    // Pointer over cap and skirt.
    const float pw = jmax (2.0f, rb * o.getFloat ("pointerwidth", 0.09f));
    // Begins on the cap, away from its centre, and ends just short of the skirt's edge.
    Line<float> pointer (polar (c, rc * o.getFloat ("pointerstart", 0.3f), angle), polar (c, rb * 0.96f, angle));
    Path pp;
    pp.addLineSegment (pointer, pw);
    // Two pixels thicker than the pointer, which leaves a dark rim of one pixel round it once the
    // pointer is drawn on top.
    PathStrokeType outline (pw + 2.0f, PathStrokeType::curved, PathStrokeType::rounded);
    Path outer;
    outline.createStrokedPath (outer, [&] { Path l; l.startNewSubPath (pointer.getStart()); l.lineTo (pointer.getEnd()); return l; }());
    g.setColour (Colours::black.withAlpha (0.45f));
    g.fillPath (outer);
    g.setColour (o.getColour ("pointer", Colours::white));
    g.strokePath ([&] { Path l; l.startNewSubPath (pointer.getStart()); l.lineTo (pointer.getEnd()); return l; }(),
                  PathStrokeType (pw, PathStrokeType::curved, PathStrokeType::rounded));
}

void ArtPainter::paintFaderFrame (Graphics& g, const ArtImage& art, Rectangle<float> frame, float p) const
{
    const auto& o = art.options;
    const float w = frame.getWidth();
    // A capwidth= wider than the frame is held to leave a pixel on both sides.
    const float capW = jmin (w - 2.0f, o.getFloat ("capwidth", w * 0.9f));
    // The default follows the width between limits: a 30 pixel frame gets 36, and a 50 pixel one
    // would get 60 but stops at 40.
    const float capH = o.getFloat ("capheight", jlimit (16.0f, 40.0f, w * 1.2f));
    // These are the cap's centre positions at the two ends, drawn in by half its height and 2
    // pixels so the whole cap stays inside. A frame 200 high with a 36 high cap travels from 20 to
    // 180.
    const float top = frame.getY() + capH * 0.5f + 2.0f, bottom = frame.getBottom() - capH * 0.5f - 2.0f;
    const float cx = frame.getCentreX();

    const float slotW = jmax (4.0f, w * 0.16f);
    // Four pixels longer than the travel at both ends, so the slot's rounded ends lie outside the
    // range of cap centres.
    Rectangle<float> slot (cx - slotW * 0.5f, top - 4.0f, slotW, bottom - top + 8.0f);
    g.setColour (Colour (0xff070707));
    g.fillRoundedRectangle (slot, slotW * 0.5f);
    g.setColour (Colours::white.withAlpha (0.18f));
    g.drawRoundedRectangle (slot.expanded (0.5f), slotW * 0.5f, 1.0f);

    // Narrower faders have no printed marks; a faderscale decoration can put them beside the
    // strip.
    if (w >= 40.0f)
        for (int i = 0; i < 11; ++i)
        {
            const float y = top + (bottom - top) * (float) i / 10.0f;
            // Marks 0, 5 and 10 are longer and brighter, so the ends and the middle stand out.
            const float len = (i % 5 == 0) ? w * 0.16f : w * 0.09f;
            g.setColour (lightText.withAlpha (i % 5 == 0 ? 0.8f : 0.5f));
            g.fillRect (frame.getX() + 2.0f, y - 0.75f, len, 1.5f);
            g.fillRect (frame.getRight() - 2.0f - len, y - 0.75f, len, 1.5f);
        }

    // Proportion 0 is at the bottom: for a travel from 20 to 180, p = 0.25 puts the centre at 140.
    const float cy = bottom - p * (bottom - top);
    Rectangle<float> capRect (cx - capW * 0.5f, cy - capH * 0.5f, capW, capH);
    fillSoftShadow (g, capRect.translated (0, 3), 3.0f, 3.0f, 0.7f);
    const auto cap = o.getColour ("cap", Colour (0xff2c2c2e));
    g.setGradientFill (ColourGradient (cap.brighter (0.6f), 0, capRect.getY(), cap.darker (0.5f), 0, capRect.getBottom(), false));
    g.fillRoundedRectangle (capRect, 3.0f);
    for (int i = 1; i < 4; ++i)   // grip ridges
    {
        // Three ridges at quarter heights, each a dark row above a light one. The pointer line
        // below is drawn afterwards, over the middle ridge.
        const float y = capRect.getY() + capH * (float) i / 4.0f;
        g.setColour (Colours::black.withAlpha (0.5f));
        g.fillRect (capRect.getX() + 2, y - 1.5f, capW - 4, 1.0f);
        g.setColour (Colours::white.withAlpha (0.12f));
        g.fillRect (capRect.getX() + 2, y - 0.5f, capW - 4, 1.0f);
    }
    g.setColour (o.getColour ("pointer", Colours::white));
    g.fillRect (capRect.getX() + 1.0f, cy - 1.0f, capW - 2.0f, 2.0f);
    g.setColour (Colours::black.withAlpha (0.8f));
    g.drawRoundedRectangle (capRect, 3.0f, 1.0f);
}

void ArtPainter::paintSelectorFrame (Graphics& g, const ArtImage& art, Rectangle<float> frame, int position) const
{
    const int positions = art.frames();
    const float w = frame.getWidth();
    // The sides are drawn in by 22 percent of the width, which leaves the left strip free for the
    // lamps.
    auto plate = frame.reduced (w * 0.22f, 4.0f);
    g.setColour (Colour (0xff0b0b0c));
    g.fillRoundedRectangle (plate, 6.0f);
    g.setColour (Colours::white.withAlpha (0.15f));
    g.drawRoundedRectangle (plate, 6.0f, 1.2f);

    // Equal steps inside a 4 pixel inset: a frame 128 high has a plate of 120, and four positions
    // get 28 each.
    const float step = (plate.getHeight() - 8.0f) / (float) positions;
    // Counts upwards, so position 0 is the lowest. In that example the centres lie 18, 46, 74 and
    // 102 above the plate's bottom.
    auto slotCentre = [&] (int k) { return plate.getBottom() - 4.0f - step * ((float) k + 0.5f); };

    for (int k = 0; k < positions; ++k)
    {
        const float y = slotCentre (k);
        const bool on = k == position;
        const float r = jmax (2.5f, w * 0.045f);
        const float x = frame.getX() + w * 0.1f;
        if (on)
        {
            // The glow goes down before the lamp so the lamp stays crisp; it fades out at three
            // times the lamp's radius.
            g.setGradientFill (ColourGradient (Colour (0xffff4a3a).withAlpha (0.7f), x, y, Colour (0x00ff0000), x + r * 3, y, true));
            g.fillEllipse (x - r * 3, y - r * 3, r * 6, r * 6);
        }
        g.setColour (on ? Colour (0xffff5040) : Colour (0xff3a0e0c));
        g.fillEllipse (x - r, y - r, 2 * r, 2 * r);
    }

    // Uses 84 percent of a step, so levers in neighbouring frames don't touch the same rows and
    // the movement stays visible.
    Rectangle<float> lever (plate.getX() + 4.0f, slotCentre (position) - step * 0.42f, plate.getWidth() - 8.0f, step * 0.84f);
    fillSoftShadow (g, lever.translated (0, 2), 4.0f, 3.0f, 0.7f);
    g.setGradientFill (ColourGradient (Colour (0xffeeeeee), 0, lever.getY(), Colour (0xff6b6b6b), 0, lever.getBottom(), false));
    g.fillRoundedRectangle (lever, 4.0f);
    for (int i = 1; i < 5; ++i)
    {
        const float y = lever.getY() + lever.getHeight() * (float) i / 5.0f;
        g.setColour (Colours::black.withAlpha (0.3f));
        g.fillRect (lever.getX() + 4, y, lever.getWidth() - 8, 1.0f);
    }
    g.setColour (Colours::black.withAlpha (0.7f));
    g.drawRoundedRectangle (lever, 4.0f, 1.0f);
}

void ArtPainter::paintLedFrame (Graphics& g, const ArtImage& art, Rectangle<float> frame, bool lit) const
{
    const auto colour = art.options.getColour ("colour", Colour (0xffff2a1a));
    const auto c = frame.getCentre();
    const float R = jmin (frame.getWidth(), frame.getHeight()) * 0.5f - 0.5f;
    // Below this size a metal ring would leave too little lens: a 25 pixel lamp gives R = 12 and
    // just gets one. Smaller lamps have a plain dark surround and a proportionally larger lens.
    const bool bezel = R >= 12.0f;
    const float lens = R * (bezel ? 0.58f : 0.78f);

    if (bezel)
    {
        g.setGradientFill (ColourGradient (Colour (0xffe0e0e0), c.x - R, c.y - R, Colour (0xff3c3c3c), c.x + R, c.y + R, false));
        g.fillEllipse (c.x - R * 0.86f, c.y - R * 0.86f, R * 1.72f, R * 1.72f);
        g.setColour (Colours::black.withAlpha (0.7f));
        g.drawEllipse (c.x - R * 0.86f, c.y - R * 0.86f, R * 1.72f, R * 1.72f, 1.0f);
        g.setColour (Colour (0xff101010));
        g.fillEllipse (c.x - lens * 1.12f, c.y - lens * 1.12f, lens * 2.24f, lens * 2.24f);
    }
    else
    {
        g.setColour (Colour (0xff0c0c0c));
        g.fillEllipse (c.x - R * 0.98f, c.y - R * 0.98f, R * 1.96f, R * 1.96f);
    }

    // Both branches end by setting the gradient that the lens is filled with after them, so a fill
    // placed between here and that ellipse must not change it. The lit branch first spreads a glow
    // out to R over the surround.
    if (lit)
    {
        g.setGradientFill (ColourGradient (colour.withAlpha (0.75f), c.x, c.y, colour.withAlpha (0.0f), c.x + R, c.y, true));
        g.fillEllipse (c.x - R, c.y - R, 2 * R, 2 * R);
        g.setGradientFill (ColourGradient (Colours::white.interpolatedWith (colour, 0.35f), c.x, c.y,
                                           colour, c.x + lens, c.y, true));
    }
    else
        g.setGradientFill (ColourGradient (colour.darker (1.6f), c.x, c.y - lens * 0.3f, colour.darker (3.5f), c.x + lens, c.y, true));

    g.fillEllipse (c.x - lens, c.y - lens, 2 * lens, 2 * lens);
    // The reflection is drawn in both states and is merely brighter when lit, so a dark lamp still
    // looks like glass.
    g.setColour (Colours::white.withAlpha (lit ? 0.55f : 0.25f));
    g.fillEllipse (c.x - lens * 0.55f, c.y - lens * 0.65f, lens * 0.6f, lens * 0.4f);
}

//==============================================================================
void ArtPainter::paintButton (Graphics& g, const ArtImage& art) const
{
    // One picture holds one state, chosen by state=on; the pair for a button needs two entries.
    // Without style= it is a footswitch, and a style not named below ends in the pad branch.
    const auto& o = art.options;
    const bool on = o.get ("state") == "on";
    const auto style = o.get ("style", "footswitch");
    const auto bounds = Rectangle<float> (0, 0, (float) art.width, (float) art.height);
    const auto c = bounds.getCentre();
    const auto lit = o.getColour ("lit", Colour (0xffd0281a));

    if (style == "footswitch")
    {
        const float R = jmin (bounds.getWidth(), bounds.getHeight()) * 0.5f - 2.0f;
        fillEllipseShadow (g, c, R * 0.92f, R * 0.08f, 0.7f);
        Path hex;
        // Turned by 30 degrees against the toggle's nut, which uses the same six sides at angle 0.
        hex.addPolygon (c, 6, R * 0.95f, MathConstants<float>::pi / 6.0f);
        g.setGradientFill (ColourGradient (Colour (0xffdedede), c.x - R, c.y - R, Colour (0xff4a4a4a), c.x + R, c.y + R, false));
        g.fillPath (hex);
        g.setColour (Colours::black.withAlpha (0.6f));
        g.strokePath (hex, PathStrokeType (1.2f));
        // Pressed is shown by a smaller cap, a shadow without its 2 pixel drop and a darker face.
        // In a 64 x 64 picture R is 30 and the cap's radius goes from 18 to 16.8.
        const float rd = R * (on ? 0.56f : 0.6f);
        g.setColour (Colours::black.withAlpha (0.5f));
        g.fillEllipse (c.x - rd * 1.08f, c.y - rd * 1.08f + (on ? 0.0f : 2.0f), rd * 2.16f, rd * 2.16f);
        g.setGradientFill (ColourGradient (Colours::white, c.x - rd * 0.4f, c.y - rd * 0.5f,
                                           on ? Colour (0xff7a7a7a) : Colour (0xff8f8f8f), c.x + rd, c.y + rd, true));
        g.fillEllipse (c.x - rd, c.y - rd, 2 * rd, 2 * rd);
        if (on)
        {
            g.setColour (Colours::black.withAlpha (0.18f));
            g.fillEllipse (c.x - rd, c.y - rd, 2 * rd, 2 * rd);
        }
        g.setColour (Colours::black.withAlpha (0.5f));
        g.drawEllipse (c.x - rd, c.y - rd, 2 * rd, 2 * rd, 1.0f);

        if (o.has ("lamp"))     // status lamp above the switch, lit while on
        {
            // The option's value is the lamp's radius. The centre lies 4 pixels further down, so
            // lamp=10 puts it at y = 14 and the dark ring, 3 wider, starts at y = 1.
            const float lr = o.getFloat ("lamp", 10.0f);
            const Point<float> l (c.x, lr + 4.0f);
            g.setColour (Colours::black.withAlpha (0.6f));
            g.fillEllipse (l.x - lr - 3, l.y - lr - 3, 2 * lr + 6, 2 * lr + 6);
            g.setGradientFill (ColourGradient (on ? lit.brighter (0.8f) : lit.darker (0.85f), l.x - lr * 0.3f, l.y - lr * 0.3f,
                                               on ? lit : lit.darker (2.2f), l.x + lr, l.y + lr, true));
            g.fillEllipse (l.x - lr, l.y - lr, 2 * lr, 2 * lr);
            if (on)
            {
                // The glow is drawn over the lamp and reaches 2.6 radii, past the top of the
                // picture, where it is cut off.
                g.setGradientFill (ColourGradient (lit.withAlpha (0.45f), l.x, l.y, lit.withAlpha (0.0f), l.x + lr * 2.6f, l.y, true));
                g.fillEllipse (l.x - lr * 2.6f, l.y - lr * 2.6f, lr * 5.2f, lr * 5.2f);
            }
        }
    }
    else if (style == "rocker")
    {
        // The layers are housing, face and lettering, with the face 12 pixels inside the picture:
        // 4 for the shadow's room and 8 for the housing.
        auto housing = bounds.reduced (4.0f);
        fillSoftShadow (g, housing.translated (0, 2), 8.0f, 3.0f, 0.7f);
        g.setColour (Colour (0xff0e0e0e));
        g.fillRoundedRectangle (housing, 8.0f);
        g.setColour (Colours::white.withAlpha (0.2f));
        g.drawRoundedRectangle (housing, 8.0f, 1.2f);
        auto face = housing.reduced (8.0f);
        const auto faceColour = on ? lit : Colour (0xff2a2a2c);
        // The pressed half is shaded: left half pressed when off, right when on.
        g.setGradientFill (ColourGradient (faceColour.brighter (on ? 0.3f : 0.2f), face.getX(), 0,
                                           faceColour.darker (0.6f), face.getRight(), 0, false));
        // Replaces the gradient just set, so the dark end moves from the right half to the left.
        if (! on)
            g.setGradientFill (ColourGradient (faceColour.darker (0.6f), face.getX(), 0,
                                               faceColour.brighter (0.4f), face.getRight(), 0, false));
        g.fillRoundedRectangle (face, 5.0f);
        if (on)
        {
            g.setGradientFill (ColourGradient (lit.withAlpha (0.5f), c.x, c.y, lit.withAlpha (0.0f), face.getRight(), c.y, true));
            g.fillRoundedRectangle (face, 5.0f);
        }
        g.setColour (Colours::black.withAlpha (0.4f));
        g.fillRect (c.x - 1.0f, face.getY() + 2.0f, 2.0f, face.getHeight() - 4.0f);
        // The letter for the current state is the brighter one: "O" on the left while off, "I" on
        // the right while on.
        paintEngraved (g, "O", face.withWidth (face.getWidth() * 0.5f), face.getHeight() * 0.5f, true,
                       lightText.withAlpha (on ? 0.5f : 0.9f));
        paintEngraved (g, "I", face.withTrimmedLeft (face.getWidth() * 0.5f), face.getHeight() * 0.5f, true,
                       on ? Colours::white : lightText.withAlpha (0.5f));
    }
    else if (style == "toggle")
    {
        // Taken from the width, while the lever's length below follows the height, so the picture
        // is expected to be upright.
        const float R = bounds.getWidth() * 0.42f;
        Path nut;
        nut.addPolygon (c, 6, R, 0.0f);
        g.setGradientFill (ColourGradient (Colour (0xffd8d8d8), c.x - R, c.y - R, Colour (0xff474747), c.x + R, c.y + R, false));
        g.fillPath (nut);
        g.setColour (Colours::black.withAlpha (0.6f));
        g.fillEllipse (c.x - R * 0.5f, c.y - R * 0.5f, R, R);
        // Negative is up on screen, so on points the lever upwards and off downwards.
        const float dir = on ? -1.0f : 1.0f;
        const float len = bounds.getHeight() * 0.42f;
        Point<float> tip (c.x, c.y + dir * len);
        Path bat;
        // A triangle with its base at the nut and its point at the tip. The ball drawn last hides
        // that sharp point.
        bat.addTriangle (c.x - R * 0.32f, c.y, c.x + R * 0.32f, c.y, tip.x, tip.y);
        g.setColour (Colours::black.withAlpha (0.4f));
        g.fillPath (bat, AffineTransform::translation (1.5f, 2.5f));
        g.setGradientFill (ColourGradient (Colour (0xfff2f2f2), c.x - R * 0.3f, 0, Colour (0xff707070), c.x + R * 0.3f, 0, false));
        g.fillPath (bat);
        const float ball = R * 0.36f;
        g.setGradientFill (ColourGradient (Colours::white, tip.x - ball * 0.4f, tip.y - ball * 0.4f, Colour (0xff606060), tip.x + ball, tip.y + ball, true));
        g.fillEllipse (tip.x - ball, tip.y - ball, 2 * ball, 2 * ball);
    }
    else if (style == "push")
    {
        // state= makes no difference to this style; on and off give the same picture.
        const float R = jmin (bounds.getWidth(), bounds.getHeight()) * 0.5f - 0.5f;
        g.setGradientFill (ColourGradient (Colour (0xffe0e0e0), c.x - R, c.y - R, Colour (0xff3a3a3a), c.x + R, c.y + R, false));
        g.fillEllipse (c.x - R, c.y - R, 2 * R, 2 * R);
        const float rc = R * 0.7f;
        g.setGradientFill (ColourGradient (Colour (0xff4a4a4c), c.x - rc * 0.5f, c.y - rc * 0.5f, Colour (0xff0c0c0c), c.x + rc, c.y + rc, true));
        g.fillEllipse (c.x - rc, c.y - rc, 2 * rc, 2 * rc);
    }
    else if (style == "label")  // a flat key captioned with text= that lights when on
    {
        auto key = bounds.reduced (2.0f);
        const float corner = o.getFloat ("radius", key.getHeight() * 0.22f);
        fillSoftShadow (g, key.translated (0, 1.5f), corner, 2.0f, 0.6f);
        // When on, lit= replaces the key's face colour, and the shading below is derived from
        // whichever was chosen.
        const auto face = on ? lit : o.getColour ("face", Colour (0xff5b5f5e));
        g.setGradientFill (ColourGradient (face.brighter (0.25f), 0, key.getY(), face.darker (0.3f), 0, key.getBottom(), false));
        g.fillRoundedRectangle (key, corner);
        g.setColour (Colours::white.withAlpha (on ? 0.35f : 0.18f));
        g.drawLine (key.getX() + corner, key.getY() + 1.0f, key.getRight() - corner, key.getY() + 1.0f, 1.0f);
        g.setColour (Colours::black.withAlpha (0.7f));
        g.drawRoundedRectangle (key, corner, 1.2f);
        // textsize= is a fraction of the key's height: a picture 44 high has a key of 40 and print
        // of size 20 by default.
        paintEngraved (g, o.get ("text"), key, key.getHeight() * o.getFloat ("textsize", 0.5f), true,
                       on ? Colours::white : lightText.withAlpha (0.8f));
    }
    else // pad: a rubber key with an icon, lit when on
    {
        auto key = bounds.reduced (5.0f);
        // A pressed key casts a shorter, tighter shadow, which makes it look lower.
        fillSoftShadow (g, key.translated (0, on ? 1.0f : 3.0f), 7.0f, on ? 2.0f : 4.0f, 0.7f);
        const auto face = Colour (0xff2b2c2f);
        g.setGradientFill (ColourGradient (face.brighter (on ? 0.15f : 0.35f), 0, key.getY(), face.darker (0.5f), 0, key.getBottom(), false));
        g.fillRoundedRectangle (key, 7.0f);
        g.setColour (on ? lit : Colours::black.withAlpha (0.8f));
        g.drawRoundedRectangle (key, 7.0f, on ? 2.0f : 1.2f);
        // A square of half the key's height, so a wide key doesn't stretch its symbol.
        auto iconBox = key.withSizeKeepingCentre (key.getHeight() * 0.5f, key.getHeight() * 0.5f);
        auto icon = iconPath (o.get ("icon", "power"), iconBox);
        if (on)
        {
            // A wide translucent stroke round the outline gives the glow; it comes before the fill
            // so the symbol itself stays clean.
            g.setColour (lit.withAlpha (0.35f));
            g.strokePath (icon, PathStrokeType (4.0f));
        }
        g.setColour (on ? lit.brighter (0.6f) : lightText.withAlpha (0.85f));
        g.fillPath (icon);
    }
}

//==============================================================================
Path ArtPainter::logoPath (const ArtImage& art) const
{
    return logoPath ((float) art.height, art.options.get ("text", "SONDERIK"));
}

// Returns one outline in a box of height h that starts at (0, 0). Its width follows from the text
// and the bold font, so a caller with a fixed width has to fit it.
Path ArtPainter::logoPath (float h, const String& logoText) const
{

    // Emblem: a ring cut by one sine period, then the maker's name.
    Path emblem;
    // With half the stroke added the ring reaches 0.46 h, so at h = 100 it keeps 4 units clear of
    // the top, bottom and left.
    const float r = h * 0.42f;
    Point<float> c (h * 0.5f, h * 0.5f);
    Path ring;
    ring.addEllipse (c.x - r, c.y - r, 2 * r, 2 * r);
    PathStrokeType (h * 0.08f).createStrokedPath (emblem, ring);
    Path wave;
    for (int i = 0; i <= 48; ++i)
    {
        // 49 points trace one full period across 1.44 r, centred in the ring. The sine is
        // subtracted because y grows downwards, so the wave rises first.
        const float t = (float) i / 48.0f;
        Point<float> p (c.x - r * 0.72f + t * r * 1.44f, c.y - std::sin (t * MathConstants<float>::twoPi) * r * 0.45f);
        if (i == 0) wave.startNewSubPath (p); else wave.lineTo (p);
    }
    // Stroked separately because emblem already holds the ring and would be overwritten.
    Path waveStroke;
    PathStrokeType (h * 0.08f, PathStrokeType::curved, PathStrokeType::rounded).createStrokedPath (waveStroke, wave);
    emblem.addPath (waveStroke);

    GlyphArrangement glyphs;
    glyphs.addLineOfText (font (h * 0.62f, true).withExtraKerningFactor (0.12f), logoText, 0.0f, 0.0f);
    Path text;
    glyphs.createPath (text);
    auto tb = text.getBounds();
    // The glyphs were laid out with their baseline at y = 0, so their real bounds are used to
    // place them: the left edge goes to 1.18 h and the middle to half the height. Letters with
    // descenders in the text would shift the rest upwards.
    text.applyTransform (AffineTransform::translation (h * 1.18f - tb.getX(), h * 0.5f - tb.getCentreY()));
    emblem.addPath (text);
    return emblem;
}

// Writes the same outline the contact sheet fills, with the letters as paths, so the SVG needs no
// font where it is shown.
String ArtPainter::paintSvg (const ArtImage& art) const
{
    const float w = (float) art.width, h = (float) art.height;
    const auto emblem = logoPath (art);

    String d;
    // Two decimals keep the file short and its text steady: 12.3456 is written as 12.35.
    auto num = [] (float v) { return String (v, 2); };
    for (Path::Iterator it (emblem); it.next();)
    {
        // JUCE's path elements match SVG's absolute commands one to one. The control points come
        // first and the end point last, in the order SVG expects.
        switch (it.elementType)
        {
            case Path::Iterator::startNewSubPath: d << "M" << num (it.x1) << " " << num (it.y1); break;
            case Path::Iterator::lineTo:          d << "L" << num (it.x1) << " " << num (it.y1); break;
            case Path::Iterator::quadraticTo:     d << "Q" << num (it.x1) << " " << num (it.y1) << " " << num (it.x2) << " " << num (it.y2); break;
            case Path::Iterator::cubicTo:         d << "C" << num (it.x1) << " " << num (it.y1) << " " << num (it.x2) << " " << num (it.y2)
                                                        << " " << num (it.x3) << " " << num (it.y3); break;
            case Path::Iterator::closePath:       d << "Z"; break;
        }
    }

    // A view box with fractions (viewbox=w,h) keeps the outline and only widens the frame.
    auto box = StringArray::fromTokens (art.options.get ("viewbox", String ((int) w) + "," + String ((int) h)), ",", "");
    // Width and height repeat the view box, so one unit of the path is one pixel at natural size.
    // The nonzero rule matches the default winding of a JUCE path, which keeps the filled areas
    // the same in both.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + box[0] + "\" height=\"" + box[1]
           + "\" viewBox=\"0 0 " + box[0] + " " + box[1] + "\">\n"
           "<path fill=\"#000000\" fill-rule=\"nonzero\" d=\"" + d + "\"/>\n</svg>\n";
}

//==============================================================================
void ArtPainter::paintLabel (Graphics& g, const ArtImage& art) const
{
    const auto& o = art.options;
    const auto bounds = Rectangle<float> (0, 0, (float) art.width, (float) art.height);
    // led=on lights the lamp, another value draws it dark, and without the option a plate has no
    // lamp.
    const bool lit = o.get ("led") == "on";

    if (o.get ("shape") == "dot")   // a lamp alone
    {
        // A dot takes its light from colour=, whereas the lamp on a plate takes it from lit=.
        paintLedFrame (g, art, bounds, lit);
        return;
    }

    auto plate = bounds.reduced (1.0f);
    const float corner = o.getFloat ("radius", 4.0f);
    const auto fill = o.getColour ("fill", Colour (0xff1b1d20));
    g.setGradientFill (ColourGradient (fill.brighter (0.12f), 0, plate.getY(), fill.darker (0.3f), 0, plate.getBottom(), false));
    g.fillRoundedRectangle (plate, corner);
    g.setColour (o.getColour ("outline", Colours::black.withAlpha (0.7f)));
    g.drawRoundedRectangle (plate, corner, 1.0f);
    g.setColour (Colours::white.withAlpha (0.1f));
    g.drawLine (plate.getX() + corner, plate.getY() + 1.5f, plate.getRight() - corner, plate.getY() + 1.5f, 1.0f);

    auto textArea = plate.reduced (3.0f, 2.0f);

    if (o.has ("led"))
    {
        // Follows the plate's height up to a limit: 22 pixels give a lamp of 12.1, and from about
        // 25.5 upwards it stays at 14.
        const float d = jmin (plate.getHeight() * 0.55f, 14.0f);
        // Removes the lamp's column from textArea, so the text below is centred in what remains
        // and can't run into it.
        auto lamp = textArea.removeFromLeft (d + 4.0f).withSizeKeepingCentre (d, d);
        // paintLedFrame reads its light from "colour", which on a label is the text's colour. The
        // copy lets that key be replaced without altering the entry, and art still supplies the
        // text colour below.
        ArtImage led (art);
        led.options.values.set ("colour", o.get ("lit", "#ff3020"));
        paintLedFrame (g, led, lamp, lit);
    }

    const auto colour = o.getColour ("colour", lightText);
    const float size = o.getFloat ("size", plate.getHeight() * 0.5f);
    // A '|' in text= separates lines. Exactly two make a heading and a value; with another number
    // just the first is drawn, and an empty text draws none.
    const auto lines = StringArray::fromTokens (o.get ("text"), "|", "");

    if (lines.size() == 2)   // a small heading over the value
    {
        // Taking the heading off shrinks textArea to the value's part: a plate 40 high has 36 for
        // text, 14.4 for the heading and 21.6 for the value.
        auto top = textArea.removeFromTop (textArea.getHeight() * 0.4f);
        paintEngraved (g, lines[0], top, size * 0.55f, true, colour.withMultipliedAlpha (0.75f));
        paintEngraved (g, lines[1], textArea, size, true, colour);
    }
    else if (! lines.isEmpty())
        paintEngraved (g, lines[0], textArea, size, true, colour);
}
