#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace vantor
{
/** True when the bytes are well-formed UTF-8: every lead byte followed by its
    continuation bytes, no overlong forms, no surrogates, nothing above U+10FFFF.

    JUCE's own check lets a lead byte pass with any bytes after it, and its strings
    then step through such text inconsistently: File's parent walk (isAChildOf)
    never ends on such a name, and the XML parser can read past the end of its
    buffer. Text from outside (file names, host state, preset and settings files)
    is checked here before JUCE walks it. */
bool isWellFormedUtf8(const char* bytes, std::size_t size);

inline bool isWellFormedUtf8(const juce::String& text)
{
    return isWellFormedUtf8(text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace vantor
