/*
 * Checks which files a preset scan lists and in what order, then how stepping walks through that
 * list. The filter and order tests put a store on a separate "Scan" folder, so the presets below
 * the real root cannot mix in. The later tests go through the processor's user state, where a step
 * scans, picks a neighbour and makes it the current preset.
 */
#include "PresetTestFixture.h"

#include "PresetMessages.h"

#include <filesystem>
#include <fstream>

namespace
{
class PresetScan : public vantor::test::FreshUserFolders
{
protected:
    /** A fresh store on an empty folder below the preset root. */
    static vantor::PresetStore storeOn(VantorProcessor& processor, const juce::File& root)
    {
        return vantor::PresetStore(processor, root, {});
    }

    // Joins path and name, as in "a10.pap = a10", so one array comparison checks order, count and
    // names together.
    static juce::StringArray listed(const vantor::PresetStore& store)
    {
        juce::StringArray paths;
        for (const auto& entry : store.scan())
            paths.add(entry.relativePath + " = " + entry.name);
        return paths;
    }
};
} // namespace

TEST_F(PresetScan, FoldersFirstThenNaturalCaseSensitiveOrder)
{
    VantorProcessor processor;
    const auto root = presetRoot().getSiblingFile("Scan");
    // Created in an order that differs from the expected one, so the result cannot pass by
    // creation order.
    for (const auto* path : {"a10.pap", "a2.pap", "B.pap", "z/inner.pap", "z/deeper/x.pap", "A/y.pap"})
        writeFile(root.getChildFile(path), "x");

    // Folders precede files at each level, so z/deeper comes before z/inner.pap. "B" precedes "a2"
    // because capitals sort first, and a2 precedes a10 because 2 < 10 as numbers.
    EXPECT_EQ(listed(storeOn(processor, root)),
              juce::StringArray({"A/y.pap = y", "z/deeper/x.pap = x", "z/inner.pap = inner", "B.pap = B",
                                 "a2.pap = a2", "a10.pap = a10"}));
}

TEST_F(PresetScan, SkipsHiddenLinkedAndForeignFiles)
{
    VantorProcessor processor;
    const auto root = presetRoot().getSiblingFile("Scan");
    for (const auto* path :
         {"Kept.pap", "Upper.PAP", "notes.txt", ".hidden.pap", ".folder/inside.pap", "Real/kept.pap"})
        writeFile(root.getChildFile(path), "x");
    // Both links point at things the scan does list, so following them would show up as extra
    // entries.
    ASSERT_TRUE(root.getChildFile("Kept.pap").createSymbolicLink(root.getChildFile("Link.pap"), true));
    ASSERT_TRUE(root.getChildFile("Real").createSymbolicLink(root.getChildFile("LinkedFolder"), true));

    // Latin-1 names, as a folder copied from another system may hold. Written through
    // the standard library: JUCE's own path functions misread such names.
    const std::filesystem::path rawRoot(root.getFullPathName().toStdString());
    std::filesystem::create_directories(rawRoot / "Caf\xe9");
    for (const auto* raw : {"Caf\xe9/inside.pap", "Na\xefve.pap"})
        std::ofstream(rawRoot / raw) << "x";

    EXPECT_EQ(listed(storeOn(processor, root)),
              juce::StringArray({"Real/kept.pap = kept", "Kept.pap = Kept"}));
    // A folder that does not exist gives an empty list, not an error.
    EXPECT_TRUE(storeOn(processor, root.getChildFile("Missing")).scan().empty());
}

TEST_F(PresetScan, TheFactoryBankPutsDefaultLast)
{
    VantorProcessor processor;
    const auto list = processor.userState().presets().scan();
    // Fatal on mismatch, because front() and back() on an empty list would be undefined.
    ASSERT_EQ(list.size(), 41u);
    EXPECT_EQ(list.front().relativePath, "Bass/Low Anchor.pap");
    EXPECT_EQ(list.back().relativePath, "Default.pap");
}

TEST_F(PresetScan, SteppingWrapsBothWaysAndStartsAtAnEndWhenLost)
{
    VantorProcessor processor;
    const auto list = processor.userState().presets().scan();

    // Only the direction counts: from index 40 of 41, a plain +5 with wrapping would land on index
    // 4, not on the first entry.
    ASSERT_TRUE(processor.userState().stepPreset(+5).wasOk()); // from Default, the last entry
    EXPECT_EQ(processor.userState().currentPreset().path, list.front().relativePath);
    ASSERT_TRUE(processor.userState().stepPreset(-1).wasOk());
    EXPECT_EQ(processor.userState().currentPreset().path, "Default.pap");
    EXPECT_EQ(processor.userState().currentPreset().name, "Default");

    processor.userState().setCurrentPreset("Nowhere/Unknown.pap", false);
    ASSERT_TRUE(processor.userState().stepPreset(-1).wasOk());
    EXPECT_EQ(processor.userState().currentPreset().path, "Default.pap");
    // Set again because the step before replaced the unknown path with a real one.
    processor.userState().setCurrentPreset("Nowhere/Unknown.pap", false);
    ASSERT_TRUE(processor.userState().stepPreset(1).wasOk());
    EXPECT_EQ(processor.userState().currentPreset().path, list.front().relativePath);
    EXPECT_EQ(processor.userState().currentPreset().name, "Low Anchor");
}

TEST_F(PresetScan, SteppingAnEmptyFolderReportsIt)
{
    VantorProcessor processor;
    ASSERT_TRUE(presetRoot().deleteRecursively());
    // Marked dirty first, so the last check can show that a failed step leaves the flag alone.
    processor.userState().setPresetDirty(true);
    EXPECT_EQ(processor.userState().stepPreset(1).getErrorMessage(), vantor::presetMessages::noPresetsFound);
    EXPECT_EQ(processor.userState().currentPreset().path, "Default.pap");
    EXPECT_TRUE(processor.userState().isPresetDirty());
}
