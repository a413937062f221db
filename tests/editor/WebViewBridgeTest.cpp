/*
 * Drives the bridge between the web page and the processor from both ends. Page messages go in as
 * parsed JSON through handleParam(), handleAction() and handleReady(), and tick() makes the bridge
 * send pending changes to the recording view. The tests then look at parameter values, change
 * gestures, the undo history and the calls that reached the recording editor. One drag runs from
 * historyBegin to historyEnd, and what happens to an open drag on undo or destruction is a
 * recurring concern. Recorded events pile up, so tests clear the view before counting what a later
 * step sent.
 */
#include "EditorFakes.h"
#include "PresetTestFixture.h"
#include "ProcessorTestHelpers.h"
#include "RangedParameters.h"
#include "WebViewBridge.h"

#include <map>

namespace
{
using vantor::test::setParameter;

juce::var json(const juce::String& text) { return juce::JSON::parse(text); }

/** Counts each parameter's opened change gestures. */
class GestureCounter final : public juce::AudioProcessorParameter::Listener
{
public:
    // Listens to the processor's whole parameter list and keeps that list, so that the destructor
    // detaches from the same parameters. Without that, the processor, which outlives the counter,
    // would call a destroyed listener.
    explicit GestureCounter(VantorProcessor& p) : parameters(vantor::rangedParameters(p))
    {
        for (auto* parameter : parameters)
            parameter->addListener(this);
    }
    ~GestureCounter() override
    {
        for (auto* parameter : parameters)
            parameter->removeListener(this);
    }

    void parameterValueChanged(int, float) override {}
    // Counts are kept by parameter index. The map creates a missing entry as 0, so a parameter
    // that was not touched simply reads 0.
    void parameterGestureChanged(int index, bool starting) override
    {
        (starting ? begun : ended)[index]++;
    }

    std::map<int, int> begun, ended;

private:
    std::vector<juce::RangedAudioParameter*> parameters;
};

class Bridge : public vantor::test::FreshUserFolders
{
protected:
    // Returns the host's 0 to 1 value, not the value in the parameter's own units. The id must
    // exist, because the lookup gives null for an unknown one.
    float normalisedOf(const juce::String& id) { return processor.parameterTree.getParameter(id)->getValue(); }
    int indexOf(const juce::String& id) { return processor.parameterTree.getParameter(id)->getParameterIndex(); }
    size_t historySize() { return processor.userState().history().size(); }

    // Opens a grouped edit and sends the values in order, but leaves the edit open on purpose. The
    // caller decides how it ends: by historyEnd, by undo or by redo.
    void drag(const std::vector<std::pair<juce::String, double>>& steps)
    {
        bridge.handleAction(json(R"({"action":"historyBegin"})"));
        for (const auto& [id, value] : steps)
            bridge.handleParam(json("{\"id\":\"" + id + "\",\"value\":" + juce::String(value) + "}"));
    }

