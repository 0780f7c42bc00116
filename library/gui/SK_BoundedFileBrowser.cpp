/*
 * Gives JUCE's browser one filter for files and asks the same filter about folders; it is held by
 * reference and must outlive the browser.
 */
#include "SK_BoundedFileBrowser.h"

SK_BoundedFileBrowser::SK_BoundedFileBrowser (int browserFlags, const juce::File& initialFileOrDirectory,
                                              SK_BoundedListingFilter& filter)
    : juce::FileBrowserComponent (browserFlags, initialFileOrDirectory, &filter, nullptr),
      listingFilter (filter)
{
}

bool SK_BoundedFileBrowser::isDirectorySuitable (const juce::File& folder) const
{
    return listingFilter.isDirectorySuitable (folder);
}
