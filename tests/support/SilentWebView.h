#pragma once

#include "WebView.h"

#include <deque>
#include <functional>

namespace vantor::test
{
/** A visible web view that drops the events it is sent and completes the script
    evaluations when asked, as a page that keeps up would: enough to keep the
    bridge's timer and the analyser feed running without a browser. */
class SilentWebView final : public ui::WebView
{
public:
    bool isVisible() const override { return true; }
    void emitEvent(const juce::Identifier&, const juce::var&) override {}
    void evaluate(const juce::String&, std::function<void(bool)> onDone) override
    {
        pending.push_back(std::move(onDone));
    }

    void completeEvaluations()
    {
        while (!pending.empty())
        {
            auto done = std::move(pending.front());
            pending.pop_front();
            if (done)
                done(true);
        }
    }

private:
    std::deque<std::function<void(bool)>> pending;
};
} // namespace vantor::test
