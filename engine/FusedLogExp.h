#pragma once

#include <cmath>
#include <cstdint>
#include <immintrin.h>

namespace vantor
{
/** Whether this processor has AVX2 and FMA, where glibc takes the FMA builds of logf and expf
    that logFused4 and expFused4 repeat. Worked out when the library loads. */
bool fusedLogExpAvailable() noexcept;

namespace fused
{
// The constants of glibc's logf and expf (Arm's optimized-routines, MIT licence): with the same
// table, polynomial and order of fused steps, four lanes give the library's results to the bit,
// so a block of gains or levels matches what the frame-by-frame path gets from std::exp or
// std::log.

/** logf: 1/c and log(c) for the 16 subintervals of [0x3f330000, 0x3fb30000) that the top mantissa
    bits pick. */
alignas(32) inline constexpr double kLogInverseC[16] = {
    0x1.661ec79f8f3bep+0, 0x1.571ed4aaf883dp+0, 0x1.49539f0f010b0p+0, 0x1.3c995b0b80385p+0,
    0x1.30d190c8864a5p+0, 0x1.25e227b0b8ea0p+0, 0x1.1bb4a4a1a343fp+0, 0x1.12358f08ae5bap+0,
    0x1.0953f419900a7p+0, 0x1.0000000000000p+0, 0x1.e608cfd9a47acp-1, 0x1.ca4b31f026aa0p-1,
    0x1.b2036576afce6p-1, 0x1.9c2d163a1aa2dp-1, 0x1.886e6037841edp-1, 0x1.767dcf5534862p-1};
alignas(32) inline constexpr double kLogOfC[16] = {-0x1.57bf7808caadep-2, -0x1.2bef0a7c06ddbp-2,
                                                   -0x1.01eae7f513a67p-2, -0x1.b31d8a68224e9p-3,
                                                   -0x1.6574f0ac07758p-3, -0x1.1aa2bc79c8100p-3,
                                                   -0x1.a4e76ce8c0e5ep-4, -0x1.1973c5a611cccp-4,
                                                   -0x1.252f438e10c1ep-5, 0x0.0p+0,
                                                   0x1.aa5aa5df25984p-5,  0x1.c5e53aa362eb4p-4,
                                                   0x1.526e57720db08p-3,  0x1.bc2860d224770p-3,
                                                   0x1.1058bc8a07ee1p-2,  0x1.4043057b6ee09p-2};
inline constexpr double kLn2 = 0x1.62e42fefa39efp-1;
inline constexpr double kLogA0 = -0x1.00ea348b88334p-2;
inline constexpr double kLogA1 = 0x1.5575b0be00b6ap-2;
inline constexpr double kLogA2 = -0x1.ffffef20a4123p-2;

/** expf: 2^(i/32) for i = 0..31 with the i/32 taken out of the exponent field. */
alignas(32) inline constexpr std::uint64_t kExp2Table[32] = {
    0x3ff0000000000000, 0x3fefd9b0d3158574, 0x3fefb5586cf9890f, 0x3fef9301d0125b51, 0x3fef72b83c7d517b,
    0x3fef54873168b9aa, 0x3fef387a6e756238, 0x3fef1e9df51fdee1, 0x3fef06fe0a31b715, 0x3feef1a7373aa9cb,
    0x3feedea64c123422, 0x3feece086061892d, 0x3feebfdad5362a27, 0x3feeb42b569d4f82, 0x3feeab07dd485429,
    0x3feea47eb03a5585, 0x3feea09e667f3bcd, 0x3fee9f75e8ec5f74, 0x3feea11473eb0187, 0x3feea589994cce13,
    0x3feeace5422aa0db, 0x3feeb737b0cdc5e5, 0x3feec49182a3f090, 0x3feed503b23e255d, 0x3feee89f995ad3ad,
    0x3feeff76f2fb5e47, 0x3fef199bdd85529c, 0x3fef3720dcef9069, 0x3fef5818dcfba487, 0x3fef7c97337b9b5f,
    0x3fefa4afa2a490da, 0x3fefd0765b6e4540};
inline constexpr double kExpInverseLn2N = 0x1.71547652b82fep+5;
inline constexpr double kExpShift = 0x1.8p+52;
inline constexpr double kExpC0 = 0x1.c6af84b912394p-20;
inline constexpr double kExpC1 = 0x1.ebfce50fac4f3p-13;
inline constexpr double kExpC2 = 0x1.62e42ff0c52d6p-6;

/** result with the lanes whose arguments the fast steps do not cover (bit k for lane k) replaced
    by the library's own result for them. */
template <typename Function>
inline __m128 takeLibraryWhere(int outsideLanes, __m128i arguments, __m128 result, Function library) noexcept
{
    alignas(16) float x[4];
    alignas(16) float out[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(x), arguments);
    _mm_store_ps(out, result);
    for (int k = 0; k < 4; ++k)
        if ((outsideLanes >> k) & 1)
            out[k] = library(x[k]);
    return _mm_load_ps(out);
}

// The masked gathers with every lane on: the plain ones start from an undefined vector, which
// GCC warns about.
[[gnu::target("avx2,fma")]] inline __m256d gather(const double* table, __m128i index) noexcept
{
    return _mm256_mask_i32gather_pd(_mm256_setzero_pd(), table, index, _mm256_set1_pd(-1.0), 8);
}

[[gnu::target("avx2,fma")]] inline __m256i gather(const std::uint64_t* table, __m256i index) noexcept
{
    return _mm256_mask_i64gather_epi64(_mm256_setzero_si256(), reinterpret_cast<const long long*>(table),
                                       index, _mm256_set1_epi64x(-1), 8);
}

} // namespace fused

/** std::log of four floats, to the bit, as glibc's FMA build of logf works them out (the same
    table, polynomial and fused steps); lanes outside the positive normal floats take std::log
    itself. Only where fusedLogExpAvailable(). */
[[gnu::target("avx2,fma")]] inline __m128 logFused4(__m128 x) noexcept
{
    using namespace fused;
    const __m128i ix = _mm_castps_si128(x);
    const __m128i tmp = _mm_sub_epi32(ix, _mm_set1_epi32(0x3f330000));
    const __m128i index = _mm_and_si128(_mm_srli_epi32(tmp, 19), _mm_set1_epi32(15));
    const __m128i k = _mm_srai_epi32(tmp, 23);
    const __m128i iz = _mm_sub_epi32(ix, _mm_and_si128(tmp, _mm_set1_epi32(static_cast<int>(0xff800000))));
    const __m256d inverseC = gather(kLogInverseC, index);
    const __m256d logC = gather(kLogOfC, index);
    const __m256d z = _mm256_cvtps_pd(_mm_castsi128_ps(iz));

    const __m256d r = _mm256_fmadd_pd(z, inverseC, _mm256_set1_pd(-1.0));
    const __m256d y0 = _mm256_fmadd_pd(_mm256_cvtepi32_pd(k), _mm256_set1_pd(kLn2), logC);
    __m256d y = _mm256_fmadd_pd(r, _mm256_set1_pd(kLogA1), _mm256_set1_pd(kLogA2));
    const __m256d r2 = _mm256_mul_pd(r, r);
    const __m256d tail = _mm256_add_pd(r, y0);
    y = _mm256_fmadd_pd(r2, _mm256_set1_pd(kLogA0), y);
    __m128 result = _mm256_cvtpd_ps(_mm256_fmadd_pd(r2, y, tail));
    // The library returns exactly 0 for 1.
    const __m128i isOne = _mm_cmpeq_epi32(ix, _mm_set1_epi32(0x3f800000));
    result = _mm_andnot_ps(_mm_castsi128_ps(isOne), result);

    // Positive normal floats only: not zero, denormal, negative, infinite or NaN.
    const __m128i normal = _mm_and_si128(_mm_cmpgt_epi32(ix, _mm_set1_epi32(0x007fffff)),
                                         _mm_cmplt_epi32(ix, _mm_set1_epi32(0x7f800000)));
    const int outside = ~_mm_movemask_ps(_mm_castsi128_ps(normal)) & 15;
    if (__builtin_expect(outside != 0, 0))
        result = takeLibraryWhere(outside, ix, result, [](float v) { return std::log(v); });
    return result;
}

/** std::exp of four floats, to the bit, as glibc's FMA build of expf works them out; lanes
    beyond |x| = 88, infinities and NaN take std::exp itself. Only where fusedLogExpAvailable(). */
[[gnu::target("avx2,fma")]] inline __m128 expFused4(__m128 xf) noexcept
{
    using namespace fused;
    const __m128i ix = _mm_castps_si128(xf);
    const __m256d x = _mm256_cvtps_pd(xf);
    const __m256d inverseLn2N = _mm256_set1_pd(kExpInverseLn2N);
    const __m256d shift = _mm256_set1_pd(kExpShift);

    __m256d kd = _mm256_fmadd_pd(inverseLn2N, x, shift);
    const __m256i ki = _mm256_castpd_si256(kd);
    kd = _mm256_sub_pd(kd, shift);
    const __m256d r = _mm256_fmsub_pd(inverseLn2N, x, kd);
    const __m256i entry = gather(kExp2Table, _mm256_and_si256(ki, _mm256_set1_epi64x(31)));
    const __m256d s = _mm256_castsi256_pd(_mm256_add_epi64(entry, _mm256_slli_epi64(ki, 47)));

    const __m256d z = _mm256_fmadd_pd(r, _mm256_set1_pd(kExpC0), _mm256_set1_pd(kExpC1));
    const __m256d r2 = _mm256_mul_pd(r, r);
    __m256d y = _mm256_fmadd_pd(r, _mm256_set1_pd(kExpC2), _mm256_set1_pd(1.0));
    y = _mm256_fmadd_pd(z, r2, y);
    __m128 result = _mm256_cvtpd_ps(_mm256_mul_pd(y, s));

    // |x| below 88 (the exponent field's top bits at most 0x42a); beyond, and for infinities
    // and NaN, the library handles overflow and underflow.
    const __m128i top = _mm_and_si128(_mm_srli_epi32(ix, 20), _mm_set1_epi32(0x7ff));
    const __m128i beyond = _mm_cmpgt_epi32(top, _mm_set1_epi32(0x42a));
    const int outside = _mm_movemask_ps(_mm_castsi128_ps(beyond));
    if (__builtin_expect(outside != 0, 0))
        result = takeLibraryWhere(outside, ix, result, [](float v) { return std::exp(v); });
    return result;
}
} // namespace vantor
