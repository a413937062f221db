/*
 * Hosts the web page in the plug-in window and connects it to the processor. Page events go to the
 * bridge, which reaches the window through EditorCommands, and emitUiState() sends the window's
 * state back as one "state" event. Separately, a timer packs the sidechain spectrum into bytes
 * that the page fetches through the resource provider; a lock guards those bytes. The constructor
 * builds bridge, dialogs and menus in that order, and the destructor releases them in reverse,
 * because the menus use both others.
 */
#include "PluginEditor.h"

#include "BinaryData.h"
#include "PluginProcessor.h"

namespace
{
constexpr int kSpectrumRefreshMs = 16;

std::vector<std::byte> copyBytes(const void* data, size_t size)
{
    const auto* first = static_cast<const std::byte*>(data);
    return {first, first + size};
}

// A CSS cursor name that is not listed falls back to the normal arrow.
juce::MouseCursor cursorFor(const juce::String& cssCursor)
{
    if (cssCursor == "pointer")
        return juce::MouseCursor::PointingHandCursor;
    if (cssCursor == "ns-resize")
        return juce::MouseCursor::UpDownResizeCursor;
    if (cssCursor == "ew-resize")
        return juce::MouseCursor::LeftRightResizeCursor;
    if (cssCursor == "text")
        return juce::MouseCursor::IBeamCursor;
    return juce::MouseCursor::NormalCursor;
}

/** Command+Z with or without Shift; Command is Ctrl outside macOS. */
bool isUndoKey(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    bool command = mods.isCommandDown() && !mods.isAltDown();
#if JUCE_MAC
    // On macOS Ctrl is a modifier of its own. Elsewhere Command is Ctrl, so this test would reject
    // every undo key there.
    command = command && !mods.isCtrlDown();
#endif
    return command &&
           juce::CharacterFunctions::toUpperCase(static_cast<juce::juce_wchar>(key.getKeyCode())) == 'Z';
}
} // namespace

// browserOptions() runs while the members declared after browser are not yet constructed, so its
// lambdas may only capture this and must not use those members until they are called.
VantorEditor::VantorEditor(VantorProcessor& owner)
    : juce::AudioProcessorEditor(owner), processor(owner), browser(browserOptions())
{
    setWantsKeyboardFocus(true);
    addAndMakeVisible(browser);

    bridge =
        std::make_unique<vantor::ui::WebViewBridge>(processor, view, static_cast<EditorCommands&>(*this));
    dialogs = std::make_unique<vantor::ui::ComponentDialogs>(browser, *this);
    // These callbacks look up the bridge when they run, so it must outlive the menus.
    vantor::ui::EditorMenus::Owner menuOwner;
    menuOwner.emitUiState = [this] { emitUiState(); };
    menuOwner.releaseKeyboard = [this] { releaseKeyboard(); };
    menuOwner.endGroupedEdit = [this] { bridge->endUiEdit(); };
    menuOwner.pushAllParams = [this] { bridge->pushAllParamsToUI(); };
    menuOwner.setWindowSize = [this](juce::Point<int> size) { setWindowSize(size); };
    menus =
        std::make_unique<vantor::ui::EditorMenus>(processor.userState(), *dialogs, view, sizes, menuOwner);

    // Counting in wakes the FFT worker, which sleeps while it has no viewers. Each addViewer()
    // here needs its removeViewer() in the destructor, or the worker would keep running without an
    // editor.
    processor.sidechainFft.addViewer();
    processor.analyzerFrames.addViewer();
    startTimer(kSpectrumRefreshMs);
    // Loading starts after the bridge exists, so the page's "ready" event finds it.
    browser.goToURL(juce::WebBrowserComponent::getResourceProviderRoot());

    setResizeLimits(638, 338, 2250, 1470);
    setResizable(true, false);
    // The size is set last because setSize() calls resized(), which lays out the browser and emits
    // state read from sizes and the user state.
    setWindowSize(sizes.applyRemembered(processor.userState()));
}

VantorEditor::~VantorEditor()
{
    // A reopened editor starts from an empty analyser history.
    processor.analyzerFrames.frameRing.fill({});
    stopTimer();
    processor.sidechainFft.removeViewer();
    processor.analyzerFrames.removeViewer();
    // The menus hold a reference to the dialogs and callbacks into the bridge, so they go first.
    menus.reset();
    dialogs.reset();
    bridge.reset();
}

juce::WebBrowserComponent::Options VantorEditor::browserOptions()
{
    // The listeners run on the message thread once the page is loaded, after the
    // bridge exists; events arriving after it is gone are dropped.
    return juce::WebBrowserComponent::Options{}
        .withNativeIntegrationEnabled()
        .withResourceProvider([this](const juce::String& path)
                              { return provideResource(path, spectrumSnapshot()); })
        .withEventListener("param",
                           [this](const juce::var& payload)
                           {
                               if (bridge != nullptr)
                                   bridge->handleParam(payload);
                           })
        .withEventListener("ready",
                           [this](const juce::var&)
                           {
                               if (bridge != nullptr)
                                   bridge->handleReady();
                           })
        .withEventListener("action",
                           [this](const juce::var& payload)
                           {
                               if (bridge != nullptr)
                                   bridge->handleAction(payload);
                           });
}

