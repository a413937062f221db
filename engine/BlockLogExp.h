#pragma once

namespace vantor
{
/** std::log of each of count floats, into out, to the bit what the C library returns for each
    one. Where the processor has AVX2 and FMA, four at a time the way glibc's own FMA build of
    logf works them out (the same table, polynomial and fused steps); arguments outside the
    positive normal floats, and other processors, go through std::log itself. in and out may be
    the same array. */
void logBlock(const float* in, float* out, int count) noexcept;

/** std::exp of each of count floats, into out, on the same terms as logBlock (glibc's expf). */
void expBlock(const float* in, float* out, int count) noexcept;
} // namespace vantor
