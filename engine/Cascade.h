#pragma once

#include "AutoGain.h"
#include "Compressor.h"
#include "CrossoverLanes.h"
#include "DelayLine.h"
#include "FeedbackLanes.h"
#include "PhaseRotator.h"
#include "Saturator.h"
#include "SidechainBand.h"
#include "Stage.h"

#include <array>

namespace vantor
{
/** What the end of a stage takes from its record: worked out with the stage cache, so the
    per-sample paths do not derive it again. */
struct StageFinish
{
    /** Output saturation amount before the channel's focus weight. */
    float outputAmount = 0.0f;
    /** 6 outputBassDriveBoost: how far a bass-heavy signal raises the output drive. */
    float bassDriveBoost = 0.0f;
    /** The stage's dry/wet mix, 0..1. */
    float mix = 1.0f;
    Saturator::Settings outputShape;

    static StageFinish of(const Stage& s) noexcept;
};

/** One to six compressor stages in series, derived from two bookend stages: the signal-processing
    core that the processor drives one sample at a time.

    Each stage runs full-band (one Compressor per channel) or, when any stage has upward
    compression, three-band (a crossover and three band compressors per channel). Around each
    stage sit a 70 Hz pre-rotator, a 450 Hz post-rotator, an output saturator, the stage's
    deterministic make-up gain and its dry/wet mix.

    Calling order: construct; prepare(highest rate, e.g. four times the host rate); then per
    block: setSampleRate and setAntialiasing; stageCount, autoGainEnabled, sidechainBands (then
    applySidechain) and sidechainTrim when they change. A new stage count or auto-gain switch also
    needs dirty = true, recomputeMakeup = true and autoGain.unsettleAll(), and a new stage count
    resetAutoGain(). Per sample (or group of samples): setBookends with freshly built bookends,
    setDetectorTrim while an external sidechain's trim moves, then one of the four per-sample
    forms. Meters are read after each per-sample call.

    Threading and memory: audio thread only. prepare allocates the delay buffers; nothing after it
    allocates, locks or throws. The whole cascade is copy-assignable, states and delay buffers
    included, so a running cascade can be forked by assignment; that assignment allocates only
    when the two cascades' delay buffers differ in size, so fork between cascades prepared at the
    same rate. */
struct Cascade
{
    static constexpr int kMaxStages = 6;
    static constexpr int kChannels = 2;
    static constexpr int kBands = 3;

    template <typename T> using PerStage = std::array<T, kMaxStages>;
    template <typename T> using PerChannel = std::array<PerStage<T>, kChannels>;

    /** The start bookend: stage 0's settings. */
    Stage start{};
    /** The end bookend: stage N - 1's settings. */
    Stage end{};
    /** N, 1..6. The owner clamps it, then sets dirty and recomputeMakeup. */
    int stageCount = 3;

    /** Full-band compressor per channel and stage. In three-band mode it still runs its
        detector to provide the full-band level the bands blend toward. */
    PerChannel<Compressor> fullBandCompressors{};
    /** Band compressors per channel and stage: low, mid, high. */
    PerChannel<std::array<Compressor, kBands>> bandCompressors{};
    /** Each stage's three-band crossovers (120 Hz, 2500 Hz) in lanes: the audio of both channels,
        and the detector signal of both channels where it differs from the audio (external, or
        rotated audio). */
    PerStage<CrossoverLanes> crossovers{};
    /** Three-band mode's dry signal, delayed like the band compressors' audio. */
    PerChannel<DelayLine> dryDelays{};
    /** Output saturation of each stage. */
    PerChannel<Saturator> stageSaturators{};
    /** All-pass rotators before the compressor, 70 Hz. */
    PerChannel<PhaseRotator> preRotators{};
    /** All-pass rotators after the stage, 450 Hz. */
    PerChannel<PhaseRotator> postRotators{};

