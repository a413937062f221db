/*
 * Carries parameter values, host state and actions between the processor and the page. Parameter
 * edits from the page come in through handleParam and reach the host as gestures, between a begin
 * and an end of the user state's history, while handleAction takes the page's other requests.
 * Changes on the plug-in side go the other way: parameterChanged leaves them in atomic slots, and
 * tick sends them on, followed by host state, analyser frames and the curve. Undo, redo and A/B
 * actions can change many values at once, so they close an open grouped edit first and resend
 * everything.
 */
#include "WebViewBridge.h"

#include "CompressionCurve.h"
#include "PageFields.h"
#include "PluginProcessor.h"
#include "RangedParameters.h"

#include <algorithm>
#include <numeric>

namespace vantor::ui
{
namespace
{
/** The parameters that shape the curve preview. */
bool isCurveShaping(const juce::String& id)
{
    // The list has to match the ids readCurveInputs reads: a parameter read there but absent here
    // would change without marking the curve dirty, and the page would keep the old preview.
    static const juce::StringArray ids{"stageCount", "startType", "startThreshold", "startRatio", "startKnee",
                                       "endType",    "endThreshold", "endRatio",     "endKnee"};
    return ids.contains(id);
}

float plainValue(juce::AudioProcessorValueTreeState& tree, const char* id)
{
    const auto* value = tree.getRawParameterValue(id);
    return value != nullptr ? value->load() : 0.0f;
}

CurveInputs readCurveInputs(juce::AudioProcessorValueTreeState& tree)
{
    auto bookend = [&tree](const juce::String& prefix)
    {
        return CurveInputs::Bookend{plainValue(tree, (prefix + "Type").toRawUTF8()),
                                    plainValue(tree, (prefix + "Threshold").toRawUTF8()),
                                    plainValue(tree, (prefix + "Ratio").toRawUTF8()),
                                    plainValue(tree, (prefix + "Knee").toRawUTF8())};
    };
    return {bookend("start"), bookend("end"), plainValue(tree, "stageCount")};
}

juce::var curveMessage(const std::vector<CurveLine>& curves)
{
    juce::Array<juce::var> stages;
    for (const auto& line : curves)
    {
        juce::Array<juce::var> points;
        points.ensureStorageAllocated(kCurvePoints);
        for (const float level : line)
            points.add(static_cast<double>(level));
        stages.add(points);
    }
    // The juce::var made from this pointer takes shared ownership, so nothing here deletes the
    // object.
    auto* message = new juce::DynamicObject();
    message->setProperty("minDb", static_cast<double>(kCurveMinDb));
    message->setProperty("maxDb", static_cast<double>(kCurveMaxDb));
    message->setProperty("stage", stages);
    return message;
}
} // namespace

// A field missing from this comparison could change without tick sending a new state event, so a
// field added to HostState belongs here too.
bool WebViewBridge::HostState::operator==(const HostState& other) const
{
    return presetName == other.presetName && presetDirty == other.presetDirty
           && analyzerRangeDb == other.analyzerRangeDb && canUndo == other.canUndo && canRedo == other.canRedo
           && scBandMask == other.scBandMask && latencyMs == other.latencyMs && mono == other.mono;
}

WebViewBridge::WebViewBridge(VantorProcessor& processorToUse, WebView& viewToUse, EditorCommands& editorToUse)
    : processor(processorToUse),
      tree(processorToUse.parameterTree),
      view(viewToUse),
      editor(editorToUse),
      parameters(rangedParameters(processorToUse)),
      analyzer(processorToUse.analyzerFrames, viewToUse)
{
    pendingValues = std::make_unique<PendingValue[]>(parameters.size());
    idOrder.resize(parameters.size());
    std::iota(idOrder.begin(), idOrder.end(), size_t{0});
    // Sorts indices and leaves parameters in processor order: ids "mix" and "attack" at 0 and 1
    // give idOrder {1, 0}. tick walks this order, so queued values go out by id.
    std::sort(idOrder.begin(), idOrder.end(), [this](size_t a, size_t b)
              { return parameters[a]->getParameterID() < parameters[b]->getParameterID(); });
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const auto id = parameters[i]->getParameterID();
        indexOfId[id] = i;
        shapesCurve.push_back(isCurveShaping(id));
    }
    // Listening starts once the lookup tables are complete: the audio thread may call in at once.
    for (auto* parameter : parameters)
        tree.addParameterListener(parameter->getParameterID(), this);
    startTimer(kTickMs);
}

WebViewBridge::~WebViewBridge()
{
    // The timer stops first so that no tick starts during teardown, then gestures still open are
    // ended for the host. parameterChanged may run until its listener is removed; the members it
    // uses outlive this body.
    stopTimer();
    endUiEdit();
    for (auto* parameter : parameters)
        tree.removeParameterListener(parameter->getParameterID(), this);
}

