#pragma once

namespace vantor
{
/** How many double lanes the antialiasing's block kernels take per instruction: four (AVX2 or
    two SSE2 registers) or eight (one AVX-512 register). Every width gives the same values, bit for
    bit: the operations are lane-wise and the same in each. */
enum class DoubleLanes
{
    four,
    eight
};

/** Eight where this processor has AVX-512 (on processors with full-width units, twice the work per
    instruction), else four. Decided once, when the library loads. */
DoubleLanes widestDoubleLanes();

/** The saturator's odd and even antiderivatives (in double) at each of count driven inputs v. */
void antiderivativesOfBlock(const float* v, double* odd, double* even, int count,
                            DoubleLanes width = widestDoubleLanes());

/** The distortion products (before the DC block) of antialiased steps from..count-1 of a run
    (from >= 1): driven inputs v (each step's previous input the one before it), their
    antiderivatives odd and even, amounts and the odd share oddMix. Each step takes the
    antiderivatives' difference quotient, or the shapes at the midpoint where its input hardly
    moved, and scales them by the inverse of its drive. */
void antialiasedProductsOfBlock(const float* v, const double* odd, const double* even, const float* amounts,
                                float oddMix, float* products, int from, int count,
                                DoubleLanes width = widestDoubleLanes());
} // namespace vantor
