#pragma once

#include <functional>

// What a product window may ask of the standalone application it runs in.
// The standalone host registers the services when it starts; in a plug-in
// nothing is registered and every request does nothing, so plug-in builds
// need none of the standalone classes.
namespace SK_StandaloneServices
{
    // Opens the application's audio/MIDI settings; returns false when no
    // standalone host has registered (plug-in builds, tests).
    bool showAudioSettings();

    // Called once by the standalone host.
    void setAudioSettingsOpener (std::function<void()> opener);
}