//==============================================================================
void WebViewBridge::handleReady()
{
    pushAllParamsToUI();
    editor.emitUiState();
    editor.releaseKeyboard();
}

void WebViewBridge::handleParam(const juce::var& payload)
{
    if (! payload.isObject())
        return;
    const auto id = stringField(payload, "id");
    const auto value = numberField(payload, "value");
    if (! id || ! value)
        return;
    const auto found = indexOfId.find(*id);
    if (found == indexOfId.end())
        return;

    auto& parameter = *parameters[found->second];
    const auto clamped = static_cast<float>(juce::jlimit(0.0, 1.0, *value));
    // A grouped edit has already begun the history, and its end records one step for the whole
    // group; outside a group each message becomes an undo step of its own.
    if (inGroupedEdit)
        setFromPage(parameter, clamped);
    else
        asOneStep([&] { setFromPage(parameter, clamped); });
}

void WebViewBridge::setFromPage(juce::RangedAudioParameter& parameter, float value)
{
    if (inGroupedEdit)
    {
        // A parameter's gesture begins with its first change in the group and stays open until
        // endUiEdit. Three values from one drag thus give the host one begin, three sets and one
        // end.
        if (std::find(gestures.begin(), gestures.end(), &parameter) == gestures.end())
        {
            parameter.beginChangeGesture();
            gestures.push_back(&parameter);
        }
        parameter.setValueNotifyingHost(value);
        return;
    }
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost(value);
    parameter.endChangeGesture();
}

template <typename Change>
void WebViewBridge::asOneStep(Change&& change)
{
    auto& user = processor.userState();
    user.beginUiEdit();
    change();
    user.endUiEdit();
}

void WebViewBridge::beginGroupedEdit()
{
    // A repeated historyBegin joins the open group; a second begin would be left without an end,
    // since endUiEdit closes the history once.
    if (inGroupedEdit)
        return;
    inGroupedEdit = true;
    processor.userState().beginUiEdit();
}

void WebViewBridge::endUiEdit()
{
    // With no group open there is nothing to close, so callers need not check. Gestures end before
    // the history does.
    if (! inGroupedEdit)
        return;
    for (auto* parameter : gestures)
        parameter->endChangeGesture();
    gestures.clear();
    processor.userState().endUiEdit();
    inGroupedEdit = false;
}

void WebViewBridge::undoOrRedo(bool redo)
{
    // An edit still open is closed first, so undo works on a finished step and no gesture stays
    // open across it.
    endUiEdit();
    if (redo)
        processor.userState().redoUiEdit();
    else
        processor.userState().undoUiEdit();
    pushAllParamsToUI();
    editor.emitUiState();
}

void WebViewBridge::handleAction(const juce::var& payload)
{
    if (! payload.isObject())
        return;
    const auto action = stringField(payload, "action").value_or(juce::String());
    auto& user = processor.userState();

    if (action == "historyBegin")
        beginGroupedEdit();
    else if (action == "historyEnd")
        endUiEdit();
    else if (action == "undo" || action == "redo")
        undoOrRedo(action == "redo");
    else if (action == "ab" || action == "copy")
    {
        const auto slot = stringField(payload, "slot");
        // A missing slot differs from both letters and returns here as well, so the *slot below
        // has a value whenever the action is "ab". "copy" needs no slot.
        if (action == "ab" && slot != juce::String("A") && slot != juce::String("B"))
            return;
        endUiEdit();
        asOneStep([&] { action == "ab" ? user.abSelect(*slot == "B") : user.abCopy(); });
        pushAllParamsToUI();
        editor.emitUiState();
    }
    else if (action == "preset")
    {
        const auto path = stringField(payload, "path");
        const auto step = intField(payload, "step");
        if (! path && ! step)
            return;
        endUiEdit();
        // Declared outside the lambda because asOneStep returns nothing. If the payload has both
        // path and step, path wins.
        auto result = juce::Result::ok();
        // The store refuses any path that leaves the preset folder.
        asOneStep([&] { result = path ? user.selectPreset(*path) : user.stepPreset(*step); });
        editor.finishPresetAction(result, result.wasOk());
    }
    else if (action == "presetSave")
    {
        if (user.presets().exists(user.currentPreset().path))
            editor.finishPresetAction(user.savePreset(), false);
        else
            editor.showPresetSaveAs();
    }
    else if (action == "presetSaveAs")
        editor.showPresetSaveAs();
    else if (action == "presetRestore")
        editor.confirmFactoryRestore();
    else if (action == "presetMenu")
        editor.showPresetMenu(payload);
    else if (action == "resizeMenu")
        editor.showResizeMenu(payload);
    else if (action == "menu")
        editor.showNativeMenu(payload);
    else if (action == "resize")
        editor.applyResize(payload);
    else if (action == "scBandMask")
    {
        const auto mask = intField(payload, "mask");
        if (! mask)
            return;
        // With inGesture the page says that a step is already open, so the mask joins it;
        // otherwise the change gets a step of its own. Masking with 0x3F keeps the lowest six
        // bits: 71 (binary 1000111) becomes 7.
        if (boolField(payload, "inGesture").value_or(false))
            user.setScBandMask(*mask & 0x3F);
        else
            asOneStep([&] { user.setScBandMask(*mask & 0x3F); });
        editor.emitUiState();
    }
    else if (action == "analyzerRange")
    {
        if (const auto db = intField(payload, "db"))
        {
            user.setAnalyzerRangeDb(*db);
            editor.emitUiState();
        }
    }
    else if (action == "analyzerResync")
        analyzer.resync();
    else if (action == "compressionCurve")
    {
        if (const auto active = boolField(payload, "active"))
        {
            curveActive = *active;
            // Switching on marks the curve dirty so that the page gets one even if no parameter
            // has moved since the last.
            if (*active)
                curveDirty = true;
        }
    }
    else if (action == "cursor")
        editor.setHoverCursor(stringField(payload, "cursor").value_or("default"));
    else if (action == "releaseKeyboard")
        editor.releaseKeyboard();
}

