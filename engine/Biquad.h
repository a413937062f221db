#pragma once

namespace vantor
{
/** One second-order filter section in transposed direct form II, a0 normalised
    to 1. A plain record: the coefficients and the two states copy with it. */
struct Biquad
{
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float s1 = 0.0f;
    float s2 = 0.0f;

    /** One step: returns the filtered sample and advances the states. */
    float process(float x)
    {
        const float y = b0 * x + s1;
        s1 = s2 + b1 * x - a1 * y;
        s2 = b2 * x - a2 * y;
        return y;
    }

    /** Zeroes the states; the coefficients stay. */
    void clearState()
    {
        s1 = 0.0f;
        s2 = 0.0f;
    }

    /** Sets the five coefficients (a0 already divided out); the states stay. */
    void setCoefficients(float newB0, float newB1, float newB2, float newA1, float newA2)
    {
        b0 = newB0;
        b1 = newB1;
        b2 = newB2;
        a1 = newA1;
        a2 = newA2;
    }

    /** True when the section passes its input unchanged: b equals a and both
        states are zero, so every output equals its input exactly. */
    bool isIdentity() const { return b0 == 1.0f && b1 == a1 && b2 == a2 && s1 == 0.0f && s2 == 0.0f; }
};
} // namespace vantor
