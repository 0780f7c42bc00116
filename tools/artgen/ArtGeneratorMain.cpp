// sk_artgen <description> <output folder> [--fonts <regular.ttf> <bold.ttf>] [--sheet <file.png>]
//           [--page <page resource name> <file.png>]
//
// Draws every image of an art description into the output folder under its
// resource name; with --sheet also writes one contact sheet of all of them.
#include "ArtPainter.h"

#include <iostream>

using namespace juce;

namespace
{
    // Gives null for an empty path or an unreadable file, which ArtPainter::font answers with
    // JUCE's default font.
    Typeface::Ptr loadTypeface (const String& path)
    {
        MemoryBlock data;
        if (path.isEmpty() || ! File (path).loadFileAsData (data))
            return nullptr;
        return Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    }

    // Compares with what is on disk first, so an unchanged picture keeps its file and modification
    // time. True means the file now holds the data, whether or not it was written.
    bool writeIfChanged (const File& file, const MemoryBlock& data)
    {
        MemoryBlock existing;
        if (file.existsAsFile() && file.loadFileAsData (existing) && existing == data)
            return true;
        return file.replaceWithData (data.getData(), data.getSize());
    }

    // A page background with the controls its "control" rows place on it,
    // each showing a frame from the middle of its strip (or frame=).
    Image composePage (const ArtImage& page, const std::vector<ArtImage>& arts, const std::vector<Image>& images)
    {
        // page must be an element of arts itself, since its position in the vector selects its
        // picture. createCopy is needed because a JUCE Image shares its pixels between copies, and
        // the controls would otherwise be drawn into the picture kept in images.
        auto composed = images[(size_t) (&page - arts.data())].createCopy();
        Graphics g (composed);
        auto o = StringArray::fromTokens (page.options.get ("origin", "0,0"), ",", "");
        const Point<int> origin (o[0].getIntValue(), o[1].getIntValue());
        const float scale = page.options.getFloat ("designscale", 1.0f);

        for (const auto& d : page.decorations)
        {
            if (d.verb != "control")
                continue;
            for (size_t k = 0; k < arts.size(); ++k)
            {
                const auto& c = arts[k];
                // An SVG entry has an invalid image in this list and is passed over.
                if (c.name != d.args[0] || ! images[k].isValid())
                    continue;
                // Without frame= a strip of 64 frames shows frame 32; a number out of range is
                // held to the first or last frame.
                const int frame = jlimit (0, c.frames() - 1, d.options.getInt ("frame", c.frames() / 2));
                const int fw = c.frameWidth(), fh = c.frameHeight();
                const int sx = c.horizontal() ? frame * fw : 0, sy = c.horizontal() ? 0 : frame * fh;
                // Design position to page pixels: with origin=100,50 and designscale=2 a control
                // at 150,90 lands at 100,80. The frame itself keeps its own pixel size.
                g.drawImage (images[k], (int) ((d.number (1) - (float) origin.x) * scale),
                             (int) ((d.number (2) - (float) origin.y) * scale), fw, fh, sx, sy, fw, fh);
            }
        }
        return composed;
    }