//==============================================================================
void WebViewBridge::parameterChanged(const juce::String& parameterId, float newValue)
{
    const auto found = indexOfId.find(parameterId);
    if (found == indexOfId.end())
        return;
    const auto index = found->second;
    auto& slot = pendingValues[index];
    // The value is stored before the flag is raised with release order, so the acquire exchange in
    // tick sees this value or a newer one. Several changes between two ticks collapse into one
    // event with the latest value.
    slot.value.store(parameters[index]->convertTo0to1(newValue), std::memory_order_relaxed);
    slot.pending.store(true, std::memory_order_release);
    if (shapesCurve[index])
        curveDirty = true;
}

void WebViewBridge::emitHostParam(const juce::String& id, float normalisedValue)
{
    auto* message = new juce::DynamicObject();
    message->setProperty("id", id);
    message->setProperty("value", static_cast<double>(normalisedValue));
    view.emitEvent("param", message);
}

void WebViewBridge::pushAllParamsToUI()
{
    analyzer.resync();
    for (auto* parameter : parameters)
        emitHostParam(parameter->getParameterID(), parameter->getValue());
    emitHostState(true);
}

void WebViewBridge::emitHostState(bool force)
{
    const auto& user = processor.userState();
    const auto preset = user.currentPreset();
    const double sampleRate = processor.getSampleRate();

    HostState now;
    now.presetName = preset.name;
    now.presetDirty = preset.dirty;
    now.analyzerRangeDb = user.analyzerRangeDb();
    now.canUndo = user.history().canUndo();
    now.canRedo = user.history().canRedo();
    now.scBandMask = user.scBandMask();
    // 480 samples at 48000 Hz give 10 ms. A sample rate of 0 gives 0 instead of a division by
    // zero.
    now.latencyMs = sampleRate > 0.0 ? processor.getLatencySamples() * 1000.0 / sampleRate : 0.0;
    now.mono = processor.getMainBusNumInputChannels() == 1;

    // Without hostCacheValid, a first state equal to the defaults in HostState would pass for
    // already sent.
    if (! force && hostCacheValid && now == hostCache)
        return;
    hostCache = now;
    hostCacheValid = true;

    auto* state = new juce::DynamicObject();
    state->setProperty("presetName", now.presetName);
    state->setProperty("presetDirty", now.presetDirty);
    state->setProperty("devBuild", false);
    state->setProperty("sampleRate", sampleRate);
    state->setProperty("analyzerRangeDb", now.analyzerRangeDb);
    state->setProperty("canUndo", now.canUndo);
    state->setProperty("canRedo", now.canRedo);
    state->setProperty("scBandMask", now.scBandMask);
    state->setProperty("latencyMs", now.latencyMs);
    state->setProperty("mono", now.mono);
    view.emitEvent("state", state);
}

void WebViewBridge::tick()
{
    for (const auto index : idOrder)
    {
        auto& slot = pendingValues[index];
        // The flag is cleared before the value is read: a change that lands in between raises it
        // again for the next tick. Clearing it afterwards would lose that change.
        if (slot.pending.exchange(false, std::memory_order_acquire))
            emitHostParam(parameters[index]->getParameterID(), slot.value.load(std::memory_order_relaxed));
    }
    emitHostState(false);
    analyzer.tick();
    // The exchange comes last so that a hidden view or a switched-off preview leaves the curve
    // dirty, and it is sent once both conditions hold.
    if (view.isVisible() && curveActive.load() && curveDirty.exchange(false))
        sendCurve();
}

void WebViewBridge::sendCurve()
{
    view.emitEvent("compressionCurve", curveMessage(computeCompressionCurves(readCurveInputs(tree))));
}
} // namespace vantor::ui
