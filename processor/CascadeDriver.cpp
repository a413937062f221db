// The part of the block that runs the cascade: its rate and quality mode, the
// stage-count fork, the auto-gain switch and the per-sample driver with
// mid/side encoding and the detector inputs.
#include "PluginProcessor.h"

namespace
{
// Blends at or below this count as off, so a blend of 0.00005 skips mid/side encoding and the key
// mix altogether.
constexpr float kActive = 0.0001f;

// Needed after a direct write to a cascade field such as stageCount or autoGainEnabled. Changes
// that go through setBookends pass their make-up request as an argument instead.
void markForRecompute(vantor::Cascade& cascade)
{
    cascade.dirty = true;
    cascade.recomputeMakeup = true;
    cascade.autoGain.unsettleAll();
}

/** Fades mid/side encoding in by h: (1 - h) of the plain pair plus h of mid and side. */
void encode(float h, float& left, float& right)
{
    // Both inputs are copied first because left is overwritten before right is worked out from it.
    const float l = left, r = right;
    left = (1.0f - h) * l + h * 0.5f * (l + r);
    right = (1.0f - h) * r + h * 0.5f * (l - r);
}

// Undoes encode when h is 1: 0.8 and 0.2 encode to mid 0.5 and side 0.3, and 0.5 + 0.3 and 0.5 -
// 0.3 give 0.8 and 0.2 back. The factor of one half sits in encode alone.
void decode(float h, float& left, float& right)
{
    const float l = left, r = right;
    left = (1.0f - h) * l + h * (l + r);
    right = (1.0f - h) * r + h * (l - r);
}
} // namespace

void VantorProcessor::prepareCascades()
{
    // Start from the current bookends, so the first block after a prepare does not
    // glide from the default record's mix to the user's.
    startSmoothed.reset(sampleRate, startParams);
    // The resets come before the builds below: a ramp that has just been reset stands still, so
    // buildBookend reads the parameter's present value and not a point on a glide.
    endSmoothed.reset(sampleRate, endParams);
    cascade.setBookends(vantor::buildBookend(startParams, startSmoothed),
                        vantor::buildBookend(endParams, endSmoothed), true);
    // The prepare jumps the make-up to where the switch stands: no fade in or out at the first block.
    cascade.autoGainEnabled = isAutoGainOn();
    cascade.prepare(4.0 * sampleRate);
    cascade.setSampleRate(osFactor() * sampleRate);
    cascadeHasSidechain = false;
}

// Takes its bookends and auto-gain switch from the main cascade, so prepareCascades has to run
// first. It ends with no fade running, and the fork stays idle until the stage count changes.
void VantorProcessor::prepareFork()
{
    forkCascade.setBookends(cascade.start, cascade.end, true);
    forkCascade.autoGainEnabled = cascade.autoGainEnabled;
    forkCascade.prepare(4.0 * sampleRate);
    forkCascade.setSampleRate(osFactor() * sampleRate);
    forkHasSidechain = false;
    lastStageCount = raw.stageCount != nullptr ? juce::roundToInt(raw.stageCount->load()) : 3;
    forkRemaining = 0;
}

// Gives 1 for quality choices 1 and 2 and 0 for every other choice.
int VantorProcessor::antialiasingFlag() const
{
    const int quality = juce::roundToInt(readParameter(raw.oversampling, 0.0f));
    return quality == 1 || quality == 2 ? 1 : 0;
}

// The cascade is clocked at the rate of the samples it is fed: with a factor of 2 at 48000 Hz that
// is 96000 Hz.
void VantorProcessor::updateCascadeRate()
{
    cascade.setAntialiasing(antialiasingFlag());
    cascade.setSampleRate(osFactor() * sampleRate);
}

