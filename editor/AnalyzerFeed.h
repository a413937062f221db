#pragma once

#include "AnalyzerFrames.h"
#include "WebView.h"

#include <atomic>
#include <memory>

namespace vantor::ui
{
/** Forwards the processor's analyser frames to the page in batches, with
    back-pressure: at most one batch is being evaluated at a time, and the read
    position moves on only when the page's evaluation of a batch succeeded, so a
    failed batch is sent again (with newer frames) on the next tick. Without new
    frames it sends a keep-alive every 12th tick. Message thread only. */
class AnalyzerFeed
{
public:
    AnalyzerFeed(const AnalyzerFrames& frames, WebView& view);
    ~AnalyzerFeed();

    /** One bridge tick. */
    void tick();

    /** The next batch holds the whole ring; a batch still being evaluated no longer
        counts when it completes. */
    void resync();

    /** Sequence number of the next frame the page needs; -1 after a resync. */
    int readPosition() const { return readPos; }
    bool isInFlight() const { return inFlight; }

    /** The batch of frames [from, to) as the page's "analyzer" object. */
    static juce::var makeBatch(const AnalyzerFrames& frames, int from, int to);
    /** The script that delivers a batch's JSON text to the page's "analyzer" listeners. */
    static juce::String makeScript(const juce::String& json);

private:
    void onEvaluated(bool succeeded);

    const AnalyzerFrames& frames;
    WebView& view;

    int readPos = -1;
    int sentFrom = 0;
    int sentTo = 0;
    bool inFlight = false;
    bool awaitingAck = false;
    bool primed = false;
    int idleTicks = 0;

    // Lets an evaluation that completes after this feed is gone see that it is.
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
};
} // namespace vantor::ui
