/*
 * Seeds a settings file, loads the built VST3 and pumps the message loop until its editor reaches
 * the size those settings imply.
 */
#include "../support/MessageLoop.h"
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// The hosted editor opens at the size and zoom remembered in the machine-wide settings.
TEST(Vst3Editor, OpensAtTheRememberedSize)
{
    const auto settings = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                              .getChildFile("Brenlow/Vantor/settings.xml");
    ASSERT_TRUE(settings.getParentDirectory().createDirectory().wasOk());
    // Width and height are stored before scaling: 1250 * 1.5 = 1875 and 600 * 1.5 = 900, as
    // expected below.
    ASSERT_TRUE(settings.replaceWithText(
        R"(<VantorSettings editorScale="1.5" editorWidth="1250" editorHeight="600"/>)"));

    auto instance = vantor::test::loadPlugin("VST3", VANTOR_VST3_BUNDLE);
    ASSERT_NE(instance, nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> hosted(instance->createEditorIfNeeded());
    ASSERT_NE(hosted, nullptr);
    hosted->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    hosted->setVisible(true);
    // Gives up after about 5 s, so a wrong width fails the checks below instead of hanging.
    for (int waited = 0; waited < 5000 && hosted->getWidth() != 1875; waited += 50)
        vantor::test::runMessageLoop(50);
    EXPECT_EQ(hosted->getWidth(), 1875);
    EXPECT_EQ(hosted->getHeight(), 900);
    // The editor must be deleted before the instance that created it.
    hosted.reset();
    settings.deleteFile();
}
} // namespace
