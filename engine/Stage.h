#pragma once

#include "Character.h"

namespace vantor
{
/** Everything one compressor stage needs: the Character (the first twenty fields) followed by
    fifteen user-facing and derived settings, all single precision. A default Stage is Pure at
    -18 dB, 4:1, 5 ms / 100 ms, 6 dB knee, drive 0.25, full mix. */
struct Stage : Character
{
    /** Threshold, dB. */
    float threshold = -18.0f;
    /** Ratio (>= 1.0001 in bookends); in a derived stage, its share of the cascade's ratio. */
    float ratio = 4.0f;
    /** Attack, ms (> 0). */
    float attack = 5.0f;
    /** Release, ms (> 0). */
    float release = 100.0f;
    /** Knee width, dB. */
    float knee = 6.0f;
    /** Saturation drive, 0..1. */
    float drive = 0.25f;
    /** Dry/wet of the stage, 0..1. */
    float mix = 1.0f;
    /** Stereo detector link, 0..1. */
    float link = 0.0f;
    /** Shifts compression and saturation between the channels, -1..1. */
    float focus = 0.0f;
    /** Look time, ms, -5..5: negative looks ahead, positive looks behind. */
    float look = 0.0f;
    /** In three-band mode, how far each band's detector follows its own band, 0..1. */
    float bandIndependence = 0.0f;
    /** Amount of the phase rotators around the stage, 0..1. */
    float phaseRotation = 0.0f;
    /** This stage's share of the cascade, 1/N; 1 in bookends. */
    float stageShare = 1.0f;
    /** Normalisation of the upward gain over the stages (> 0); 1 in bookends. */
    float upwardBudgetScale = 1.0f;
    /** Interpolated ratio before it is split over the stages; 0 in bookends (ratio applies). */
    float fullRatio = 0.0f;
};

static_assert(sizeof(Stage) == 35 * sizeof(float), "Stage must stay a flat record of 35 floats");

/** True when the Characters and all fifteen further fields compare equal as floats: any change
    of any bit counts, and a NaN field never equals. */
bool operator==(const Stage& a, const Stage& b) noexcept;
inline bool operator!=(const Stage& a, const Stage& b) noexcept
{
    return !(a == b);
}

/** Gives s the character of a type choice index (clamped to 0..6) and the two type-dependent
    settings: bandIndependence 1 for Smash, phaseRotation 0.75 for Punchy, else 0. */
void applyStageType(Stage& s, int typeIndex) noexcept;

/** Position 0..1 of stage index in a cascade of stageCount stages: 0 for fewer than two stages;
    index is clamped to 0..stageCount-1. */
float stagePosition(int index, int stageCount) noexcept;

/** s + (e - s) t, returning e exactly at t = 1. Inline: the stage cache calls it for every field. */
inline float interpolateLinear(float s, float e, float t) noexcept
{
    return t == 1.0f ? e : s + (e - s) * t;
}

/** exp(ln s + (ln e - ln s) t) for times in ms, returning s and e exactly at t = 0 and 1.
    Non-positive times (never produced by the parameters) fall back to linear, which keeps the
    result finite where the logarithm would give NaN. */
float interpolateGeometric(float s, float e, float t) noexcept;

/** The ratio at position t, interpolated through the slopes 1 - 1/ratio of the two ratios
    (each >= 1): the start or end ratio itself at t = 0 or 1. */
float interpolateFullRatio(float startRatio, float endRatio, float t) noexcept;

/** Stage index of stageCount (1..6) derived from the two bookends: the Character and the plain
    fields linearly, attack and release geometrically, the ratio through its slopes and raised to
    2/N for N > 2, stageShare 1/N. The two values the cascade owns, the look time from its look
    plan (ms) and the upward budget scale, are passed in. */
Stage interpolateStage(const Stage& start, const Stage& end, int index, int stageCount, float lookMs,
                       float upwardBudgetScale) noexcept;
} // namespace vantor