    /** Make-up glides toward each stage's target when true and fades to 0 dB when false. */
    bool autoGainEnabled = true;
    /** Whether the last per-sample call was a two-channel one. */
    bool stereoRun = false;
    /** Per-stage make-up state and targets (dB), glide and fade steps. */
    AutoGain autoGain{};
    /** Latency of the cascade in samples at its own rate: the look plan's total look-ahead. */
    float totalLatency = 0.0f;
    /** Hz, the rate the cascade runs at (oversampling included). */
    double sampleRate = 48000.0;

    // Meters, rewritten by every per-sample call: [channel][stage], dB. Mono calls write
    // channel 0 only; stages from N on are not written.
    /** Sum over the stages of their gain reduction (stereo: the larger channel's), dB. */
    float totalGrDb = 0.0f;
    /** Signed gain reduction (negative = upward gain), dB. */
    PerChannel<float> grByStage{};
    /** Downward gain reduction, dB >= 0. */
    PerChannel<float> downwardByStage{};
    /** Upward gain, dB >= 0. */
    PerChannel<float> upwardByStage{};
    /** The sample that entered each stage. */
    PerChannel<float> inputByStage{};

    /** Detector equaliser bands of every compressor; call applySidechain after writing them. */
    SidechainBands sidechainBands{};
    /** Linear gain of the detector signal (>= 0); pushed by applySidechain. */
    float sidechainTrim = 1.0f;

    /** The mix values the stages use: each follows its bookend's mix (clamped to 0..1) with a
        5 ms full-swing ramp. */
    float smoothedStartMix = 1.0f;
    float smoothedEndMix = 1.0f;

    /** The per-sample meters of one sample, as the fields above hold them after its call. */
    struct SampleMeters
    {
        float totalGrDb = 0.0f;
        PerChannel<float> grByStage{};
        PerChannel<float> downwardByStage{};
        PerChannel<float> upwardByStage{};
        PerChannel<float> inputByStage{};
    };
    /** Most frames one processStereoChunk call takes. Measured: 128 runs about a tenth faster
        than 32 (fewer loop exits and calls per frame). With stages with feedback in a wavefront
        (kWavefrontFrames), longer chunks fill and drain it less often: on the default stages 256
        runs about a tenth faster than 128, and 512 (a common host block, taken whole) about 4 %
        faster than 256. */
    static constexpr int kChunkFrames = 512;

    /** The meters of each frame of a chunk, a row of frames for each meter, channel and stage:
        the stages write and the analyser reads whole rows. */
    struct ChunkMeters
    {
        using Row = std::array<float, kChunkFrames>;
        using StageRows = std::array<std::array<Row, kMaxStages>, kChannels>;
        Row totalGrDb{};
        StageRows grByStage{};
        StageRows downwardByStage{};
        StageRows upwardByStage{};
        StageRows inputByStage{};

        /** Frame t's meters gathered from the rows. */
        SampleMeters frame(int t) const;
        /** Spreads m over the rows as frame t. */
        void setFrame(int t, const SampleMeters& m);
    };
    /** The rows a three-band stage works through over a chunk, stage by stage. Lanes: low left, low right,
       mid left, mid right, high left, high right, and the high band again in the last two (see
        processStageMbStereo); lane rows hold eight values a frame. */
    struct ThreeBandRun
    {
        static constexpr int kLanes = 8;
        static constexpr int kBandLanes = kBands * kChannels;
        using Row = std::array<float, kChunkFrames>;
        using LaneRows = std::array<float, kChunkFrames * kLanes>;
        std::array<Row, kChannels> audio, keys, dry, fullLevel;
        Row makeup;
        /** Band lane by band lane: the audio bands (then delayed, gained and saturated), and the
            detector bands (then their levels). */
        std::array<Row, kBandLanes> audioBands, detectorBands;
        LaneRows levels, linearGain, innerAmount, gr, down, up, gained, shaped;
        /** The stage ends' wet signals, their output saturators' bass envelopes (then bass
            shares) and full envelopes, amounts and distortion products, and a saturator's run
            rows. */
        std::array<Row, kChannels> wet, bassEnvelopes, fullEnvelopes, outputAmounts, outputProducts;
        Row driven, products;
        /** The inner saturators' amounts and distortion products, band lane by band lane. */
        std::array<Row, kBandLanes> innerAmounts, innerProducts;
        /** A LaneRows turned into a row per lane, for loops over the frames of one lane. */
        std::array<Row, kLanes> laneRows;
        std::array<double, kChunkFrames> oddIntegrals, evenIntegrals;

