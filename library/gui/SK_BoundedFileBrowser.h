#pragma once

#include "SK_BoundedListingFilter.h"

#include <juce_gui_basics/juce_gui_basics.h>

// JUCE's file browser lists every sub-folder whatever its filter says; this
// one asks its SK_BoundedListingFilter about folders too, so a link leading
// back into the listed folder or a parent is not offered and a huge folder
// lists a bounded number of entries.
class SK_BoundedFileBrowser : public juce::FileBrowserComponent
{
public:
    SK_BoundedFileBrowser (int browserFlags, const juce::File& initialFileOrDirectory, SK_BoundedListingFilter& filter);

    bool isDirectorySuitable (const juce::File& folder) const override;

private:
    SK_BoundedListingFilter& listingFilter;
};
