/*
 * Wraps a range's three mappings so that a NaN is swapped for the fallback before the original
 * range sees it. The lambdas hold their own copy of the range, so the result doesn't depend on the
 * argument's lifetime.
 */
#include "DefinedRanges.h"

#include <cmath>

namespace vantor
{
juce::NormalisableRange<float> withDefinedValues(const juce::NormalisableRange<float>& range, float fallback)
{
    const float fallbackProportion = range.convertTo0to1(fallback);
    // The range clamps infinities itself; only a NaN needs replacing before it gets there.
    juce::NormalisableRange<float> defined{
        range.start, range.end,
        [range, fallbackProportion](float, float, float p)
        { return range.convertFrom0to1(std::isnan(p) ? fallbackProportion : p); },
        [range, fallback](float, float, float v)
        { return range.convertTo0to1(juce::jlimit(range.start, range.end, std::isnan(v) ? fallback : v)); },
        [range, fallback](float, float, float v) { return range.snapToLegalValue(std::isnan(v) ? fallback : v); }};
    // The mappings don't use these copies; they serve code that reads the fields directly.
    defined.interval = range.interval;
    defined.skew = range.skew;
    defined.symmetricSkew = range.symmetricSkew;
    return defined;
}
} // namespace vantor
