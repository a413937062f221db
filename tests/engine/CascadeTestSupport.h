#pragma once

#include "Cascade.h"

#include <cmath>
#include <memory>

namespace vantor::test
{
enum TypeIndex
{
    pure = 0,
    snappy = 1,
    smooth = 2,
    glue = 3,
    thick = 4,
    punchy = 5,
    smash = 6
};

inline Stage bookend(int type, float threshold = -18.0f)
{
    Stage s;
    applyStageType(s, type);
    s.threshold = threshold;
    return s;
}

/** A cascade (on the heap: it is large) with the given bookends and stage count, prepared at rate. */
inline std::unique_ptr<Cascade> preparedCascade(const Stage& start, const Stage& end, int stageCount,
                                                bool autoGain = true, double rate = 48000.0)
{
    auto c = std::make_unique<Cascade>();
    c->stageCount = stageCount;
    c->autoGainEnabled = autoGain;
    c->setBookends(start, end, true);
    c->prepare(rate);
    return c;
}

/** Sample n of a sine of frequency Hz and peak amplitude at rate. */
inline float sineAt(long n, double frequency, double amplitude, double rate = 48000.0)
{
    return static_cast<float>(amplitude *
                              std::sin(6.283185307179586 * frequency * static_cast<double>(n) / rate));
}

/** Peak amplitude of a sine with an RMS level of db. */
inline double sinePeakForRmsDb(double db)
{
    return std::sqrt(2.0) * std::pow(10.0, db / 20.0);
}

inline double rmsDb(double sumOfSquares, long count)
{
    return 10.0 * std::log10(sumOfSquares / static_cast<double>(count));
}
} // namespace vantor::test
