/*
 * Checks how the analyser feed turns ring-buffer frames into script batches for a web view, using
 * a recording fake in its place. Each test writes numbered frames, ticks the feed, and decides by
 * hand when and how the pending evaluation completes. Because a frame's input level is its own
 * sequence number, the batch contents show exactly which frames were sent, repeated or left out.
 */
#include "AnalyzerFeed.h"
#include "EditorFakes.h"

#include <gtest/gtest.h>

namespace
{
using vantor::AnalyzerFrames;

/** Frames numbered by their input level, written as the audio thread writes them. */
class AnalyzerFeedTest : public testing::Test
{
protected:
    // The frame is stored before the sequence number is released, so a reader that sees the new
    // number also sees the frame. The modulo reuses the oldest entry once the ring is full.
    void writeFrames(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            const int s = frames.frameSequence.load();
            frames.frameRing[static_cast<size_t>(s % AnalyzerFrames::kRingSize)].input = static_cast<float>(s);
            frames.frameSequence.store(s + 1, std::memory_order_release);
        }
    }

    /** The frame numbers the last script carried, read back from its JSON. */
    std::vector<int> lastBatch() const
    {
        // Needs at least one recorded script. The JSON is cut out from between the script's quotes
        // and parsed as it stands, without undoing the escapes that makeScript() adds.
        const auto& script = view.scripts.back();
        const auto text = script.fromFirstOccurrenceOf("'analyzer', '", false, false).upToLastOccurrenceOf("');", false, false);
        const auto batch = juce::JSON::parse(text);
        std::vector<int> numbers;
        for (const auto& v : *batch["input"].getArray())
            numbers.push_back(static_cast<int>(v));
        return numbers;
    }

    AnalyzerFrames frames;
    vantor::test::RecordingWebView view;
    // Declared last, so the frames and the view exist before the feed is built and are destroyed
    // after it.
    vantor::ui::AnalyzerFeed feed{frames, view};
};

// The end is exclusive: range(5, 10) gives 5, 6, 7, 8, 9.
std::vector<int> range(int from, int to)
{
    std::vector<int> v;
    for (int i = from; i < to; ++i)
        v.push_back(i);
    return v;
}

TEST_F(AnalyzerFeedTest, FirstBatchHoldsTheWholeRingThenOnlyNewFrames)
{
    writeFrames(350);
    feed.tick();
    ASSERT_EQ(view.scripts.size(), 1u);
    // 350 frames were written but the batch starts at 50: the ring holds the latest 300, and the
    // older ones have been overwritten.
    EXPECT_EQ(lastBatch(), range(50, 350));
    // The first evaluation has not completed yet, so this tick must not send a second script.
    feed.tick();
    EXPECT_EQ(view.scripts.size(), 1u) << "one batch in flight at a time";

    // Success moves the read position to 350, so the next batch holds just the two new frames.
    view.completeEvaluation(true);
    writeFrames(2);
    feed.tick();
    EXPECT_EQ(lastBatch(), range(350, 352));
}

TEST_F(AnalyzerFeedTest, AFailedEvaluationIsResentWithTheNewerFrames)
{
    writeFrames(5);
    feed.tick();
    view.completeEvaluation(true);
    writeFrames(3);
    feed.tick();
    // Frames 5 to 7 were sent but not accepted, so the read position stays at 5 and the next batch
    // also picks up 8 and 9.
    view.completeEvaluation(false);
    writeFrames(2);
    feed.tick();
    EXPECT_EQ(lastBatch(), range(5, 10)) << "the failed frames lead the next batch";
    view.completeEvaluation(true);
    feed.tick();
    // The three scripts are the first batch, the failed one and its resend; the last tick finds
    // nothing new.
    EXPECT_EQ(view.scripts.size(), 3u) << "every frame delivered once in total";
}

TEST_F(AnalyzerFeedTest, AResyncVoidsALateAcknowledgement)
{
    writeFrames(4);
    feed.tick();
    view.completeEvaluation(true);
    writeFrames(4);
    feed.tick();
    // The second batch is still in flight here. Its success arrives after the resync and must not
    // move the read position away from -1.
    feed.resync();
    view.completeEvaluation(true);
    EXPECT_EQ(feed.readPosition(), -1);
    feed.tick();
    EXPECT_EQ(lastBatch(), range(0, 8)) << "after a resync the whole ring goes again";
}

