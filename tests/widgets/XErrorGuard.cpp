#include <dlfcn.h>

// Without a window manager (xvfb) some window-manager atoms do not exist and
// JUCE's window set-up can make the server report BadAtom. A JUCE application
// installs a forgiving X error handler; a test program has none, so Xlib's
// default handler would end the process. Install one that only ignores.
namespace
{
using ErrorHandler = int (*) (void*, void*);
using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

int ignoreXError (void*, void*) { return 0; }

struct XErrorGuard
{
    XErrorGuard()
    {
        if (auto* lib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
            if (auto set = reinterpret_cast<SetErrorHandler> (dlsym (lib, "XSetErrorHandler")))
                set (ignoreXError);
    }
};

const XErrorGuard guard;
} // namespace
