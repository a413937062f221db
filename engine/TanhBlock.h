#pragma once

namespace vantor
{
/** The values of count rounded up to a multiple of this: tanhBlock reads and writes whole vectors. */
inline constexpr int kTanhBlockGrain = 8;

/** out[k] = fastTanh(in[k]) for k < count, to the bit, eight at a time in SIMD lanes: for blocks
    of samples whose tanh values do not depend on each other. in and out hold count rounded up to
    a multiple of kTanhBlockGrain values (the extra ones are worked out too; keep them finite). */
void tanhBlock(const float* in, float* out, int count) noexcept;
} // namespace vantor
