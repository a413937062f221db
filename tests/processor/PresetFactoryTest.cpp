/*
 * Checks the factory presets first as a table of definitions and then as files in the user's
 * preset folder. Constructing a VantorProcessor is part of the setup: it writes the factory files
 * that are missing, keeps those already there and starts from Default. An explicit restore
 * rewrites the factory files and judges the dirty flag of a loaded factory preset again.
 * Processors in one test share the folder, so the order in which files are edited and processors
 * are built decides the result.
 */
#include "PresetTestFixture.h"
#include "ProcessorTestHelpers.h"

#include "FactoryPresetBank.h"
#include "PresetMessages.h"

#include <set>

namespace
{
using vantor::test::setParameter;

class FactoryBank : public vantor::test::FreshUserFolders
{
protected:
    // Reads the file again on each call, so a comparison sees what is on disk and not what a
    // processor holds in memory.
    static juce::String text(const juce::String& path) { return presetRoot().getChildFile(path).loadFileAsString(); }
};
} // namespace

TEST_F(FactoryBank, EveryDefinitionNamesRealParametersWithinTheirRanges)
{
    VantorProcessor processor;
    // A set, so two definitions with the same path count once and the total falls below 41.
    std::set<std::string_view> paths;
    for (const auto& definition : vantor::factoryPresetBank())
    {
        paths.insert(definition.path);
        for (const auto& value : definition.values)
        {
            // A string view need not end in a zero byte, so the id is built from its pointer and
            // length.
            const juce::String id(value.id.data(), value.id.size());
            auto* parameter = processor.parameterTree.getParameter(id);
            ASSERT_NE(parameter, nullptr) << definition.path << " " << id;
            const auto range = parameter->getNormalisableRange();
            // Definitions hold plain values, such as Hz or dB, so they are compared with the range
            // itself and not with 0 to 1.
            EXPECT_TRUE(value.value >= range.start && value.value <= range.end) << definition.path << " " << id;
        }
    }
    EXPECT_EQ(paths.size(), 41u);
}

TEST_F(FactoryBank, AnEmptyFolderGetsTheWholeBankAndStartsFromDefault)
{
    VantorProcessor processor;
    juce::StringArray folders;
    int files = 0;
    for (const auto& entry : juce::RangedDirectoryIterator(presetRoot(), true, "*", juce::File::findFilesAndDirectories))
    {
        if (entry.isDirectory())
        {
            // Lists only folders that hold files directly. "Drums" contains nothing but subfolders
            // and is therefore absent from the expected list.
            if (entry.getFile().getNumberOfChildFiles(juce::File::findFiles) > 0)
                folders.add(entry.getFile().getRelativePathFrom(presetRoot()));
        }
        else
            ++files;
    }
    // The order of a directory walk depends on the file system, so the names are sorted before the
    // comparison.
    folders.sort(false);
    EXPECT_EQ(files, 41);
    EXPECT_EQ(folders, juce::StringArray({"Bass", "Drums/Bus", "Drums/Kick", "Drums/Room", "Drums/Snare", "Drums/Toms",
                                          "Guitar", "Mastering", "Mixbus", "Piano", "Special", "Vocals"}));
    EXPECT_TRUE(presetRoot().getChildFile("Default.pap").existsAsFile());
    EXPECT_EQ(processor.userState().currentPreset().name, "Default");
    EXPECT_FALSE(processor.userState().isPresetDirty());
}

TEST_F(FactoryBank, DefaultHoldsItsRowAndEveryOtherParameterAtItsDefault)
{
    VantorProcessor processor;
    vantor::ValueMap values;
    // Starts at a value no check expects, so a read that fails to set the mask cannot pass by
    // chance.
    int mask = -1;
    ASSERT_TRUE(processor.userState().presets().read("Default.pap", values, mask).wasOk());
    EXPECT_EQ(mask, 3);
    EXPECT_EQ(values.count("bypass"), 0u);
    // All 70 parameters except bypass, which a preset does not store.
    EXPECT_EQ(values.size(), 69u);
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        if (ranged->getParameterID() != "bypass")
        {
            // Files hold normalised values and getDefaultValue returns one too, so the two compare
            // without conversion.
            EXPECT_NEAR(values.at(ranged->getParameterID()), ranged->getDefaultValue(), 1e-6f)
                << ranged->getParameterID();
        }
    }
    EXPECT_FLOAT_EQ(values.at("scBand1Bypass"), 1.0f);

    vantor::ValueMap tight;
    ASSERT_TRUE(processor.userState().presets().read("Bass/Tight DI.pap", tight, mask).wasOk());
    EXPECT_EQ(mask, 1);
    auto* freq = processor.parameterTree.getParameter("scBand1Freq");
    // The stored value is normalised, so it has to go through the parameter's range to be compared
    // with 38 Hz.
    EXPECT_NEAR(freq->convertFrom0to1(tight.at("scBand1Freq")), 38.0f, 1e-3f);
    EXPECT_FLOAT_EQ(tight.at("stageCount"), processor.parameterTree.getParameter("stageCount")->convertTo0to1(3.0f));
}