// Hides a change of stage count behind a 5 ms crossfade. The fork carries on with the old count
// while the main cascade switches at once, and driveCascade blends from one to the other.
void VantorProcessor::updateStageCount()
{
    const int requested = raw.stageCount != nullptr ? static_cast<int>(raw.stageCount->load()) : 3;
    if (requested != lastStageCount)
    {
        // A change during a running fade keeps the older fork: it already fades out.
        if (forkRemaining < 1)
        {
            // The copy is taken before the new count is set further down, so the fork still runs
            // the old number of stages.
            forkCascade = cascade;
            forkHasSidechain = cascadeHasSidechain;
            // Counted in the samples driveCascade steps through, hence the oversampling factor:
            // 48000 * 0.005 * 2 = 480, which is still 5 ms.
            forkLength = forkRemaining = juce::roundToInt(sampleRate * 0.005 * osFactor());
        }
        lastStageCount = requested;
    }

    // Only the count given to the cascade is limited; lastStageCount holds the value as requested,
    // so the comparison above sees the parameter itself.
    const int stages = juce::jlimit(1, vantor::Cascade::kMaxStages, requested);
    if (stages != cascade.stageCount)
    {
        cascade.stageCount = stages;
        markForRecompute(cascade);
        cascade.resetAutoGain();
    }

    // The fork is fed the same samples as the main cascade, so a rate or quality change in the
    // middle of a fade must reach it too.
    if (forkRunning())
    {
        forkCascade.setAntialiasing(antialiasingFlag());
        forkCascade.setSampleRate(osFactor() * sampleRate);
    }
}

bool VantorProcessor::isAutoGainOn() const
{
    return readParameter(raw.autoGain, 1.0f) >= 0.5f;
}

// Acts only on a cascade whose switch differs from the parameter, since marking on every call
// would keep unsettling the auto gain. A running fork follows as well, so both sides of the
// crossfade obey the same setting.
void VantorProcessor::updateAutoGainSwitch()
{
    const bool on = isAutoGainOn();
    auto apply = [on](vantor::Cascade& target)
    {
        if (target.autoGainEnabled == on)
            return;
        target.autoGainEnabled = on;
        markForRecompute(target);
    };
    apply(cascade);
    if (forkRunning())
        apply(forkCascade);
}

// Brings the block to the cascade's rate, runs driveCascade on it in place, and brings it back.
// Without a second input and a second channel the right pointer is null, which selects the mono
// path further down. A null detector pointer means there is no external key for that side.
void VantorProcessor::runCascade(juce::AudioBuffer<float>& buffer, int numIn, int ch,
                                 const SidechainBlock& sidechain)
{
    const int n = buffer.getNumSamples();
    const bool external = sidechain.externalActive;
    const bool stereo = numIn >= 2 && ch >= 2;

    if (osFactor() == 1)
    {
        // At factor 1 the host buffer is processed directly. A one-channel sidechain serves both
        // sides, because min(1, 1 - 1) picks channel 0 again.
        driveCascade(buffer.getWritePointer(0), stereo ? buffer.getWritePointer(1) : nullptr,
                     external ? sidechainBuffer.getReadPointer(0) : nullptr,
                     external && stereo
                         ? sidechainBuffer.getReadPointer(std::min(1, sidechainBuffer.getNumChannels() - 1))
                         : nullptr,
                     n, 1, external);
        return;
    }

    juce::dsp::AudioBlock<float> block(buffer.getArrayOfWritePointers(), static_cast<size_t>(ch),
                                       static_cast<size_t>(n));
    // This block is a view of the oversampler's own buffer. driveCascade writes its result there,
    // and processSamplesDown reads it from there, so nothing may upsample through this oversampler
    // in between.
    auto up = mainOversamplers[0]->processSamplesUp(block);
    const bool stereoUp = stereo && up.getNumChannels() >= 2;

    const float* detectorLeft = nullptr;
    const float* detectorRight = nullptr;
    if (external)
    {
        juce::dsp::AudioBlock<float> sidechainBlock(sidechainBuffer.getArrayOfWritePointers(),
                                                    static_cast<size_t>(ch), static_cast<size_t>(n));
        // The key is only brought up, never down: it is read sample by sample alongside the main
        // signal, so both must run at the same rate.
        auto sidechainUp = sidechainOversamplers[0]->processSamplesUp(sidechainBlock);
        detectorLeft = sidechainUp.getChannelPointer(0);
        detectorRight =
            stereoUp && sidechainUp.getNumChannels() >= 2 ? sidechainUp.getChannelPointer(1) : nullptr;
    }

    driveCascade(up.getChannelPointer(0), stereoUp ? up.getChannelPointer(1) : nullptr, detectorLeft,
                 detectorRight, static_cast<int>(up.getNumSamples()), 2, external);
    mainOversamplers[0]->processSamplesDown(block);
}

