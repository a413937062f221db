#include "PluginEditor.h"

#include "BinaryData.h"
#include "PluginProcessor.h"

namespace
{
juce::WebBrowserComponent::Options makeBrowserOptions()
{
    return juce::WebBrowserComponent::Options{}
        .withNativeIntegrationEnabled()
        .withResourceProvider([](const juce::String& path) { return VantorEditor::provideResource(path); });
}

std::vector<std::byte> copyBytes(const char* data, int size)
{
    const auto* first = reinterpret_cast<const std::byte*>(data);
    return {first, first + size};
}
} // namespace

VantorEditor::VantorEditor(VantorProcessor& owner)
    : juce::AudioProcessorEditor(owner), browser(makeBrowserOptions())
{
    setWantsKeyboardFocus(true);
    addAndMakeVisible(browser);
    browser.goToURL(juce::WebBrowserComponent::getResourceProviderRoot());
    setResizeLimits(638, 338, 2250, 1470);
    setResizable(true, false);
    setSize(1000, 500);
}

VantorEditor::~VantorEditor() = default;

void VantorEditor::resized() { browser.setBounds(getLocalBounds()); }

std::optional<juce::WebBrowserComponent::Resource> VantorEditor::provideResource(const juce::String& path)
{
    const auto route = path.upToFirstOccurrenceOf("?", false, false);
    if (route == "/sc-fft")
        return juce::WebBrowserComponent::Resource{{}, "application/octet-stream"};
    if (route == "/" || route == "/index.html")
        return juce::WebBrowserComponent::Resource{copyBytes(BinaryData::index_html, BinaryData::index_htmlSize),
                                                   "text/html"};
    return std::nullopt;
}
