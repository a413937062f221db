/*
 * Turns an amount into coefficients for a chain of first-order all-pass sections. Both rate
 * setters end in update, and a changed frequency or amount has no effect until update runs again.
 */
#include "PhaseRotator.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace vantor
{
namespace
{
constexpr double kPi = 3.141592653589793;
} // namespace

void PhaseRotator::prepare(double rate)
{
    sampleRate = rate;
    reset();
    update();
}

void PhaseRotator::setSampleRate(double rate)
{
    sampleRate = rate;
    update();
}

double PhaseRotator::fractionalFrequency(double f, double p)
{
    assert(p > 0.0 && p <= 1.0);
    // With f = 70 and p = 0.5 this is sqrt(140 * 20000), about 1673 Hz.
    return std::pow(f / p, p) * std::pow(std::max(20000.0 / std::tan(p * kPi / 2.0), f), 1.0 - p);
}

float PhaseRotator::allPassCoefficient(double f, double rate)
{
    assert(rate > 0.0);
    // The cap stays below tan's pole at half the rate, where t would change sign.
    const double t = std::tan(kPi * std::min(f / rate, 0.499999));
    return static_cast<float>((t - 1.0) / (t + 1.0));
}

void PhaseRotator::update()
{
    // Amount 0.75 gives 1.5: one whole section plus a fraction of 0.5.
    const double twice = 2.0 * static_cast<double>(std::clamp(amount, 0.0f, 1.0f));
    const int whole = static_cast<int>(twice);
    const double fraction = twice - whole;

    int count = 0;
    const float wholeCoefficient = allPassCoefficient(frequency, sampleRate);
    for (; count < whole; ++count)
        coefficients[static_cast<std::size_t>(count)] = wholeCoefficient;
    // A zero fraction would divide by zero in fractionalFrequency.
    if (fraction > 1e-9)
        coefficients[static_cast<std::size_t>(count++)] =
            allPassCoefficient(fractionalFrequency(frequency, fraction), sampleRate);

    sectionCount = count;
    // A section that returns later then starts from silence, not stale state.
    for (int k = count; k < kMaxSections; ++k)
        states[static_cast<std::size_t>(k)] = 0.0f;
}
} // namespace vantor
