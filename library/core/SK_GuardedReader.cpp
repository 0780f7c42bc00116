/*
 * Checks XML and JSON text for size and nesting before JUCE's recursive parsers see it, and reads
 * files under a byte limit. The parse functions run the matching check first and call JUCE only
 * when it succeeds. The checks measure the UTF-8 size, then walk the raw bytes in a single loop
 * that keeps its depth in a counter instead of on the stack. File input passes through
 * readFileData(), then becomes text, then takes the same path as text from elsewhere.
 */
#include "SK_GuardedReader.h"

#include <cstring>
#include <filesystem>

namespace
{
    bool isSpace (char c) noexcept     { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    bool isDigit (char c) noexcept     { return c >= '0' && c <= '9'; }
    bool isHexDigit (char c) noexcept  { return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

    // Name characters as JUCE's XML reader accepts them; any byte of a
    // multi-byte UTF-8 sequence counts as one too.
    bool isNameChar (char c) noexcept
    {
        // Where char is signed, bytes from 0x80 up are negative, so the comparison needs the
        // unsigned value.
        const auto u = (unsigned char) c;
        return u >= 0x80 || isDigit (c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
               || c == '_' || c == '-' || c == ':' || c == '.';
    }

    // A strict, flat walk over the markup. Anything JUCE's lenient parser
    // might read differently (entities without ';', '<' in values, DTDs,
    // junk inside tags) is refused, so that for every accepted text JUCE's
    // recursion is no deeper than the depth counted here.
    class XmlScan
    {
    public:
        // Both pointers are borrowed from the caller's string, which has to stay alive and
        // unchanged until run() returns.
        XmlScan (const char* start, const char* stop) : p (start), end (stop) {}

        // Moves p forward once through the text, one construct per turn. Each branch either
        // consumes at least one byte or returns a failure, so the loop ends. A scanner is good for
        // one run, since p is not set back.
        juce::Result run()
        {
            int depth = 0;

            while (p < end)
            {
                if (*p == '&')
                {
                    if (! skipEntity())
                        return fail ("malformed entity");

                    continue;
                }

                if (*p != '<')
                {
                    ++p;
                    continue;
                }

                // Comments and CDATA sections also begin with the two characters of a declaration,
                // so they have to be tested before the branch that refuses declarations. Their
                // contents are skipped unread, so tags inside them do not change the depth.
                if (startsWith ("<!--"))
                {
                    if (! skipPast (4, "-->"))
                        return fail ("unterminated comment");
                }
                else if (startsWith ("<![CDATA["))
                {
                    if (! skipPast (9, "]]>"))
                        return fail ("unterminated CDATA section");
                }
                else if (startsWith ("<?"))
                {
                    if (! skipPast (2, "?>"))
                        return fail ("unterminated processing instruction");
                }
                else if (startsWith ("<!"))
                {
                    return fail ("declarations are not accepted");
                }
                else if (startsWith ("</"))
                {
                    p += 2;

                    if (! skipName())
                        return fail ("malformed closing tag");

                    skipSpaces();

                    if (p >= end || *p != '>')
                        return fail ("malformed closing tag");

                    ++p;

                    // Only the balance is tracked; the closing name is not compared with the
                    // opening one. Failing below zero at once keeps a surplus closing tag from
                    // being evened out by a later opening one.
                    if (--depth < 0)
                        return fail ("unmatched closing tag");
                }
                else
                {
                    ++p;
                    bool opensElement = false;

                    if (! readTag (opensElement))
                        return fail (problem);

                    // A self-closing tag leaves opensElement false and the depth as it was. With
                    // maxDepth at 64, 64 open elements pass and the 65th is refused.
                    if (opensElement && ++depth > SK_GuardedReader::maxDepth)
                        return fail ("elements nested too deeply");
                }
            }

            // Text without any element also ends at depth 0 and passes; whether it holds a
            // document element is left to the parser.
            return depth == 0 ? juce::Result::ok() : fail ("unclosed element");
        }

    private:
        static juce::Result fail (const char* why)  { return juce::Result::fail (why); }

        bool startsWith (const char* literal) const noexcept
        {
            const auto n = std::strlen (literal);
            return (size_t) (end - p) >= n && std::memcmp (p, literal, n) == 0;
        }

        // Steps over the opening marker first, so that its own characters cannot serve as part of
        // the terminator. On success p stands just behind the terminator; a false result ends the
        // scan.
        bool skipPast (size_t prefixLength, const char* terminator)
        {
            p += prefixLength;
            const auto n = std::strlen (terminator);

            for (; (size_t) (end - p) >= n; ++p)
            {
                if (std::memcmp (p, terminator, n) == 0)
                {
                    p += n;
                    return true;
                }
            }

            return false;
        }

        void skipSpaces() noexcept
        {
            while (p < end && isSpace (*p))
                ++p;
        }

        bool skipName() noexcept
        {
            const auto* start = p;

            while (p < end && isNameChar (*p))
                ++p;

            return p != start;
        }

        // &name; &#digits; &#xhex; with the ';' right after.
        bool skipEntity() noexcept
        {
            ++p;

            if (p < end && *p == '#')
            {
                ++p;
                const bool hex = p < end && (*p == 'x' || *p == 'X');
                p += hex ? 1 : 0;
                int digits = 0;

                while (p < end && (hex ? isHexDigit (*p) : isDigit (*p)))
                {
                    ++p;
                    ++digits;
                }

                // At least one digit is required, and at most 8 hexadecimal or 12 decimal ones.
                // For a hex reference with the digits 41 the count is 2, which passes; a ninth hex
                // digit fails. The value itself is not checked, nor is a named entity looked up.
                if (digits == 0 || digits > (hex ? 8 : 12))
                    return false;
            }
            else if (! skipName())
            {
                return false;
            }

            if (p >= end || *p != ';')
                return false;

            ++p;
            return true;
        }

        // Expects p just behind the opening bracket and leaves it behind the closing one. The
        // caller must pass opensElement as false, because it is set only for a tag that needs a
        // closing tag. On failure the reason is in problem.
        bool readTag (bool& opensElement)
        {
            if (! skipName())
                return refuse ("tag name missing");

            int attributes = 0;

            for (;;)
            {
                skipSpaces();

                if (p >= end)
                    return refuse ("unterminated tag");

                // A slash counts only when the bracket follows directly. Any other slash reaches
                // skipName(), which finds no name character there, and the tag is refused.
                if (*p == '/' && p + 1 < end && p[1] == '>')
                {
                    p += 2;
                    return true;
                }

                if (*p == '>')
                {
                    ++p;
                    opensElement = true;
                    return true;
                }

                if (! skipName())
                    return refuse ("malformed tag");

                skipSpaces();

                if (p >= end || *p != '=')
                    return refuse ("expected '=' after attribute");

                ++p;
                skipSpaces();

                if (p >= end || (*p != '"' && *p != '\''))
                    return refuse ("unquoted attribute value");

                // The opening quote is remembered so that the other kind can appear inside the
                // value. A closing bracket in there is plain text too and does not end the tag.
                const auto quote = *p++;

                while (p < end && *p != quote)
                {
                    if (*p == '<')
                        return refuse ("'<' in attribute value");

                    if (*p == '&')
                    {
                        if (! skipEntity())
                            return refuse ("malformed entity");
                    }
                    else
                    {
                        ++p;
                    }
                }

                if (p >= end)
                    return refuse ("unmatched quotes");

                ++p;

                if (++attributes > SK_GuardedReader::maxAttributesPerElement)
                    return refuse ("too many attributes");
            }
        }

        // Keeps the reason for run(), so that readTag() can fail in one statement and still return
        // a plain bool.
        bool refuse (const char* why) noexcept
        {
            problem = why;
            return false;
        }

        const char* p;
        const char* end;
        const char* problem = "";
    };

    // Containers and quoted strings as JUCE's JSON reader sees them (it takes
    // both quote characters and stops at its first error), so the depth
    // counted here bounds its recursion.
    juce::Result scanJson (const char* p, const char* end)
    {
        int depth = 0;
        // One separator count per open level, with slot 0 for text outside all containers. The
        // extra slot makes index maxDepth valid, and the depth check comes before the write, so
        // the index stays in bounds.
        int members[SK_GuardedReader::maxDepth + 1] = {};
        char quote = 0;

        for (; p < end; ++p)
        {
            const auto c = *p;

            if (quote != 0)
            {
                // The character after a backslash is skipped whatever it is, so an escaped quote
                // does not end the string and brackets behind it are still taken as text.
                if (c == '\\')
                    ++p;
                else if (c == quote)
                    quote = 0;

                continue;
            }

            if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '[' || c == '{')
            {
                if (++depth > SK_GuardedReader::maxDepth)
                    return juce::Result::fail ("nested too deeply");

                members[depth] = 0;
            }
            else if (c == ']' || c == '}')
            {
                // The bracket kind is not matched, and a surplus closer stays at level 0 so the
                // index never turns negative.
                if (depth > 0)
                    --depth;
            }
            else if (c == ':' || c == ',')
            {
                // Colons and commas share one count, hence the factor two. An object with 2048
                // members has 2048 colons and 2047 commas, 4095 in all, and passes the limit of
                // 4096; one more member makes 4097 and fails. An array has commas alone, so it may
                // hold up to 4097 elements.
                if (++members[depth] > 2 * SK_GuardedReader::maxAttributesPerElement)
                    return juce::Result::fail ("too many members");
            }
        }

        // Unclosed strings and containers pass as well: this walk only bounds the input, and
        // syntax errors are left to the parser.
        return juce::Result::ok();
    }

    juce::Result checkSize (const juce::String& text, juce::int64 byteLimit)
    {
        if ((juce::int64) text.getNumBytesAsUTF8() > byteLimit)
            return juce::Result::fail ("too large");

        return juce::Result::ok();
    }
}

// The size check comes first so that the walk is limited to byteLimit bytes. Text of exactly that
// size is accepted.
juce::Result SK_GuardedReader::checkXml (const juce::String& text, juce::int64 byteLimit)
{
    const auto size = checkSize (text, byteLimit);

    if (size.failed())
        return size;

    const auto* start = text.toRawUTF8();
    return XmlScan (start, start + text.getNumBytesAsUTF8()).run();
}

juce::Result SK_GuardedReader::checkJson (const juce::String& text, juce::int64 byteLimit)
{
    const auto size = checkSize (text, byteLimit);

    if (size.failed())
        return size;

    const auto* start = text.toRawUTF8();
    return scanJson (start, start + text.getNumBytesAsUTF8());
}

std::unique_ptr<juce::XmlElement> SK_GuardedReader::parseXml (const juce::String& text, juce::int64 byteLimit)
{
    if (checkXml (text, byteLimit).failed())
        return {};

    // A text document has no input source, so nothing outside it is read.
    return juce::XmlDocument (text).getDocumentElement();
}

// The limit applies twice, to the bytes of the file and to the text as UTF-8. A UTF-16 file can
// grow in conversion, from two to three bytes for some characters, and be refused although the
// file itself fits.
std::unique_ptr<juce::XmlElement> SK_GuardedReader::parseXmlFile (const juce::File& file, juce::int64 byteLimit)
{
    juce::String text;

    if (readFileText (file, text, byteLimit).failed())
        return {};

    return parseXml (text, byteLimit);
}

juce::Result SK_GuardedReader::parseJson (const juce::String& text, juce::var& result, juce::int64 byteLimit)
{
    // Cleared before the check, so a refused text cannot leave the caller with a value from an
    // earlier call.
    result = juce::var();
    const auto check = checkJson (text, byteLimit);

    if (check.failed())
        return check;

    return juce::JSON::parse (text, result);
}

juce::Result SK_GuardedReader::readFileText (const juce::File& file, juce::String& text, juce::int64 byteLimit)
{
    text.clear();
    juce::MemoryBlock data;
    const auto read = readFileData (file, data, byteLimit);

    if (read.wasOk())
        text = juce::String::createStringFromData (data.getData(), (int) data.getSize());

    return read;
}

juce::Result SK_GuardedReader::readFileData (const juce::File& file, juce::MemoryBlock& data, juce::int64 byteLimit)
{
    data.reset();

    // Only a regular file is read: a device or a pipe could block or never end.
    std::error_code error;
    // The status is that of a link's target, so a link to a regular file is accepted. The error
    // overload reports failure without throwing, and a missing file is refused below.
    const auto status = std::filesystem::status (file.getFullPathName().toStdString(), error);

    if (error || ! std::filesystem::is_regular_file (status))
        return juce::Result::fail ("not a regular file");

    if (file.getSize() > byteLimit)
        return juce::Result::fail ("too large");

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return juce::Result::fail ("cannot be opened");

    // The size is checked again on what was read: the file may have grown.
    in.readIntoMemoryBlock (data, (ssize_t) byteLimit + 1);

    // The read asks for one byte beyond the limit, which is how growth shows: with 4194304
    // allowed, a block of 4194305 bytes means too large. The block is then emptied so that no
    // partial content reaches the caller.
    if ((juce::int64) data.getSize() > byteLimit)
    {
        data.reset();
        return juce::Result::fail ("too large");
    }

    return juce::Result::ok();
}
