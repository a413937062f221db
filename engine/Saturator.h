#pragma once

#include "DspMath.h"
#include "LaneMath.h"

#include <algorithm>

namespace vantor
{
/** A drive-normalised blend of an odd (tanh) and an even (bell-shaped) nonlinearity whose
    distortion product is DC-blocked, tone-shaped and added to the clean signal, optionally with
    first-order antiderivative antialiasing. A plain record: copies carry every state. */
struct Saturator
{
    /** tanh(1/2): the even shape's offsets. */
    static constexpr float kTanhHalf = 0.46211717f;
    // The antialiasing's antiderivatives: tanh(1/2) in double, cosh(1/2) and sinh(1/2), and ln cosh
    // taken as |u| - ln 2 beyond |u| = 15, where cosh would overflow.
    static constexpr double kTanhHalfDouble = 0.46211717;
    static constexpr double kCoshHalf = 1.1276259652063807;
    static constexpr double kSinhHalf = 0.5210953054937474;
    static constexpr double kLogCoshAsymptoteFrom = 15.0;
    static constexpr double kLogCoshLn2 = 0.6931472;

    /** Even shape 0.5 (tanh(u + 0.5) - tanh(u - 0.5)) - tanh(0.5), zero at u = 0, given
        t = tanh(u), for a float or a vector of lanes. By the addition theorem the two shifted
        tanh values are (t + k)/(1 + k t) and -(k - t)/(1 - k t) with k = tanh(0.5); their half
        difference minus k simplifies to -k (1 - k^2) t^2 / (1 - k^2 t^2): one division, and no
        cancellation for small u. The denominator stays above 1 - k^2 for |t| <= 1. */
    template <typename T> [[gnu::always_inline]] static T evenShape(T t)
    {
        constexpr float kSquare = kTanhHalf * kTanhHalf;
        constexpr float kScale = -kTanhHalf * (1.0f - kSquare);
        const T t2 = t * t;
        return kScale * t2 / (1.0f - kSquare * t2);
    }

    /** The settings of shape that stay put while a stage's record does, worked out once when
        it changes rather than every sample. */
    struct Settings
    {
        /** Share of the odd shape, 0..1 (0 = even only). */
        float oddMix = 1.0f;
        /** Gains of the distortion product between 400 Hz and 4 kHz and above 4 kHz, -2..2 (0
            for a neutral emphasis of 0.5). */
        float midGain = 0.0f;
        float highGain = 0.0f;
        /** Either gain is non-zero: the tone filters run. */
        bool toned = false;

        /** oddMix is clamped to 0..1; the emphases are 0..1, neutral 0.5. */
        static Settings of(float oddMix, float midEmphasis, float highEmphasis) noexcept
        {
            const float midGain = (2.0f * midEmphasis - 1.0f) * 2.0f;
            const float highGain = (2.0f * highEmphasis - 1.0f) * 2.0f;
            return {oddMix < 0.0f ? 0.0f : (oddMix > 1.0f ? 1.0f : oddMix), midGain, highGain,
                    midGain != 0.0f || highGain != 0.0f};
        }
    };

    double sampleRate = 48000.0;

    float dcCoeff = 0.0f;
    float lowMidCoeff = 0.0f;
    float highCoeff = 0.0f;
    float bassCoeff = 0.0f;
    float envelopeCoeff = 0.0f;
    float restCoeff = 0.0f;
    // 1 - coefficient of each one-pole above, the fraction of the distance it moves per sample.
    float dcStep = 1.0f;
    float lowMidStep = 1.0f;
    float highStep = 1.0f;
    float bassStep = 1.0f;
    float envelopeStep = 1.0f;

    float dcState = 0.0f;
    float lowMidState = 0.0f;
    float highState1 = 0.0f;
    float highState2 = 0.0f;
    float bassState1 = 0.0f;
    float bassState2 = 0.0f;
    float bassEnvelope = 0.0f;
    float fullEnvelope = 0.0f;

    /** Non-zero turns on antialiasing. Owned by the processor: prepare and rest leave it. */
    int antialiasing = 0;
    float previousInput = 0.0f;
    bool hasPrevious = false;
    /** The two antiderivatives at previousInput when the last step computed them, so that the
        next step need not evaluate them again. */
    double previousOddIntegral = 0.0;
    double previousEvenIntegral = 0.0;
    bool hasPreviousIntegrals = false;
    /** Every state is exactly 0 and the history is clear: rest has nothing left to do. Types
        without saturation rest every sample, so this keeps them free of that work. */
    bool atRest = true;