    VantorProcessor processor;
    vantor::test::RecordingWebView view;
    vantor::test::RecordingEditor editor;
    // Declared last, so it is built after the processor, view and editor it is given and destroyed
    // before them.
    vantor::ui::WebViewBridge bridge{processor, view, editor};
};

TEST_F(Bridge, ADragIsOneUndoStepWithOneGesturePerParameter)
{
    GestureCounter gestures(processor);
    const float before = normalisedOf("startThreshold");
    // Three of the four messages move startThreshold, with endRatio in between. The gesture stays
    // open across the change of parameter, so each of the two still counts one.
    drag({{"startThreshold", 0.2}, {"startThreshold", 0.3}, {"endRatio", 0.5}, {"startThreshold", 0.4}});
    EXPECT_EQ(historySize(), 0u) << "nothing is recorded while the drag is open";
    bridge.handleAction(json(R"({"action":"historyEnd"})"));

    EXPECT_EQ(historySize(), 1u);
    EXPECT_EQ(gestures.begun[indexOf("startThreshold")], 1);
    EXPECT_EQ(gestures.ended[indexOf("startThreshold")], 1);
    EXPECT_EQ(gestures.begun[indexOf("endRatio")], 1);
    EXPECT_NEAR(normalisedOf("startThreshold"), 0.4f, 1e-6f);

    // Undo returns to the value from before the drag, not to 0.3, the last value but one.
    processor.userState().undoUiEdit();
    EXPECT_FLOAT_EQ(normalisedOf("startThreshold"), before);
}

TEST_F(Bridge, AParamOutsideAGroupedEditIsItsOwnStep)
{
    GestureCounter gestures(processor);
    // With no historyBegin, each message opens and closes its own gesture and records its own
    // step, even for the same parameter twice.
    bridge.handleParam(json(R"({"id":"startRatio","value":0.25})"));
    bridge.handleParam(json(R"({"id":"startRatio","value":0.5})"));
    EXPECT_EQ(historySize(), 2u);
    EXPECT_EQ(gestures.begun[indexOf("startRatio")], 2);
    EXPECT_EQ(gestures.ended[indexOf("startRatio")], 2);
}

TEST_F(Bridge, UndoDuringADragClosesTheDragFirstThenUndoesIt)
{
    GestureCounter gestures(processor);
    const float before = normalisedOf("endThreshold");
    drag({{"endThreshold", 0.1}, {"endThreshold", 0.15}});
    bridge.handleAction(json(R"({"action":"undo"})"));

    EXPECT_FALSE(bridge.isInGroupedEdit());
    // The drag's gesture, then the undo's own one.
    EXPECT_EQ(gestures.begun[indexOf("endThreshold")], 2);
    EXPECT_EQ(gestures.ended[indexOf("endThreshold")], 2);
    // The closed drag is the one step in the history. Undoing it moves the position back without
    // removing the step, so the size stays 1 and a redo is possible.
    EXPECT_EQ(historySize(), 1u);
    EXPECT_FLOAT_EQ(normalisedOf("endThreshold"), before);
    EXPECT_TRUE(processor.userState().history().canRedo());
    EXPECT_TRUE(editor.calls.contains("emitUiState"));
    // After an undo the page's values may all be out of date, so the bridge sends the full set of
    // 70.
    EXPECT_EQ(view.eventsNamed("param").size(), 70u) << "every parameter is pushed again";

    // The undo key does the same, redoing with Shift.
    drag({{"endThreshold", 0.9}});
    bridge.undoOrRedo(true);
    EXPECT_EQ(historySize(), 1u) << "the drag was recorded and replaced the redo tail";
}

TEST_F(Bridge, PageValuesAreClampedAndMalformedParamsIgnored)
{
    bridge.handleParam(json(R"({"id":"startMix","value":1.7})"));
    EXPECT_FLOAT_EQ(normalisedOf("startMix"), 1.0f);
    bridge.handleParam(json(R"({"id":"startMix","value":-3})"));
    EXPECT_FLOAT_EQ(normalisedOf("startMix"), 0.0f);

    // Taken after the two valid messages, so that any malformed one which got through would show
    // as an extra step.
    const size_t steps = historySize();
    // Values must be real JSON numbers: the text "0.5" and the boolean true are refused, not
    // converted. The other payloads are not objects, lack a value, have a numeric id or name an
    // unknown parameter.
    for (const auto* text : {R"([1,2])", R"("startMix")", R"({"id":"startMix"})", R"({"id":"startMix","value":"0.5"})",
                             R"({"id":"startMix","value":true})", R"({"id":7,"value":0.5})",
                             R"({"id":"noSuchParameter","value":0.5})"})
        bridge.handleParam(json(text));
    EXPECT_EQ(historySize(), steps);
    EXPECT_FLOAT_EQ(normalisedOf("startMix"), 0.0f);
}

TEST_F(Bridge, BandMaskKeepsSixBitsAndAloneMakesItsOwnStep)
{
    // 127 has seven bits set; keeping the low six gives 63, or 0x3F. The preset becomes dirty at
    // once, although the history step is left to the gesture.
    bridge.handleAction(json(R"({"action":"scBandMask","mask":127,"inGesture":true})"));
    EXPECT_EQ(processor.userState().scBandMask(), 0x3F);
    EXPECT_EQ(historySize(), 0u) << "inside a gesture the mask joins the open edit";
    EXPECT_TRUE(processor.userState().isPresetDirty());

    // Outside a gesture nothing else would record the change, so the mask adds a step of its own.
    bridge.handleAction(json(R"({"action":"scBandMask","mask":5,"inGesture":false})"));
    EXPECT_EQ(processor.userState().scBandMask(), 5);
    EXPECT_EQ(historySize(), 1u);

    bridge.handleAction(json(R"({"action":"scBandMask","mask":"9"})"));
    EXPECT_EQ(processor.userState().scBandMask(), 5) << "a mask that is not a number is ignored";
}

TEST_F(Bridge, HostAutomationOfACurveParameterSendsACurveWithinOneTick)
{
    // The action alone is not enough for the curve to be counted: the test ticks once, then finds
    // exactly one.
    bridge.handleAction(json(R"({"action":"compressionCurve","active":true})"));
    bridge.tick();
    ASSERT_EQ(view.eventsNamed("compressionCurve").size(), 1u) << "switching the preview on sends one curve";
    const auto curve = view.eventsNamed("compressionCurve").front().payload;
    EXPECT_EQ(curve["stage"].size(), 3) << "one line per stage";
    EXPECT_EQ(curve["stage"][0].size(), 193);
    view.clear();

    // The attack time is not part of the curve, so this change costs one param message and no new
    // curve. The ratio below does shape it.
    setParameter(processor, "startAttack", 30.0f);
    bridge.tick();
    EXPECT_TRUE(view.eventsNamed("compressionCurve").empty());
    EXPECT_EQ(view.eventsNamed("param").size(), 1u);

    setParameter(processor, "startRatio", 8.0f);
    bridge.tick();
    EXPECT_EQ(view.eventsNamed("compressionCurve").size(), 1u);

    bridge.handleAction(json(R"({"action":"compressionCurve","active":false})"));
    setParameter(processor, "endRatio", 8.0f);
    // Clearing just before the tick leaves only that tick's events to be checked.
    view.clear();
    bridge.tick();
    EXPECT_TRUE(view.eventsNamed("compressionCurve").empty());
}

TEST_F(Bridge, AnIdleEditorSendsNothingAndABurstCostsOneMessagePerParameter)
{
    // The first tick sends whatever is pending from the start; it is cleared away so that the next
    // 20 are idle. They hold one twelfth tick, hence one keep-alive.
    bridge.tick();
    view.clear();
    for (int i = 0; i < 20; ++i)
        bridge.tick();
    EXPECT_EQ(view.events.size(), 1u);
    EXPECT_EQ(view.eventsNamed("analyzerAlive").size(), 1u) << "only the keep-alive of every 12th idle tick";

    const auto parameters = vantor::rangedParameters(processor);
    ASSERT_EQ(parameters.size(), 70u);
    // Five rounds set each parameter to 0.01, 0.21, 0.41, 0.61 and 0.81, which makes 350 changes
    // before a single tick. One message per parameter shows that changes are merged.
    for (int round = 0; round < 5; ++round)
        for (auto* parameter : parameters)
            parameter->setValueNotifyingHost(round * 0.2f + 0.01f);
    view.clear();
    bridge.tick();
    const auto params = view.eventsNamed("param");
    EXPECT_EQ(params.size(), 70u);
    for (const auto& e : params)
    {
        // The latest value, as the parameter's range maps it (a switch sends 0 or 1).
        const auto id = e.payload["id"].toString();
        const auto* parameter = processor.parameterTree.getParameter(id);
        // The raw value is in the parameter's own units and is converted back to 0 to 1. Comparing
        // with 0.81 directly would fail for stepped parameters, which snap to the nearest step.
        EXPECT_NEAR(static_cast<double>(e.payload["value"]),
                    parameter->convertTo0to1(processor.parameterTree.getRawParameterValue(id)->load()), 1e-6)
            << id;
    }
    EXPECT_EQ(view.eventsNamed("state").size(), 1u) << "the preset became dirty";
}

TEST_F(Bridge, ReadyPushesEverythingWhateverTheCacheHeld)
{
    // This tick lets the bridge note the current values as sent. A page that reports ready may
    // have just loaded and know none of them, so handleReady() must send all of them again.
    bridge.tick();
    view.clear();
    bridge.handleReady();
    EXPECT_EQ(view.eventsNamed("param").size(), 70u);
    ASSERT_EQ(view.eventsNamed("state").size(), 1u);
    const auto state = view.eventsNamed("state").front().payload;
    EXPECT_EQ(state["presetName"].toString(), "Default");
    EXPECT_FALSE(static_cast<bool>(state["devBuild"]));
    // The order is part of the check. The fake merely logs emitUiState, so the state event counted
    // above was sent by the bridge itself.
    EXPECT_EQ(editor.calls, juce::StringArray({"emitUiState", "releaseKeyboard"}));
}

TEST_F(Bridge, ActionsReachTheEditorOrTheUserState)
{
    struct Case
    {
        const char* payload;
        const char* call; // empty: no editor call
    };
    // Each row gives a message and the one editor call it may cause. A cursor that is not text
    // falls back to the default one, while a range given as text, a slot other than the known
    // ones, an unknown action, and an action or payload that is an array cause no call.
    const Case cases[] = {
        {R"({"action":"presetMenu","anchorX":1,"anchorY":2})", "showPresetMenu"},
        {R"({"action":"resizeMenu"})", "showResizeMenu"},
        {R"({"action":"menu","menuId":"quality"})", "showNativeMenu"},
        {R"({"action":"resize","baseWidth":1250})", "applyResize"},
        {R"({"action":"presetSaveAs"})", "showPresetSaveAs"},
        {R"({"action":"presetRestore"})", "confirmFactoryRestore"},
        {R"({"action":"cursor","cursor":"pointer"})", "cursor:pointer"},
        {R"({"action":"cursor","cursor":42})", "cursor:default"},
        {R"({"action":"releaseKeyboard"})", "releaseKeyboard"},
        {R"({"action":"analyzerRange","db":36})", "emitUiState"},
        {R"({"action":"analyzerRange","db":"48"})", ""},
        {R"({"action":"ab","slot":"C"})", ""},
        {R"({"action":"noSuchAction"})", ""},
        {R"({"action":["undo"]})", ""},
        {R"(["undo"])", ""},
    };
    for (const auto& c : cases)
    {
        editor.calls.clear();
        bridge.handleAction(json(c.payload));
        EXPECT_EQ(editor.calls.joinIntoString(","), juce::String(c.call)) << c.payload;
    }
    // The range ends at 48 although the numeric request was for 36, so the number is not taken
    // over as sent.
    EXPECT_EQ(processor.userState().analyzerRangeDb(), 48);
    // None of the rows may leave an undo step behind.
    EXPECT_EQ(historySize(), 0u);
}

TEST_F(Bridge, PresetActionsAreOneStepAndReportTheirResult)
{
    bridge.handleAction(json(R"({"action":"preset","path":"Bass/Tight DI.pap"})"));
    EXPECT_EQ(processor.userState().currentPreset().name, "Tight DI");
    EXPECT_EQ(historySize(), 1u);
    EXPECT_EQ(editor.calls.joinIntoString(","), "finishPresetAction:push");

    editor.calls.clear();
    // A path that climbs out of the preset folder must fail and leave the current preset selected.
    // presetResults is not cleared along with calls, so this is its second entry.
    bridge.handleAction(json(R"({"action":"preset","path":"../../etc/passwd.pap"})"));
    ASSERT_EQ(editor.presetResults.size(), 2u);
    EXPECT_TRUE(editor.presetResults.back().failed());
    EXPECT_EQ(processor.userState().currentPreset().name, "Tight DI");

    // A step moves to a neighbouring preset instead of naming a path. The history now holds the
    // first load, the failed one and this one; switching the slot below adds the fourth.
    bridge.handleAction(json(R"({"action":"preset","step":1})"));
    EXPECT_TRUE(editor.presetResults.back().wasOk());
    EXPECT_NE(processor.userState().currentPreset().name, "Tight DI");
    EXPECT_EQ(historySize(), 3u) << "a failed load still records its step";

    bridge.handleAction(json(R"({"action":"ab","slot":"B"})"));
    EXPECT_TRUE(processor.userState().isSlotBActive());
    EXPECT_EQ(historySize(), 4u);
}

TEST_F(Bridge, SaveWritesTheCurrentPresetOrAsksForAFile)
{
    // Changing a parameter first gives the save something to write and a dirty mark to clear.
    setParameter(processor, "endMix", 0.5f);
    bridge.handleAction(json(R"({"action":"presetSave"})"));
    // The result is reported without a push, because saving does not alter any parameter value.
    EXPECT_EQ(editor.calls.joinIntoString(","), "finishPresetAction");
    EXPECT_FALSE(processor.userState().isPresetDirty());

    // With its file gone, the current preset must not be silently recreated; the editor is asked
    // to offer Save As instead.
    ASSERT_TRUE(presetRoot().getChildFile("Default.pap").deleteFile());
    editor.calls.clear();
    bridge.handleAction(json(R"({"action":"presetSave"})"));
    EXPECT_EQ(editor.calls.joinIntoString(","), "showPresetSaveAs");
    EXPECT_FALSE(presetRoot().getChildFile("Default.pap").exists());
}

TEST_F(Bridge, DestroyingTheBridgeClosesAnOpenDrag)
{
    GestureCounter gestures(processor);
    {
        // The inner scope ends the second bridge while the drag is open. Its view and editor are
        // declared before it and so outlive it, which matters because its destructor still has
        // work to do. The counter sits outside the scope to catch the gesture's end.
        vantor::test::RecordingWebView otherView;
        vantor::test::RecordingEditor otherEditor;
        vantor::ui::WebViewBridge other(processor, otherView, otherEditor);
        other.handleAction(json(R"({"action":"historyBegin"})"));
        other.handleParam(json(R"({"id":"startKnee","value":0.9})"));
    }
    EXPECT_EQ(gestures.ended[indexOf("startKnee")], 1);
    // The drag is also recorded, so it can still be undone after the bridge is gone.
    EXPECT_EQ(historySize(), 1u);
}
} // namespace
