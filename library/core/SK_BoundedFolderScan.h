#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

// Walks a folder tree the user or a settings file points at, which may hold
// link loops or be the whole disk. A folder whose real (canonical) path was
// already entered is never entered again, and the walk stops at a depth, an
// entry count and a time budget, returning what it found so far.
class SK_BoundedFolderScan
{
public:
    struct Limits
    {
        int maxDepth = 8;                 // folder levels below the root
        int maxEntries = 5000;            // directory entries looked at
        double maxMilliseconds = 500.0;   // wall time of one scan
    };

    struct Entry
    {
        juce::File file;
        bool isFolder = false;
        std::vector<Entry> children;      // folders only, in natural order
    };

    // Files are kept when keepFile says so; folders are always listed.
    explicit SK_BoundedFolderScan (std::function<bool (const juce::File&)> keepFile, Limits limits);
    explicit SK_BoundedFolderScan (std::function<bool (const juce::File&)> keepFile);

    // The root's entries, folders and files interleaved in natural path order.
    std::vector<Entry> scan (const juce::File& root);

    // Whether the last scan stopped at a limit.
    bool wasCut() const noexcept  { return cut; }

    // The path with every link resolved, or the absolute path if that fails.
    static std::string canonicalPath (const juce::File& file);

    // Whether entering `folder` from `listing` leads back into `listing` or
    // one of its parents: a link loop for a browser that lists one folder at
    // a time.
    static bool leadsBack (const juce::File& folder, const juce::File& listing);

private:
    std::vector<Entry> listFolder (const juce::File& folder);
    bool budgetSpent();

    std::function<bool (const juce::File&)> keepFile;
    Limits limits;
    std::set<std::string> visited;
    int entriesSeen = 0;
    double startTime = 0.0;
    bool cut = false;
};