    // A thumbnail per image: backgrounds scaled down, strips as a row of
    // sampled frames (first, quarter, half, three quarters, last).
    Image makeSheet (const std::vector<ArtImage>& arts, const std::vector<Image>& images,
                     const ArtPainter& painter, Font labelFont)
    {
        const int sheetWidth = 2200, margin = 24, labelH = 22;
        struct Cell { Image thumb; String label; };
        std::vector<Cell> cells;

        for (size_t i = 0; i < arts.size(); ++i)
        {
            const auto& art = arts[i];
            Image thumb;
            if (ArtPainter::isSvgKind (art.kind))
            {
                // SVG entries have no bitmap in images, so the outline is filled here at the
                // entry's size.
                thumb = Image (Image::ARGB, art.width, art.height, true);
                Graphics g (thumb);
                g.setColour (Colour (0xffdcdcdc));   // recoloured light, as the window shows it
                g.fillPath (painter.logoPath (art));
            }
            else if (art.frames() > 1)
            {
                // The five picks never decrease, so comparing with the last one removes the
                // repeats of short strips: 64 frames give 0, 16, 32, 48, 63, while 2 frames give
                // just 0 and 1.
                const int n = art.frames();
                std::vector<int> picks;
                for (int k : { 0, n / 4, n / 2, (3 * n) / 4, n - 1 })
                    if (picks.empty() || picks.back() != k)
                        picks.push_back (k);
                const int fw = art.frameWidth(), fh = art.frameHeight();
                // Six spare pixels follow each frame, so neighbours in the row stay apart.
                thumb = Image (Image::ARGB, (fw + 6) * (int) picks.size(), fh, true);
                Graphics g (thumb);
                for (size_t p = 0; p < picks.size(); ++p)
                {
                    auto src = art.horizontal() ? Rectangle<int> (picks[p] * fw, 0, fw, fh)
                                                : Rectangle<int> (0, picks[p] * fh, fw, fh);
                    g.drawImage (images[i], (int) p * (fw + 6), 0, fw, fh, src.getX(), src.getY(), fw, fh);
                }
            }
            else if (art.kind == "panel")
                thumb = composePage (art, arts, images);
            else
                thumb = images[i];

            const int maxH = art.kind == "window" || art.kind == "panel" ? 420 : 240;
            // The smallest limit wins and nothing is enlarged: a 2000 x 1000 window gets 420 /
            // 1000 = 0.42 and becomes 840 x 420.
            const float scale = jmin (1.0f, (float) maxH / (float) thumb.getHeight(),
                                      (float) (sheetWidth - 2 * margin) / (float) thumb.getWidth());
            if (scale < 1.0f)
                thumb = thumb.rescaled (jmax (1, roundToInt ((float) thumb.getWidth() * scale)),
                                        jmax (1, roundToInt ((float) thumb.getHeight() * scale)),
                                        Graphics::highResamplingQuality);
            cells.push_back ({ thumb, art.name + "  " + String (art.width) + " x " + String (art.height)
                                         + (art.frames() > 1 ? "  (" + String (art.frames()) + " frames)" : String()) });
        }

        // Flow layout, rows as tall as their tallest cell.
        struct Placed { int x, y; size_t cell; };
        std::vector<Placed> placed;
        int x = margin, y = margin, rowH = 0;
        for (size_t i = 0; i < cells.size(); ++i)
        {
            // A narrow picture still reserves 230 pixels, the same least width its label is drawn
            // in below.
            const int cw = jmax (cells[i].thumb.getWidth(), 230);
            // The second test stops a cell already at the left margin from opening another row.
            if (x + cw > sheetWidth - margin && x > margin)
            {
                x = margin;
                y += rowH + labelH + margin;
                rowH = 0;
            }
            placed.push_back ({ x, y, i });
            x += cw + margin;
            rowH = jmax (rowH, cells[i].thumb.getHeight());
        }
        // y is still the top of the last row, so its height, label and margin are added here.
        const int sheetHeight = y + rowH + labelH + margin;

        Image sheet (Image::RGB, sheetWidth, sheetHeight, true);
        Graphics g (sheet);
        g.fillAll (Colour (0xff4a4d52));
        for (auto& p : placed)
        {
            const auto& cell = cells[p.cell];
            g.drawImageAt (cell.thumb, p.x, p.y);
            g.setColour (Colour (0xffeeeeee));
            g.setFont (labelFont.withHeight (15.0f));
            g.drawText (cell.label, p.x, p.y + cell.thumb.getHeight() + 2, jmax (cell.thumb.getWidth(), 230), labelH,
                        Justification::centredLeft, true);
        }
        return sheet;
    }
}