        Saturator::AntialiasedRunRows saturatorRows()
        {
            return {driven.data(), oddIntegrals.data(), evenIntegrals.data(), products.data()};
        }
    };
    /** The meters of each frame of the last processStereoChunk call (entries of stages from N
        on are not written). */
    ChunkMeters chunkMeters{};

    /** The stage cache must be rebuilt before the next sample. */
    bool dirty = true;
    /** The next rebuild recomputes the make-up targets. */
    bool recomputeMakeup = true;
    /** Three-band mode: some stage has upward compression (above 0.001). */
    bool multiband = false;

    // The stage cache, rebuilt by updateCascadeCache; entries from N on are left as they were.
    /** Derived stages, with the smoothed mix values and the look plan's look times. */
    PerStage<Stage> cachedStages{};
    /** Look-ahead of each stage, whole samples. */
    PerStage<float> aheadSamples{};
    /** Look-behind of each stage, whole samples. */
    PerStage<float> behindSamples{};
    /** Phase rotator amount of each stage: phaseRotation times mix, 0..1. */
    PerStage<float> rotationAmounts{};
    /** Focus weights of each stage for channel 0 and 1, 0..1. */
    PerStage<std::array<float, kChannels>> focusWeights{};
    /** The end of each stage: output saturation and mix. */
    PerStage<StageFinish> stageFinishes{};
    /** Largest mix change per sample: a full swing in 5 ms. */
    float mixStep = 1.0f / 240.0f;

    /** Default bookends, three stages, 48 kHz; prepare before processing. */
    Cascade();

    /** Resets everything for rate (Hz, > 0): sizes and clears every delay (allocates), clears every
        filter and follower, starts the mixes at the bookends' mix, jumps the make-up to its
        targets and designs the detector equalisers. Prepare at the highest rate the cascade will
        run at, and change rates with setSampleRate. */
    void prepare(double rate);

    /** Re-rates every part for rate (Hz, > 0, at most the prepared rate) without clearing states
        or buffers. Changes of 1e-6 Hz or less are ignored. */
    void setSampleRate(double rate);

    /** Takes the two bookends. Identical records (every field equal as floats) change nothing;
        otherwise the stage cache is rebuilt before the next sample, make-up glides again, and
        with recomputeMakeupTargets the make-up targets are recomputed too. */
    void setBookends(const Stage& newStart, const Stage& newEnd, bool recomputeMakeupTargets);

    /** The derived stage i of N from the bookends (their own mix, not the smoothed one) and the
        look plan at the cascade's rate; i is clamped to 0..N-1. */
    Stage stageAt(int i) const;

    /** One mono sample through the N stages; uses channel 0's objects and meters whatever channel
        says. The detector of each stage sees its own input. */
    float processSample(int channel, float x);

    /** One mono sample through the N stages with an external detector sample, which every stage's
        detector sees. */
    float processSample(int channel, float x, float detector);

    /** One two-channel sample through the N stages, in place. */
    void processStereoSample(float& left, float& right);

    /** One two-channel sample through the N stages, in place, with external detector samples. */
    void processStereoSample(float& left, float& right, float detectorLeft, float detectorRight);

    /** count (1..kChunkFrames) two-channel frames through the N stages, in place: the same
        output and states as processStereoSample on each frame in turn. Each frame's meters land
        in chunkMeters, the last frame's also in the meter fields. While nothing moves (the
        stage cache and the mixes settled, full-band stages), it runs stage by stage over the
        frames, so that the frames' independent work overlaps instead of waiting on the stage
        before; otherwise frame by frame. */
    void processStereoChunk(float* left, float* right, int count);

