// Opens the built Dravik Morrel plug-in's own editor through JUCE's VST3 host,
// resizes it the way a host does and closes it, several times over.
#include "HostedEditor.h"

namespace
{
    class HostedMorrelEditor : public sktest::HostedEditor
    {
    protected:
        HostedMorrelEditor() : HostedEditor (SK_MORREL_VST3_BUNDLE) {}
    };
}

// Limits 466 x 410 to 1050 x 922 at 700:615.
TEST_F (HostedMorrelEditor, OpensResizesAndClosesTheEditorWithoutLeaks)
{
    expectOpensResizesAndClosesWithoutLeaks (700, 615, {
        { 700, 615, 700, 615 },
        { 1050, 922, 1050, 922 },
        { 3000, 3000, 1050, 922 },     // above the limit
        { 200, 100, 466, 410 },        // below it
        { 933, 820, 933, 820 },
    }, 1);
}
