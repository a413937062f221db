/*
 * Exercises the plug-in editor's web page and the processor behind it as one system. The fixture
 * tests run scripts in the page, then poll until the effect shows on the other side, since a
 * change crosses between page and processor some time after the call that made it. Edits, undo,
 * analyser data and the preset menu are followed this way, with the processor's parameters and
 * undo history as the reference. The last test works without the fixture: it loads the built VST3
 * bundle as a host would and checks the editor's opening size.
 */
#include "EditorDriver.h"
#include "PresetTestFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using vantor::test::runUntil;

class EditorEndToEnd : public vantor::test::FreshUserFolders
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the driver lives wholly inside
        // it.
        FreshUserFolders::SetUp();
        driver = std::make_unique<vantor::test::EditorDriver>();
        // A fatal failure here makes GoogleTest skip the test body, while TearDown still runs and
        // releases the driver.
        ASSERT_TRUE(driver->waitForPage()) << "the page never showed the processor's values";
    }

    void TearDown() override
    {
        driver.reset();
        FreshUserFolders::TearDown();
    }

    juce::var evaluate(const juce::String& script) { return driver->evaluate(script); }
    double pageNumber(const juce::String& expression) { return driver->pageNumber(expression); }
    float normalised(const juce::String& id) { return driver->normalised(id); }
    bool runWithAudioUntil(const std::function<bool()>& done) { return driver->runWithAudioUntil(done); }

    std::unique_ptr<vantor::test::EditorDriver> driver;
};

TEST_F(EditorEndToEnd, ThePageShowsTheProcessorAndEditsTravelBothWays)
{
    EXPECT_NEAR(pageNumber("__app().start.threshold"), normalised("startThreshold"), 1e-4);
    EXPECT_EQ(evaluate("__app().preset").toString(), "Default");
    // The inner query finds the start bookend and the outer one searches only its shadow root, so
    // a Threshold control elsewhere on the page cannot match.
    const auto startThresholdText = evaluate(
        "__deepQuery('[aria-label=\"Threshold\"]', __deepQuery('vx-bookend[side=\"start\"]').shadowRoot)"
        ".getAttribute('aria-valuetext')");
    EXPECT_EQ(startThresholdText.toString(), "-16.0 dB");

    // A value set through the page's own shell reaches the parameter as one undo step.
    evaluate("__app().setParam('startRatio', 0.6); true");
    // The parameter snaps to its own step, so compare loosely.
    ASSERT_TRUE(runUntil([this] { return std::abs(normalised("startRatio") - 0.6f) < 0.01f; }));
    EXPECT_EQ(driver->processor->userState().history().size(), 1u);
    ASSERT_TRUE(runUntil([this] { return evaluate("__app().canUndo && __app().presetDirty").equals(true); }));

    // A host change reaches the page.
    driver->processor->parameterTree.getParameter("endRatio")->setValueNotifyingHost(0.3f);
    // The page is compared with the parameter and not with 0.3, because the parameter may have
    // snapped to a step nearby.
    ASSERT_TRUE(runUntil([this] { return std::abs(pageNumber("__app().end.ratio") - normalised("endRatio")) < 1e-4; }));
    EXPECT_NEAR(normalised("endRatio"), 0.3f, 0.01f);

    // Undo from the page undoes the edit.
    evaluate("window.__JUCE__.backend.emitEvent('action', {action: 'undo'}); true");
    // One undo must take back the ratio edit although the host change came later, so the host
    // change may not sit on top of it as an undo step.
    ASSERT_TRUE(runUntil([this] { return std::abs(pageNumber("__app().start.ratio") - 0.6) > 0.05; }));
    EXPECT_GT(std::abs(normalised("startRatio") - 0.6f), 0.05f);
}

