/*
 * Passes a listed entry only if the wildcards match it and its folder still has room. Both
 * suitability tests end in admit(), which keeps, under a mutex, the paths let through for one
 * parent folder at a time.
 */
#include "SK_BoundedListingFilter.h"
#include "SK_BoundedFolderScan.h"

SK_BoundedListingFilter::SK_BoundedListingFilter (const juce::String& fileWildcards,
                                                  const juce::String& directoryWildcards,
                                                  const juce::String& filterDescription, int maxCount)
    : juce::FileFilter (filterDescription),
      wildcards (fileWildcards, directoryWildcards, filterDescription),
      maxEntries (maxCount)
{
}

bool SK_BoundedListingFilter::isFileSuitable (const juce::File& file) const
{
    return wildcards.isFileSuitable (file) && admit (file);
}

bool SK_BoundedListingFilter::isDirectorySuitable (const juce::File& file) const
{
    // admit() uses up a place, so it comes last: entries refused by the wildcard or the loop test
    // must not count.
    return wildcards.isDirectorySuitable (file)
           && ! SK_BoundedFolderScan::leadsBack (file, file.getParentDirectory())
           && admit (file);
}

bool SK_BoundedListingFilter::admit (const juce::File& file) const
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto folder = file.getParentDirectory();

    if (folder != listedFolder)
    {
        listedFolder = folder;
        admitted.clear();
    }

    // The same entry asked again (a refresh, a selection check) keeps its place.
    const auto path = file.getFullPathName();

    if (admitted.count (path) > 0)
        return true;

    // With a limit of 2000, the 2000th new path finds 1999 stored and enters; the next is refused.
    if ((int) admitted.size() >= maxEntries)
        return false;

    admitted.insert (path);
    return true;
}
