#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace vantor
{
/** True when the bytes are well-formed UTF-8: every lead byte followed by its
    continuation bytes, no overlong forms, no surrogates, nothing above U+10FFFF.

    JUCE's own check lets a lead byte pass with any bytes after it, and its path
    functions then count such a name's characters two different ways: File's
    parent walk (isAChildOf) never ends on it. A file name from a folder filled
    on another system (Latin-1 "Caf\xe9", say) is exactly that, so paths are
    checked here before JUCE walks them. */
bool isWellFormedUtf8(const char* bytes, std::size_t size);

inline bool isWellFormedUtf8(const juce::String& text)
{
    return isWellFormedUtf8(text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace vantor
