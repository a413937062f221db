#pragma once

#include <array>

namespace vantor
{
/** Look time and whole-sample delays of one stage. A stage is either ahead
    (its audio is delayed, so the gain acts early) or behind (its detector is
    delayed, so the gain acts late), never both. */
struct StageLook
{
    float lookMs = 0.0f;
    float aheadSamples = 0.0f;
    float behindSamples = 0.0f;
};

/** Look times of the stages of a cascade, spread between the two bookends. */
struct LookPlan
{
    static constexpr int kMaxStages = 6;

    float startLookMs = 0.0f;
    float endLookMs = 0.0f;
    float effectiveStartMs = 0.0f;
    float effectiveEndMs = 0.0f;
    float maxLookMs = 5.0f;
    /** Sum of the ahead delays of the active stages: the latency the cascade adds. */
    float totalAheadSamples = 0.0f;
    /** One entry per stage; entries from the stage count on stay 0. */
    std::array<StageLook, kMaxStages> stages{};
};

/** Spreads the start and end look times (ms, negative = ahead) over
    stageCount stages (clamped to 1..6) and converts them to whole samples at
    sampleRate. Opposite signs pass through zero at the middle stage. */
LookPlan makeLookPlan(float startLook, float endLook, int stageCount, double sampleRate);
} // namespace vantor