// Moves both bookends one ramp step on and hands the result to the cascade and to a running fork.
// driveCascade calls it once per host sample until bookendsDirty turns false.
void VantorProcessor::rebuildBookends(bool& bookendsDirty, bool& firstRebuild)
{
    const auto start = vantor::buildBookend(startParams, startSmoothed);
    const auto end = vantor::buildBookend(endParams, endSmoothed);
    // Asked after the builds, which advance the ramps. The step that reaches the targets therefore
    // reports false, and its values are the last that need passing on.
    bookendsDirty = startSmoothed.isSmoothing() || endSmoothed.isSmoothing();
    // The make-up targets are worked out at the block's first rebuild and again on the step
    // where the ramps arrive, so they always end on the settings in force, whatever the block
    // size; in between the make-up glides toward the block's first targets.
    const bool recomputeMakeup = firstRebuild || !bookendsDirty;
    cascade.setBookends(start, end, recomputeMakeup);
    if (forkRunning())
        forkCascade.setBookends(start, end, recomputeMakeup);
    firstRebuild = false;
}

// The per-sample loop handles whatever is moving: ramps, blends, the trim and the fork fade.
// Control values change only at the first sub-sample of a host sample, so glide times don't depend
// on the oversampling factor. At those same points the rest of the block may be handed to a
// chunked driver, which finishes it. bookendsDirty starts true, so at least one host sample runs
// here and the bookends are rebuilt at least once per block.
void VantorProcessor::driveCascade(float* left, float* right, const float* detectorLeft,
                                   const float* detectorRight, int numSamples, int factor,
                                   bool externalActive)
{
    bool bookendsDirty = true;
    bool firstRebuild = true;
    float h = 0.0f;
    float e = 0.0f;
    auto& blendTrace = analyzerFrames.stereoBlendTrace;
    const int tapChannels = right != nullptr ? 2 : 1;

    // Blends and a trim that stand still are read once for the block. Without a blend or a
    // detector input, once the bookends settle and no fork runs, the rest of the block is the
    // cascade alone.
    const bool steadyBlends = !stereoBlend.isSmoothing() && !externalBlend.isSmoothing();
    if (steadyBlends)
    {
        h = stereoBlend.getTargetValue();
        e = externalBlend.getTargetValue();
        // The trace has one entry per host sample: 1024 samples at factor 2 fill 512 entries, or
        // fewer if the trace is shorter.
        const int traced = std::min(numSamples / factor, static_cast<int>(blendTrace.size()));
        std::fill(blendTrace.begin(), blendTrace.begin() + traced, h);
    }
    // Without an external key the trim is neither read nor stepped, so a trim that is still
    // gliding does not hold up the hand-off.
    const bool steadyTrim = !externalActive || !sidechainTrimDb.isSmoothing();
    if (externalActive && steadyTrim)
        applyDetectorTrim(sidechainTrimDb.getTargetValue());
    const bool plain = steadyBlends && h <= kActive && e <= kActive && detectorLeft == nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        const int hostIndex = i / factor;
        if (i % factor == 0)
        {
            if (plain && !bookendsDirty && !forkRunning())
            {
                drivePlainCascade(left, right, i, numSamples, factor);
                return;
            }
            const bool keyed = detectorLeft != nullptr || e > kActive;
            // Mid/side without a key, and a keyed mono signal, meet neither hand-off and stay in
            // this loop for the whole block.
            if (keyed && right != nullptr && steadyBlends && steadyTrim && !bookendsDirty && !forkRunning())
            {
                driveKeyedCascade(left, right, detectorLeft, detectorRight, i, numSamples, factor, h, e);
                return;
            }
            if (!steadyTrim)
                applyDetectorTrim(sidechainTrimDb.getNextValue());
            if (bookendsDirty)
                rebuildBookends(bookendsDirty, firstRebuild);
            if (!steadyBlends)
            {
                h = stereoBlend.getNextValue();
                e = externalBlend.getNextValue();
                if (hostIndex < static_cast<int>(blendTrace.size()))
                    blendTrace[static_cast<size_t>(hostIndex)] = h;
            }
        }

        const bool encoded = h > kActive;
        if (right != nullptr)
        {
            const float l = left[i], r = right[i];
            float mainL = l, mainR = r;
            if (encoded)
                encode(h, mainL, mainR);
            // Copied before the main cascade overwrites its pair, so that the fork gets the same
            // encoded input.
            float forkL = mainL, forkR = mainR;

            const bool hasDetector = detectorLeft != nullptr || e > kActive;
            if (!hasDetector)
            {
                cascade.processStereoSample(mainL, mainR);
                if (forkRunning())
                    forkCascade.processStereoSample(forkL, forkR);
            }
            else
            {
                const float d = detectorLeft != nullptr ? detectorLeft[i] : l;
                const float dRight = detectorRight != nullptr ? detectorRight[i] : r;
                // The key fades from the input to the detector by e: with e = 0.25, an input of
                // 0.4 and a detector of 0.8 give 0.3 + 0.2 = 0.5. It is mixed from the plain left
                // and right and encoded afterwards, to match the main pair.
                float keyL = (1.0f - e) * l + e * d;
                float keyR = (1.0f - e) * r + e * dRight;
                if (encoded)
                    encode(h, keyL, keyR);
                cascade.processStereoSample(mainL, mainR, keyL, keyR);
                if (forkRunning())
                    forkCascade.processStereoSample(forkL, forkR, keyL, keyR);
            }

            if (encoded)
            {
                decode(h, mainL, mainR);
                decode(h, forkL, forkR);
            }
            if (forkRunning())
            {
                // The fork's weight falls from 1 towards 0. With a length of 480 the first sample
                // is the fork alone and the last still holds 1/480 of it.
                const float w =
                    static_cast<float>(forkRemaining) / static_cast<float>(std::max(forkLength, 1));
                mainL = w * forkL + (1.0f - w) * mainL;
                mainR = w * forkR + (1.0f - w) * mainR;
                --forkRemaining;
            }
            left[i] = mainL;
            right[i] = mainR;
        }
        else
        {
            const float x = left[i];
            const bool hasDetector = detectorLeft != nullptr || e > kActive;
            const float key = (1.0f - e) * x + e * (detectorLeft != nullptr ? detectorLeft[i] : x);
            float y = hasDetector ? cascade.processSample(0, x, key) : cascade.processSample(0, x);
            if (forkRunning())
            {
                const float forkY =
                    hasDetector ? forkCascade.processSample(0, x, key) : forkCascade.processSample(0, x);
                const float w =
                    static_cast<float>(forkRemaining) / static_cast<float>(std::max(forkLength, 1));
                y = w * forkY + (1.0f - w) * y;
                --forkRemaining;
            }
            left[i] = y;
        }

        // Only the main cascade is tapped; a fork that is fading out does not show in the
        // analyser.
        analyzerFrames.tapSample(cascade, hostIndex, tapChannels, i % factor == 0);
    }
}

