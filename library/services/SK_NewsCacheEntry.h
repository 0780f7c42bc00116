#pragma once

// One item of the news cache file (newsfeed.xml) in memory.
struct SK_NewsCacheEntry
{
    int newsID = 0;
    bool newsRead = false;
    bool isForThisPlugin = false;
};
