/*
 * Turns a set of detector bands into chains of biquad sections and manages the handover when that
 * set changes. apply compares the new bands with the last designed set, copies the running chain
 * aside when a fade is needed, then lets design fill in coefficients band by band through the
 * shelf, peak and cut designers. The per-sample process reads what apply leaves behind: both
 * chains, the fade counters, the trim and the identity flag.
 */
#include "SidechainEq.h"

#include "DspMath.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace vantor
{
namespace
{
constexpr float kPi = 3.14159265f;

/** Shelf and peak centre: below 10 Hz designs at 10 Hz, above 0.45 x rate at 0.45 x rate. */
float shelfPeakFrequency(float frequency, double sampleRate)
{
    if (frequency < 10.0f)
        return 10.0f;
    return std::min(frequency, static_cast<float>(0.45 * sampleRate));
}

/** Cookbook shelf; q 1 is the cookbook's Q of 0.7071. */
void designShelf(Biquad& section, const SidechainBand& band, double sampleRate)
{
    // Square root of the shelf's linear gain: at 12 dB a is about 2, and the shelf settles near a
    // * a, about 4.
    const float a = std::pow(10.0f, band.gain / 40.0f);
    const float w = kTwoPi * shelfPeakFrequency(band.frequency, sampleRate) / static_cast<float>(sampleRate);
    const float cosW = std::cos(w);
    const float alpha = std::sin(w) / (2.0f * 0.70710677f * std::max(band.q, 0.05f));
    const float beta = 2.0f * std::sqrt(a) * alpha;
    // The sign mirrors the cosine terms, so one set of formulas serves both shelves.
    const float sigma = band.shape == SidechainBand::lowShelf ? 1.0f : -1.0f;

    const float a0 = (a + 1.0f) + sigma * (a - 1.0f) * cosW + beta;
    // The arguments run b0, b1, b2, a1, a2, each already divided by a0.
    section.setCoefficients(a * ((a + 1.0f) - sigma * (a - 1.0f) * cosW + beta) / a0,
                            2.0f * sigma * a * ((a - 1.0f) - sigma * (a + 1.0f) * cosW) / a0,
                            a * ((a + 1.0f) - sigma * (a - 1.0f) * cosW - beta) / a0,
                            -2.0f * sigma * ((a - 1.0f) + sigma * (a + 1.0f) * cosW) / a0,
                            ((a + 1.0f) + sigma * (a - 1.0f) * cosW - beta) / a0);
}

/** Cookbook peak. At 0 dB b equals a exactly, so the section is a pass-through. */
void designPeak(Biquad& section, const SidechainBand& band, double sampleRate)
{
    const float a = std::pow(10.0f, band.gain / 40.0f);
    const float w = kTwoPi * shelfPeakFrequency(band.frequency, sampleRate) / static_cast<float>(sampleRate);
    const float cosW = std::cos(w);
    const float alpha = std::sin(w) / (2.0f * std::max(band.q, 0.1f));

    // Replacing a by 1 / a swaps numerator and denominator, so a cut is the exact inverse of the
    // boost of the same size and Q.
    const float a0 = 1.0f + alpha / a;
    section.setCoefficients((1.0f + alpha * a) / a0, -2.0f * cosW / a0, (1.0f - alpha * a) / a0,
                            -2.0f * cosW / a0, (1.0f - alpha / a) / a0);
}
} // namespace

void SidechainEq::reset()
{
    activeChain.clearState();
    previousChain.clearState();
    fadeRemaining = 0;
    activeIsIdentity = activeChain.isIdentity();
}

void SidechainEq::setSampleRate(double newSampleRate)
{
    assert(newSampleRate > 0.0);
    sampleRate = newSampleRate;
    fadeRemaining = 0;
}

void SidechainEq::apply(const SidechainBands& bands, float sidechainTrim)
{
    if (designed && isStructuralChange(bands))
    {
        // The copy must come before the states are cleared and the coefficients redesigned: the
        // outgoing chain has to ring on unchanged while it fades.
        previousChain = activeChain;
        // 240 samples at 48 kHz.
        fadeLength = static_cast<int>(std::lround(sampleRate * 0.005));
        fadeRemaining = fadeLength;
        activeChain.clearState();
    }

    design(activeChain, bands);
    // Stored only after the comparison above; any earlier and no change would ever be seen.
    designedBands = bands;
    designed = true;
    trim = std::max(sidechainTrim, 0.0f);
    activeIsIdentity = activeChain.isIdentity();
}

void SidechainEq::design(Chain& chain, const SidechainBands& bands) const
{
    for (size_t k = 0; k < bands.size(); ++k)
    {
        const SidechainBand& band = bands[k];
        auto& sections = chain.sections[k];
        int count = 0;
        if (band.isEffective())
        {
            switch (band.shape)
            {
            case SidechainBand::highPass:
            case SidechainBand::lowPass:
                count = designPass(sections.data(), band.frequency, band.slope, band.q,
                                   band.shape == SidechainBand::highPass);
                break;
            case SidechainBand::lowShelf:
            case SidechainBand::highShelf:
                designShelf(sections[0], band, sampleRate);
                count = 1;
                break;
            case SidechainBand::peak:
                designPeak(sections[0], band, sampleRate);
                count = 1;
                break;
            default:
                // Unknown shapes filter nothing rather than misdesign.
                count = 0;
                break;
            }
        }
        // Sections from count onwards keep their old coefficients, so this count alone tells which
        // ones are in use.
        chain.sectionCount[k] = count;
    }
}

int SidechainEq::designPass(Biquad* sections, float frequency, int slope, float q, bool highPass) const
{
    assert(sections != nullptr);
    const int s = std::clamp(slope, 6, 48);
    // Slopes between the table's entries round down: 20 dB/oct gives 860 / 256 = 3, the order of
    // 18 dB/oct.
    const int order = 43 * s / 256; // s / 6 for every slope of the table
    const float fs = static_cast<float>(sampleRate);
    const float f = std::clamp(frequency, 10.0f, static_cast<float>(0.45 * sampleRate));

    int count = 0;
    // An odd order has one real pole, which takes a first-order section; the rest pair up below.
    // 18 dB/oct is order 3: one first-order and one second-order section.
    if (order % 2 == 1)
    {
        const float t = std::tan(kPi * f / fs);
        const float l = 1.0f / (t + 1.0f);
        const float b0 = highPass ? l : t * l;
        const float b1 = highPass ? -l : t * l;
        sections[count++].setCoefficients(b0, b1, 0.0f, (t - 1.0f) * l, 0.0f);
    }

    if (s >= 12)
    {
        const float w = kTwoPi * f / fs;
        const float c = std::cos(w);
        const float sinW = std::sin(w);
        const int secondOrderCount = s / 12;
        for (int k = 0; k < secondOrderCount; ++k)
        {
            // Butterworth pole Qs; only the first section takes the user's resonance.
            const float resonance = k == 0 ? std::max(q, 0.1f) : 1.0f;
            // Order 2 gives 1 / (2 sin 45°) = 0.707. Order 4 gives 1.307 for k = 0 and 0.541 for k
            // = 1, so the user's resonance scales the sharpest section.
            const float sectionQ =
                resonance /
                (2.0f * std::sin(static_cast<float>(2 * k + 1) * kPi / static_cast<float>(2 * order)));
            const float alpha = sinW / (2.0f * sectionQ);
            const float d = 1.0f + alpha;
            const float outer = (highPass ? 1.0f + c : 1.0f - c) / 2.0f / d;
            const float middle = highPass ? -(1.0f + c) / d : (1.0f - c) / d;
            sections[count++].setCoefficients(outer, middle, outer, -2.0f * c / d, (1.0f - alpha) / d);
        }
    }

    assert(count >= 1 && count <= Chain::kMaxSections);
    return count;
}

bool SidechainEq::isStructuralChange(const SidechainBands& bands) const
{
    for (size_t k = 0; k < bands.size(); ++k)
    {
        const SidechainBand& before = designedBands[k];
        const SidechainBand& after = bands[k];
        if (before.isEffective() != after.isEffective())
            return true;
        // Edits to a band that is off before and after cannot be heard, so they start no fade.
        if (!after.isEffective())
            continue;
        if (before.shape != after.shape)
            return true;
        // A new slope changes the number or kind of sections, so the old states no longer fit;
        // shelves and peaks ignore the slope.
        if (after.isCut() && before.slope != after.slope)
            return true;
    }
    return false;
}
} // namespace vantor
