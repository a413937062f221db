#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>

namespace vantor::ui
{
/** What the bridge needs of the page's web view: events to the page, script
    evaluation with a completion callback, and whether the view is showing. The
    editor binds it to its WebBrowserComponent; tests bind it to a recorder. */
class WebView
{
public:
    virtual ~WebView() = default;

    /** True while the view is visible; events sent meanwhile reach the page. */
    virtual bool isVisible() const = 0;

    /** Sends an event to the page's listeners; dropped while the view is not visible. */
    virtual void emitEvent(const juce::Identifier& eventId, const juce::var& payload) = 0;

    /** Evaluates a script; onDone (may be empty) runs later on the message thread
        with true when the evaluation succeeded. */
    virtual void evaluate(const juce::String& script, std::function<void(bool succeeded)> onDone) = 0;
};

/** The web view of a WebBrowserComponent. */
class BrowserWebView final : public WebView
{
public:
    explicit BrowserWebView(juce::WebBrowserComponent& browserToUse) : browser(browserToUse) {}

    bool isVisible() const override { return browser.isVisible(); }

    void emitEvent(const juce::Identifier& eventId, const juce::var& payload) override
    {
        browser.emitEventIfBrowserIsVisible(eventId, payload);
    }

    void evaluate(const juce::String& script, std::function<void(bool succeeded)> onDone) override
    {
        if (! onDone)
        {
            browser.evaluateJavascript(script);
            return;
        }
        browser.evaluateJavascript(script, [done = std::move(onDone)](juce::WebBrowserComponent::EvaluationResult result)
                                   { done(result.getError() == nullptr); });
    }

private:
    juce::WebBrowserComponent& browser;
};
} // namespace vantor::ui
