#pragma once

#include <juce_core/juce_core.h>

// Where the newsfeed asks for news. Nothing about the server is built in: it
// is read from newsfeed_server.xml in the maker's Settings folder
// (<documents>/Sonderik/Settings/), shared by every product:
//
//   <NEWSFEED_SERVER baseUrl="https://news.example.com" newsPath="v1/news"
//                    credential="user:secret">
//     <PRODUCT name="Brontel Z9300" tag="z9300"/>
//   </NEWSFEED_SERVER>
//
// No file, or a file that does not give a usable server, means no request.
// The credential goes into the Authorization header only; it is never logged,
// shown or written anywhere else.
struct SK_NewsfeedServer
{
    juce::String baseUrl;
    juce::String newsPath;
    juce::String credential;
    juce::String productTag;     // this product's tag, from its PRODUCT child (may be empty)

    static constexpr const char* fileName = "newsfeed_server.xml";

    static juce::File getDefaultFile();
    static SK_NewsfeedServer load (const juce::File& file, const juce::String& productName);

    // An http(s) base URL with a host; a credential only travels over https
    // or to this machine, never in clear across the network.
    bool isUsable() const;
};
