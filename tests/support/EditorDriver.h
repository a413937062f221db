#pragma once

#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <cmath>
#include <functional>
#include <memory>

namespace juce::detail
{
// JUCE's own step of its message loop. The plug-in is built without modal loops, so
// MessageManager::runDispatchLoopUntil is not available; tests drive the loop with this.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace vantor::test
{
/** Runs the message loop until done() holds or the time is up. */
inline bool runUntil(const std::function<bool()>& done, int timeoutMs = 20000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        if (! juce::detail::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    }
    return true;
}

/** The plug-in's processor with its real editor on the desktop: the page loaded
    from the plug-in's resources into the system web view, driven from native code.
    Needs a display (Xvfb). */
class EditorDriver
{
public:
    EditorDriver()
    {
        processor = std::make_unique<VantorProcessor>();
        processor->prepareToPlay(48000.0, 512);
        editor.reset(dynamic_cast<VantorEditor*>(processor->createEditorIfNeeded()));
        editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        editor->setTopLeftPosition(0, 0);
        editor->setVisible(true);
    }

    ~EditorDriver()
    {
        editor.reset();
        processor.reset();
    }

    /** Waits until the page has answered "ready" with the processor's values, then
        defines the page helpers __app() and __deepQuery(selector). */
    bool waitForPage()
    {
        if (! runUntil([this] { return evaluate("!!document.querySelector('vx-app')").equals(true); }))
            return false;
        evaluate(R"(
window.__app = () => document.querySelector('vx-app');
window.__deepQuery = (selector, root = document) => {
  const direct = root.querySelector(selector);
  if (direct) return direct;
  for (const el of root.querySelectorAll('*'))
    if (el.shadowRoot) { const found = window.__deepQuery(selector, el.shadowRoot); if (found) return found; }
  return null;
};
true;)");
        // The page's own defaults differ from the processor's (End Pure, quality High).
        const juce::String shown = "__app().end.type === " + juce::String(plain("endType"))
                                   + " && __app().globals.quality === " + juce::String(plain("oversampling"));
        return runUntil([&] { return evaluate(shown).equals(true); });
    }

    /** Evaluates a script in the page; void when it failed or did not finish in time. */
    juce::var evaluate(const juce::String& script)
    {
        struct Outcome
        {
            bool done = false;
            juce::var value;
        };
        auto outcome = std::make_shared<Outcome>();
        editor->webBrowser().evaluateJavascript(script, [outcome](juce::WebBrowserComponent::EvaluationResult result)
                                                {
                                                    outcome->done = true;
                                                    if (const auto* value = result.getResult())
                                                        outcome->value = *value;
                                                });
        runUntil([&] { return outcome->done; }, 5000);
        return outcome->value;
    }

    double pageNumber(const juce::String& expression) { return static_cast<double>(evaluate(expression)); }

    float normalised(const juce::String& id) { return processor->parameterTree.getParameter(id)->getValue(); }
    int plain(const juce::String& id) { return juce::roundToInt(processor->parameterTree.getRawParameterValue(id)->load()); }

    /** One block of a drum-like pulse over a 200 Hz tone, as the host's audio thread would send it. */
    void processBlock()
    {
        juce::AudioBuffer<float> buffer(processor->getTotalNumInputChannels(), 512);
        for (int i = 0; i < 512; ++i, ++sample)
        {
            const double t = static_cast<double>(sample % 12000) / 48000.0;
            const double value = std::exp(-t * 20.0) * 0.9 * std::sin(2.0 * juce::MathConstants<double>::pi * 200.0 * sample / 48000.0);
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.setSample(c, i, static_cast<float>(value));
        }
        juce::MidiBuffer midi;
        processor->processBlock(buffer, midi);
    }

    /** Runs the message loop with audio flowing in real time until done() holds. */
    bool runWithAudioUntil(const std::function<bool()>& done, int timeoutMs = 20000)
    {
        auto nextBlock = juce::Time::getMillisecondCounterHiRes();
        return runUntil([&]
                        {
                            for (; nextBlock <= juce::Time::getMillisecondCounterHiRes(); nextBlock += 512.0 / 48.0)
                                processBlock();
                            return done();
                        },
                        timeoutMs);
    }

    std::unique_ptr<VantorProcessor> processor;
    std::unique_ptr<VantorEditor> editor;

private:
    juce::int64 sample = 0;
};
} // namespace vantor::test