    /** processStereoChunk with external detector samples (count of each): the same output,
        states and meters as processStereoSample(left, right, detectorLeft, detectorRight) on
        each frame in turn. Settled three-band stages run stage by stage over the frames;
        otherwise frame by frame. */
    void processStereoChunk(float* left, float* right, const float* detectorLeft, const float* detectorRight,
                            int count);

    /** count (1..kChunkFrames) mono samples through the N stages, in place: the same output,
        states and channel-0 meters as processSample on each sample in turn, chunked as
        processStereoChunk is. */
    void processMonoChunk(float* samples, int count);

    /** Pushes sidechainBands and sidechainTrim into all 48 compressors' equalisers: a structural
        change crossfades for 5 ms, a retune does not. */
    void applySidechain();

    /** Writes the antialiasing flag (non-zero = on) into all 60 saturators: the 48 inside the
        compressors and the 12 stage output saturators. Cheap; no redesign. */
    void setAntialiasing(int flag);

    /** Stores trim (linear, >= 0) as sidechainTrim and writes it straight into every compressor's
        equaliser, without a redesign: for a moving sidechain trim, per control point. */
    void setDetectorTrim(float trim);

    /** Jumps every stage's make-up to its target without gliding (stages from N on take the last
        stage's), with the fade at its end; marks the cache dirty. */
    void resetAutoGain();

    /** True when both band sets have equal shape, slope, bypass and active flags and frequency,
        gain and q within 1e-7. */
    static bool sidechainParamsEqual(const SidechainBands& a, const SidechainBands& b);

    /** Rebuilds the stage cache: the three-band flag, the look plan, each stage's derived record,
        delays, focus weights and compressor settings, the make-up targets when recomputeMakeup is
        set, and totalLatency. Clears dirty and recomputeMakeup. Runs from the per-sample calls. */
    void updateCascadeCache();

    /** The end of stage i on channel: output saturation of wet (with make-up already applied),
        its amount scaled by weight (0..1), then the stage's mix between dry and the result. */
    float finishStage(int channel, int i, const Stage& s, float wet, float dry, float weight)
    {
        return finishStage(channel, i, StageFinish::of(s), wet, dry, weight);
    }

    /** finishStage with the end of the stage worked out beforehand (stageFinishes[i] for the
        cached stage i). */
    float finishStage(int channel, int i, const StageFinish& finish, float wet, float dry, float weight);

    /** Three-band processing of mono stage i with record s: splits audio, compresses each band
        with its detector blended toward the full-band level by bandIndependence, writes the
        stage's meters (band means) and dry (the delayed sum of the bands), and returns the bands
        summed with their make-up gains. The detectors split detector when external, else
        unrotated when rotated, else follow the audio bands. */
    float processStageMb(int i, const Stage& s, float audio, float unrotated, float detector, bool external,
                         bool rotated, const std::array<float, kBands>& gains, float& dry);