std::optional<juce::WebBrowserComponent::Resource>
VantorEditor::provideResource(const juce::String& path, const juce::MemoryBlock& spectrum)
{
    // "/sc-fft?n=5" is routed as "/sc-fft", so the page can vary the query between requests.
    const auto route = path.upToFirstOccurrenceOf("?", false, false);
    if (route == "/sc-fft")
        return juce::WebBrowserComponent::Resource{copyBytes(spectrum.getData(), spectrum.getSize()),
                                                   "application/octet-stream"};
    if (route == "/" || route == "/index.html")
        return juce::WebBrowserComponent::Resource{
            copyBytes(BinaryData::index_html, static_cast<size_t>(BinaryData::index_htmlSize)), "text/html"};
    return std::nullopt;
}

juce::MemoryBlock VantorEditor::spectrumSnapshot() const
{
    // Returns a copy made under the lock, so the caller can read it while refreshSpectrum()
    // replaces the original.
    const juce::ScopedLock scope(spectrumLock);
    return spectrum;
}

void VantorEditor::timerCallback()
{
    refreshSpectrum();
}

void VantorEditor::refreshSpectrum()
{
    auto& fft = processor.sidechainFft;
    vantor::SidechainFft::Spectrum levels;
    // With nothing published since the last restart, the bytes from before stay in place.
    if (!fft.readSpectrum(levels))
        return;
    const float rate = fft.spectrumSampleRate();
    // Written as a negated comparison so that NaN is rejected along with zero and negative rates.
    if (!(rate > 0.0f))
        return;

    // One rate and 1024 levels of 4 bytes each make 4100 bytes. The block is built outside the
    // lock, which is then held only for the final assignment.
    juce::MemoryOutputStream bytes(sizeof(float) * (levels.size() + 1));
    bytes.writeFloat(rate); // MemoryOutputStream writes little-endian
    for (const float level : levels)
        bytes.writeFloat(level);

    const juce::ScopedLock scope(spectrumLock);
    spectrum = bytes.getMemoryBlock();
}

void VantorEditor::resized()
{
    browser.setBounds(getLocalBounds());
    // The state carries layout sizes and the scale, so the page is told after each change of
    // window size.
    emitUiState();
}

void VantorEditor::setWindowSize(juce::Point<int> size)
{
    setSize(size.x, size.y);
}

bool VantorEditor::keyPressed(const juce::KeyPress& key)
{
    if (isUndoKey(key))
    {
        // Shift is the flag that selects between undo and redo.
        bridge->undoOrRedo(key.getModifiers().isShiftDown());
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        // The page closes what Escape closes even when it does not have focus.
        view.evaluate("window.dispatchEvent(new KeyboardEvent('keydown',{key:'Escape'}));", nullptr);
        return true;
    }
    // An unhandled key is passed on, so other shortcuts can still reach the parent component.
    return false;
}

void VantorEditor::emitUiState()
{
    const auto& user = processor.userState();
    // Name, path and dirty flag are all taken from this one copy, so they belong together.
    const auto preset = user.currentPreset();
    auto* state = new juce::DynamicObject();
    state->setProperty("slotAB", user.isSlotBActive() ? "B" : "A");
    state->setProperty("scale", static_cast<double>(user.editorSize().scale));
    state->setProperty("baseWidth", sizes.baseWidth);
    state->setProperty("windowHeight", sizes.windowHeight);
    state->setProperty("baseHeight", sizes.baseHeight);
    state->setProperty("presetName", preset.name);
    state->setProperty("presetPath", preset.path);
    state->setProperty("presetDirty", preset.dirty);
    state->setProperty("sampleRate", processor.getSampleRate());
    state->setProperty("mono", processor.getMainBusNumInputChannels() == 1);
    state->setProperty("analyzerRangeDb", user.analyzerRangeDb());
    state->setProperty("canUndo", user.history().canUndo());
    state->setProperty("canRedo", user.history().canRedo());
    state->setProperty("devBuild", false);
    state->setProperty("scBandMask", user.scBandMask());
    view.emitEvent("state", state);
}

void VantorEditor::releaseKeyboard()
{
    // Focus leaves the web view first; the editor then takes it so that keyPressed() receives undo
    // and Escape. JUCE expects a component to be showing when it grabs focus, hence the check.
    browser.giveAwayKeyboardFocus();
    if (isShowing())
        grabKeyboardFocus();
}

void VantorEditor::setHoverCursor(const juce::String& cssCursor)
{
    const auto hoverCursor = cursorFor(cssCursor);
    setMouseCursor(hoverCursor);
    // The browser covers the whole editor, so it needs the cursor as well.
    browser.setMouseCursor(hoverCursor);
}

void VantorEditor::applyResize(const juce::var& payload)
{
    // The layout turns the request into a window size first; setting that size then leads through
    // resized() to a fresh state event.
    setWindowSize(sizes.applyResize(processor.userState(), payload));
}