TEST_F(FactoryBank, UserEditsSurviveARestartAndOnlyARestoreReplacesThem)
{
    {
        // Built only to fill the folder; it is destroyed before the files are changed, as when a
        // session ends.
        VantorProcessor first;
    }
    const juce::String edited = "<VantorPreset schemaVersion=\"2\"><Parameters/></VantorPreset>";
    // Three cases are set up before the second start: a factory file that was edited, one that was
    // deleted and a file that is not in the bank.
    writePreset("Guitar/Rhythm Lock.pap", edited);
    ASSERT_TRUE(presetRoot().getChildFile("Piano/Warm Sustain.pap").deleteFile());
    writePreset("Mine/Own.pap", edited);

    // Construction writes only what is missing: the deleted file returns while the edited one
    // keeps its text.
    VantorProcessor second;
    EXPECT_EQ(text("Guitar/Rhythm Lock.pap"), edited);
    EXPECT_TRUE(presetRoot().getChildFile("Piano/Warm Sustain.pap").existsAsFile()) << "a deleted file reappears";

    ASSERT_TRUE(second.userState().restoreFactoryPresets().wasOk());
    EXPECT_NE(text("Guitar/Rhythm Lock.pap"), edited);
    EXPECT_EQ(text("Mine/Own.pap"), edited) << "user presets are left alone";
}

TEST_F(FactoryBank, RestoreReevaluatesTheDirtyFlagOfAFactoryPreset)
{
    VantorProcessor processor;
    ASSERT_TRUE(processor.userState().selectPreset("Bass/Tight DI.pap").wasOk());
    // Sets the flag although nothing differs from the file, so the restore has to compare the
    // values in order to clear it.
    processor.userState().setPresetDirty(true);
    ASSERT_TRUE(processor.userState().restoreFactoryPresets().wasOk());
    EXPECT_FALSE(processor.userState().isPresetDirty()) << "unchanged against the file just written";

    setParameter(processor, "endRelease", 300.0f);
    // The opposite case: the release really differs, but the flag says clean. The restore has to
    // set it.
    processor.userState().setPresetDirty(false);
    ASSERT_TRUE(processor.userState().restoreFactoryPresets().wasOk());
    EXPECT_TRUE(processor.userState().isPresetDirty());

    ASSERT_TRUE(processor.userState().selectPreset("Bass/Tight DI.pap").wasOk());
    // This preset's file has mask 1. With the parameters equal to the file, the mask alone must be
    // enough to make the preset dirty.
    processor.userState().setScBandMask(3);
    processor.userState().setPresetDirty(false);
    ASSERT_TRUE(processor.userState().restoreFactoryPresets().wasOk());
    EXPECT_TRUE(processor.userState().isPresetDirty()) << "the band mask differs from the file's";

    ASSERT_TRUE(processor.userState().presets().write("Mine.pap", processor.userState().presets().currentOrDefaultValues(true), 3).wasOk());
    ASSERT_TRUE(processor.userState().selectPreset("Mine.pap").wasOk());
    // For a preset outside the bank the restore leaves the flag alone, so both settings have to
    // come through unchanged.
    for (const bool dirty : {false, true})
    {
        processor.userState().setPresetDirty(dirty);
        setParameter(processor, "bypass", dirty ? 1.0f : 0.0f);
        ASSERT_TRUE(processor.userState().restoreFactoryPresets().wasOk());
        EXPECT_EQ(processor.userState().isPresetDirty(), dirty) << "a user preset keeps its flag";
    }
}

TEST_F(FactoryBank, AFolderThatCannotBeCreatedLeavesThePresetDirty)
{
    // An ordinary file takes the path of the preset folder, so the folder cannot be created. It
    // has to be in place before the processor is built, because construction is what tries to fill
    // the folder.
    writeFile(presetRoot(), "a file where the preset folder should be");
    VantorProcessor processor;
    // The processor still starts and keeps the name Default, but the dirty flag is set because the
    // folder could not be made. The restore reports that same failure as an error message.
    EXPECT_TRUE(processor.userState().isPresetDirty());
    EXPECT_EQ(processor.userState().currentPreset().name, "Default");
    EXPECT_EQ(processor.userState().restoreFactoryPresets().getErrorMessage(), vantor::presetMessages::cannotCreateFolder);
}
