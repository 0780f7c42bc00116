#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace sonderik
{

// The outward dialogs of the standalone host. Each member left empty shows
// the real asynchronous dialog; tests set them to reach the outcome directly.
struct SK_StandaloneDialogs
{
    struct FileRequest
    {
        bool saving = false;
        juce::String title;
        juce::File initialFile;
        juce::String pattern;
    };

    using FileResult = std::function<void (const juce::File&)>;

    std::function<void (const juce::String& title, const juce::String& message)> showWarning;
    std::function<void (const juce::String& title, const juce::String& message, std::function<void (bool ok)>)> askOkCancel;
    std::function<void (const FileRequest&, FileResult)> chooseFile;

    // What every new holder starts with; a test sets it before a window
    // builds its holder, whose first question comes during construction.
    static SK_StandaloneDialogs& defaults();

    void warning (const juce::String& title, const juce::String& message) const;
    void okCancel (const juce::String& title, const juce::String& message, std::function<void (bool ok)> onResult) const;
};

} // namespace sonderik
