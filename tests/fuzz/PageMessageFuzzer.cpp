#include "EditorCommands.h"
#include "EditorLayout.h"
#include "EditorMenus.h"
#include "FuzzProcessor.h"
#include "RangedParameters.h"
#include "SilentWebView.h"
#include "WebViewBridge.h"
#include "WellFormedUtf8.h"

#include <cmath>
#include <optional>
#include <string>

// Messages from the page, as the web view hands them to the editor: whatever the
// page sends, nothing crashes, every parameter stays inside its range, nothing is
// written outside the preset folder and the settings file, no grouped edit outlives
// the bridge, and the state saved afterwards restores exactly.
//
// Each line of the input is one step:
//   ready {}                                  the page's events, with their JSON payload
//   param {"id":"startRatio","value":0.5}
//   action {"action":"historyBegin"}
//   choose 2        picks item 2 of the open menu (counting the items that can be
//                   chosen, from 1; 0 closes it with nothing chosen)
//   saveAs a/b.pap  the file the next Save As dialog answers with, below the
//                   preset folder (empty: the dialog is cancelled)
// After each step the bridge's timer ticks once and the web view completes its
// script evaluations.

namespace
{
using namespace vantor;

void chooseableIds(const std::vector<ui::NativeMenuItem>& items, std::vector<int>& ids)
{
    for (const auto& item : items)
    {
        if (!item.subItems.empty())
            chooseableIds(item.subItems, ids);
        else if (!item.separator && item.enabled && item.id != 0)
            ids.push_back(item.id);
    }
}

/** The user's answers to menus and dialogs, taken from the input. */
class FuzzDialogs final : public ui::Dialogs
{
public:
    explicit FuzzDialogs(juce::File presetRootToUse) : presetRoot(std::move(presetRootToUse)) {}

    void showMenu(juce::Rectangle<int>, std::vector<ui::NativeMenuItem> items, int,
                  std::function<void(int)> onChosen) override
    {
        openMenuIds.clear();
        chooseableIds(items, openMenuIds);
        openMenu = std::move(onChosen);
    }

    void dismissMenus() override { choose(0); }
    juce::Point<float> mousePosition() const override { return {10.0f, 10.0f}; }

    void chooseSaveFile(const juce::File&, std::function<void(std::optional<juce::File>)> onChosen) override
    {
        onChosen(saveAnswer);
    }

    void confirmFactoryRestore(std::function<void(bool)> onAnswer) override { onAnswer(true); }
    void showPresetMessage(const juce::String&) override {}

    /** Closes the open menu with its item at position (from 1), or with nothing for 0. */
    void choose(int position)
    {
        if (!openMenu)
            return;
        auto onChosen = std::move(openMenu);
        openMenu = nullptr;
        const int id = position > 0 && !openMenuIds.empty()
                           ? openMenuIds[static_cast<size_t>(position - 1) % openMenuIds.size()]
                           : 0;
        onChosen(id);
    }

    /** A file below the preset folder as the user might type it, "../" and all. The
        answer is kept inside the throwaway home folder so that a fault in the
        folder check shows as a stray file there, never elsewhere on the machine. */
    void setSaveAnswer(const juce::String& typed, const juce::File& home)
    {
        saveAnswer.reset();
        // The input is well-formed UTF-8 by now (see pageText): JUCE's isAChildOf below
        // never ends on a name that is not.
        if (typed.isEmpty())
            return;
        const auto file = presetRoot.getChildFile(typed);
        if (file.isAChildOf(home))
            saveAnswer = file;
    }

private:
    juce::File presetRoot;
    std::optional<juce::File> saveAnswer;
    std::function<void(int)> openMenu;
    std::vector<int> openMenuIds;
};

/** The editor window without its window: its real menus and layout. */
class FuzzEditor final : public ui::EditorCommands
{
public:
    FuzzEditor(VantorProcessor& processorToUse, ui::WebView& view, ui::Dialogs& dialogs)
        : processor(processorToUse)
    {
        ui::EditorMenus::Owner owner;
        owner.emitUiState = [] {};
        owner.releaseKeyboard = [] {};
        owner.endGroupedEdit = [this] { bridge->endUiEdit(); };
        owner.pushAllParams = [this] { bridge->pushAllParamsToUI(); };
        owner.setWindowSize = [](juce::Point<int>) {};
        menus = std::make_unique<ui::EditorMenus>(processor.userState(), dialogs, view, layout, owner);
    }

    ui::WebViewBridge* bridge = nullptr;

