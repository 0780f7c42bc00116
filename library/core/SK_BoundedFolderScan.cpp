#include "SK_BoundedFolderScan.h"

#include <algorithm>
#include <deque>
#include <filesystem>

SK_BoundedFolderScan::SK_BoundedFolderScan (std::function<bool (const juce::File&)> keep, Limits l)
    : keepFile (std::move (keep)), limits (l)
{
}

SK_BoundedFolderScan::SK_BoundedFolderScan (std::function<bool (const juce::File&)> keep)
    : SK_BoundedFolderScan (std::move (keep), Limits())
{
}

std::string SK_BoundedFolderScan::canonicalPath (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    std::error_code error;
    const auto canonical = std::filesystem::canonical (path, error);
    return error ? path : canonical.string();
}

bool SK_BoundedFolderScan::leadsBack (const juce::File& folder, const juce::File& listing)
{
    const auto target = canonicalPath (folder);
    const auto from = canonicalPath (listing);

    if (target == from)
        return true;

    // An ancestor of `from`: a prefix that ends at a separator.
    const auto withSeparator = target.size() > 0 && target.back() == '/' ? target : target + '/';
    return from.compare (0, withSeparator.size(), withSeparator) == 0;
}

std::vector<SK_BoundedFolderScan::Entry> SK_BoundedFolderScan::scan (const juce::File& root)
{
    visited.clear();
    entriesSeen = 0;
    cut = false;
    startTime = juce::Time::getMillisecondCounterHiRes();

    if (! root.isDirectory())
        return {};

    visited.insert (canonicalPath (root));
    auto top = listFolder (root);

    // Level by level, so that a real folder is claimed before a link from
    // deeper down reaches it, and a budget runs out on the deep end first.
    std::deque<std::pair<std::vector<Entry>*, int>> pending { { &top, 0 } };

    while (! pending.empty())
    {
        auto [entries, depth] = pending.front();
        pending.pop_front();

        // A link into a folder already entered would repeat it (or loop).
        entries->erase (std::remove_if (entries->begin(), entries->end(), [this] (const Entry& e)
                                        {
                                            return e.isFolder && ! visited.insert (canonicalPath (e.file)).second;
                                        }),
                        entries->end());

        for (auto& entry : *entries)
        {
            if (! entry.isFolder)
                continue;

            if (depth + 1 > limits.maxDepth || budgetSpent())
            {
                cut = true;
                continue;
            }

            entry.children = listFolder (entry.file);
            pending.push_back ({ &entry.children, depth + 1 });
        }
    }

    return top;
}

bool SK_BoundedFolderScan::budgetSpent()
{
    if (entriesSeen >= limits.maxEntries
        || juce::Time::getMillisecondCounterHiRes() - startTime >= limits.maxMilliseconds)
        cut = true;

    return cut;
}

std::vector<SK_BoundedFolderScan::Entry> SK_BoundedFolderScan::listFolder (const juce::File& folder)
{
    std::vector<Entry> entries;

    // One entry at a time, so that a huge folder is cut off rather than read whole.
    for (const auto& item : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        if (budgetSpent())
            break;

        ++entriesSeen;
        const auto file = item.getFile();

        if (item.isDirectory())
            entries.push_back ({ file, true, {} });
        else if (keepFile == nullptr || keepFile (file))
            entries.push_back ({ file, false, {} });
    }

    std::stable_sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b)
    {
        return a.file.getFullPathName().compareNatural (b.file.getFullPathName(), false) < 0;
    });

    return entries;
}
