/*
 * Carries analyser frames from a ring buffer to the web page as scripts. tick() works out which
 * frames the page lacks, makeBatch() lays them out as one array per quantity, and makeScript()
 * wraps the JSON text. onEvaluated() later moves the read position or leaves it for a retry.
 * inFlight holds back new batches in between, while awaitingAck decides whether a completion still
 * counts.
 */
#include "AnalyzerFeed.h"

namespace vantor::ui
{
namespace
{
constexpr int kIdleTicksPerKeepAlive = 12;

// Frames are addressed by sequence number and the modulo finds the slot. The range must not start
// below 0 or exceed kRingSize, or slots would repeat; tick() keeps both limits.
template <typename Field>
juce::var column(const AnalyzerFrames& frames, int from, int to, Field field)
{
    juce::Array<juce::var> values;
    values.ensureStorageAllocated(to - from);
    for (int s = from; s < to; ++s)
        values.add(field(frames.frameRing[static_cast<size_t>(s % AnalyzerFrames::kRingSize)]));
    return values;
}

template <typename Member>
juce::var floatColumn(const AnalyzerFrames& frames, int from, int to, Member member)
{
    return column(frames, from, to, [member](const AnalyzerFrame& f) { return static_cast<double>(f.*member); });
}

juce::var stageColumns(const AnalyzerFrames& frames, int from, int to,
                       std::array<float, 6> AnalyzerFrame::*member)
{
    juce::Array<juce::var> stages;
    for (size_t k = 0; k < 6; ++k)
        stages.add(column(frames, from, to,
                          [member, k](const AnalyzerFrame& f) { return static_cast<double>((f.*member)[k]); }));
    return stages;
}
} // namespace

AnalyzerFeed::AnalyzerFeed(const AnalyzerFrames& framesToRead, WebView& viewToUse)
    : frames(framesToRead), view(viewToUse)
{
}

AnalyzerFeed::~AnalyzerFeed() { *alive = false; }

void AnalyzerFeed::resync()
{
    readPos = -1;
    awaitingAck = false;
}

void AnalyzerFeed::tick()
{
    // Dropping primed makes the next visible tick resync. inFlight is left alone: a batch still
    // running must complete before another starts.
    if (! view.isVisible())
    {
        primed = false;
        return;
    }
    if (! primed)
    {
        resync();
        primed = true;
    }
    if (inFlight)
        return;

    const int seq = frames.frameSequence.load(std::memory_order_acquire);
    const int available = readPos < 0 ? AnalyzerFrames::kRingSize : seq - readPos;
    // With seq 100 and readPos 97, n is 3 and frames 97 to 99 go out. Capping at seq keeps seq - n
    // from going negative while the ring is still filling; capping at the ring size skips frames
    // already overwritten.
    const int n = juce::jlimit(0, AnalyzerFrames::kRingSize, std::min(seq, available));
    if (n == 0)
    {
        // The counter reads 0 to 11 over 12 idle ticks and the event goes out on the last. Ticks
        // spent hidden or waiting for a batch return earlier and are not counted.
        if (idleTicks++ >= kIdleTicksPerKeepAlive - 1)
        {
            idleTicks = 0;
            view.emitEvent("analyzerAlive", new juce::DynamicObject());
        }
        return;
    }
    idleTicks = 0;

    // The text goes into a single-quoted JavaScript literal, which cannot hold a raw line break,
    // hence the single-line format.
    const auto json = juce::JSON::toString(makeBatch(frames, seq - n, seq),
                                           juce::JSON::FormatOptions{}
                                               .withSpacing(juce::JSON::Spacing::singleLine)
                                               .withMaxDecimalPlaces(15));
    // Set before evaluate(), so a completion arriving during the call would not have its reset
    // overwritten.
    inFlight = true;
    awaitingAck = true;
    sentFrom = readPos;
    sentTo = seq;
    view.evaluate(makeScript(json), [this, token = std::weak_ptr<std::atomic<bool>>(alive)](bool succeeded)
                  {
                      if (const auto stillAlive = token.lock(); stillAlive != nullptr && stillAlive->load())
                          onEvaluated(succeeded);
                  });
}

void AnalyzerFeed::onEvaluated(bool succeeded)
{
    // After a resync readPos is -1, and sentFrom may be -1 too, so comparing them is not enough;
    // awaitingAck rejects the stale completion. inFlight is cleared on failure as well, otherwise
    // no batch would follow.
    if (succeeded && awaitingAck && readPos == sentFrom)
        readPos = sentTo;
    inFlight = false;
    awaitingAck = false;
}

juce::var AnalyzerFeed::makeBatch(const AnalyzerFrames& frames, int from, int to)
{
    auto* batch = new juce::DynamicObject();
    juce::var result(batch);
    batch->setProperty("sequence", to);
    batch->setProperty("input", floatColumn(frames, from, to, &AnalyzerFrame::input));
    batch->setProperty("output", floatColumn(frames, from, to, &AnalyzerFrame::output));
    batch->setProperty("inputL", floatColumn(frames, from, to, &AnalyzerFrame::inputL));
    batch->setProperty("inputR", floatColumn(frames, from, to, &AnalyzerFrame::inputR));
    batch->setProperty("outputL", floatColumn(frames, from, to, &AnalyzerFrame::outputL));
    batch->setProperty("outputR", floatColumn(frames, from, to, &AnalyzerFrame::outputR));
    batch->setProperty("inStartL", static_cast<double>(frames.inStartMeter[0]));
    batch->setProperty("inStartR", static_cast<double>(frames.inStartMeter[1]));
    batch->setProperty("inEndL", static_cast<double>(frames.inEndMeter[0]));
    batch->setProperty("inEndR", static_cast<double>(frames.inEndMeter[1]));
    batch->setProperty("sc", static_cast<double>(frames.sidechainMeter));
    batch->setProperty("stageCount", column(frames, from, to, [](const AnalyzerFrame& f) { return f.stageCount; }));
    batch->setProperty("chainDownward", floatColumn(frames, from, to, &AnalyzerFrame::chainDownward));
    batch->setProperty("chainUpward", floatColumn(frames, from, to, &AnalyzerFrame::chainUpward));
    batch->setProperty("chainDownwardEndWeight", floatColumn(frames, from, to, &AnalyzerFrame::chainDownwardEndWeight));
    batch->setProperty("chainUpwardEndWeight", floatColumn(frames, from, to, &AnalyzerFrame::chainUpwardEndWeight));
    batch->setProperty("startDownward", floatColumn(frames, from, to, &AnalyzerFrame::startDownward));
    batch->setProperty("startUpward", floatColumn(frames, from, to, &AnalyzerFrame::startUpward));
    batch->setProperty("endDownward", floatColumn(frames, from, to, &AnalyzerFrame::endDownward));
    batch->setProperty("endUpward", floatColumn(frames, from, to, &AnalyzerFrame::endUpward));
    batch->setProperty("cumulativeDownwardByStage",
                       stageColumns(frames, from, to, &AnalyzerFrame::cumulativeDownwardByStage));
    batch->setProperty("cumulativeUpwardByStage",
                       stageColumns(frames, from, to, &AnalyzerFrame::cumulativeUpwardByStage));
    return result;
}

juce::String AnalyzerFeed::makeScript(const juce::String& json)
{
    // Backslashes go first: it's becomes it\'s, whereas the reverse order would double the new
    // backslash and let the quote end the literal.
    const auto escaped = json.replace("\\", "\\\\").replace("'", "\\'");
    return "window.__JUCE__.backend.emitByBackend('analyzer', '" + escaped + "');";
}
} // namespace vantor::ui