    void emitUiState() override {}
    void releaseKeyboard() override {}
    void setHoverCursor(const juce::String&) override {}
    void applyResize(const juce::var& payload) override
    {
        layout.applyResize(processor.userState(), payload);
    }
    void showResizeMenu(const juce::var& payload) override { menus->showResizeMenu(payload); }
    void showNativeMenu(const juce::var& payload) override { menus->showNativeMenu(payload); }
    void showPresetMenu(const juce::var& payload) override { menus->showPresetMenu(payload); }
    void showPresetSaveAs() override { menus->showPresetSaveAs(); }
    void confirmFactoryRestore() override { menus->confirmFactoryRestore(); }
    void finishPresetAction(const juce::Result& result, bool push) override
    {
        menus->finishPresetAction(result, push);
    }

private:
    VantorProcessor& processor;
    ui::EditorLayout layout;
    std::unique_ptr<ui::EditorMenus> menus;
};

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkParametersInRange(VantorProcessor& p)
{
    for (auto* parameter : rangedParameters(p))
    {
        const float normalised = parameter->getValue();
        check(normalised >= 0.0f && normalised <= 1.0f);
        const auto& range = parameter->getNormalisableRange();
        const float plain = p.parameterTree.getRawParameterValue(parameter->getParameterID())->load();
        check(plain >= range.start && plain <= range.end);
    }
}

/** Every file below home must be a preset below the preset folder or the settings file. */
void checkNothingWrittenElsewhere(const juce::File& home, const UserState& user)
{
    const auto& presetRoot = user.presets().getRoot();
    for (const auto& entry : juce::RangedDirectoryIterator(home, true, "*", juce::File::findFiles))
    {
        const auto& file = entry.getFile();
        check(file.isAChildOf(presetRoot) || file == user.globalSettingsFile());
    }
}

juce::MemoryBlock savedState(VantorProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

/** The input as the web view hands text over: well-formed UTF-8, each byte that does
    not begin a well-formed sequence read as U+FFFD, as a browser decodes text. A page's
    messages never hold anything else, and JUCE's strings step past their end on some
    ill-formed bytes. */
juce::String pageText(const std::uint8_t* data, std::size_t size)
{
    std::string text;
    text.reserve(size);
    for (std::size_t i = 0; i < size;)
    {
        const std::size_t length = data[i] < 0xc0 ? 1 : data[i] < 0xe0 ? 2 : data[i] < 0xf0 ? 3 : 4;
        const auto* sequence = reinterpret_cast<const char*>(data + i);
        if (length <= size - i && isWellFormedUtf8(sequence, length))
        {
            text.append(sequence, length);
            i += length;
        }
        else
        {
            text.append("\xef\xbf\xbd");
            ++i;
        }
    }
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

void runStep(const juce::String& line, ui::WebViewBridge& bridge, FuzzDialogs& dialogs,
             const juce::File& home)
{
    const auto word = line.upToFirstOccurrenceOf(" ", false, false);
    const auto rest = line.fromFirstOccurrenceOf(" ", false, false);
    if (word == "choose")
        dialogs.choose(rest.getIntValue());
    else if (word == "saveAs")
        dialogs.setSaveAnswer(rest, home);
    else if (word == "ready")
        bridge.handleReady();
    else if (word == "param")
        bridge.handleParam(juce::JSON::parse(rest));
    else if (word == "action")
        bridge.handleAction(juce::JSON::parse(rest));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto& p = fuzz::processor();
    static const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    static const auto startingState = savedState(p);
    // Every input starts from the same state, so a finding replays alone.
    p.setStateInformation(startingState.getData(), static_cast<int>(startingState.getSize()));

    test::SilentWebView view;
    FuzzDialogs dialogs(p.userState().presets().getRoot());
    {
        FuzzEditor editor(p, view, dialogs);
        ui::WebViewBridge bridge(p, view, editor);
        editor.bridge = &bridge;

        for (const auto& line : juce::StringArray::fromLines(pageText(data, size)))
        {
            runStep(line, bridge, dialogs, home);
            bridge.tick();
            view.completeEvaluations();
            checkParametersInRange(p);
        }
        dialogs.choose(0); // the menu closes with the editor
    }
    check(!p.userState().history().isEditOpen());
    fuzz::processOneBlock(p);
    checkNothingWrittenElsewhere(home, p.userState());

    // The state after any conversation with the page restores exactly.
    const auto before = savedState(p);
    p.setStateInformation(before.getData(), static_cast<int>(before.getSize()));
    check(savedState(p) == before);
    return 0;
}
