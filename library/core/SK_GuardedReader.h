#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The one way in for XML and JSON that comes from outside (files, host state,
// network replies). JUCE's parsers recurse once per nesting level and read a
// file whatever its size, so a hostile document can overflow the stack or
// exhaust memory. Every input is first measured and walked by a flat,
// non-recursive scan; anything beyond the limits is refused exactly like
// input that does not parse (a null element, an error result).
class SK_GuardedReader
{
public:
    // Our own files are a few kilobytes and two or three levels deep; the
    // limits leave ample room and stay far below what a thread stack survives.
    static constexpr juce::int64 maxFileBytes  = 4 * 1024 * 1024;
    static constexpr juce::int64 maxReplyBytes = 1024 * 1024;
    static constexpr int maxDepth = 64;
    static constexpr int maxAttributesPerElement = 2048;

    // The document element, or null for text that is too large, too deep, has
    // an element with too many attributes, a DOCTYPE (entity expansion and
    // external files), or that is not plain well-formed markup.
    static std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text,
                                                       juce::int64 byteLimit = maxFileBytes);

    // As parseXml, for a regular file no larger than byteLimit. Links are
    // followed; devices, pipes and folders are refused without being read.
    static std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file,
                                                           juce::int64 byteLimit = maxFileBytes);

    // JUCE's JSON parser behind the same size and nesting limits; a refused
    // text gives a failed result and leaves `result` void.
    static juce::Result parseJson (const juce::String& text, juce::var& result,
                                   juce::int64 byteLimit = maxReplyBytes);

    // The flat checks alone, for callers whose parser is not ours to call.
    static juce::Result checkXml (const juce::String& text, juce::int64 byteLimit = maxFileBytes);
    static juce::Result checkJson (const juce::String& text, juce::int64 byteLimit = maxReplyBytes);

    // Reads a regular file of at most byteLimit bytes as text (BOMs honoured)
    // or as bytes.
    static juce::Result readFileText (const juce::File& file, juce::String& text,
                                      juce::int64 byteLimit = maxFileBytes);
    static juce::Result readFileData (const juce::File& file, juce::MemoryBlock& data,
                                      juce::int64 byteLimit = maxFileBytes);
};
