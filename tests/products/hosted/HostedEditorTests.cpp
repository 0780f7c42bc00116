// Opens each built plug-in's own editor through JUCE's VST3 host, resizes it
// the way a host does and closes it, several times over.
#include "HostedEditor.h"

#include <vector>

namespace
{
    struct EditorCase
    {
        const char* product;
        const char* bundle;
        int defaultWidth, defaultHeight;
        std::vector<sktest::HostedEditor::Step> steps;
        int tolerance;          // where the constrainer rounds
        int openingTolerance;   // where the host's window and the aspect ratio round
    };

    void PrintTo (const EditorCase& c, std::ostream* os) { *os << c.product; }

    const std::vector<EditorCase> editorCases {
        { "BrontelZ9300", SK_BRONTELZ9300_VST3_BUNDLE, 960, 540, {
            { 1280, 720, 1280, 720 },
            { 2560, 1440, 2560, 1440 },
            { 4000, 4000, 2560, 1440 },    // above the limit
            { 300, 200, 854, 480 },        // below it (480 high at 16:9)
            { 1600, 900, 1600, 900 } }, 0, 0 },

        // Limits 466 x 410 to 1050 x 922 at 700:615.
        { "DravikMorrel", SK_DRAVIKMORREL_VST3_BUNDLE, 700, 615, {
            { 700, 615, 700, 615 },
            { 1050, 922, 1050, 922 },
            { 3000, 3000, 1050, 922 },     // above the limit
            { 200, 100, 466, 410 },        // below it
            { 933, 820, 933, 820 } }, 1, 0 },

        { "Kestrane", SK_KESTRANE_VST3_BUNDLE, 980, 296, {
            { 980, 296, 980, 296 },
            { 1470, 444, 1470, 444 },
            { 4000, 4000, 1470, 444 },     // above the limit
            { 300, 100, 653, 197 },        // below it
            { 1200, 363, 1200, 363 } }, 1, 0 },

        { "Ombrelle", SK_OMBRELLE_VST3_BUNDLE, 1056, 466, {
            { 1056, 466, 1056, 466 },
            { 1584, 699, 1584, 699 },
            { 704, 310, 704, 311 },        // the host's constrainer rounds 704 / (1056 / 466) up
            { 300, 200, 704, 311 },        // below the limits
            { 4000, 4000, 1584, 699 },     // above them
            { 1200, 530, 1200, 530 } }, 0, 0 },

        { "Ulmaroom", SK_ULMAROOM_VST3_BUNDLE, 650, 448, {
            { 975, 672, 975, 672 },
            { 2000, 1400, 975, 672 },      // above the limit
            { 100, 100, 433, 298 },        // below it
            { 433, 298, 433, 298 },
            { 800, 551, 800, 551 } }, 1, 1 },
    };

    class HostedProductEditor : public sktest::HostedEditor,
                                public ::testing::WithParamInterface<EditorCase>
    {
    protected:
        HostedProductEditor() : HostedEditor (GetParam().bundle)
        {
            openingTolerance = GetParam().openingTolerance;
        }
    };
}

TEST_P (HostedProductEditor, OpensResizesAndClosesTheEditorWithoutLeaks)
{
    const auto& c = GetParam();
    expectOpensResizesAndClosesWithoutLeaks (c.defaultWidth, c.defaultHeight, c.steps, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P (Products, HostedProductEditor, ::testing::ValuesIn (editorCases),
                          [] (const auto& row) { return std::string (row.param.product); });
