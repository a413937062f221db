#include "BlockLogExp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace vantor
{
namespace
{
float floatOfBits(std::uint32_t bits)
{
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

std::uint32_t bitsOf(float x)
{
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

/** Every stride-th float between two bit patterns (both signs where asked), with the awkward
    arguments spread through so that they land in every lane and in the block's tail. */
std::vector<float> sweep(float from, float to, std::uint32_t stride, bool bothSigns)
{
    const float awkward[] = {0.0f,
                             -0.0f,
                             1.0f,
                             -1.0f,
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::denorm_min(),
                             1e-40f,
                             std::numeric_limits<float>::min(),
                             std::numeric_limits<float>::max(),
                             88.0f,
                             88.7f,
                             89.0f,
                             -87.5f,
                             -103.0f,
                             -104.0f};
    std::vector<float> values;
    std::size_t next = 0;
    for (std::uint32_t bits = bitsOf(from); bits < bitsOf(to); bits += stride)
    {
        values.push_back(floatOfBits(bits));
        if (bothSigns)
            values.push_back(-floatOfBits(bits));
        if (values.size() % 101 == 0)
            values.push_back(awkward[next++ % std::size(awkward)]);
    }
    for (float a : awkward)
        values.push_back(a);
    values.push_back(0.5f); // an odd count: the last values form a tail shorter than a vector
    return values;
}

/** The first argument whose block result differs in any bit from the library's (NaN matching any
    NaN), or none. */
template <typename Block, typename Library>
::testing::AssertionResult matchesLibrary(const std::vector<float>& args, Block block, Library library)
{
    std::vector<float> out(args.size());
    block(args.data(), out.data(), static_cast<int>(args.size()));
    for (std::size_t i = 0; i < args.size(); ++i)
    {
        const float expected = library(args[i]);
        const bool bothNaN = std::isnan(expected) && std::isnan(out[i]);
        if (!bothNaN && bitsOf(out[i]) != bitsOf(expected))
            return ::testing::AssertionFailure() << "at " << args[i] << " (index " << i << "): " << out[i]
                                                 << " against the library's " << expected;
    }
    // In place, as the chunk paths call it.
    std::vector<float> inPlace = args;
    block(inPlace.data(), inPlace.data(), static_cast<int>(inPlace.size()));
    for (std::size_t i = 0; i < args.size(); ++i)
        if (!(std::isnan(out[i]) && std::isnan(inPlace[i])) && bitsOf(inPlace[i]) != bitsOf(out[i]))
            return ::testing::AssertionFailure() << "in place at " << args[i] << ": " << inPlace[i];
    return ::testing::AssertionSuccess();
}

TEST(BlockLogExp, LogMatchesTheLibraryBitForBit)
{
    // Detector magnitudes run from 1e-9 up; a wide span of octaves meets every table entry.
    EXPECT_TRUE(
        matchesLibrary(sweep(1e-30f, 1e30f, 997, true), logBlock, [](float x) { return std::log(x); }));
    // Every float in the octave around 1, where the polynomial carries the result.
    EXPECT_TRUE(matchesLibrary(sweep(0.70f, 1.42f, 1, false), logBlock, [](float x) { return std::log(x); }));
}

TEST(BlockLogExp, ExpMatchesTheLibraryBitForBit)
{
    // Gains from reductions of a few hundred dB either way, and the over- and underflow edges.
    EXPECT_TRUE(
        matchesLibrary(sweep(1e-12f, 120.0f, 101, true), expBlock, [](float x) { return std::exp(x); }));
}
} // namespace
} // namespace vantor
