// Opens the built plug-in's own editor through JUCE's VST3 host, resizes it
// the way a host does and closes it, several times over.
#include "HostedEditor.h"

namespace
{
    class HostedOmbrelleEditor : public sktest::HostedEditor
    {
    protected:
        HostedOmbrelleEditor() : HostedEditor (SK_OMBRELLE_VST3_BUNDLE) {}
    };
}

TEST_F (HostedOmbrelleEditor, OpensResizesAndClosesTheEditorWithoutLeaks)
{
    expectOpensResizesAndClosesWithoutLeaks (1056, 466, {
        { 1056, 466, 1056, 466 },
        { 1584, 699, 1584, 699 },
        { 704, 310, 704, 311 },        // the host's constrainer rounds 704 / (1056 / 466) up
        { 300, 200, 704, 311 },        // below the limits
        { 4000, 4000, 1584, 699 },     // above them
        { 1200, 530, 1200, 530 },
    });
}