    /** Three-band processing of stereo stage i: as processStageMb per channel, with the band
        levels of the two channels linked by link, finished per channel (finishStage with the
        focus weights). left and right carry the unrotated inputs in and the stage's outputs out;
        audioLeft and audioRight are the (possibly rotated) audio. */
    void processStageMbStereo(int i, const Stage& s, float audioLeft, float audioRight, float& left,
                              float& right, float detectorLeft, float detectorRight, bool external,
                              bool rotated, const std::array<float, kBands>& gains);

private:
    /** Mode switch and mix smoothing at the start of every per-sample call, then the cache. */
    void beginSample(bool stereo);
    /** The smoothed mixes one step on; true where either moves by more than the tolerance. */
    bool nextMixes(float& newStartMix, float& newEndMix) const;
    /** beginSample(stereo) would change nothing: same mode, cache clean, mixes settled. */
    bool sampleStartIsSteady(bool stereo) const;
    /** The meter fields as they stand. */
    SampleMeters currentMeters() const;
    /** Meters of one full-band stereo stage step: gain reduction, downward and upward gain. */
    struct StereoStageMeters
    {
        std::array<float, kChannels> gr, downward, upward;
    };
    /** Full-band stage i of a stereo frame, in place: detectors (on the external samples when
        external), linked gain computers, audio, stage end, rotators. */
    StereoStageMeters runStereoFullBandStage(int i, float& left, float& right, float detectorLeft,
                                             float detectorRight, bool external);
    /** One value per frame of a chunk (whole tanh blocks), and one such row per channel. */
    using ChunkValues = std::array<float, kChunkFrames>;
    using ChunkChannels = std::array<ChunkValues, kChannels>;
    /** count frames of one (mono: signal[0]) or two channels through the N stages, in place:
        processStereoChunk and processMonoChunk; with detector rows (both or neither) the
        stages' detectors follow them. */
    void processChunk(const std::array<float*, kChannels>& signal, int channels, int count,
                      const std::array<const float*, kChannels>& detectors = {});
    /** Each frame's total gain reduction, and the meter fields from the chunk's last frame,
        once the stages have written their rows of chunkMeters. */
    void finishChunkMeters(int channels, int count);
    /** The three-band stages over count frames of a settled stereo chunk, in place, with each
        frame's meters into chunkMeters: stage by stage, each over the whole chunk. */
    void runThreeBandStagesInChunk(const std::array<float*, kChannels>& signal,
                                   const std::array<const float*, kChannels>& detectors, int count);
    /** Three-band stereo stage i over the chunk in phases, each over every frame: rotators,
        crossovers and dry delays; detectors, levels and gain computers (frame by frame where the
        stage has feedback); audio gains; inner saturators; stage ends. The same values as
        processStageMbStereo frame by frame. */
    void runThreeBandStageInPhases(int i, const std::array<float*, kChannels>& signal,
                                   const std::array<const float*, kChannels>& detectors, int count,
                                   bool feedback);
    /** The detectors, levels and gain computers of three-band stage si over threeBandRun's
        detector rows, into its control rows: each phase over every frame (a stage without
        feedback) or frame by frame. */
    void controlThreeBandStageInPhases(size_t si, const Stage& s,
                                       const std::array<Compressor*, ThreeBandRun::kLanes>& compressors,
                                       int count);
    void controlThreeBandStageByFrame(size_t si, const Stage& s,
                                      const std::array<Compressor*, ThreeBandRun::kLanes>& compressors,
                                      int count);
    /** The inner saturators of a three-band stage (the lanes' compressors) over count frames of
        threeBandRun's audio band rows, in place. */
    void saturateInnerInChunk(const Stage& s,
                              const std::array<Compressor*, ThreeBandRun::kLanes>& compressors, int count);
    /** The ends of three-band stage si over count frames of threeBandRun's wet rows, in place:
        finishStage frame by frame, or with antialiased output saturation in one run for both
        channels. */
    void finishThreeBandStageRuns(size_t si, int count);
    ThreeBandRun threeBandRun{};
    /** The full-band stages over count frames of a settled chunk of one or two channels, in
        place, with each frame's meters into chunkMeters. Each stage runs its gain computers, then
        each channel's saturators (in SIMD blocks), make-up, stage end and rotator over a run of
        frames: the whole chunk, or with two or more stages with feedback, runs of
        kWavefrontFrames in a wavefront whose gain computers step together. */
    void runFullBandStagesInChunk(const std::array<float*, kChannels>& signal, int channels, int count);
    /** Frames of a wavefront's run. Measured on the default three stages: 32 runs about 15 %
        faster than the whole chunk at once, 16 and 64 slower than 32. */
    static constexpr int kWavefrontFrames = 32;
    /** Some channel of full-band stage i has feedback: its steps need the gain before them. */
    bool stageHasFeedback(int i, int channels) const;
    /** What a full-band stage's run of frames leaves for its end: the make-up gain of each frame,
        each step's gain and gain reduction, and the audio after its delay and gain (wet) and
        before the gain (dry), from index 0 for the run's first frame. */
    struct StageRun
    {
        ChunkChannels wet, dry, stepGr, gain;
        ChunkValues makeup;
        /** Where the inner saturators rode along the control steps: their amounts (the shaped
            signal is in wet). */
        ChunkChannels innerAmounts;
        bool innerRode = false;
    };
    std::array<StageRun, kMaxStages> stageRuns{};
    /** A stage's run of frames [from, from + count) of the chunk in one pass of the wavefront. */
    struct StageSpan
    {
        int stage, from, count;
    };
    /** The gain computers of a stage without feedback over frames [from, from + count) of the
        chunk signal (the stage's input), into stageRuns[i] and the meters: the detectors, the
        curves, the ballistics and the outputs each over the whole run. */
    void controlChunkInPhases(int i, const std::array<float*, kChannels>& signal, int channels, int from,
                              int count);
    /** For a stage with feedback over frames [from, from + count): the make-up gains, and the
        control run that Compressor::controlFrameByFrame steps into stageRuns[i] and the meters. */
    Compressor::ControlRun beginControlByFrame(int i, const std::array<float*, kChannels>& signal,
                                               int channels, int from, int count);
    /** After the control run of beginControlByFrame: the input and gain-reduction meters, and the
        audio before and after the gain. */
    void endControlByFrame(int i, const std::array<float*, kChannels>& signal, int channels, int from,
                           int count);
    /** The end of each span's stage over its run of frames: inner saturation, make-up, stage end,
        mix into signal and rotators, with the saturators' filters of all the spans side by side. */
    void finishStageRuns(const StageSpan* spans, int spanCount, const std::array<float*, kChannels>& signal,
                         int channels);
    /** Saturator runs shaped with their products (Saturator::filterProducts, then
        addFilteredProducts, or addFilteredProductsOnly after antialiasedProductsRun) whose filters
        wait, so that those of a pass's stages and channels run side by side in lanes. */
    struct PendingProducts
    {
        struct Run
        {
            Saturator* saturator;
            const Saturator::Settings* settings;
            float* x;
            const float* amounts;
            float* products;
            int count;
            /** Its products came from antialiasedProductsRun, which has set the saturator's
                history already. */
            bool antialiased;
        };
        std::array<Run, kMaxStages * kChannels> runs{};
        int size = 0;