// Returns 2 for missing arguments, 1 at the first failure and 0 when done. Pictures written before
// a failure stay in the output folder.
int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr << "usage: sk_artgen <description> <output folder> [--fonts <regular> <bold>] [--sheet <png>]\n";
        return 2;
    }

    // getChildFile takes an absolute path as it stands, so both relative and absolute arguments
    // work.
    const File description (File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const File outDir (File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    String regularPath, boldPath, sheetPath, pageName, pagePath;
    for (int i = 3; i < argc; ++i)
    {
        const String a (argv[i]);
        // The index moves past the values taken. An option with too few values after it is
        // ignored, as is an unknown word.
        if (a == "--fonts" && i + 2 < argc)   { regularPath = argv[++i]; boldPath = argv[++i]; }
        else if (a == "--sheet" && i + 1 < argc) sheetPath = argv[++i];
        else if (a == "--page" && i + 2 < argc) { pageName = argv[++i]; pagePath = argv[++i]; }
    }

    std::vector<ArtImage> arts;
    String error;
    if (! description.existsAsFile() || ! parseArtDescription (description.loadFileAsString(), arts, error))
    {
        // error stays empty when the description file is absent, and that selects the "cannot
        // read" text.
        std::cerr << description.getFullPathName() << ": " << (error.isEmpty() ? String ("cannot read") : error) << "\n";
        return 1;
    }

    ArtPainter painter (loadTypeface (regularPath), loadTypeface (boldPath));
    outDir.createDirectory();

    std::vector<Image> images;
    PNGImageFormat png;
    JPEGImageFormat jpeg;
    jpeg.setQuality (0.92f);
    for (const auto& art : arts)
    {
        const auto file = outDir.getChildFile (art.name);
        MemoryBlock data;
        Image image;

        if (ArtPainter::isSvgKind (art.kind))
        {
            auto svg = painter.paintSvg (art);
            data.append (svg.toRawUTF8(), svg.getNumBytesAsUTF8());
        }
        else
        {
            image = painter.paint (art);
            if (! image.isValid())
            {
                std::cerr << description.getFileName() << ":" << art.lineNumber << ": unknown kind " << art.kind << "\n";
                return 1;
            }
            // The stream fills data directly and trims it to the written length when it is
            // destroyed, so this block has to end before data is compared and saved below.
            MemoryOutputStream out (data, false);
            // The file name chooses the encoder; the cast gives both branches of the conditional
            // one type.
            ImageFileFormat& format = art.name.endsWithIgnoreCase (".jpg") ? static_cast<ImageFileFormat&> (jpeg) : png;
            if (! format.writeImageToStream (image, out))
                return 1;
        }

        if (! writeIfChanged (file, data))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
        // Pushed for SVG entries too, although their image is invalid: composePage and makeSheet
        // rely on images[i] belonging to arts[i].
        images.push_back (image);
    }

    // One page at full size with its controls, for checking a layout.
    for (size_t i = 0; i < arts.size() && pageName.isNotEmpty(); ++i)
        if (arts[i].name == pageName)
        {
            const File pageFile (File::getCurrentWorkingDirectory().getChildFile (pagePath));
            // FileOutputStream appends to an existing file, so the old page has to go first.
            pageFile.deleteFile();
            FileOutputStream out (pageFile);
            if (! out.openedOk() || ! png.writeImageToStream (composePage (arts[i], arts, images), out))
                return 1;
        }

    if (sheetPath.isNotEmpty())
    {
        auto labelFont = regularPath.isNotEmpty() ? Font (loadTypeface (regularPath)) : Font (15.0f);
        auto sheet = makeSheet (arts, images, painter, labelFont);
        const File sheetFile (File::getCurrentWorkingDirectory().getChildFile (sheetPath));
        sheetFile.getParentDirectory().createDirectory();
        sheetFile.deleteFile();
        FileOutputStream out (sheetFile);
        if (! out.openedOk() || ! png.writeImageToStream (sheet, out))
            return 1;
    }
    return 0;
}
