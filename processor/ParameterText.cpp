/*
 * Converts between control positions, parameter values and the text shown for them. The two range
 * builders return JUCE ranges made of three functions: position to value, its inverse, and a snap
 * to the step grid. The pair must stay exact inverses, or a value would shift on its way through
 * the host. Both first replace NaN and clamp, so odd host input can't reach a table index or a
 * logarithm. The text functions are independent of the ranges and keep no state beyond two
 * compiled patterns.
 */
#include "ParameterText.h"

#include <array>
#include <cmath>
#include <regex>

namespace vantor
{
namespace
{
/** p clamped to 0..1, with a NaN read as 0: a table index must never come from a NaN. */
float definedProportion(float p) { return std::isnan(p) ? 0.0f : juce::jlimit(0.0f, 1.0f, p); }

/** v clamped to min..max, with a NaN read as min. */
float definedValue(float v, float min, float max) { return std::isnan(v) ? min : juce::jlimit(min, max, v); }

float snapToStep(float value, float min, float max, float step)
{
    value = definedValue(value, min, max);
    // The grid starts at min, not at 0. With min 1 and step 0.01, 3.456 gives floor(245.6 + 0.5) =
    // 246 steps, so 3.46. The clamp afterwards catches a last step that rounds past max.
    const float snapped = min + std::floor((value - min) / step + 0.5f) * step;
    return juce::jlimit(min, max, snapped);
}

/** Fixed notation with two decimals, without trailing zeros or a trailing point. */
juce::String trimmedTwoDecimals(double value)
{
    auto text = juce::String(value, 2, false);
    if (text.containsChar('.'))
    {
        // Zeros go before the point: "2.50" becomes "2.5", and "1.00" becomes "1." and then "1".
        // Without the check for a point, "10" would shrink to "1".
        text = text.trimCharactersAtEnd("0");
        text = text.trimCharactersAtEnd(".");
    }
    return text;
}

/** Number as typed, with a decimal comma accepted in place of the point. */
bool parseNumber(std::string digits, float& out)
{
    if (const auto comma = digits.find(','); comma != std::string::npos)
        digits[comma] = '.';
    char* end = nullptr;
    const float value = std::strtof(digits.c_str(), &end);
    // Rejects text with no number, trailing characters, and digits too large for a float, which
    // strtof returns as infinity. out is left as it was on failure.
    if (end == digits.c_str() || *end != '\0' || ! std::isfinite(value))
        return false;
    out = value;
    return true;
}
} // namespace

juce::NormalisableRange<float> makeRatioRange()
{
    static constexpr std::array<double, 5> anchors{1.0, 2.0, 4.0, 8.0, 100.0};

    auto fromNormalised = [](float, float, float p)
    {
        p = definedProportion(p);
        // At p = 1 the floor gives 4, which would read past the last anchor, so the top end counts
        // as the end of interval 3. For p = 0.625, k is 2 and f is 0.5, giving sqrt(4 * 8), about
        // 5.66.
        const int k = std::min(static_cast<int>(std::floor(4.0f * p)), 3);
        const double f = 4.0 * p - k;
        const double lo = std::log(anchors[(size_t) k]);
        const double hi = std::log(anchors[(size_t) k + 1]);
        return static_cast<float>(std::exp(lo + (hi - lo) * f));
    };
    auto toNormalised = [](float, float, float v)
    {
        v = definedValue(v, 1.0f, 100.0f);
        // An anchor belongs to the interval below it, where its log fraction is 1: a ratio of 2
        // gives (0 + 1) * 0.25. The interval above would give the same, so there is no jump.
        const int k = v <= 2.0f ? 0 : v <= 4.0f ? 1 : v <= 8.0f ? 2 : 3;
        const double a = anchors[(size_t) k];
        const double b = anchors[(size_t) k + 1];
        return static_cast<float>((k + std::log(v / a) / std::log(b / a)) * 0.25);
    };
    auto snap = [](float min, float max, float v) { return snapToStep(v, min, max, 0.01f); };
    return {1.0f, 100.0f, fromNormalised, toNormalised, snap};
}

juce::NormalisableRange<float> makeAttackRange()
{
    auto fromNormalised = [](float, float, float p)
    {
        p = definedProportion(p);
        // Both halves give 10 ms at p = 0.5, so the curve is continuous. p = 0.25 gives 0.01 *
        // sqrt(1000), about 0.32 ms, and p = 0.75 gives 10 * sqrt(20), about 44.7 ms.
        if (p <= 0.5f)
            return static_cast<float>(0.01 * std::pow(1000.0, 2.0 * p));
        return static_cast<float>(10.0 * std::pow(20.0, 2.0 * (p - 0.5)));
    };
    auto toNormalised = [](float, float, float v)
    {
        v = definedValue(v, 0.01f, 200.0f);
        if (v <= 10.0f)
            return static_cast<float>(0.5 * std::log(v / 0.01) / std::log(1000.0));
        return static_cast<float>(0.5 + 0.5 * std::log(v / 10.0) / std::log(20.0));
    };
    auto snap = [](float min, float max, float v) { return snapToStep(v, min, max, 0.001f); };
    return {0.01f, 200.0f, fromNormalised, toNormalised, snap};
}

juce::String driveToText(float value)
{
    const double x = 4.0 * juce::jlimit(0.0f, 1.0f, value);
    return juce::String::fromUTF8("\xc3\x97") + trimmedTwoDecimals(x);
}

juce::String focusToText(float value)
{
    if (std::abs(value) < 0.0005f)
        return "even";
    // Only the side the focus turns away from is reduced: 0.5 gives "50% | 100%".
    const double x = juce::jlimit(-1.0, 1.0, static_cast<double>(value));
    // std::round rounds halves away from zero.
    const int left = x >= 0.0 ? static_cast<int>(std::round((1.0 - x) * 100.0)) : 100;
    const int right = x <= 0.0 ? static_cast<int>(std::round((1.0 + x) * 100.0)) : 100;
    return juce::String(left) + "% | " + juce::String(right) + "%";
}

juce::String lookToText(float value)
{
    // Catches tiny negative values too, which would otherwise print as "-0 ms".
    if (std::abs(value) < 0.001f)
        return "0 ms";
    return trimmedTwoDecimals(value) + " ms";
}

float lookFromText(const juce::String& text)
{
    // Compiled once, on first use.
    static const std::regex withDirection(
        R"(^\s*\+?((?:[0-9]+(?:[.,][0-9]*)?|[.,][0-9]+))\s*(?:ms\s*)?(ahead|behind)\s*$)");
    // Here group 1 is the sign and group 2 the number. The pattern above takes no minus, because
    // its word sets the sign: "-2 ahead" matches neither and gives 0.
    static const std::regex plain(R"(^\s*([-+]?)((?:[0-9]+(?:[.,][0-9]*)?|[.,][0-9]+))\s*(?:ms)?\s*$)");

    const std::string input = text.toStdString();
    std::smatch match;
    float value = 0.0f;
    if (std::regex_match(input, match, withDirection))
    {
        // The pattern limits the characters but not the size, so a very long run of digits can
        // still fail here.
        if (! parseNumber(match[1].str(), value))
            return 0.0f;
        return match[2].str() == "ahead" ? -value : value;
    }
    if (std::regex_match(input, match, plain))
    {
        if (! parseNumber(match[2].str(), value))
            return 0.0f;
        return match[1].str() == "-" ? -value : value;
    }
    return 0.0f;
}
} // namespace vantor
