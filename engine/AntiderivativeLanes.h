#pragma once

#include "LaneMath.h"
#include "Saturator.h"

namespace vantor::lanes
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

/** Both antiderivatives of the saturator's shapes in four double lanes. */
struct Antiderivatives4
{
    D4 odd;
    D4 even;
};

/** The antiderivatives of the odd and the even shape, ln cosh(u) - u^2/2 and
    0.5 ln(cosh(u + 1/2) / cosh(u - 1/2)) - k u, lane by lane. The three cosh values come from one
    exponential through cosh(u +- 1/2) = cosh u cosh 1/2 +- sinh u sinh 1/2, whose two terms never
    cancel badly (their ratio stays below 0.47), and the even part takes one logarithm of the
    quotient: one exp and two logs in place of three cosh and three logs. Beyond |u| = 15.5, where
    cosh would overflow, each term takes its asymptote |u| - ln 2. Every operation is lane-wise, so
    a value comes out the same in any lane and in the one-lane (scalar) use. */
[[gnu::always_inline]] inline Antiderivatives4 antiderivatives(D4 u) noexcept
{
    const D4 magnitude = u < 0.0 ? -u : u;
    const auto far = magnitude > Saturator::kLogCoshAsymptoteFrom + 0.5;

    const D4 e = expDouble(far ? D4{} : u);
    const D4 inverse = 1.0 / e;
    const D4 coshU = 0.5 * (e + inverse);
    const D4 sinhU = 0.5 * (e - inverse);
    const D4 coshAbove = coshU * Saturator::kCoshHalf + sinhU * Saturator::kSinhHalf;
    const D4 coshBelow = coshU * Saturator::kCoshHalf - sinhU * Saturator::kSinhHalf;
    const D4 nearOdd = logDouble(coshU) - 0.5 * u * u;
    const D4 nearEven = 0.5 * logDouble(coshAbove / coshBelow) - Saturator::kTanhHalfDouble * u;

    const D4 above = u + 0.5;
    const D4 below = u - 0.5;
    const D4 farOdd = (magnitude - Saturator::kLogCoshLn2) - 0.5 * u * u;
    const D4 farEven = 0.5 * ((above < 0.0 ? -above : above) - Saturator::kLogCoshLn2) -
                       0.5 * ((below < 0.0 ? -below : below) - Saturator::kLogCoshLn2) -
                       Saturator::kTanhHalfDouble * u;
    return {far ? farOdd : nearOdd, far ? farEven : nearEven};
}

#pragma GCC diagnostic pop
} // namespace vantor::lanes
