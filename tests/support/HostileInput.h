#pragma once

#include <juce_core/juce_core.h>

// The hostile forms every reader of outside XML or JSON is fed: a document
// nested 100,000 deep, a 50 MB file and an element with 10,000 attributes.
// Each carries the reader's own root tag and attributes that would change
// something were it read, so "nothing changed" means it was refused.
namespace hostile
{
    enum class Kind { deep, huge, manyAttributes };

    struct KindRow { Kind kind; const char* name; };

    constexpr KindRow kinds[] = {
        { Kind::deep,           "100,000 levels deep" },
        { Kind::huge,           "50 MB" },
        { Kind::manyAttributes, "10,000 attributes" },
    };

    constexpr int deepLevels = 100000;
    constexpr juce::int64 hugeBytes = 50 * 1024 * 1024;
    constexpr int attributeCount = 10000;

    // <tag attributes> + the hostile body + </tag>, written straight to a file
    // so that the 50 MB form is not built in memory.
    inline void writeXml (Kind kind, const juce::File& file, const juce::String& tag, const juce::String& attributes)
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream out (file);
        jassert (out.openedOk());

        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" << tag << " " << attributes;

        if (kind == Kind::manyAttributes)
        {
            for (int i = 0; i < attributeCount; ++i)
                out << " a" << i << "=\"" << i << "\"";

            out << "/>\n";
            return;
        }

        out << ">";

        if (kind == Kind::deep)
        {
            juce::MemoryOutputStream opens, closes;

            for (int i = 0; i < deepLevels; ++i)
            {
                opens << "<n>";
                closes << "</n>";
            }

            out << opens.toString() << closes.toString();
        }
        else
        {
            juce::String block;

            for (int i = 0; i < 4096; ++i)
                block << "<n v=\"0123456789abcdef0123456789abcdef\"/>";

            const auto blockBytes = (juce::int64) block.getNumBytesAsUTF8();

            for (juce::int64 written = 0; written < hugeBytes; written += blockBytes)
                out.write (block.toRawUTF8(), (size_t) blockBytes);
        }

        out << "</" << tag << ">\n";
    }

    inline juce::String xmlText (Kind kind, const juce::String& tag, const juce::String& attributes)
    {
        const auto file = juce::File::createTempFile (".xml");
        writeXml (kind, file, tag, attributes);
        const auto text = file.loadFileAsString();
        file.deleteFile();
        return text;
    }

    // A host state chunk as JUCE's copyXmlToBinary makes it, around `text`.
    inline juce::MemoryBlock stateChunk (const juce::String& text)
    {
        juce::MemoryOutputStream out;
        out.write ("VC2!", 4);
        out.writeInt ((int) text.getNumBytesAsUTF8() + 1);
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    // The same three forms of JSON, around a valid-looking value `inner`
    // (members of an object for manyAttributes, an array element otherwise).
    inline juce::String jsonText (Kind kind, const juce::String& inner)
    {
        juce::MemoryOutputStream out;

        if (kind == Kind::deep)
        {
            out << "[" << inner << ",";

            for (int i = 0; i < deepLevels; ++i)
                out << "[";

            for (int i = 0; i < deepLevels; ++i)
                out << "]";

            out << "]";
        }
        else if (kind == Kind::huge)
        {
            out << "[" << inner;

            while ((juce::int64) out.getDataSize() < hugeBytes)
                out << ",\"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\"";

            out << "]";
        }
        else
        {
            out << "[" << inner << ",{";

            for (int i = 0; i < attributeCount; ++i)
                out << (i > 0 ? "," : "") << "\"a" << i << "\":" << i;

            out << "}]";
        }

        return out.toString();
    }
}
