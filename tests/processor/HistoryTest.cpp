/*
 * Makes edits on a real processor and checks what undo, redo and the two comparison slots bring
 * back. An edit spans beginUiEdit to endUiEdit: the states at its two ends form one history entry,
 * and undo applies the first while redo applies the second. Changes outside such a span alter the
 * live state without adding an entry, which several tests use to tell restored state from
 * untouched state. A state covers parameters, band mask, preset fields and both slots, so all of
 * them move together.
 */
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
        // The begin has to come before the change, since it captures the state that undo will
        // return to.
        processor.userState().beginUiEdit();
        setParameter(processor, "startThreshold", dB);
        processor.userState().endUiEdit();
    }

    float threshold() { return plain(processor, "startThreshold"); }

    // GoogleTest builds a new fixture for each test, so the history starts empty and the threshold
    // at its default of -16 dB.
    VantorProcessor processor;
};

/** Counts gestures, which the host sees for every parameter that undo touches. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int, float) override {}
    // Counts only the start of a gesture, so a parameter that is begun and ended once adds one,
    // not two.
    void parameterGestureChanged(int, bool starting) override { gestures += starting ? 1 : 0; }
    int gestures = 0;
};
} // namespace

TEST(EditHistoryTemplate, KeepsTheNewestEntriesUpToItsCapacity)
{
    vantor::EditHistory<int, 3> history;
    // Records 0 to 1, 1 to 2 and so on up to 4 to 5. With room for three, the entries left are 2
    // to 3, 3 to 4 and 4 to 5.
    for (int i = 0; i < 5; ++i)
    {
        history.begin(i);
        history.end(i + 1);
    }
    const auto entries = history.snapshot();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries.front().before, 2);
    EXPECT_EQ(entries.back().after, 5);
    // Undo returns the before value of the entry it steps over, and nullopt once none is left.
    // Redo then returns the after value of the oldest kept entry, which is 3.
    EXPECT_EQ(history.undo(), 4);
    EXPECT_EQ(history.undo(), 3);
    EXPECT_EQ(history.undo(), 2);
    EXPECT_EQ(history.undo(), std::nullopt);
    EXPECT_EQ(history.redo(), 3);
}

TEST_F(History, HundredAndOneEditsKeepTheLastHundred)
{
    // Gives each edit its own threshold, from -0.25 to -25.25 dB, so the value reached by undo
    // tells which entry was applied.
    for (int i = 1; i <= 101; ++i)
        recordThreshold(-static_cast<float>(i) * 0.25f);

    EXPECT_EQ(processor.userState().history().size(), 100u);
    EXPECT_TRUE(processor.userState().history().canUndo());
    EXPECT_FALSE(processor.userState().history().canRedo());

    for (int i = 0; i < 100; ++i)
        processor.userState().undoUiEdit();
    // The first edit fell out, so the oldest state reachable is the one after it.
    EXPECT_FLOAT_EQ(threshold(), -0.25f);
    EXPECT_FALSE(processor.userState().history().canUndo());
    // One undo too many must leave the state alone, not wrap round or apply an old entry again.
    processor.userState().undoUiEdit();
    EXPECT_FLOAT_EQ(threshold(), -0.25f);
}

TEST_F(History, RecordingAfterUndoDropsTheRedoTail)
{
    for (int i = 1; i <= 5; ++i)
        recordThreshold(-static_cast<float>(i));
    // Three undos from -5 dB end at -2 dB, with two entries behind the position and three ahead of
    // it.
    for (int i = 0; i < 3; ++i)
        processor.userState().undoUiEdit();
    EXPECT_FLOAT_EQ(threshold(), -2.0f);
    EXPECT_TRUE(processor.userState().history().canRedo());

    recordThreshold(-40.0f);
    EXPECT_FALSE(processor.userState().history().canRedo());
    // The three undone entries are gone, leaving the two older edits plus the new one.
    EXPECT_EQ(processor.userState().history().size(), 3u);
    processor.userState().undoUiEdit();
    EXPECT_FLOAT_EQ(threshold(), -2.0f);
    processor.userState().redoUiEdit();
    EXPECT_FLOAT_EQ(threshold(), -40.0f);
}

TEST_F(History, NestedBeginsFormOneEditFromTheFirstBegin)
{
    const float before = threshold();
    processor.userState().beginUiEdit();
    setParameter(processor, "startThreshold", -30.0f);
    // A begin inside an open edit must not capture again; otherwise undo would return to -30 dB
    // and not to the state before both changes.
    processor.userState().beginUiEdit();
    setParameter(processor, "endRatio", 8.0f);
    // The first end already closes the edit, because begins are not counted as levels.
    processor.userState().endUiEdit();
    processor.userState().endUiEdit(); // nothing open any more: records nothing

    EXPECT_EQ(processor.userState().history().size(), 1u);
    processor.userState().undoUiEdit();
    EXPECT_FLOAT_EQ(threshold(), before);
    EXPECT_NEAR(plain(processor, "endRatio"), 4.0f, 1e-4f);
}

TEST_F(History, AnEmptyEditStillRestoresThePresetFieldsOfItsBegin)
{
    // Nothing changes between begin and end, yet an entry is recorded. Its before state carries
    // the preset name and dirty flag as well as the parameters.
    processor.userState().beginUiEdit();
    processor.userState().endUiEdit();
    ASSERT_EQ(processor.userState().history().size(), 1u);

    processor.userState().setCurrentPreset("Other.pap", true);
    setParameter(processor, "startThreshold", -33.0f); // not part of any edit
    // Undo applies the whole captured state, so the threshold returns to -16 dB although its
    // change was never recorded.
    processor.userState().undoUiEdit();

    EXPECT_EQ(processor.userState().currentPreset().name, "Default");
    EXPECT_FALSE(processor.userState().isPresetDirty());
    EXPECT_FLOAT_EQ(threshold(), -16.0f);
}

TEST_F(History, UndoingAPresetLoadRestoresEverythingInOneStep)
{
    // Set outside an edit, these values are known only through the state captured by the begin
    // further down.
    setParameter(processor, "startThreshold", -31.0f);
    processor.userState().setScBandMask(5);
    ASSERT_TRUE(processor.userState().isPresetDirty());

    processor.userState().beginUiEdit();
    // Loading replaces the parameters, the band mask, the preset name and path and the dirty flag,
    // all inside one entry.
    ASSERT_TRUE(processor.userState().selectPreset("Bass/Tight DI.pap").wasOk());
    processor.userState().endUiEdit();
    EXPECT_EQ(processor.userState().scBandMask(), 1);
    EXPECT_FALSE(processor.userState().isPresetDirty());

    processor.userState().undoUiEdit();
    EXPECT_FLOAT_EQ(threshold(), -31.0f);
    EXPECT_EQ(processor.userState().scBandMask(), 5);
    EXPECT_EQ(processor.userState().currentPreset().name, "Default");
    EXPECT_EQ(processor.userState().currentPreset().path, "Default.pap");
    EXPECT_TRUE(processor.userState().isPresetDirty());

    processor.userState().redoUiEdit();
    EXPECT_FLOAT_EQ(threshold(), -18.0f);
    EXPECT_EQ(processor.userState().currentPreset().name, "Tight DI");
    EXPECT_FALSE(processor.userState().isPresetDirty());
}

TEST_F(History, ApplyingAStateTouchesOnlyParametersThatDiffer)
{
    recordThreshold(-20.0f);
    GestureCounter counter;
    // The counter listens to all parameters, but only startThreshold differs between -20 dB and
    // the captured -16 dB, so one gesture is expected.
    for (auto* parameter : processor.getParameters())
        parameter->addListener(&counter);

    processor.userState().undoUiEdit();
    EXPECT_EQ(counter.gestures, 1);
    EXPECT_FALSE(processor.userState().isPresetDirty()) << "undo sets the captured flag, it does not mark";

    // The processor belongs to the fixture and outlives this local counter, so the listeners have
    // to be removed before the test returns.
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
    // Clears the flag so that the later check shows the switch itself marking the preset as
    // changed.
    processor.userState().setPresetDirty(false);

    processor.userState().abSelect(true);
    EXPECT_TRUE(processor.userState().isSlotBActive());
    EXPECT_FLOAT_EQ(threshold(), -16.0f);
    EXPECT_FLOAT_EQ(plain(processor, "lookahead"), 3.0f);
    EXPECT_FLOAT_EQ(plain(processor, "oversampling"), 2.0f);
    EXPECT_FLOAT_EQ(plain(processor, "bypass"), 1.0f);
    EXPECT_TRUE(processor.userState().isPresetDirty());

    processor.userState().abSelect(false);
    EXPECT_FLOAT_EQ(threshold(), -30.0f) << "leaving A stored the live settings into it";
    // The slot maps leave out these three ids, so a switch has no stored value that could
    // overwrite the live one.
    EXPECT_FALSE(processor.userState().slotValues()[0].count("bypass") || processor.userState().slotValues()[0].count("lookahead")
                 || processor.userState().slotValues()[0].count("oversampling"));
}

TEST_F(ComparisonSlots, CopyThenSwitchChangesNothing)
{
    setParameter(processor, "startThreshold", -30.0f);
    processor.userState().setScBandMask(7);
    processor.userState().setPresetDirty(false);
    const auto before = processor.userState().captureHistoryState().parameters;

    // Copying fills the inactive slot with the live settings, so the switch finds nothing
    // different and the dirty flag stays clear.
    processor.userState().abCopy();
    processor.userState().abSelect(true);

    const auto after = processor.userState().captureHistoryState().parameters;
    for (const auto& [id, value] : before)
        EXPECT_EQ(after.at(id), value) << id;
    EXPECT_EQ(processor.userState().scBandMask(), 7);
    EXPECT_FALSE(processor.userState().isPresetDirty());
}

TEST_F(ComparisonSlots, SelectingTheActiveSlotRecordsAnEntryOfEqualStates)
{
    // This first switch happens outside an edit and adds no entry; the one inside the edit selects
    // a slot that is already active.
    processor.userState().abSelect(true);
    processor.userState().beginUiEdit();
    processor.userState().abSelect(true);
    processor.userState().endUiEdit();

    const auto entries = processor.userState().history().snapshot();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].before.parameters, entries[0].after.parameters);
    EXPECT_EQ(entries[0].before.slotValues, entries[0].after.slotValues);
    EXPECT_EQ(entries[0].before.slotB, entries[0].after.slotB);
}

TEST_F(ComparisonSlots, UndoRestoresTheSlots)
{
    // Only the live value moves to -30 dB here. Slot A still holds -16 dB until the switch stores
    // the live settings into it, and the begin captures both values.
    setParameter(processor, "startThreshold", -30.0f);
    processor.userState().beginUiEdit();
    processor.userState().abSelect(true);
    processor.userState().endUiEdit();
    ASSERT_FLOAT_EQ(threshold(), -16.0f);

    processor.userState().undoUiEdit();
    EXPECT_FALSE(processor.userState().isSlotBActive());
    EXPECT_FLOAT_EQ(threshold(), -30.0f);
    // Slots hold normalised values, so -16 dB has to be converted to the 0 to 1 range before it is
    // compared.
    EXPECT_FLOAT_EQ(processor.userState().slotValues()[0].at("startThreshold"),
                    processor.parameterTree.getParameter("startThreshold")->convertTo0to1(-16.0f))
        << "slot A as it was before the switch stored the live value";
}