// Finishes the block from first when a stereo signal has a key and everything else stands still.
// It gives each sample the same key mix and mid/side steps as driveCascade, but passes the cascade
// whole chunks. Both blends are fixed for the rest of the block, and the fork is not run here, so
// no fade may be in progress.
void VantorProcessor::driveKeyedCascade(float* left, float* right, const float* detectorLeft,
                                        const float* detectorRight, int first, int numSamples, int factor,
                                        float midSideBlend, float keyBlend)
{
    const bool encoded = midSideBlend > kActive;
    const float e = keyBlend;
    std::array<float, vantor::Cascade::kChunkFrames> keyLeft{};
    std::array<float, vantor::Cascade::kChunkFrames> keyRight{};
    for (int i = first; i < numSamples; i += vantor::Cascade::kChunkFrames)
    {
        const int count = std::min(vantor::Cascade::kChunkFrames, numSamples - i);
        for (int t = 0; t < count; ++t)
        {
            const auto k = static_cast<size_t>(t);
            // l and r refer to the buffer itself, and encode overwrites them. The keys must be
            // worked out first, or they would be mixed from mid and side.
            float& l = left[i + t];
            float& r = right[i + t];
            const float d = detectorLeft != nullptr ? detectorLeft[i + t] : l;
            // With no detector the mix returns the input whatever e is, so the cascade is keyed by
            // its own signal.
            const float dRight = detectorRight != nullptr ? detectorRight[i + t] : r;
            keyLeft[k] = (1.0f - e) * l + e * d;
            keyRight[k] = (1.0f - e) * r + e * dRight;
            if (encoded)
            {
                encode(midSideBlend, l, r);
                encode(midSideBlend, keyLeft[k], keyRight[k]);
            }
        }
        cascade.processStereoChunk(left + i, right + i, keyLeft.data(), keyRight.data(), count);
        if (encoded)
            for (int t = 0; t < count; ++t)
                decode(midSideBlend, left[i + t], right[i + t]);
        tapChunk(i, count, 2, factor);
    }
}

