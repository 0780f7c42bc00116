#include "StandaloneTestSupport.h"

#include <X11/Xlib.h>

// The product the holder constructs in these tests.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new standalone_tests::ProbeProcessor();
}

namespace
{
// JUCE installs its forgiving X error handler only inside an application
// object; without one, an atom that only a window manager would create (Xvfb
// runs none) makes Xlib's default handler end the test program.
int ignoreXErrors (Display*, XErrorEvent*) { return 0; }
const auto xErrorHandlerInstalled = XSetErrorHandler (ignoreXErrors);
}
