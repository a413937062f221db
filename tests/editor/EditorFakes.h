/*
 * Test doubles for the web view, the editor's commands and its dialogs, so that bridge and menu
 * code can run without a window. Calls are noted in public members, which the tests read and reset
 * directly. Answers come back in two ways: script evaluations and menus keep their callbacks until
 * the test calls completeEvaluation() or choose(), while the file and restore prompts answer at
 * once from fields the test sets beforehand.
 */
#pragma once

#include "Dialogs.h"
#include "EditorCommands.h"
#include "WebView.h"

#include <deque>
#include <vector>

namespace vantor::test
{
/** A web view that records what the bridge sends. Evaluations wait in a queue until
    the test completes them, as a real view completes them later. */
class RecordingWebView final : public ui::WebView
{
public:
    struct Event
    {
        juce::String id;
        juce::var payload;
    };

    bool visible = true;
    std::vector<Event> events;
    std::vector<juce::String> scripts;
    std::deque<std::function<void(bool)>> pendingEvaluations;

    bool isVisible() const override { return visible; }

    void emitEvent(const juce::Identifier& eventId, const juce::var& payload) override
    {
        // While hidden, the view drops events instead of holding them back, so making it visible
        // again does not bring them out.
        if (visible)
            events.push_back({eventId.toString(), payload});
    }

    void evaluate(const juce::String& script, std::function<void(bool)> onDone) override
    {
        scripts.push_back(script);
        pendingEvaluations.push_back(std::move(onDone));
    }

    /** Completes the oldest outstanding evaluation. */
    void completeEvaluation(bool succeeded)
    {
        // The callback leaves the queue before it runs, so one that calls evaluate() again finds
        // the queue in order. At least one evaluation must be outstanding, because front() on an
        // empty deque is undefined.
        auto done = std::move(pendingEvaluations.front());
        pendingEvaluations.pop_front();
        if (done)
            done(succeeded);
    }

    std::vector<Event> eventsNamed(const juce::String& id) const
    {
        std::vector<Event> found;
        for (const auto& e : events)
            if (e.id == id)
                found.push_back(e);
        return found;
    }

    // Pending evaluations stay queued, so a test can clear its records and still complete an
    // earlier script.
    void clear()
    {
        events.clear();
        scripts.clear();
    }
};

/** The editor's side of the bridge, recording each command by name. */
class RecordingEditor final : public ui::EditorCommands
{
public:
    juce::StringArray calls;
    std::vector<juce::Result> presetResults;

    void emitUiState() override { calls.add("emitUiState"); }
    void releaseKeyboard() override { calls.add("releaseKeyboard"); }
    void setHoverCursor(const juce::String& cursor) override { calls.add("cursor:" + cursor); }
    void applyResize(const juce::var&) override { calls.add("applyResize"); }
    void showResizeMenu(const juce::var&) override { calls.add("showResizeMenu"); }
    void showNativeMenu(const juce::var&) override { calls.add("showNativeMenu"); }
    void showPresetMenu(const juce::var&) override { calls.add("showPresetMenu"); }
    void showPresetSaveAs() override { calls.add("showPresetSaveAs"); }
    void confirmFactoryRestore() override { calls.add("confirmFactoryRestore"); }
    void finishPresetAction(const juce::Result& result, bool push) override
    {
        calls.add(push ? "finishPresetAction:push" : "finishPresetAction");
        presetResults.push_back(result);
    }
};

/** Dialogs whose answers the test gives: the last menu shown waits for choose(). */
class ScriptedDialogs final : public ui::Dialogs
{
public:
    struct Menu
    {
        juce::Rectangle<int> anchor;
        std::vector<ui::NativeMenuItem> items;
        int minimumWidth = 0;
        std::function<void(int)> onChosen;
    };

    std::vector<Menu> menus;
    int dismissals = 0;
    // An empty value plays the user cancelling the file chooser.
    std::optional<juce::File> fileToChoose;
    juce::File initialFileOffered;
    bool answerRestore = true;
    juce::StringArray messages;

    void showMenu(juce::Rectangle<int> anchor, std::vector<ui::NativeMenuItem> items, int minimumWidth,
                  std::function<void(int)> onChosen) override
    {
        menus.push_back({anchor, std::move(items), minimumWidth, std::move(onChosen)});
    }

    // Answers the newest menu and leaves it in the list, so menus.size() counts the menus shown so
    // far, not the open ones. An id of 0 plays a dismissal. A menu must have been shown first.
    void choose(int id) { menus.back().onChosen(id); }

    // Counts the request without running a menu's callback; the test still has to call choose() to
    // deliver an answer.
    void dismissMenus() override { ++dismissals; }
    juce::Point<float> mousePosition() const override { return {5.0f, 6.0f}; }

    void chooseSaveFile(const juce::File& initialFile, std::function<void(std::optional<juce::File>)> onChosen) override
    {
        // The callback runs before this returns, so a test can check the saved file right after
        // the call that asked for it.
        initialFileOffered = initialFile;
        onChosen(fileToChoose);
    }

    void confirmFactoryRestore(std::function<void(bool)> onAnswer) override { onAnswer(answerRestore); }
    void showPresetMessage(const juce::String& message) override { messages.add(message); }
};
} // namespace vantor::test
