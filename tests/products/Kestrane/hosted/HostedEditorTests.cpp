// Opens the built plug-in's own editor through JUCE's VST3 host, resizes it
// the way a host does and closes it, several times over.
#include "HostedEditor.h"

namespace
{
    class HostedKestraneEditor : public sktest::HostedEditor
    {
    protected:
        HostedKestraneEditor() : HostedEditor (SK_KESTRANE_VST3_BUNDLE) {}
    };
}

TEST_F (HostedKestraneEditor, OpensResizesAndClosesTheEditorWithoutLeaks)
{
    expectOpensResizesAndClosesWithoutLeaks (980, 296, {
        { 980, 296, 980, 296 },
        { 1470, 444, 1470, 444 },
        { 4000, 4000, 1470, 444 },    // above the limit
        { 300, 100, 653, 197 },       // below it
        { 1200, 363, 1200, 363 },
    }, 1);
}