    /** Sets the rate (Hz, > 0) and the coefficients and clears every state. */
    void prepare(double rate);

    /** Sets the rate (Hz, > 0) and the coefficients; the states carry on. */
    void setSampleRate(double rate);

    /** Lets every state decay toward 0 (20 ms) and forgets the antialiasing history. Call once
        per sample in which the saturation amount is not positive. */
    void rest()
    {
        if (!atRest)
            decay();
    }

    /** rest for each of samples samples: stops early once everything is at rest. */
    void restFor(int samples)
    {
        for (int t = 0; t < samples && !atRest; ++t)
            decay();
    }

    /** Saturates x. amount (clamped to 4 at the top) sets the drive 1 + 4 amount and, up to 1,
        the share of the distortion product; at or below 0 it rests and returns x unchanged.
        oddMix 0..1 blends the even (0) into the odd (1) shape; the two emphases (0..1, neutral
        0.5) tilt the product between 400 Hz and 4 kHz and above 4 kHz. */
    float shape(float x, float amount, float oddMix, float midEmphasis, float highEmphasis)
    {
        return shape(x, amount, Settings::of(oddMix, midEmphasis, highEmphasis));
    }

    /** shape with the stage's settings worked out beforehand: the per-sample form. */
    float shape(float x, float amount, const Settings& settings)
    {
        const float a = std::min(amount, 4.0f);
        if (!(a > 0.0f))
        {
            rest();
            return x;
        }

        atRest = false;
        const float drive = driveOf(a);
        const Shapes shapes =
            antialiasing != 0 && hasPrevious ? antialiasedShapes(drive * x) : plainShapes(drive * x);
        return blendShapes(x, a, drive, shapes, settings);
    }

    /** The drive shape gives an amount: 1 + 4 min(amount, 4). */
    static float driveOf(float amount) { return 1.0f + 4.0f * std::min(amount, 4.0f); }

    /** shape without antialiasing, for an amount above 0, given its distortion product before
        the DC block (shapeProductBlock's): a block can work its products out in SIMD lanes and
        still come out exactly as shape would, sample by sample. */
    float shapeWithProduct(float x, float amount, float product, const Settings& settings)
    {
        const float a = std::min(amount, 4.0f);
        atRest = false;
        previousInput = driveOf(a) * x;
        hasPrevious = true;
        hasPreviousIntegrals = false;
        return addProduct(x, a, product, settings);
    }

    /** shapeWithProduct over a run of count samples, every amount above 0, is filterProducts on
        the run's distortion products (shapeProductBlock's), then addFilteredProducts: the same
        values. The first: count products DC-blocked and tone-shaped in place. */
    void filterProducts(float* __restrict products, const Settings& settings, int count)
    {
        // The filter states run in locals: stores into products cannot be taken for stores into
        // them.
        float dc = dcState;
        float lowMid = lowMidState;
        float high1 = highState1;
        float high2 = highState2;
        for (int t = 0; t < count; ++t)
            products[t] = filterProduct(products[t], settings, dc, lowMid, high1, high2);
        dcState = dc;
        lowMidState = lowMid;
        highState1 = high1;
        highState2 = high2;
    }

    /** The rest of such a run once its products are filtered (by filterProducts, or in lanes
        beside other saturators'): each added to x in its amount's share, and the
        antialiasing history left as the last sample's step leaves it. */
    void addFilteredProducts(float* __restrict x, const float* amounts, const float* filtered, int count)
    {
        if (count <= 0)
            return;
        const float lastInput = x[count - 1];
        addFilteredProductsOnly(x, amounts, filtered, count);
        endShapedRun(lastInput, amounts[count - 1]);
    }

    /** What a run shaped throughout leaves besides its filter states, given its last input
        (before the product was added) and amount: the antialiasing history, and no rest. */
    void endShapedRun(float lastInput, float lastAmount)
    {
        atRest = false;
        previousInput = driveOf(std::min(lastAmount, 4.0f)) * lastInput;
        hasPrevious = true;
        hasPreviousIntegrals = false;
    }

    /** The antiderivatives of the odd and the even shape at one point. */
    struct Antiderivatives
    {
        double odd = 0.0;
        double even = 0.0;
    };

    /** Where shapeAntialiasedRun works: count driven inputs, their two antiderivatives and the
        steps' distortion products. */
    struct AntialiasedRunRows
    {
        float* driven;
        double* odd;
        double* even;
        float* products;
    };

