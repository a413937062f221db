#include "LinkwitzRiley3.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace vantor
{
namespace
{
/** Butterworth (Q = 1/sqrt 2) sections at one crossover frequency, designed in
    double precision and stored as float. */
struct CrossoverSections
{
    Biquad lowPass;
    Biquad highPass;
    Biquad allPass;
};

CrossoverSections designCrossover(float frequency, double sampleRate)
{
    const double f = std::clamp(static_cast<double>(frequency), 10.0, 0.45 * sampleRate);
    const double w = 2.0 * 3.14159265358979323846 * f / sampleRate;
    const double cosW = std::cos(w);
    const double alpha = std::sin(w) / std::sqrt(2.0);
    const double n = 1.0 + alpha;
    const auto a1 = static_cast<float>(-2.0 * cosW / n);
    const auto a2 = static_cast<float>((1.0 - alpha) / n);

    CrossoverSections s;
    const auto lowOuter = static_cast<float>((1.0 - cosW) / 2.0 / n);
    s.lowPass.setCoefficients(lowOuter, static_cast<float>((1.0 - cosW) / n), lowOuter, a1, a2);
    const auto highOuter = static_cast<float>((1.0 + cosW) / 2.0 / n);
    s.highPass.setCoefficients(highOuter, static_cast<float>(-(1.0 + cosW) / n), highOuter, a1, a2);
    s.allPass.setCoefficients(a2, a1, 1.0f, a1, a2);
    return s;
}

/** Replaces the coefficients of a section, keeping its states. */
void retune(Biquad& section, const Biquad& design)
{
    section.setCoefficients(design.b0, design.b1, design.b2, design.a1, design.a2);
}
} // namespace

void LinkwitzRiley3::setSampleRate(double newSampleRate)
{
    assert(newSampleRate > 0.0);
    sampleRate = newSampleRate;

    const CrossoverSections low = designCrossover(lowCrossover, sampleRate);
    retune(lowPass1, low.lowPass);
    retune(lowPass2, low.lowPass);
    retune(highPass1, low.highPass);
    retune(highPass2, low.highPass);

    const CrossoverSections high = designCrossover(highCrossover, sampleRate);
    retune(upperLowPass1, high.lowPass);
    retune(upperLowPass2, high.lowPass);
    retune(allPass1, high.allPass);
    retune(allPass2, high.allPass);
}

void LinkwitzRiley3::reset(double newSampleRate)
{
    setSampleRate(newSampleRate);
    for (Biquad* section :
         {&lowPass1, &lowPass2, &highPass1, &highPass2, &upperLowPass1, &upperLowPass2, &allPass1, &allPass2})
        section->clearState();
}

std::complex<float> LinkwitzRiley3::targetBandTransfer(int band)
{
    // Squared Butterworth denominators (1 - r^2) + j sqrt2 r and numerators r^4
    // for r = 1000/120 (1) and r = 1000/2500 (2).
    const std::complex<float> d1(4545.753f, -1613.2509f);
    const float n1 = 4822.531f;
    const std::complex<float> d2(0.38559994f, 0.95035154f);
    const float n2 = 0.025600003f;

    if (band <= 0)
        return (1.0f / d1) * (1.0f / d2 + n2 / d2);
    if (band == 1)
        return (n1 / d1) * (1.0f / d2);
    return (n1 / d1) * (n2 / d2);
}
} // namespace vantor
