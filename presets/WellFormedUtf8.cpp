/*
 * Walks the bytes once from front to back, one encoded character per step, and stops at the first
 * sequence that breaks a rule; empty input passes.
 */
#include "WellFormedUtf8.h"

#include <cstdint>

namespace vantor
{
bool isWellFormedUtf8(const char* bytes, std::size_t size)
{
    const auto* text = reinterpret_cast<const std::uint8_t*>(bytes);
    std::size_t i = 0;
    while (i < size)
    {
        const std::uint8_t lead = text[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // The continuation count and the smallest and largest second byte a lead
        // allows (this excludes overlong forms, surrogates and code points past U+10FFFF).
        std::size_t continuations = 0;
        std::uint8_t secondLow = 0x80;
        std::uint8_t secondHigh = 0xbf;
        // Leads from 0x80 to 0xc1 and from 0xf5 up match no branch and are refused: stray
        // continuation bytes, overlong two-byte leads and values that are too large.
        if (lead >= 0xc2 && lead <= 0xdf)
            continuations = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            continuations = 2;
            if (lead == 0xe0)
                secondLow = 0xa0;
            else if (lead == 0xed)
                secondHigh = 0x9f;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            continuations = 3;
            if (lead == 0xf0)
                secondLow = 0x90;
            else if (lead == 0xf4)
                secondHigh = 0x8f;
        }
        else
            return false;

        // Also keeps text[i + 1] below in range. With size 5, i 3 and two continuations, 2 bytes
        // are left where 3 are needed, so the text fails.
        if (size - i <= continuations)
            return false;
        if (text[i + 1] < secondLow || text[i + 1] > secondHigh)
            return false;
        for (std::size_t k = 2; k <= continuations; ++k)
            if ((text[i + k] & 0xc0) != 0x80)
                return false;
        i += continuations + 1;
    }
    return true;
}
} // namespace vantor
