#include "PresetTestFixture.h"
#include "ProcessorTestHelpers.h"

namespace
{
using vantor::test::setParameter;

class History : public vantor::test::FreshUserFolders
{
protected:
    /** One recorded edit that sets the Start threshold. */
    void recordThreshold(float dB)
    {
        processor.beginUiEdit();
        setParameter(processor, "startThreshold", dB);
        processor.endUiEdit();
    }

    float threshold() { return plain(processor, "startThreshold"); }

    VantorProcessor processor;
};

/** Counts gestures, which the host sees for every parameter that undo touches. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int, float) override {}
    void parameterGestureChanged(int, bool starting) override { gestures += starting ? 1 : 0; }
    int gestures = 0;
};
} // namespace

TEST(EditHistoryTemplate, KeepsTheNewestEntriesUpToItsCapacity)
{
    vantor::EditHistory<int, 3> history;
    for (int i = 0; i < 5; ++i)
    {
        history.begin(i);
        history.end(i + 1);
    }
    const auto entries = history.snapshot();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries.front().before, 2);
    EXPECT_EQ(entries.back().after, 5);
    EXPECT_EQ(history.undo(), 4);
    EXPECT_EQ(history.undo(), 3);
    EXPECT_EQ(history.undo(), 2);
    EXPECT_EQ(history.undo(), std::nullopt);
    EXPECT_EQ(history.redo(), 3);
}

TEST_F(History, HundredAndOneEditsKeepTheLastHundred)
{
    for (int i = 1; i <= 101; ++i)
        recordThreshold(-static_cast<float>(i) * 0.25f);

    EXPECT_EQ(processor.history.size(), 100u);
    EXPECT_TRUE(processor.history.canUndo());
    EXPECT_FALSE(processor.history.canRedo());

    for (int i = 0; i < 100; ++i)
        processor.undoUiEdit();
    // The first edit fell out, so the oldest state reachable is the one after it.
    EXPECT_FLOAT_EQ(threshold(), -0.25f);
    EXPECT_FALSE(processor.history.canUndo());
    processor.undoUiEdit();
    EXPECT_FLOAT_EQ(threshold(), -0.25f);
}

TEST_F(History, RecordingAfterUndoDropsTheRedoTail)
{
    for (int i = 1; i <= 5; ++i)
        recordThreshold(-static_cast<float>(i));
    for (int i = 0; i < 3; ++i)
        processor.undoUiEdit();
    EXPECT_FLOAT_EQ(threshold(), -2.0f);
    EXPECT_TRUE(processor.history.canRedo());

    recordThreshold(-40.0f);
    EXPECT_FALSE(processor.history.canRedo());
    EXPECT_EQ(processor.history.size(), 3u);
    processor.undoUiEdit();
    EXPECT_FLOAT_EQ(threshold(), -2.0f);
    processor.redoUiEdit();
    EXPECT_FLOAT_EQ(threshold(), -40.0f);
}

TEST_F(History, NestedBeginsFormOneEditFromTheFirstBegin)
{
    const float before = threshold();
    processor.beginUiEdit();
    setParameter(processor, "startThreshold", -30.0f);
    processor.beginUiEdit();
    setParameter(processor, "endRatio", 8.0f);
    processor.endUiEdit();
    processor.endUiEdit(); // nothing open any more: records nothing

    EXPECT_EQ(processor.history.size(), 1u);
    processor.undoUiEdit();
    EXPECT_FLOAT_EQ(threshold(), before);
    EXPECT_NEAR(plain(processor, "endRatio"), 4.0f, 1e-4f);
}

TEST_F(History, AnEmptyEditStillRestoresThePresetFieldsOfItsBegin)
{
    processor.beginUiEdit();
    processor.endUiEdit();
    ASSERT_EQ(processor.history.size(), 1u);

    processor.presetName = "Other";
    processor.presetDirty = true;
    setParameter(processor, "startThreshold", -33.0f); // not part of any edit
    processor.undoUiEdit();

    EXPECT_EQ(processor.presetName, "Default");
    EXPECT_FALSE(processor.presetDirty.load());
    EXPECT_FLOAT_EQ(threshold(), -16.0f);
}

TEST_F(History, UndoingAPresetLoadRestoresEverythingInOneStep)
{
    setParameter(processor, "startThreshold", -31.0f);
    processor.setScBandMask(5);
    ASSERT_TRUE(processor.presetDirty.load());

    processor.beginUiEdit();
    ASSERT_TRUE(processor.selectPreset("Bass/Tight DI.pap").wasOk());
    processor.endUiEdit();
    EXPECT_EQ(processor.scBandMask.load(), 1);
    EXPECT_FALSE(processor.presetDirty.load());

    processor.undoUiEdit();
    EXPECT_FLOAT_EQ(threshold(), -31.0f);
    EXPECT_EQ(processor.scBandMask.load(), 5);
    EXPECT_EQ(processor.presetName, "Default");
    EXPECT_EQ(processor.presetPath, "Default.pap");
    EXPECT_TRUE(processor.presetDirty.load());

    processor.redoUiEdit();
    EXPECT_FLOAT_EQ(threshold(), -18.0f);
    EXPECT_EQ(processor.presetName, "Tight DI");
    EXPECT_FALSE(processor.presetDirty.load());
}

TEST_F(History, ApplyingAStateTouchesOnlyParametersThatDiffer)
{
    recordThreshold(-20.0f);
    GestureCounter counter;
    for (auto* parameter : processor.getParameters())
        parameter->addListener(&counter);

    processor.undoUiEdit();
    EXPECT_EQ(counter.gestures, 1);
    EXPECT_FALSE(processor.presetDirty.load()) << "undo sets the captured flag, it does not mark";

    for (auto* parameter : processor.getParameters())
        parameter->removeListener(&counter);
}

//==============================================================================
class ComparisonSlots : public History
{
};

TEST_F(ComparisonSlots, SwitchingKeepsLookaheadOversamplingAndBypassLive)
{
    // Both slots hold the start-up settings; A is live.
    setParameter(processor, "startThreshold", -30.0f);
    setParameter(processor, "lookahead", 3.0f);
    setParameter(processor, "oversampling", 2.0f);
    setParameter(processor, "bypass", 1.0f);
    processor.presetDirty = false;

    processor.abSelect(true);
    EXPECT_TRUE(processor.slotB);
    EXPECT_FLOAT_EQ(threshold(), -16.0f);
    EXPECT_FLOAT_EQ(plain(processor, "lookahead"), 3.0f);
    EXPECT_FLOAT_EQ(plain(processor, "oversampling"), 2.0f);
    EXPECT_FLOAT_EQ(plain(processor, "bypass"), 1.0f);
    EXPECT_TRUE(processor.presetDirty.load());

    processor.abSelect(false);
    EXPECT_FLOAT_EQ(threshold(), -30.0f) << "leaving A stored the live settings into it";
    EXPECT_FALSE(processor.slotValues[0].count("bypass") || processor.slotValues[0].count("lookahead")
                 || processor.slotValues[0].count("oversampling"));
}

TEST_F(ComparisonSlots, CopyThenSwitchChangesNothing)
{
    setParameter(processor, "startThreshold", -30.0f);
    processor.setScBandMask(7);
    processor.presetDirty = false;
    const auto before = processor.captureHistoryState().parameters;

    processor.abCopy();
    processor.abSelect(true);

    const auto after = processor.captureHistoryState().parameters;
    for (const auto& [id, value] : before)
        EXPECT_EQ(after.at(id), value) << id;
    EXPECT_EQ(processor.scBandMask.load(), 7);
    EXPECT_FALSE(processor.presetDirty.load());
}

TEST_F(ComparisonSlots, SelectingTheActiveSlotRecordsAnEntryOfEqualStates)
{
    processor.abSelect(true);
    processor.beginUiEdit();
    processor.abSelect(true);
    processor.endUiEdit();

    const auto entries = processor.history.snapshot();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].before.parameters, entries[0].after.parameters);
    EXPECT_EQ(entries[0].before.slotValues, entries[0].after.slotValues);
    EXPECT_EQ(entries[0].before.slotB, entries[0].after.slotB);
}

TEST_F(ComparisonSlots, UndoRestoresTheSlots)
{
    setParameter(processor, "startThreshold", -30.0f);
    processor.beginUiEdit();
    processor.abSelect(true);
    processor.endUiEdit();
    ASSERT_FLOAT_EQ(threshold(), -16.0f);

    processor.undoUiEdit();
    EXPECT_FALSE(processor.slotB);
    EXPECT_FLOAT_EQ(threshold(), -30.0f);
    EXPECT_FLOAT_EQ(processor.slotValues[0].at("startThreshold"),
                    processor.parameterTree.getParameter("startThreshold")->convertTo0to1(-16.0f))
        << "slot A as it was before the switch stored the live value";
}