    /** shape over count samples of x in place, with antialiasing on and every amount above 0: the
        same values and states as count calls, the antiderivatives worked out in SIMD lanes
        beforehand. */
    void shapeAntialiasedRun(float* x, const float* amounts, const Settings& settings, int count,
                             AntialiasedRunRows rows);

    /** shapeAntialiasedRun's first part: the count steps' distortion products before the filters,
        into rows.products, and the antialiasing history the steps leave. Then filterProducts (or
        the filters in lanes beside other saturators') and addFilteredProductsOnly finish the run. */
    void antialiasedProductsRun(const float* x, const float* amounts, const Settings& settings, int count,
                                AntialiasedRunRows rows);

    /** count filtered products added to x in their amounts' shares, nothing else. */
    static void addFilteredProductsOnly(float* __restrict x, const float* amounts, const float* filtered,
                                        int count)
    {
        for (int t = 0; t < count; ++t)
            x[t] = x[t] + std::min(std::min(amounts[t], 4.0f), 1.0f) * filtered[t];
    }

    /** Tracks the bass envelopes (below 110 Hz) of the signal x and returns the bass share of
        its level, 0..1. Used by the stage output saturation to raise its drive on bass. */
    float trackBassShare(float x);

    /** trackBassShare's tracking alone: the share is then clamp(bassEnvelope / (fullEnvelope +
        1e-9), 0, 1). */
    void trackBassEnvelopes(float x)
    {
        atRest = false;
        bassState1 += (x - bassState1) * bassStep;
        bassState2 += (bassState1 - bassState2) * bassStep;
        bassEnvelope += (std::abs(bassState2) - bassEnvelope) * envelopeStep;
        fullEnvelope += (std::abs(x) - fullEnvelope) * envelopeStep;
    }

private:
    /** The odd and even shape of one step, before the drive normalisation. */
    struct Shapes
    {
        float odd;
        float even;
    };

    /** The rest of a step once the shapes are known: drive normalisation and odd/even blend,
        then addProduct. */
    float blendShapes(float x, float a, float drive, const Shapes& shapes, const Settings& settings)
    {
        return addProduct(x, a, productOf(drive, shapes, settings), settings);
    }

    /** The distortion product of a step before its filters: the shapes normalised by the drive
        and blended by the odd share. */
    static float productOf(float drive, const Shapes& shapes, const Settings& settings)
    {
        const float inverseDrive = 1.0f / drive;
        const float evenPart = shapes.even * inverseDrive;
        return evenPart + (shapes.odd * inverseDrive - evenPart) * settings.oddMix;
    }

    /** The end of a step: the product y DC-blocked, tone-shaped and added to x in its share. */
    float addProduct(float x, float a, float y, const Settings& settings)
    {
        y = filterProduct(y, settings, dcState, lowMidState, highState1, highState2);
        return x + std::min(a, 1.0f) * y;
    }

    /** The distortion product y DC-blocked, then with its mids and highs emphasised by the
        settings' gains, on the filter states given (the members themselves, or locals through a
        run of samples). */
    float filterProduct(float y, const Settings& settings, float& dc, float& lowMid, float& high1,
                        float& high2) const
    {
        dc += (y - dc) * dcStep;
        y -= dc;
        if (!settings.toned)
            return y;

        lowMid += (y - lowMid) * lowMidStep;
        high1 += (y - high1) * highStep;
        high2 += (high1 - high2) * highStep;
        const float high = y - high2;
        const float mid = (y - lowMid) - high;
        return y + settings.midGain * mid + settings.highGain * high;
    }

    /** Both shapes at the driven input v from one tanh; starts the antialiasing history. */
    Shapes plainShapes(float v)
    {
        const float t = floatTanh(v);
        previousInput = v;
        hasPrevious = true;
        hasPreviousIntegrals = false;
        return {t - v, evenShape(t)};
    }

    /** Both shapes at the driven input v as the antiderivatives' difference quotients from the
        previous input (the midpoint shapes when the two nearly coincide). Needs a history. */
    Shapes antialiasedShapes(float v);

    /** antialiasedShapes for inputs more than 1e-4 apart, given the antiderivatives at v. */
    Shapes quotientShapes(float v, const Antiderivatives& now);
    /** antialiasedShapes for inputs 1e-4 or less apart: the shapes at their midpoint. */
    Shapes midpointShapes(float v);

    void setCoefficients(double rate);
    void decay();
};
} // namespace vantor
