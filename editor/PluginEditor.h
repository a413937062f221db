#pragma once

#include "Dialogs.h"
#include "EditorCommands.h"
#include "EditorLayout.h"
#include "EditorMenus.h"
#include "WebView.h"
#include "WebViewBridge.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

class VantorProcessor;

/** The editor window: one web view, filling the window, that shows the page
    compiled into the plug-in and talks to the processor through the bridge. It
    decides the window's size and zoom, hands keyboard focus between the page and
    the host, opens the native menus and preset dialogs, and serves the sidechain
    spectrum to the page every 16 ms. Message thread only. */
class VantorEditor final : public juce::AudioProcessorEditor, private juce::Timer, private vantor::ui::EditorCommands
{
public:
    explicit VantorEditor(VantorProcessor& owner);
    ~VantorEditor() override;

    void resized() override;
    bool keyPressed(const juce::KeyPress& key) override;

    /** Serves "/" and "/index.html" (the page) and "/sc-fft" (the spectrum bytes
        given); the query is ignored and anything else is not found. */
    static std::optional<juce::WebBrowserComponent::Resource> provideResource(const juce::String& path,
                                                                              const juce::MemoryBlock& spectrum);

    /** The spectrum as "/sc-fft" serves it: the sample rate, then 1024 levels in dB,
        little-endian 32-bit floats; empty before the first spectrum. */
    juce::MemoryBlock spectrumSnapshot() const;

    const vantor::ui::EditorLayout& layout() const { return sizes; }
    vantor::ui::WebViewBridge* webViewBridge() { return bridge.get(); }
    juce::WebBrowserComponent& webBrowser() { return browser; }

private:
    juce::WebBrowserComponent::Options browserOptions();
    void timerCallback() override;
    void refreshSpectrum();
    void setWindowSize(juce::Point<int> size);

    // EditorCommands
    void emitUiState() override;
    void releaseKeyboard() override;
    void setHoverCursor(const juce::String& cssCursor) override;
    void applyResize(const juce::var& payload) override;
    void showResizeMenu(const juce::var& payload) override { menus->showResizeMenu(payload); }
    void showNativeMenu(const juce::var& payload) override { menus->showNativeMenu(payload); }
    void showPresetMenu(const juce::var& payload) override { menus->showPresetMenu(payload); }
    void showPresetSaveAs() override { menus->showPresetSaveAs(); }
    void confirmFactoryRestore() override { menus->confirmFactoryRestore(); }
    void finishPresetAction(const juce::Result& result, bool pushParameters) override
    {
        menus->finishPresetAction(result, pushParameters);
    }

    VantorProcessor& processor;
    juce::WebBrowserComponent browser;
    vantor::ui::BrowserWebView view{browser};
    vantor::ui::EditorLayout sizes;
    std::unique_ptr<vantor::ui::WebViewBridge> bridge;
    std::unique_ptr<vantor::ui::ComponentDialogs> dialogs;
    std::unique_ptr<vantor::ui::EditorMenus> menus;

    juce::CriticalSection spectrumLock;
    juce::MemoryBlock spectrum;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VantorEditor)
};
