// What every screenshot program sets up around its product: the output
// folder, a scratch home, JUCE's GUI, and a message pump for Xvfb.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>
#include <cstdlib>
#include <iostream>
#include <memory>

namespace juce
{
    // JUCE's Linux message loop step (defined in juce_events).
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

class ScreensSession
{
public:
    // The output folder is the first argument, relative to the working
    // directory, or docs/screens.
    ScreensSession (int argc, char* argv[])
        : out (juce::File::getCurrentWorkingDirectory().getChildFile (argc > 1 ? argv[1] : "docs/screens")),
          home (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("sonderik-screens-" + juce::String (juce::Time::currentTimeMillis())))
    {
        // Settings and preset folders go to a scratch home, not the user's.
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

        ignoreXErrors();
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        out.createDirectory();
    }

    ~ScreensSession()
    {
        gui.reset();
        home.deleteRecursively();
    }

    ScreensSession (const ScreensSession&) = delete;
    ScreensSession& operator= (const ScreensSession&) = delete;

    // Lets lists and images that fill in asynchronously catch up.
    static void runMessages (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

        do
        {
            while (juce::dispatchNextMessageOnSystemQueue (true)) {}
            juce::Thread::sleep (5);
        }
        while (juce::Time::getMillisecondCounter() < end);
    }

    // Writes the image as a PNG and prints its path, or the failure.
    static bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;

        if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return false;
        }

        std::cout << file.getFullPathName() << "\n";
        return true;
    }

    static bool writeSnapshot (juce::Component& c, const juce::File& file)
    {
        return writePng (c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f), file);
    }

    const juce::File out;

private:
    // Xvfb has no window manager; Xlib's default error handler would end the
    // process on the missing window-manager atoms.
    static void ignoreXErrors()
    {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);

        if (auto* lib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
            if (auto set = reinterpret_cast<SetHandler> (dlsym (lib, "XSetErrorHandler")))
                set ([] (void*, void*) { return 0; });
    }

    const juce::File home;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};
