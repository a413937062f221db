/*
 * Checks how user settings pass between a small XML file and the processor's user state. A test
 * writes the file and reads the values back through a new processor or an explicit reload, or
 * changes a value and looks at the file. Constructing a processor reads the file, so it has to be
 * in place first.
 */
#include "PresetTestFixture.h"

namespace
{
class Settings : public vantor::test::FreshUserFolders
{
};

struct SettingsCase
{
    const char* file;
    float scale;
    int width, height, rangeDb;
};
} // namespace

TEST_F(Settings, AcceptsReplacesOrIgnoresEachValue)
{
    // Scale is clamped to 0.75..1.5, and text gives 1.0. Width and height are judged separately:
    // 1200 falls back to 1000 although the 450 beside it is kept. A valid width without a height
    // brings its own, 1250 giving 600 and 850 giving 450. The range snaps to the nearest step: 30
    // goes to 24, while 36, midway between 24 and 48, goes up.
    const SettingsCase cases[] = {
        {"<VantorSettings editorScale=\"2\"/>", 1.5f, 1000, 500, 24},
        {"<VantorSettings editorScale=\"0.5\"/>", 0.75f, 1000, 500, 24},
        {"<VantorSettings editorScale=\"1.25\"/>", 1.25f, 1000, 500, 24},
        {"<VantorSettings editorScale=\"wide\"/>", 1.0f, 1000, 500, 24},
        {"<VantorSettings editorWidth=\"1250\"/>", 1.0f, 1250, 600, 24},
        {"<VantorSettings editorWidth=\"1250\" editorHeight=\"700\"/>", 1.0f, 1250, 700, 24},
        {"<VantorSettings editorWidth=\"1200\" editorHeight=\"450\"/>", 1.0f, 1000, 450, 24},
        {"<VantorSettings editorHeight=\"480\"/>", 1.0f, 1000, 500, 24},
        {"<VantorSettings analyzerRangeDb=\"9\"/>", 1.0f, 1000, 500, 12},
        {"<VantorSettings analyzerRangeDb=\"36\"/>", 1.0f, 1000, 500, 48},
        {"<VantorSettings analyzerRangeDb=\"30\"/>", 1.0f, 1000, 500, 24},
        {"<vantorsettings editorWidth=\"850\" analyzerRangeDb=\"12\"/>", 1.0f, 850, 450, 12},
        {"<OtherSettings editorWidth=\"850\"/>", 1.0f, 1000, 500, 24},
        {"not xml at all", 1.0f, 1000, 500, 24},
    };
    for (const auto& c : cases)
    {
        writeFile(settingsFile(), c.file);
        VantorProcessor processor;
        EXPECT_FLOAT_EQ(processor.userState().editorSize().scale, c.scale) << c.file;
        EXPECT_EQ(processor.userState().editorSize().width, c.width) << c.file;
        EXPECT_EQ(processor.userState().editorSize().height, c.height) << c.file;
        EXPECT_EQ(processor.userState().analyzerRangeDb(), c.rangeDb) << c.file;
    }
}

TEST_F(Settings, AnAbsentAttributeKeepsTheValueAlreadyHeld)
{
    VantorProcessor processor;
    processor.userState().rememberEditorSize(1500, 700, 1.0f);
    // The new file names no size, so 1500 by 700 can only come from memory; falling back to
    // defaults would give 1000 by 500.
    writeFile(settingsFile(), "<VantorSettings analyzerRangeDb=\"12\"/>");
    processor.userState().loadGlobalSettings();
    EXPECT_EQ(processor.userState().editorSize().width, 1500);
    EXPECT_EQ(processor.userState().editorSize().height, 700);
    EXPECT_EQ(processor.userState().analyzerRangeDb(), 12);
}

TEST_F(Settings, TheAnalyzerRangeIsSavedOnlyWhenItChanges)
{
    VantorProcessor processor;
    ASSERT_FALSE(settingsFile().exists());

    processor.userState().setAnalyzerRangeDb(36);
    EXPECT_EQ(processor.userState().analyzerRangeDb(), 48);
    ASSERT_TRUE(settingsFile().existsAsFile());
    const auto text = settingsFile().loadFileAsString();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    EXPECT_TRUE(text.contains("<VantorSettings editorScale=\"1.0\" editorWidth=\"1000\" editorHeight=\"500\""
                              " analyzerRangeDb=\"48\"/>"))
        << text;

    // With the file gone, a needless write would show up as a new file. 48 is the step that 36 was
    // rounded to, so this request changes nothing.
    ASSERT_TRUE(settingsFile().deleteFile());
    processor.userState().setAnalyzerRangeDb(48);
    EXPECT_FALSE(settingsFile().exists());

    VantorProcessor other;
    EXPECT_EQ(other.userState().analyzerRangeDb(), 24) << "the file was deleted, so nothing to read";
    processor.userState().setAnalyzerRangeDb(12);
    VantorProcessor third;
    EXPECT_EQ(third.userState().analyzerRangeDb(), 12);
}
