#pragma once

namespace vantor
{
struct StaticCurve;

/** The values of count rounded up to a multiple of this: the block functions read and write
    whole vectors. */
inline constexpr int kChunkKernelGrain = 8;

/** Saturator::shape's distortion product before its DC block, for a block of samples whose
    products do not depend on each other, eight at a time in SIMD lanes: product[k] for x[k] at
    amounts[k] and the odd share oddMix, to the bit what shape works out sample by sample, where
    amounts[k] > 0 (other entries are left meaningless). x, amounts and product hold count rounded
    up to a multiple of kChunkKernelGrain values (the extra ones are worked out too; keep them
    finite). */
void shapeProductBlock(const float* x, const float* amounts, float oddMix, float* product,
                       int count) noexcept;

/** Saturator::trackBassShare's share from the envelopes it tracked: clamp(bass / (full + 1e-9),
    0, 1) for each of count values, in place over bass; the same grain as above. */
void bassShareBlock(float* bass, const float* full, int count) noexcept;

/** Eight lanes' values into rows: rows[i][t] = lanes[8 t + i] for t < count, eight frames at a
    time through an in-register transpose. */
void lanesToRowsBlock(const float* lanes, float* const* rows, int count) noexcept;

/** A three-band stage's detector levels (dB) linked, frame by frame: each band's level on each
    channel blended toward the full band's (fullRows[ch]) by the independence (unless it is 1 or
    more), then toward the louder channel's by the link. bandRows hold band k of channel ch in row
    2k + ch and take the linked levels; laneValues takes them eight lanes a frame, the third band's
    repeated in lanes 6 and 7. */
void linkedBandLevelsBlock(float* const* bandRows, const float* const* fullRows, float independence,
                           float link, float* laneValues, int count) noexcept;

/** The static curve's gain reduction (StaticCurve::grDb, to the bit) at each of count detector
    levels, into grDb; the same grain as above. */
void curveBlock(const StaticCurve& curve, const float* levelDb, float* grDb, int count) noexcept;
} // namespace vantor
