#include "XmlGuard.h"

#include "WellFormedUtf8.h"

#include <cctype>
#include <cstring>
#include <limits>

namespace vantor
{
namespace
{
bool startsWithIgnoringCase(const char* text, std::size_t size, std::size_t at, const char* prefix)
{
    const auto length = std::strlen(prefix);
    if (size - at < length)
        return false;
    for (std::size_t i = 0; i < length; ++i)
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != prefix[i])
            return false;
    return true;
}

/** Index just past the terminator found at or after from, or size when there is none. */
std::size_t skipPast(const char* text, std::size_t size, std::size_t from, const char* terminator)
{
    const auto length = std::strlen(terminator);
    for (std::size_t i = from; i + length <= size; ++i)
        if (std::memcmp(text + i, terminator, length) == 0)
            return i + length;
    return size;
}

/** Whether a processing instruction follows the XML declaration (which may open the text,
    after a byte order mark and white space). */
bool hasInstructionAfterTheDeclaration(const char* text, std::size_t size)
{
    std::size_t i = size >= 3 && std::memcmp(text, "\xef\xbb\xbf", 3) == 0 ? 3 : 0;
    while (i < size && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    if (startsWithIgnoringCase(text, size, i, "<?xml"))
        i = skipPast(text, size, i + 5, "?>");
    for (; i + 1 < size; ++i)
        if (text[i] == '<' && text[i + 1] == '?')
            return true;
    return false;
}
} // namespace

bool XmlGuard::isSafeToParse(const char* text, std::size_t size)
{
    if (!isWellFormedUtf8(text, size))
        return false;
    // Inside an element, JUCE's parser loops for ever on a processing instruction followed
    // by text, and what it reads as inside one can differ from what the scan below sees
    // (after a malformed attribute, say). Ours only have the declaration.
    if (hasInstructionAfterTheDeclaration(text, size))
        return false;

    int depth = 0;
    std::size_t i = 0;
    while (i < size)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }
        if (startsWithIgnoringCase(text, size, i, "<!doctype") ||
            startsWithIgnoringCase(text, size, i, "<!entity"))
            return false;
        if (startsWithIgnoringCase(text, size, i, "<!--"))
        {
            i = skipPast(text, size, i + 4, "-->");
            continue;
        }
        if (startsWithIgnoringCase(text, size, i, "<![cdata["))
        {
            i = skipPast(text, size, i + 9, "]]>");
            continue;
        }
        if (startsWithIgnoringCase(text, size, i, "<?") || startsWithIgnoringCase(text, size, i, "<!"))
        {
            i = skipPast(text, size, i + 2, ">");
            continue;
        }
        if (startsWithIgnoringCase(text, size, i, "</"))
        {
            depth = depth > 0 ? depth - 1 : 0;
            i = skipPast(text, size, i + 2, ">");
            continue;
        }

        // An opening tag: walk to its end, stepping over quoted attribute values.
        ++i;
        char quote = 0;
        bool selfClosing = false;
        for (; i < size; ++i)
        {
            const char c = text[i];
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
            {
                selfClosing = text[i - 1] == '/';
                ++i;
                break;
            }
        }
        if (!selfClosing && ++depth > maxDepth)
            return false;
    }
    return true;
}

std::unique_ptr<juce::XmlElement> XmlGuard::parse(const void* data, std::size_t size)
{
    constexpr auto maxBytes = static_cast<std::size_t>(std::numeric_limits<int>::max());
    if (data == nullptr || size == 0 || size > maxBytes)
        return nullptr;
    // Screened as bytes: a juce::String made from ill-formed UTF-8 holds more than it
    // reports, so a screen of the string would miss what its parser then reads. Text
    // with a UTF-16 byte order mark is decoded first, as JUCE reads text files.
    const auto* bytes = static_cast<const char*>(data);
    const bool utf16 = size >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian(bytes) ||
                                     juce::CharPointer_UTF16::isByteOrderMarkLittleEndian(bytes));
    if (!utf16 && !isSafeToParse(bytes, size))
        return nullptr;
    const auto text = juce::String::createStringFromData(data, static_cast<int>(size));
    if (!isSafeToParse(text.toRawUTF8(), text.getNumBytesAsUTF8()))
        return nullptr;
    return juce::parseXML(text);
}

std::unique_ptr<juce::XmlElement> XmlGuard::parseFile(const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes))
        return nullptr;
    return parse(bytes.getData(), bytes.getSize());
}
} // namespace vantor