// Turns decibels into a factor, so -20 dB gives 0.1, and passes it on only where it differs from
// the one in force. With 0.0f as the first argument, std::max also turns a NaN into 0; a NaN would
// otherwise differ from every stored trim and be written each time.
void VantorProcessor::applyDetectorTrim(float trimDb)
{
    // Rewriting 48 equalisers' trims is skipped while the trim stands still.
    const float gain = std::max(0.0f, std::pow(10.0f, trimDb / 20.0f));
    if (gain != cascade.sidechainTrim)
        cascade.setDetectorTrim(gain);
    if (forkRunning() && gain != forkCascade.sidechainTrim)
        forkCascade.setDetectorTrim(gain);
}

// Finishes the block from first with no key, mid/side or fork. The last chunk may be shorter than
// kChunkFrames.
void VantorProcessor::drivePlainCascade(float* left, float* right, int first, int numSamples, int factor)
{
    const int channels = right != nullptr ? 2 : 1;
    // In chunks, so that the cascade can run each stage over several frames at once.
    for (int i = first; i < numSamples; i += vantor::Cascade::kChunkFrames)
    {
        const int count = std::min(vantor::Cascade::kChunkFrames, numSamples - i);
        if (right != nullptr)
            cascade.processStereoChunk(left + i, right + i, count);
        else
            cascade.processMonoChunk(left + i, count);
        tapChunk(i, count, channels, factor);
    }
}

// Must follow the chunk call it reports on, since it reads the meters held in cascade.chunkMeters.
// At factor 2, with first = 64 and t = 5, sample 69 belongs to host sample 34 and is not its first
// sub-sample.
void VantorProcessor::tapChunk(int first, int count, int channels, int factor)
{
    // Oversampled, the sub-samples of one host sample (the first at a multiple of factor) share
    // its taps.
    if (factor == 1)
        analyzerFrames.tapChunk(cascade.chunkMeters, first, count, channels);
    else
        for (int t = 0; t < count; ++t)
            analyzerFrames.tapSample(
                vantor::AnalyzerFrames::ChunkFrame{cascade.chunkMeters, static_cast<size_t>(t)},
                (first + t) / factor, channels, (first + t) % factor == 0);
}
