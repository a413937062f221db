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
    // With r = 1000/120 at the low crossover and r = 1000/2500 at the high one, the squared
    // Butterworth denominators are d = ((1 - r^2) + j sqrt2 r)^2 and the high-pass numerators
    // n = r^4. The bands are low = (1/d1)(1/d2 + n2/d2), mid = (n1/d1)(1/d2) and
    // high = (n1/d1)(n2/d2). Worked out in double precision and rounded once to float: complex
    // float division rounds differently from one compiler to the next, and these values set every
    // three-band stage's make-up gain.
    if (band <= 0)
        return {0.00013770799f, -0.000154973735f};
    if (band == 1)
        return {0.647524357f, -0.728710592f};
    return {0.0165766254f, -0.0186549928f};
}

} // namespace vantor
