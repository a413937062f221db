#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

class VantorProcessor;

/** The editor window: one web view, filling the window, that shows the page
    compiled into the plug-in. */
class VantorEditor : public juce::AudioProcessorEditor
{
public:
    explicit VantorEditor(VantorProcessor& owner);
    ~VantorEditor() override;

    void resized() override;

    /** Serves "/" and "/index.html" (the page) and "/sc-fft" (the sidechain
        spectrum, empty until one is published); anything else is not found. */
    static std::optional<juce::WebBrowserComponent::Resource> provideResource(const juce::String& path);

private:
    juce::WebBrowserComponent browser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VantorEditor)
};
