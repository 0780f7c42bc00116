// Lets the product window open the audio settings without knowing the
// standalone classes: it asks the library, which asks the main window found
// on the desktop.
#include "SK_StandaloneServices.h"
#include "SK_StandalonePluginHolder.h"

namespace
{
    const bool registered = []
    {
        SK_StandaloneServices::setAudioSettingsOpener ([]
        {
            if (auto* holder = sonderik::SK_StandalonePluginHolder::getInstance())
                holder->showAudioSettingsDialog();
        });
        return true;
    }();
}
