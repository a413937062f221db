// The bridge's message-thread cost per 8 ms tick with six stages, the analyser feed
// and the curve preview running: one frame every other tick (60 frames/s), the page
// acknowledging every batch at once, and a curve-shaping parameter moving every tick
// (the preview recomputed each time). A view that counts messages stands in for the
// web view, so the figure is the bridge's own work, not WebKit's.
#include "PluginProcessor.h"
#include "SilentEditorCommands.h"
#include "WebViewBridge.h"

#include <benchmark/benchmark.h>

namespace
{
class CountingView final : public vantor::ui::WebView
{
public:
    bool isVisible() const override { return true; }
    void emitEvent(const juce::Identifier&, const juce::var& payload) override
    {
        ++messages;
        benchmark::DoNotOptimize(payload.isObject());
    }
    void evaluate(const juce::String& script, std::function<void(bool)> onDone) override
    {
        ++messages;
        scriptBytes += static_cast<size_t>(script.getNumBytesAsUTF8());
        if (onDone)
            onDone(true);
    }

    size_t messages = 0;
    size_t scriptBytes = 0;
};

void publishFrame(vantor::AnalyzerFrames& frames)
{
    const int s = frames.frameSequence.load();
    auto& frame = frames.frameRing[static_cast<size_t>(s % vantor::AnalyzerFrames::kRingSize)];
    frame.input = 0.5f + 0.001f * static_cast<float>(s % 100);
    frame.stageCount = 6;
    frames.frameSequence.store(s + 1, std::memory_order_release);
}

void tickWithSixStagesAnalyserAndCurve(benchmark::State& state)
{
    VantorProcessor processor;
    processor.prepareToPlay(48000.0, 512);
    auto* stages = processor.parameterTree.getParameter("stageCount");
    stages->setValueNotifyingHost(1.0f); // six stages
    auto* ratio = processor.parameterTree.getParameter("startRatio");

    CountingView view;
    vantor::test::SilentEditorCommands editor;
    vantor::ui::WebViewBridge bridge(processor, view, editor);
    bridge.handleAction(juce::JSON::parse(R"({"action":"compressionCurve","active":true})"));
    bridge.tick(); // the first batch carries the whole ring

    int tick = 0;
    view.messages = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        if (++tick % 2 == 0)
            publishFrame(processor.analyzerFrames);
        ratio->setValueNotifyingHost(0.3f + 0.1f * static_cast<float>(tick % 3));
        state.ResumeTiming();
        bridge.tick();
    }
    state.counters["messages_per_tick"] =
        static_cast<double>(view.messages) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
}

void idleTick(benchmark::State& state)
{
    VantorProcessor processor;
    CountingView view;
    vantor::test::SilentEditorCommands editor;
    vantor::ui::WebViewBridge bridge(processor, view, editor);
    bridge.tick();
    view.messages = 0;
    for (auto _ : state)
        bridge.tick();
    // Keep-alives only: one every 12th tick.
    state.counters["messages_per_tick"] =
        static_cast<double>(view.messages) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
}

void automationBurstOfAllParameters(benchmark::State& state)
{
    VantorProcessor processor;
    CountingView view;
    vantor::test::SilentEditorCommands editor;
    vantor::ui::WebViewBridge bridge(processor, view, editor);
    bridge.tick();
    const auto& parameters = processor.getParameters();
    bool high = false;
    for (auto _ : state)
    {
        state.PauseTiming();
        view.messages = 0;
        // Ten changes per parameter, each tick far from the last, so that switches and
        // choices change too.
        high = !high;
        for (int change = 0; change < 10; ++change)
            for (auto* parameter : parameters)
                parameter->setValueNotifyingHost((high ? 0.85f : 0.05f) + 0.01f * static_cast<float>(change));
        state.ResumeTiming();
        bridge.tick();
    }
    // Ten changes of each parameter per tick: one "param" per parameter, plus the state.
    state.counters["messages_last_tick"] = static_cast<double>(view.messages);
}
} // namespace

BENCHMARK(tickWithSixStagesAnalyserAndCurve)->Unit(benchmark::kMicrosecond);
BENCHMARK(idleTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(automationBurstOfAllParameters)->Unit(benchmark::kMicrosecond);
