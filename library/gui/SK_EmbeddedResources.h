#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <memory>

// A product's BinaryData tables, so the lookups by original file name live once.
struct SK_EmbeddedResources
{
    const char* const* originalFilenames = nullptr;
    const char* const* namedResourceList = nullptr;
    int count = 0;
    const char* (*getNamedResource) (const char*, int&) = nullptr;

    const char* find (const char* fileName, int& size) const
    {
        size = 0;

        for (int i = 0; i < count; ++i)
            if (std::strcmp (originalFilenames[i], fileName) == 0)
                return getNamedResource (namedResourceList[i], size);

        return nullptr;
    }

    // The cache shares one decoded picture between every use.
    juce::Image image (const char* fileName) const
    {
        int size = 0;
        auto* data = find (fileName, size);
        return data != nullptr ? juce::ImageCache::getFromMemory (data, size) : juce::Image();
    }

    std::unique_ptr<juce::Drawable> drawable (const char* fileName) const
    {
        int size = 0;
        auto* data = find (fileName, size);
        return data != nullptr ? juce::Drawable::createFromImageData (data, (size_t) size) : nullptr;
    }
};
