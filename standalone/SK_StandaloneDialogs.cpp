/*
 * Sends each warning or question to the matching function if one is set, and otherwise to an
 * asynchronous JUCE box, so callers get their answer through a callback.
 */
#include "SK_StandaloneDialogs.h"

namespace sonderik
{

SK_StandaloneDialogs& SK_StandaloneDialogs::defaults()
{
    // Built on the first call and shared from then on; changes made through the returned reference
    // are seen by later callers.
    static SK_StandaloneDialogs d;
    return d;
}

void SK_StandaloneDialogs::warning (const juce::String& title, const juce::String& message) const
{
    if (showWarning)
    {
        showWarning (title, message);
        return;
    }

    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
}

void SK_StandaloneDialogs::okCancel (const juce::String& title, const juce::String& message,
                                     std::function<void (bool ok)> onResult) const
{
    if (askOkCancel)
    {
        // onResult is moved away here, so the return below must stay.
        askOkCancel (title, message, std::move (onResult));
        return;
    }

    juce::NativeMessageBox::showOkCancelBox (juce::MessageBoxIconType::NoIcon, title, message, nullptr,
                                             juce::ModalCallbackFunction::create ([onResult] (int result)
                                             {
                                                 // Cancel gives 0 and OK a non-zero result; an empty
                                                 // onResult is skipped, since calling it would throw.
                                                 if (onResult)
                                                     onResult (result != 0);
                                             }));
}

} // namespace sonderik
