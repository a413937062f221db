/*
 * Holds the factory presets as a table in code and expands its rows into the id and value lists
 * that PresetStore::writeFactoryPreset turns into files. A row gives a path, eleven core values by
 * position, further values by id and a band mask; preset() joins the two value groups into one
 * list. The table is a function-local static, so the first call builds it and later calls return
 * the same vector. Values stay in plain units here, and the store converts them to 0..1 when it
 * writes.
 */
#include "FactoryPresetBank.h"

namespace vantor
{
namespace
{
/** The eleven values every factory preset sets, in the bank table's column order. */
struct CoreValues
{
    // Rows fill these members by position, so moving one changes the meaning of numbers throughout
    // the table without a compile error, since they are all float. Default.pap begins 1, 2, 3,
    // which gives startType 1, endType 2 and stageCount 3.
    float startType, endType, stageCount;
    // Default.pap goes on with -16, -22, 4, 4: start threshold -16, end threshold -22 and a ratio
    // of 4 at both ends.
    float startThreshold, endThreshold, startRatio, endRatio;
    // A row that stops short still compiles and leaves the remaining members at 0, so a new one
    // needs its full eleven numbers. Special/Slow to Fast.pap ends 120, 0.5, 800, 65: attack 120
    // and 0.5, release 800 and 65.
    float startAttack, endAttack, startRelease, endRelease;
};

// Builds one bank entry with the core values first and further behind them. Default.pap thus
// carries 11 + 5 = 16 values, Drums/Room/Room Leveller.pap just the 11. path and the ids are views
// that own no text, so they must point at storage that outlives the bank, as the table's string
// literals do. scBandMask is passed on as given, not checked against the scBand values in further.
FactoryPresetDefinition preset(std::string_view path, const CoreValues& c,
                               std::initializer_list<FactoryPresetValue> further, int scBandMask)
{
    // These ids must match the processor's parameter IDs exactly, as the store compares them as
    // text and passes over one it cannot find. Renaming a parameter means changing its id here
    // too.
    std::vector<FactoryPresetValue> values{
        {"startType", c.startType},       {"endType", c.endType},
        {"stageCount", c.stageCount},     {"startThreshold", c.startThreshold},
        {"endThreshold", c.endThreshold}, {"startRatio", c.startRatio},
        {"endRatio", c.endRatio},         {"startAttack", c.startAttack},
        {"endAttack", c.endAttack},       {"startRelease", c.startRelease},
        {"endRelease", c.endRelease}};
    // The store applies the list in order and a later value replaces an earlier one with the same
    // id, so an id in further would win over a core value. Copying is needed because an
    // initializer_list's array is gone once the row's expression ends.
    values.insert(values.end(), further.begin(), further.end());
    return {path, std::move(values), scBandMask};
}
} // namespace

// Initialisation of a local static is thread-safe in C++, and the reference stays valid until
// statics are destroyed at exit. Paths must meet the rules of PresetStore::fileFor: relative,
// ending in .pap, no component starting with a dot. They also identify a preset, since
// writeFactoryPreset looks for an existing file by path alone. The mask is 0 in rows without
// scBand values, 1 in those that set only band 1 and 3 in Bass/Low Anchor.pap, which sets bands 1
// and 2; Default.pap has 3 though it sets band 1 only.
const std::vector<FactoryPresetDefinition>& factoryPresetBank()
{
    // clang-format off
    static const std::vector<FactoryPresetDefinition> bank{
        preset("Default.pap", {1, 2, 3, -16, -22, 4, 4, 1, 10, 100, 200},
               {{"startLink", 1}, {"endLink", 1}, {"scBand1Shape", 0}, {"scBand1Freq", 100}, {"scBand1Bypass", 1}}, 3),
        preset("Bass/Low Anchor.pap", {4, 3, 3, -20, -18, 3, 2.5f, 28, 45, 180, 260},
               {{"scBand1Shape", 0}, {"scBand1Freq", 48}, {"scBand1Slope", 1}, {"scBand2Shape", 2}, {"scBand2Freq", 110}, {"scBand2Gain", -2.5f}, {"scBand2Q", 0.8f}}, 3),
        preset("Bass/Pick Tamer.pap", {1, 0, 2, -22, -19, 5, 2, 0.8f, 18, 90, 190},
               {{"scBand1Shape", 2}, {"scBand1Freq", 1800}, {"scBand1Gain", 3}, {"scBand1Q", 1.2f}}, 1),
        preset("Bass/Sustain Line.pap", {2, 4, 4, -24, -21, 2.5f, 3, 12, 35, 360, 520},
               {{"startKnee", 12}, {"endKnee", 14}, {"startDrive", 0.2f}, {"endDrive", 0.225f}}, 0),
        preset("Bass/Tight DI.pap", {0, 1, 3, -18, -21, 2, 4, 16, 2, 130, 80},
               {{"scBand1Shape", 0}, {"scBand1Freq", 38}, {"scBand1Slope", 0}}, 1),
        preset("Drums/Bus/Glue Grid.pap", {3, 3, 3, -15, -14, 2, 2, 30, 45, 120, 180},
               {{"scBand1Shape", 0}, {"scBand1Freq", 72}, {"scBand1Slope", 1}}, 1),
        preset("Drums/Bus/Parallel Weight.pap", {6, 3, 4, -30, -24, 12, 6, 4, 15, 75, 140},
               {{"startMix", 0.38f}, {"endMix", 0.38f}, {"startDrive", 0.4375f}, {"endDrive", 0.325f}}, 0),
        preset("Drums/Bus/Punch Cohesion.pap", {1, 3, 3, -18, -16, 4, 2, 12, 38, 85, 170},
               {{"scBand1Shape", 0}, {"scBand1Freq", 65}, {"scBand1Slope", 1}}, 1),
        preset("Drums/Kick/Click Control.pap", {1, 0, 2, -20, -17, 5, 2, 0.4f, 8, 65, 120},
               {{"scBand1Shape", 2}, {"scBand1Freq", 3200}, {"scBand1Gain", 4}, {"scBand1Q", 1.4f}}, 1),
        preset("Drums/Kick/Low-End Clamp.pap", {0, 3, 3, -24, -20, 3, 2, 18, 30, 100, 160},
               {{"scBand1Shape", 2}, {"scBand1Freq", 65}, {"scBand1Gain", 3}, {"scBand1Q", 0.9f}}, 1),
        preset("Drums/Kick/Round Punch.pap", {4, 2, 3, -18, -19, 3, 2.5f, 24, 10, 140, 230},
               {{"startKnee", 10}, {"endKnee", 12}}, 0),
        preset("Drums/Room/Ambience Pump.pap", {6, 2, 5, -32, -25, 15, 5, 2, 16, 420, 650},
               {{"startMix", 0.55f}, {"endMix", 0.55f}, {"startDrive", 0.55f}, {"endDrive", 0.3625f}}, 0),
        preset("Drums/Room/Room Leveller.pap", {2, 4, 4, -22, -20, 2, 2.5f, 8, 25, 280, 420},
               {}, 0),
        preset("Drums/Snare/Body and Snap.pap", {1, 3, 3, -19, -16, 5, 2.5f, 6, 24, 70, 160},
               {{"scBand1Shape", 2}, {"scBand1Freq", 190}, {"scBand1Gain", 2.5f}, {"scBand1Q", 1}}, 1),
        preset("Drums/Snare/Crack Keeper.pap", {0, 1, 2, -17, -20, 2, 4, 32, 1.5f, 140, 75},
               {{"scBand1Shape", 2}, {"scBand1Freq", 4200}, {"scBand1Gain", -2}, {"scBand1Q", 1.3f}}, 1),
        preset("Drums/Snare/Ring Tamer.pap", {1, 0, 3, -23, -18, 6, 2, 3, 20, 95, 180},
               {{"scBand1Shape", 2}, {"scBand1Freq", 850}, {"scBand1Gain", 4}, {"scBand1Q", 2.4f}}, 1),
        preset("Drums/Toms/Rack Control.pap", {1, 2, 3, -20, -18, 4, 2.5f, 10, 22, 110, 250},
               {}, 0),
        preset("Drums/Toms/Sustain Shape.pap", {2, 4, 4, -24, -21, 3, 3, 18, 34, 300, 480},
               {{"startKnee", 10}, {"endKnee", 14}}, 0),
        preset("Guitar/Chime Control.pap", {0, 2, 2, -18, -20, 2, 2.5f, 28, 12, 150, 260},
               {}, 0),
        preset("Guitar/Rhythm Lock.pap", {3, 1, 3, -16, -20, 2.5f, 4, 20, 2, 120, 80},
               {}, 0),
        preset("Guitar/Singing Lead.pap", {2, 4, 5, -24, -22, 3, 3.5f, 8, 22, 380, 600},
               {{"startDrive", 0.325f}, {"endDrive", 0.3625f}}, 0),
        preset("Mastering/Gentle Contour.pap", {0, 4, 2, -10, -9, 1.4f, 1.3f, 80, 120, 500, 750},
               {{"startKnee", 18}, {"endKnee", 20}, {"oversampling", 1}}, 0),
        preset("Mastering/Low-End Stability.pap", {0, 3, 2, -12, -11, 1.5f, 1.4f, 60, 90, 420, 620},
               {{"scBand1Shape", 0}, {"scBand1Freq", 42}, {"scBand1Slope", 1}, {"oversampling", 1}}, 1),
        preset("Mastering/Soft Ceiling.pap", {0, 4, 3, -9, -8, 1.6f, 1.5f, 45, 100, 360, 700},
               {{"startKnee", 20}, {"endKnee", 22}, {"oversampling", 2}}, 0),
        preset("Mastering/Transparent Levelling.pap", {0, 0, 2, -11, -10, 1.35f, 1.3f, 100, 140, 650, 900},
               {{"startKnee", 20}, {"endKnee", 22}}, 0),
        preset("Mixbus/Dense Cohesion.pap", {3, 4, 4, -17, -15, 2.5f, 2, 24, 55, 180, 320},
               {{"startDrive", 0.2875f}, {"endDrive", 0.31f}, {"scBand1Shape", 0}, {"scBand1Freq", 55}, {"scBand1Slope", 1}}, 1),
        preset("Mixbus/Forward Motion.pap", {1, 3, 3, -16, -14, 2.5f, 1.8f, 18, 40, 105, 210},
               {{"scBand1Shape", 0}, {"scBand1Freq", 70}, {"scBand1Slope", 1}}, 1),
        preset("Mixbus/Quiet Glue.pap", {3, 0, 2, -13, -12, 1.7f, 1.5f, 45, 75, 260, 420},
               {{"startKnee", 14}, {"endKnee", 16}}, 0),
        preset("Mixbus/Wide Control.pap", {0, 3, 3, -15, -13, 2, 1.7f, 35, 65, 220, 380},
               {{"stereoMode", 1}, {"startLink", 0.75f}, {"endLink", 0.75f}}, 0),
        preset("Piano/Hammer Balance.pap", {0, 1, 3, -19, -21, 2, 3, 32, 3, 240, 130},
               {{"scBand1Shape", 2}, {"scBand1Freq", 2800}, {"scBand1Gain", 2.5f}, {"scBand1Q", 1.1f}}, 1),
        preset("Piano/Invisible Hold.pap", {0, 2, 3, -17, -19, 1.6f, 2, 55, 24, 480, 700},
               {{"startKnee", 16}, {"endKnee", 18}}, 0),
        preset("Piano/Warm Sustain.pap", {2, 4, 4, -22, -20, 2.3f, 2.6f, 20, 42, 520, 850},
               {{"startDrive", 0.31f}, {"endDrive", 0.34f}}, 0),
        preset("Special/Mid Side Pulse.pap", {3, 6, 4, -22, -28, 3, 10, 25, 2, 180, 420},
               {{"stereoMode", 1}, {"startMix", 0.7f}, {"endMix", 0.45f}}, 0),
        preset("Special/Parallel Crush.pap", {6, 6, 6, -34, -30, 20, 16, 0.3f, 1, 55, 95},
               {{"startMix", 0.28f}, {"endMix", 0.28f}, {"startDrive", 0.7375f}, {"endDrive", 0.6625f}, {"oversampling", 2}}, 0),
        preset("Special/Six Stage Descent.pap", {2, 6, 6, -18, -26, 2, 10, 35, 0.8f, 450, 75},
               {{"startDrive", 0.225f}, {"endDrive", 0.5875f}, {"startMix", 0.8f}, {"endMix", 0.8f}}, 0),
        preset("Special/Slow to Fast.pap", {4, 1, 5, -18, -24, 2, 6, 120, 0.5f, 800, 65},
               {{"lookahead", 3}, {"endLook", -3}}, 0),
        preset("Vocals/Breath Control.pap", {1, 0, 3, -23, -18, 4, 2, 1.2f, 14, 75, 180},
               {{"scBand1Shape", 2}, {"scBand1Freq", 6500}, {"scBand1Gain", 3}, {"scBand1Q", 1.3f}}, 1),
        preset("Vocals/Dense Stack.pap", {3, 2, 4, -21, -23, 3, 3, 12, 6, 140, 300},
               {{"startKnee", 10}, {"endKnee", 14}}, 0),
        preset("Vocals/Front Seat.pap", {1, 2, 3, -20, -22, 4, 2.5f, 3, 18, 85, 260},
               {{"startDrive", 0.2875f}, {"endDrive", 0.31f}}, 0),
        preset("Vocals/Smooth Rider.pap", {2, 4, 4, -24, -21, 2.2f, 2.5f, 8, 30, 320, 540},
               {{"startKnee", 14}, {"endKnee", 16}}, 0),
        preset("Special/VUV Punch Reference.pap", {5, 5, 2, -18, -18, 4, 4, 1, 1, 100, 100},
               {{"startKnee", 6}, {"endKnee", 6}, {"startDrive", 0.25f}, {"endDrive", 0.25f}}, 0),
    };
    // clang-format on
    return bank;
}
} // namespace vantor
