#pragma once

#include <juce_core/juce_core.h>

#include <mutex>
#include <set>

// The filter of a browser that lists one folder at a time (JUCE's file
// browser reads on its own thread). It keeps the scan rules of
// SK_BoundedFolderScan for such a listing: a folder link that leads back into
// the listed folder or one of its parents is not shown, and at most
// maxEntries entries of one folder are, so a huge folder neither floods the
// list nor keeps it sorting for long.
class SK_BoundedListingFilter : public juce::FileFilter
{
public:
    SK_BoundedListingFilter (const juce::String& fileWildcards, const juce::String& directoryWildcards,
                             const juce::String& filterDescription, int maxEntries = 2000);

    bool isFileSuitable (const juce::File& file) const override;
    bool isDirectorySuitable (const juce::File& file) const override;

    int getMaxEntries() const noexcept  { return maxEntries; }

private:
    bool admit (const juce::File& file) const;

    juce::WildcardFileFilter wildcards;
    const int maxEntries;

    mutable std::mutex lock;
    mutable juce::File listedFolder;
    mutable std::set<juce::String> admitted;
};