TEST_F(EditorEndToEnd, AnalyserFramesArriveAndTheSpectrumIsServed)
{
    evaluate("window.__frames = 0; window.__JUCE__.backend.addEventListener('analyzer', () => window.__frames++); true");
    ASSERT_TRUE(runWithAudioUntil([this] { return pageNumber("window.__frames") >= 3; })) << "no analyser frames";
    EXPECT_GT(driver->editor->webViewBridge()->analyzerFeed().readPosition(), 0) << "the page acknowledged the batches";

    evaluate("window.__scBytes = -1; true");
    ASSERT_TRUE(runWithAudioUntil([this]
                                  {
                                      // The fetch finishes after the script has returned, so a
                                      // poll usually reads the byte count left by an earlier
                                      // request. The time in the address keeps a cached reply from
                                      // being used.
                                      evaluate("fetch('/sc-fft?t=' + Date.now()).then(r => r.arrayBuffer())"
                                               ".then(b => { window.__scBytes = b.byteLength; }); true");
                                      return pageNumber("window.__scBytes") == 4100;
                                  }))
        << "the spectrum never reached the page";
}

TEST_F(EditorEndToEnd, ThePresetMenuOpensAsANativeMenuAndLoadsTheChoice)
{
    // The preset is made dirty first, so that the flag clearing later proves a load took place.
    driver->processor->parameterTree.getParameter("startThreshold")->setValueNotifyingHost(0.1f);
    ASSERT_TRUE(driver->processor->userState().isPresetDirty());

    ASSERT_TRUE(evaluate("__deepQuery('.preset .name') !== null").equals(true));
    evaluate("__deepQuery('.preset .name').click(); true");
    auto* modal = juce::ModalComponentManager::getInstance();
    ASSERT_TRUE(runUntil([&] { return modal->getNumModalComponents() > 0; })) << "no native menu opened";

    // Eight folders, then "Default".
    auto* menu = modal->getModalComponent(0);
    // The first key press highlights the first entry, so eight presses reach the last folder and
    // the ninth lands on "Default".
    for (int i = 0; i < 9; ++i)
        menu->keyPressed(juce::KeyPress(juce::KeyPress::downKey));
    menu->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));

    ASSERT_TRUE(runUntil([this] { return ! driver->processor->userState().isPresetDirty(); })) << "the preset was not loaded";
    EXPECT_EQ(driver->processor->userState().currentPreset().path, "Default.pap");
    EXPECT_NE(normalised("startThreshold"), 0.1f);
    EXPECT_EQ(driver->processor->userState().history().size(), 1u);
}

TEST(Vst3Editor, OpensAtTheRememberedSize)
{
    const auto settings = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                              .getChildFile("Brenlow/Vantor/settings.xml");
    ASSERT_TRUE(settings.getParentDirectory().createDirectory().wasOk());
    // The expected size is the stored size times the scale: 1250 x 1.5 = 1875 wide and 600 x 1.5 =
    // 900 high. The file is written before the plug-in is loaded, so it is there whenever the
    // plug-in reads it.
    ASSERT_TRUE(settings.replaceWithText(R"(<VantorSettings editorScale="1.5" editorWidth="1250" editorHeight="600"/>)"));

    // Never destroyed: unloading the module while its threads run would crash the test binary.
    static auto* format = new juce::VST3PluginFormat();
    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile(found, VANTOR_VST3_BUNDLE);
    ASSERT_EQ(found.size(), 1);
    juce::String error;
    // Kept for the life of the process, which keeps the module loaded.
    auto* instance = format->createInstanceFromDescription(*found[0], 48000.0, 512, error).release();
    ASSERT_NE(instance, nullptr) << error;

    std::unique_ptr<juce::AudioProcessorEditor> hosted(instance->createEditorIfNeeded());
    ASSERT_NE(hosted, nullptr);
    hosted->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    hosted->setVisible(true);
    // The result is not checked here: after a timeout the expectations below report the size
    // actually reached.
    vantor::test::runUntil([&] { return hosted->getWidth() == 1875; }, 5000);
    EXPECT_EQ(hosted->getWidth(), 1875);
    EXPECT_EQ(hosted->getHeight(), 900);
    // The editor goes before the file, so anything it might save on closing is deleted too.
    hosted.reset();
    settings.deleteFile();
}
} // namespace
