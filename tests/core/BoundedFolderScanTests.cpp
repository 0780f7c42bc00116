#include <gtest/gtest.h>

#include "SK_BoundedFolderScan.h"
#include "SK_BoundedListingFilter.h"

namespace
{
    struct ScanFolder : ::testing::Test
    {
        void SetUp() override
        {
            top = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("scan", "");
            top.createDirectory();
        }

        void TearDown() override { top.deleteRecursively(); }

        static int countFiles (const std::vector<SK_BoundedFolderScan::Entry>& entries)
        {
            int n = 0;

            for (const auto& e : entries)
                n += e.isFolder ? countFiles (e.children) : 1;

            return n;
        }

        juce::File top;
    };
}

// The walk keeps to its limits and says so; a walk within them is whole.
TEST_F (ScanFolder, StopsAtTheEntryCountAndDepthAndReportsTheCut)
{
    const auto wide = top.getChildFile ("wide");
    wide.createDirectory();

    for (int i = 0; i < 300; ++i)
        wide.getChildFile ("p" + juce::String (i) + ".skp").create();

    auto deep = top.getChildFile ("deep");

    for (int i = 0; i < 12; ++i)
    {
        deep = deep.getChildFile ("d" + juce::String (i));
        deep.createDirectory();
        deep.getChildFile ("at" + juce::String (i) + ".skp").create();
    }

    SK_BoundedFolderScan whole (nullptr);
    EXPECT_EQ (countFiles (whole.scan (top)), 300 + 8 - 1);   // files at depth 2..8 of the chain
    EXPECT_TRUE (whole.wasCut());                             // the chain goes on below

    SK_BoundedFolderScan::Limits small;
    small.maxEntries = 100;
    SK_BoundedFolderScan capped (nullptr, small);
    EXPECT_LE (countFiles (capped.scan (top)), 100);
    EXPECT_TRUE (capped.wasCut());

    SK_BoundedFolderScan::Limits shallow;
    shallow.maxDepth = 1;
    SK_BoundedFolderScan within (nullptr, shallow);
    EXPECT_EQ (countFiles (within.scan (wide)), 300);
    EXPECT_FALSE (within.wasCut());
}

// A link is a loop when it leads to the listed folder or above it; a link to
// a sibling, or to a folder whose name only starts like a parent's, is not.
TEST_F (ScanFolder, LinksBackIntoTheListedFolderOrAParentAreLoops)
{
    const auto listed = top.getChildFile ("a/b");
    listed.createDirectory();
    top.getChildFile ("a/bc").createDirectory();
    top.getChildFile ("a2").createDirectory();

    const struct { const char* name; juce::File target; bool loop; } links[] = {
        { "self",    listed,                     true  },
        { "parent",  top.getChildFile ("a"),     true  },
        { "top",     top,                        true  },
        { "sibling", top.getChildFile ("a/bc"),  false },
        { "prefix",  top.getChildFile ("a2"),    false },
    };

    SK_BoundedListingFilter filter ("*", "*", "all");

    for (const auto& l : links)
    {
        const auto link = listed.getChildFile (l.name);
        ASSERT_TRUE (l.target.createSymbolicLink (link, true));
        EXPECT_EQ (SK_BoundedFolderScan::leadsBack (link, listed), l.loop) << l.name;
        EXPECT_EQ (filter.isDirectorySuitable (link), ! l.loop) << l.name;
    }
}
