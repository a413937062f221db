#pragma once

#include "PluginProcessor.h"
#include "PresetStore.h"

#include <gtest/gtest.h>

namespace vantor::test
{
/** Starts every test with no preset folder and no settings file below the test
    process's temporary home (see TestMain.cpp). */
class FreshUserFolders : public ::testing::Test
{
protected:
    // Wiped in the constructor, so that processors held by derived fixtures are built
    // on empty folders.
    FreshUserFolders() { wipe(); }

    void SetUp() override
    {
        ASSERT_TRUE(isTemporaryHome()) << "tests must run with the temporary home of TestMain.cpp";
    }

    void TearDown() override { wipe(); }

    static juce::File presetRoot() { return PresetStore::defaultFolder(); }

    static juce::File settingsFile()
    {
        return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
            .getChildFile("Brenlow/Vantor/settings.xml");
    }

    static void writeFile(const juce::File& file, const juce::String& text)
    {
        ASSERT_TRUE(file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE(file.replaceWithText(text));
    }

    static void writePreset(const juce::String& relativePath, const juce::String& text)
    {
        writeFile(presetRoot().getChildFile(relativePath), text);
    }

    static float normalised(VantorProcessor& processor, const juce::String& id)
    {
        return processor.parameterTree.getParameter(id)->getValue();
    }

    static float plain(VantorProcessor& processor, const juce::String& id)
    {
        return processor.parameterTree.getRawParameterValue(id)->load();
    }

private:
    static bool isTemporaryHome()
    {
        return juce::File::getSpecialLocation(juce::File::userHomeDirectory)
            .getFullPathName()
            .contains("vantor-test-home");
    }

    static void wipe()
    {
        if (!isTemporaryHome())
            return; // never the real user's folders
        juce::File::getSpecialLocation(juce::File::userDocumentsDirectory)
            .getChildFile("Brenlow")
            .deleteRecursively();
        juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
            .getChildFile("Brenlow")
            .deleteRecursively();
    }
};
} // namespace vantor::test
