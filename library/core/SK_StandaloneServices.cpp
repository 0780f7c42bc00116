/*
 * Keeps one callback in a function-local static, built on first use, which setAudioSettingsOpener
 * fills and showAudioSettings calls.
 */
#include "SK_StandaloneServices.h"

namespace
{
    std::function<void()>& audioSettingsOpener()
    {
        static std::function<void()> opener;
        return opener;
    }
}

bool SK_StandaloneServices::showAudioSettings()
{
    if (! audioSettingsOpener())
        return false;

    audioSettingsOpener()();
    return true;
}

void SK_StandaloneServices::setAudioSettingsOpener (std::function<void()> opener)
{
    audioSettingsOpener() = std::move (opener);
}
