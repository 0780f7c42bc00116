// Opens the built plug-in's own editor through JUCE's VST3 host, resizes it
// the way a host does and closes it, several times over.
#include "HostedEditor.h"

namespace
{
    class HostedZ9300Editor : public sktest::HostedEditor
    {
    protected:
        HostedZ9300Editor() : HostedEditor (SK_Z9300_VST3_BUNDLE) {}
    };
}

TEST_F (HostedZ9300Editor, OpensResizesAndClosesTheEditorWithoutLeaks)
{
    expectOpensResizesAndClosesWithoutLeaks (960, 540, {
        { 1280, 720, 1280, 720 },
        { 2560, 1440, 2560, 1440 },
        { 4000, 4000, 2560, 1440 },    // above the limit
        { 300, 200, 854, 480 },        // below it (480 high at 16:9)
        { 1600, 900, 1600, 900 },
    });
}
