#pragma once

#include "AnalyzerFeed.h"
#include "EditorCommands.h"
#include "WebView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <map>
#include <memory>
#include <vector>

class VantorProcessor;

namespace vantor::ui
{
/** The native end of the page protocol: parameters both ways with grouped undo
    steps and host gestures, the host state, the page's actions, and every 8 ms the
    queued parameter values, changed host state, analyser frames and the curve
    preview.

    Threads: parameterChanged() runs on whatever thread changes a parameter (the
    audio thread for host automation); it only stores the value in the parameter's
    own atomic slot and raises flags, so it never locks or allocates. Everything
    else runs on the message thread. */
class WebViewBridge final : private juce::AudioProcessorValueTreeState::Listener, private juce::Timer
{
public:
    static constexpr int kTickMs = 8;

    WebViewBridge(VantorProcessor& processor, WebView& view, EditorCommands& editor);
    ~WebViewBridge() override;

    // Events from the page.
    void handleReady();
    void handleParam(const juce::var& payload);
    void handleAction(const juce::var& payload);

    /** The undo keys: close a grouped edit, undo (or redo), bring the page up to date. */
    void undoOrRedo(bool redo);

    /** Closes an open grouped edit: ends its gestures and records its undo step. */
    void endUiEdit();
    bool isInGroupedEdit() const { return inGroupedEdit; }

    /** Every parameter's value, then the host state, whatever was sent before. */
    void pushAllParamsToUI();
    /** The "state" event of the host-side fields; unless forced, only when one changed. */
    void emitHostState(bool force);
    void emitHostParam(const juce::String& id, float normalisedValue);

    /** One timer tick: queued values, host state, analyser frames, curve. */
    void tick();

    AnalyzerFeed& analyzerFeed() { return analyzer; }

private:
    struct HostState
    {
        juce::String presetName;
        bool presetDirty = false;
        int analyzerRangeDb = 24;
        bool canUndo = false, canRedo = false;
        int scBandMask = 3;
        double latencyMs = 0.0;
        bool mono = false;

        bool operator==(const HostState& other) const;
    };

    /** A parameter's latest value not yet sent to the page. */
    struct PendingValue
    {
        std::atomic<float> value{0.0f};
        std::atomic<bool> pending{false};
    };

    void parameterChanged(const juce::String& parameterId, float newValue) override;
    void timerCallback() override { tick(); }

    void setFromPage(juce::RangedAudioParameter& parameter, float value);
    void beginGroupedEdit();
    /** Runs change between a begin and an end of the history: one undo step. */
    template <typename Change>
    void asOneStep(Change&& change);
    void sendCurve();

    VantorProcessor& processor;
    juce::AudioProcessorValueTreeState& tree;
    WebView& view;
    EditorCommands& editor;

    std::vector<juce::RangedAudioParameter*> parameters; // processor order
    std::vector<size_t> idOrder;                          // indices into parameters, by id
    std::unique_ptr<PendingValue[]> pendingValues;
    std::vector<bool> shapesCurve;
    std::map<juce::String, size_t> indexOfId;

    std::vector<juce::AudioProcessorParameter*> gestures;
    bool inGroupedEdit = false;

    HostState hostCache;
    bool hostCacheValid = false;

    AnalyzerFeed analyzer;
    std::atomic<bool> curveActive{false};
    std::atomic<bool> curveDirty{false};

    JUCE_DECLARE_NON_COPYABLE(WebViewBridge)
};
} // namespace vantor::ui
