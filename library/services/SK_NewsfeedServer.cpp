#include "SK_NewsfeedServer.h"
#include "SK_GuardedReader.h"
#include "SK_PluginSettings.h"

juce::File SK_NewsfeedServer::getDefaultFile()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
               .getChildFile (SK_PluginSettings::getMakerFolderName())
               .getChildFile ("Settings")
               .getChildFile (fileName);
}

SK_NewsfeedServer SK_NewsfeedServer::load (const juce::File& file, const juce::String& productName)
{
    SK_NewsfeedServer server;

    if (! file.existsAsFile())
        return server;

    const auto xml = SK_GuardedReader::parseXmlFile (file);

    if (xml == nullptr || ! xml->hasTagName ("NEWSFEED_SERVER"))
        return server;

    server.baseUrl    = xml->getStringAttribute ("baseUrl").trim();
    server.newsPath   = xml->getStringAttribute ("newsPath").trim();
    server.credential = xml->getStringAttribute ("credential");

    for (auto* product : xml->getChildWithTagNameIterator ("PRODUCT"))
    {
        if (product->getStringAttribute ("name") == productName)
        {
            server.productTag = product->getStringAttribute ("tag");
            break;
        }
    }

    return server;
}

bool SK_NewsfeedServer::isUsable() const
{
    const juce::URL url (baseUrl);
    const auto scheme = url.getScheme().toLowerCase();
    const auto host = url.getDomain().toLowerCase();

    if ((scheme != "http" && scheme != "https") || host.isEmpty())
        return false;

    if (credential.isNotEmpty() && scheme != "https")
        return host == "127.0.0.1" || host == "localhost" || host == "[::1]";

    return true;
}