        void add(Saturator& saturator, const Saturator::Settings& settings, float* x, const float* amounts,
                 float* products, int count, bool antialiased);
        /** The waiting runs' filters in lanes, then each run's filtered products added to its x. */
        void finish();
    };
    PendingProducts pendingProducts{};
    /** The feedback lanes' settings, gathered once a chunk. */
    FeedbackLaneCache feedbackLaneCache{};
    /** saturator.shape over count values of x in place, amount by amount (resting where one is
        not above 0), with the tanh values worked out as one block (into products) unless
        antialiasing is on, and then the antiderivatives of each run of shaped steps as one block
        (runRows: scratch rows; the three-band rows, which full-band stages leave free). A run
        shaped throughout waits in pending for its filters. */
    static void saturateChunk(Saturator& saturator, ChunkValues& x, const ChunkValues& amounts,
                              const Saturator::Settings& settings, int count, ChunkValues& products,
                              PendingProducts& pending, Saturator::AntialiasedRunRows runRows);
    /** Whether stage i's inner saturators can shape along its control steps: every channel's
        compressor steps in the feedback lanes, saturates and has no antialiasing. */
    bool innerRidesAlong(int i, int channels) const;
    float runMono(float x, float detector, bool external);
    void runStereo(float& left, float& right, float detectorLeft, float detectorRight, bool external);
    /** Gives stage i's four rotators the cached amount, redesigning those whose amount moved. */
    void syncRotators(int i);
    /** Applies stage j's record, delays and weight to one compressor. */
    void configureCompressor(Compressor& c, const Stage& s, float ahead, float behind, float weight);
};
} // namespace vantor
