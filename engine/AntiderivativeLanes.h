#pragma once

#include "LaneMath.h"
#include "Saturator.h"

namespace vantor::lanes
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

/** Both antiderivatives of the saturator's shapes in double lanes (D4 or D8). */
template <typename D> struct AntiderivativeVectors
{
    D odd;
    D even;
};
using Antiderivatives4 = AntiderivativeVectors<D4>;

/** The antiderivatives of the odd and the even shape, ln cosh(u) - u^2/2 and
    0.5 ln(cosh(u + 1/2) / cosh(u - 1/2)) - k u, lane by lane. The three cosh values come from one
    exponential through cosh(u +- 1/2) = cosh u cosh 1/2 +- sinh u sinh 1/2, whose two terms never
    cancel badly (their ratio stays below 0.47), and the even part takes one logarithm of the
    quotient: one exp and two logs in place of three cosh and three logs. Beyond |u| = 15.5, where
    cosh would overflow, each term takes its asymptote |u| - ln 2. Every operation is lane-wise, so
    a value comes out the same in any lane and in the one-lane (scalar) use. K vectors go through
    each step side by side, their long chains of dependent operations overlapping: the same values,
    in a fraction of the time the chains take one after another. */
template <int K, typename D>
[[gnu::always_inline]] inline void antiderivativesOf(const D (&u)[K],
                                                     AntiderivativeVectors<D> (&out)[K]) noexcept
{
    D magnitude[K];
    D expIn[K];
#pragma GCC unroll 16
    for (int k = 0; k < K; ++k)
    {
        magnitude[k] = u[k] < 0.0 ? -u[k] : u[k];
        expIn[k] = magnitude[k] > Saturator::kLogCoshAsymptoteFrom + 0.5 ? D{} : u[k];
    }
    D e[K];
    expDoubles<K>(expIn, e);

    // The logarithms of cosh u (first K) and of the cosh quotient (last K), stepped together.
    D logIn[2 * K];
#pragma GCC unroll 16
    for (int k = 0; k < K; ++k)
    {
        const D inverse = 1.0 / e[k];
        const D coshU = 0.5 * (e[k] + inverse);
        const D sinhU = 0.5 * (e[k] - inverse);
        const D coshAbove = coshU * Saturator::kCoshHalf + sinhU * Saturator::kSinhHalf;
        const D coshBelow = coshU * Saturator::kCoshHalf - sinhU * Saturator::kSinhHalf;
        logIn[k] = coshU;
        logIn[K + k] = coshAbove / coshBelow;
    }
    D logs[2 * K];
    logDoubles<2 * K>(logIn, logs);

    // Arguments past the asymptote take a rare branch (a drive far beyond the usual): worked out
    // only where some lane of the K vectors has one.
    D largest = magnitude[0];
#pragma GCC unroll 16
    for (int k = 1; k < K; ++k)
        largest = largest < magnitude[k] ? magnitude[k] : largest;
    bool anyFar = false;
    for (int i = 0; i < static_cast<int>(sizeof(D) / sizeof(double)); ++i)
        anyFar = anyFar || largest[i] > Saturator::kLogCoshAsymptoteFrom + 0.5;

#pragma GCC unroll 16
    for (int k = 0; k < K; ++k)
    {
        const D v = u[k];
        const D nearOdd = logs[k] - 0.5 * v * v;
        const D nearEven = 0.5 * logs[K + k] - Saturator::kTanhHalfDouble * v;
        if (!anyFar)
        {
            out[k] = {nearOdd, nearEven};
            continue;
        }

        const auto far = magnitude[k] > Saturator::kLogCoshAsymptoteFrom + 0.5;
        const D above = v + 0.5;
        const D below = v - 0.5;
        const D farOdd = (magnitude[k] - Saturator::kLogCoshLn2) - 0.5 * v * v;
        const D farEven = 0.5 * ((above < 0.0 ? -above : above) - Saturator::kLogCoshLn2) -
                          0.5 * ((below < 0.0 ? -below : below) - Saturator::kLogCoshLn2) -
                          Saturator::kTanhHalfDouble * v;
        out[k] = {far ? farOdd : nearOdd, far ? farEven : nearEven};
    }
}

/** antiderivativesOf one four-lane vector. */
[[gnu::always_inline]] inline Antiderivatives4 antiderivatives(D4 u) noexcept
{
    const D4 in[1] = {u};
    Antiderivatives4 out[1];
    antiderivativesOf<1>(in, out);
    return out[0];
}

#pragma GCC diagnostic pop
} // namespace vantor::lanes
