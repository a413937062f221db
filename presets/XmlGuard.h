#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace vantor
{
/** Screens XML from outside (host state, preset and settings files) before JUCE's
    parser sees it. The parser recurses once per nesting level and expands DTD
    entities (recursively, and from other files), so a hostile document could
    exhaust the stack or read elsewhere; our documents have neither. On text that
    is not well-formed UTF-8 it can read past the end of its buffer (ours is always
    UTF-8, and XML calls anything else a fatal error too), and on a processing
    instruction inside an element followed by text it never returns (ours have
    none but the declaration). */
class XmlGuard
{
public:
    static constexpr int maxDepth = 32;

    /** False when the text is not well-formed UTF-8, declares a document type,
        holds a processing instruction other than the opening declaration or nests
        deeper than maxDepth. */
    static bool isSafeToParse(const char* text, std::size_t size);

    /** The document element of a text's bytes (UTF-8, or UTF-16 after its byte
        order mark), or null when they are not safe or not XML. */
    static std::unique_ptr<juce::XmlElement> parse(const void* data, std::size_t size);

    /** parse of a file's bytes; null when it cannot be read. */
    static std::unique_ptr<juce::XmlElement> parseFile(const juce::File& file);
};
} // namespace vantor