TEST_F(AnalyzerFeedTest, IdleTicksSendAKeepAliveEveryTwelfthTick)
{
    // With no frames written, eleven ticks stay silent and the twelfth sends the event. The count
    // then starts again, so the second one comes at tick 24.
    for (int i = 0; i < 11; ++i)
        feed.tick();
    EXPECT_TRUE(view.events.empty());
    feed.tick();
    EXPECT_EQ(view.eventsNamed("analyzerAlive").size(), 1u);
    for (int i = 0; i < 12; ++i)
        feed.tick();
    EXPECT_EQ(view.eventsNamed("analyzerAlive").size(), 2u);
    EXPECT_TRUE(view.scripts.empty());
}

TEST_F(AnalyzerFeedTest, AHiddenViewGetsNothingAndIsPrimedAgainWhenShown)
{
    writeFrames(3);
    feed.tick();
    view.completeEvaluation(true);
    // Frames 3 to 5 arrive while the view is hidden. Once it is shown, the batch starts from 0
    // again, including the three frames already delivered.
    view.visible = false;
    writeFrames(3);
    feed.tick();
    EXPECT_EQ(view.scripts.size(), 1u);
    view.visible = true;
    feed.tick();
    EXPECT_EQ(lastBatch(), range(0, 6));
}

TEST_F(AnalyzerFeedTest, ACallbackAfterTheFeedIsGoneDoesNothing)
{
    vantor::test::RecordingWebView otherView;
    {
        // The view is declared outside this block and still holds the pending completion callback
        // when the feed is destroyed. Reaching SUCCEED() without a crash is the result being
        // tested.
        vantor::ui::AnalyzerFeed shortLived(frames, otherView);
        writeFrames(1);
        shortLived.tick();
    }
    otherView.completeEvaluation(true); // must not touch the destroyed feed
    SUCCEED();
}

TEST(AnalyzerBatch, CarriesEveryFieldAndEscapesItsScript)
{
    AnalyzerFrames frames;
    frames.frameRing[0].stageCount = 4;
    // Stage index 5 is the last of six. The values 2.5 and 0.25 are exact in binary, so they
    // survive the conversion from float to double unchanged.
    frames.frameRing[0].cumulativeDownwardByStage[5] = 2.5f;
    frames.sidechainMeter = 0.25f;
    // Covers frame 0 up to but not including 1, so each per-frame array has one entry and
    // "sequence" reports the end, 1.
    const auto batch = vantor::ui::AnalyzerFeed::makeBatch(frames, 0, 1);
    for (const auto* field : {"input", "output", "inputL", "inputR", "outputL", "outputR", "stageCount", "chainDownward",
                              "chainUpward", "chainDownwardEndWeight", "chainUpwardEndWeight", "startDownward",
                              "startUpward", "endDownward", "endUpward"})
        EXPECT_EQ(batch[field].size(), 1) << field;
    EXPECT_EQ(static_cast<int>(batch["sequence"]), 1);
    EXPECT_EQ(static_cast<int>(batch["stageCount"][0]), 4);
    // This field is nested by stage first and frame second, hence the [5][0] below.
    EXPECT_EQ(batch["cumulativeDownwardByStage"].size(), 6);
    EXPECT_DOUBLE_EQ(static_cast<double>(batch["cumulativeDownwardByStage"][5][0]), 2.5);
    EXPECT_DOUBLE_EQ(static_cast<double>(batch["sc"]), 0.25);

    // The JSON sits inside a single-quoted script string, so the apostrophe gains a backslash and
    // each backslash is doubled; evaluating the script gives back the original text.
    EXPECT_EQ(vantor::ui::AnalyzerFeed::makeScript(R"({"a":"it's \\ here"})"),
              R"(window.__JUCE__.backend.emitByBackend('analyzer', '{"a":"it\'s \\\\ here"}');)");
}
} // namespace
