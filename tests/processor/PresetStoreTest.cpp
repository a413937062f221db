/*
 * Exercises the preset store from path checks through writing and reading, then the select and
 * save operations that the user state builds on it. Tests write files directly to set up good and
 * broken input, call the store or the user state, and compare the error message, where an empty
 * one means success. Two helper functions, for UTF-8 checks and number parsing, are tested on
 * their own with tables of cases. The tests on a store share one pattern: a failure must leave
 * files, parameters and the dirty flag as they were.
 */
#include "PresetTestFixture.h"
#include "ProcessorTestHelpers.h"

#include "NumberText.h"
#include "PresetDocument.h"
#include "PresetMessages.h"
#include "WellFormedUtf8.h"

#include <cstring>
#include <optional>

#include <unistd.h>

namespace
{
using vantor::test::setParameter;
namespace messages = vantor::presetMessages;

// The base class wipes the folders in its constructor, which runs before the processor member is
// built, so each test gets a processor that started on empty folders.
class PresetStoreTest : public vantor::test::FreshUserFolders
{
protected:
    // The processor's own store, so files written here are the ones that selecting and saving
    // through the user state will see.
    vantor::PresetStore& store() { return processor.userState().presets(); }

    // Inserts both arguments unescaped, which lets a test pass wrong attributes or values. The
    // Parameters element is part of the frame, so a case without it has to be written out by hand.
    static juce::String presetText(const juce::String& rootAttributes, const juce::String& params)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<VantorPreset " + rootAttributes +
               "><Parameters>" + params + "</Parameters></VantorPreset>";
    }

    VantorProcessor processor;
};

// Looks only in the given folder, not below it, for names containing "_temp", the mark that JUCE's
// temporary files carry.
std::vector<juce::File> temporaryFilesIn(const juce::File& folder)
{
    std::vector<juce::File> found;
    // Temporary files are hidden, and the iterator lists hidden files too.
    for (const auto& entry :
         juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFilesAndDirectories))
        if (entry.getFile().getFileName().contains("_temp"))
            found.push_back(entry.getFile());
    return found;
}
} // namespace

TEST_F(PresetStoreTest, FileForRefusesPathsThatCouldLeaveTheFolder)
{
    ASSERT_TRUE(presetRoot().getChildFile("Real").createDirectory().wasOk());
    // The link leads to a real folder with a real preset in it, so "Linked/Target.pap" can only be
    // refused for the link, not for a missing file.
    ASSERT_TRUE(
        presetRoot().getChildFile("Real").createSymbolicLink(presetRoot().getChildFile("Linked"), true));
    writePreset("Real/Target.pap", "x");
    ASSERT_TRUE(presetRoot()
                    .getChildFile("Real/Target.pap")
                    .createSymbolicLink(presetRoot().getChildFile("Link.pap"), true));

    // An empty File stands for a refusal. "Bass/./x.pap" stays inside the folder and is still
    // refused, as dot components are not accepted. The "~" cases matter because JUCE treats a path
    // starting with "~" as absolute, so getChildFile would drop the root.
    for (const auto* refused : {"", "/tmp/x.pap", "Bass/Low Anchor.PAP", "notes.txt", "Bass/Low Anchor",
                                "../x.pap", "Bass/../../x.pap", "Bass/./x.pap", ".hidden/x.pap",
                                "Bass/.x.pap", "Linked/Target.pap", "Link.pap", "~/x.pap", "~root/x.pap"})
        EXPECT_EQ(store().fileFor(refused), juce::File()) << refused;
    // Not UTF-8 (Latin-1 "Caf\xe9"): JUCE's parent walk never ends on such a path.
    EXPECT_EQ(store().fileFor(juce::String::fromUTF8("Caf\xe9/x.pap")), juce::File());

    EXPECT_EQ(store().fileFor("Bass/Low Anchor.pap"), presetRoot().getChildFile("Bass/Low Anchor.pap"));
    // The same file that was refused through "Linked" is accepted by its real path.
    EXPECT_EQ(store().fileFor("Real/Target.pap"), presetRoot().getChildFile("Real/Target.pap"));
}

TEST(WellFormedUtf8, AcceptsNothingElse)
{
    struct Case
    {
        const char* bytes;
        bool wellFormed;
    };
    // Decoded, the edge cases are U+D7FF and U+E000 around the surrogates, U+D800 for the refused
    // surrogate and U+110000 for the one past the end. The overlong C0 AF would decode to 0x2F, a
    // slash, which is why such forms must not pass in a path. strlen can supply the length since
    // no case contains a zero byte.
    for (const auto& [bytes, wellFormed] : {
             Case{"Plain/ascii.pap", true},
             Case{"Caf\xc3\xa9 \xe2\x80\xa6 \xf0\x9f\x8e\x9a", true}, // é … and a four-byte emoji
             Case{"\xed\x9f\xbf \xee\x80\x80 \xf4\x8f\xbf\xbf",
                  true},                             // either side of the surrogates; U+10FFFF
             Case{"Caf\xe9 Presets", false},         // Latin-1: a lead byte before ASCII
             Case{".\xd9\xd0\xd1\xd1/x.pap", false}, // leads followed by leads
             Case{"\xc0\xaf", false},                // an overlong "/"
             Case{"\xe0\x80\xaf", false},            // the same, three bytes long
             Case{"\xed\xa0\x80", false},            // a surrogate
             Case{"\xf4\x90\x80\x80", false},        // past U+10FFFF
             Case{"\xf5\x80\x80\x80", false},        // a lead byte that never begins UTF-8
             Case{"ends in a lead \xe2\x80", false}, // cut short
             Case{"\x80 a stray continuation", false},
         })
        EXPECT_EQ(vantor::isWellFormedUtf8(bytes, std::strlen(bytes)), wellFormed) << bytes;
}

TEST(NumberText, ReadsOnlyAWholeNumber)
{
    struct Case
    {
        const char* text;
        std::optional<double> number;
    };
    // Spaces around the number are allowed, but anything left over after it gives no value.
    // Comparing optionals keeps "no number" apart from 0.0, so a parser that fell back to zero
    // would fail here. 1e400 is well formed but exceeds the largest double, about 1.8e308, and is
    // refused instead of becoming infinity.
    for (const auto& [text, number] : {
             Case{"0.5", 0.5},
             Case{" -12.25 ", -12.25},
             Case{"+3", 3.0},
             Case{".5", 0.5},
             Case{"1e-3", 0.001},
             Case{"0.5x", std::nullopt},
             Case{"abc", std::nullopt},
             Case{"", std::nullopt},
             Case{"+-1", std::nullopt},
             Case{"1,5", std::nullopt},
             Case{"0001636e4573416444453801", std::nullopt}, // an exponent past any int
             Case{"1e400", std::nullopt},
         })
        EXPECT_EQ(vantor::parseWholeNumber(text), number) << text;
}

TEST_F(PresetStoreTest, WritesTheFileFormatThroughNewFolders)
{
    // 0.25, 1 and 0.125 are exact in binary, so the values read back can be compared for equality.
    // The ids are given out of order to make the ascending order in the file a real check.
    const vantor::ValueMap values{{"startThreshold", 0.25f}, {"autoGain", 1.0f}, {"endMix", 0.125f}};
    ASSERT_TRUE(store().write("New/Deeper/Mine.pap", values, 5).wasOk());

    const auto text = presetRoot().getChildFile("New/Deeper/Mine.pap").loadFileAsString();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    // With the CR LF pairs removed, a remaining LF would be a bare one.
    EXPECT_FALSE(text.replace("\r\n", "").contains("\n")) << "CR LF line ends only";
    EXPECT_TRUE(text.contains("<VantorPreset schemaVersion=\"2\" scBandMask=\"5\">"));
    // indexOf gives -1 for a missing id; the chained comparison below therefore also proves that
    // the three ids are present.
    const auto autoGain = text.indexOf("\"autoGain\""), endMix = text.indexOf("\"endMix\""),
               start = text.indexOf("\"startThreshold\"");
    EXPECT_TRUE(autoGain > 0 && autoGain < endMix && endMix < start) << "ascending ids";

    vantor::ValueMap read;
    // Starts at a value other than the 5 that was written, so the final check shows that the mask
    // came from the file.
    int mask = 3;
    ASSERT_TRUE(store().read("New/Deeper/Mine.pap", read, mask).wasOk());
    EXPECT_EQ(read, values);
    EXPECT_EQ(mask, 5);
    EXPECT_TRUE(temporaryFilesIn(presetRoot().getChildFile("New/Deeper")).empty());
}

TEST_F(PresetStoreTest, AFailedWriteLeavesTheOldFileAndNoTemporaryFile)
{
    // Returns only the message, so each case below shows at which step the write gave up: path
    // check, folder creation, temporary file or replacement.
    const auto message = [this](const juce::String& path)
    { return store().write(path, store().currentOrDefaultValues(true), 3).getErrorMessage(); };

    EXPECT_EQ(message("../Escape.pap"), messages::invalidPath);

    writePreset("Blocker", "a file where a folder should be");
    EXPECT_EQ(message("Blocker/Mine.pap"), messages::cannotCreateFolder);

    // A non-empty folder in the target's place cannot be replaced.
    writePreset("Busy.pap/inside.txt", "keep me");
    // The failure comes after the temporary file was written, so this case also tests that the
    // temporary is removed again.
    EXPECT_EQ(message("Busy.pap"), messages::cannotReplace);
    EXPECT_EQ(presetRoot().getChildFile("Busy.pap/inside.txt").loadFileAsString(), "keep me");
    EXPECT_TRUE(temporaryFilesIn(presetRoot()).empty());

    // A name at the file system's 255-byte limit leaves no room for the temporary's longer
    // name: the write fails before the existing file is touched, whoever runs the test.
    const juce::String longName = juce::String::repeatedString("x", 251) + ".pap";
    {
        // Written in place: JUCE's own replaceWithText would need a longer temporary name too.
        juce::FileOutputStream out(presetRoot().getChildFile(longName));
        // The surrounding block ends the stream's life here, which flushes and closes the file
        // before it is read back.
        ASSERT_TRUE(out.openedOk());
        out.writeText("old contents", false, false, nullptr);
    }
    ASSERT_EQ(presetRoot().getChildFile(longName).loadFileAsString(), "old contents");
    EXPECT_EQ(message(longName), messages::cannotWriteTemporary);
    EXPECT_EQ(presetRoot().getChildFile(longName).loadFileAsString(), "old contents");
    EXPECT_TRUE(temporaryFilesIn(presetRoot()).empty());

    // A read-only folder does the same, except for root, who may write into it anyway.
    const auto locked = presetRoot().getChildFile("Locked");
    writePreset("Locked/Old.pap", "old contents");
    ASSERT_TRUE(locked.setReadOnly(true, false));
    // Asks the system instead of assuming: for root the folder stays writable despite its mode,
    // and the expected failure would not occur.
    if (access(locked.getFullPathName().toRawUTF8(), W_OK) != 0)
    {
        EXPECT_EQ(message("Locked/Old.pap"), messages::cannotWriteTemporary);
        EXPECT_EQ(locked.getChildFile("Old.pap").loadFileAsString(), "old contents");
        EXPECT_TRUE(temporaryFilesIn(locked).empty());
    }
    // Made writable again, or the wipe in TearDown could not delete the file inside.
    locked.setReadOnly(false, false);
}

TEST_F(PresetStoreTest, ReadReportsEachProblemWithItsMessage)
{
    // An empty message marks a file that must load. Version 1 is accepted while 3 and a missing
    // version are not, values must lie in 0 to 1, and unknown child elements are skipped. The last
    // case shows that element names match in either case.
    const std::pair<const char*, juce::String> cases[] = {
        {messages::notAPreset, "not xml"},
        {messages::notAPreset, "<OtherPreset schemaVersion=\"2\"/>"},
        {messages::incompatibleVersion, presetText("schemaVersion=\"3\"", "")},
        {messages::incompatibleVersion, presetText("scBandMask=\"3\"", "")},
        {messages::noParameterData, "<VantorPreset schemaVersion=\"2\"/>"},
        {messages::invalidParameterData,
         presetText("schemaVersion=\"2\"", "<Param id=\"endMix\" value=\"1.0001\"/>")},
        {messages::invalidParameterData,
         presetText("schemaVersion=\"2\"", "<Param id=\"endMix\" value=\"-0.1\"/>")},
        {messages::invalidParameterData,
         presetText("schemaVersion=\"2\"", "<Param id=\"endMix\" value=\"nan\"/>")},
        {messages::invalidParameterData,
         presetText("schemaVersion=\"2\"", "<Param id=\"endMix\" value=\"abc\"/>")},
        {messages::invalidParameterData, presetText("schemaVersion=\"2\"", "<Param id=\"endMix\"/>")},
        {messages::invalidParameterData, presetText("schemaVersion=\"2\"", "<Param id=\"\" value=\"0.5\"/>")},
        {"", presetText("schemaVersion=\"1\"", "<Param id=\"endMix\" value=\"0.5\"/><Other/>")},
        {"", "<vantorpreset schemaVersion=\"2\"><PARAMETERS><param id=\"endMix\" value=\"1\"/></PARAMETERS>"
             "</vantorpreset>"},
    };
    for (const auto& [expected, text] : cases)
    {
        writePreset("Case.pap", text);
        // Fresh for each case, so nothing read from an earlier file can carry over.
        vantor::ValueMap values;
        int mask = 3;
        EXPECT_EQ(store().read("Case.pap", values, mask).getErrorMessage(), juce::String(expected)) << text;
    }

    vantor::ValueMap values;
    int mask = 3;
    EXPECT_EQ(store().read("Gone.pap", values, mask).getErrorMessage(), messages::missingFile);
    ASSERT_TRUE(presetRoot().getChildFile("Folder.pap").createDirectory().wasOk());
    // A folder with a preset's name, and a path outside the root, count as missing when read;
    // write reports the latter as an invalid path instead.
    EXPECT_EQ(store().read("Folder.pap", values, mask).getErrorMessage(), messages::missingFile);
    EXPECT_EQ(store().read("../Default.pap", values, mask).getErrorMessage(), messages::missingFile);
}

TEST_F(PresetStoreTest, LoadingSetsNamedValuesDefaultsTheRestAndKeepsBypass)
{
    const auto* threshold = processor.parameterTree.getParameter("startThreshold");
    // Files hold normalised values, hence the conversion of -40. The bypass entry and the unknown
    // id must both be ignored without failing the load.
    writePreset("Two.pap",
                presetText("schemaVersion=\"2\"",
                           "<Param id=\"startThreshold\" value=\"" +
                               juce::String(threshold->convertTo0to1(-40.0f)) +
                               "\"/><Param id=\"bypass\" value=\"0\"/><Param id=\"noSuchId\" value=\"1\"/>"
                               "<Param id=\"endMix\" value=\"0.5\"/>"));
    // Moved off its default and left out of the file, so the return to 4 shows that unnamed
    // parameters are reset.
    setParameter(processor, "endRatio", 9.0f);
    setParameter(processor, "bypass", 1.0f);
    processor.userState().setScBandMask(0x3F);

    ASSERT_TRUE(processor.userState().selectPreset("Two.pap").wasOk());
    EXPECT_NEAR(plain(processor, "startThreshold"), -40.0f, 1e-3f);
    EXPECT_NEAR(plain(processor, "endMix"), 0.5f, 1e-6f);
    EXPECT_NEAR(plain(processor, "endRatio"), 4.0f, 1e-4f);
    EXPECT_FLOAT_EQ(plain(processor, "bypass"), 1.0f);
    EXPECT_EQ(processor.userState().scBandMask(), 3) << "no mask in the file: the default";

    // 255 is 0xFF and comes back as 63, 0x3F: bits above the lowest six do not survive. An empty
    // Parameters element is valid.
    writePreset("Wide.pap", presetText("schemaVersion=\"2\" scBandMask=\"255\"", ""));
    ASSERT_TRUE(processor.userState().selectPreset("Wide.pap").wasOk());
    EXPECT_EQ(processor.userState().scBandMask(), 63);
    EXPECT_EQ(processor.userState().currentPreset().name, "Wide");
    // Loading moves parameters, which otherwise marks the preset dirty, so the flag must be clear
    // once the selection is done.
    EXPECT_FALSE(processor.userState().isPresetDirty());
}

TEST_F(PresetStoreTest, AFailedSelectOrSaveChangesNothing)
{
    setParameter(processor, "startThreshold", -33.0f);
    // The valid entry comes before the bad one, 7 being outside 0 to 1. A load that applied values
    // while reading would already have changed startThreshold.
    writePreset("Broken.pap",
                "<VantorPreset schemaVersion=\"2\"><Parameters><Param id=\"startThreshold\" value=\"0\"/>"
                "<Param id=\"endMix\" value=\"7\"/></Parameters></VantorPreset>");
    EXPECT_EQ(processor.userState().selectPreset("Broken.pap").getErrorMessage(),
              messages::invalidParameterData);
    EXPECT_FLOAT_EQ(plain(processor, "startThreshold"), -33.0f) << "nothing applied";
    EXPECT_EQ(processor.userState().currentPreset().path, "Default.pap");
    EXPECT_TRUE(processor.userState().isPresetDirty());

    // The current path can be set without a check; it is the save that refuses it, keeps the dirty
    // flag and writes nothing outside the root.
    processor.userState().setCurrentPreset("../Outside.pap", true);
    EXPECT_EQ(processor.userState().savePreset().getErrorMessage(), messages::invalidPath);
    EXPECT_TRUE(processor.userState().isPresetDirty());
    EXPECT_FALSE(presetRoot().getSiblingFile("Outside.pap").exists());
}

TEST_F(PresetStoreTest, SaveRecreatesADeletedCurrentPreset)
{
    setParameter(processor, "endThreshold", -5.0f);
    ASSERT_TRUE(presetRoot().getChildFile("Default.pap").deleteFile());
    ASSERT_TRUE(processor.userState().savePreset().wasOk());
    EXPECT_FALSE(processor.userState().isPresetDirty());

    // Moved away from the saved -5, so only the recreated file can bring that value back.
    setParameter(processor, "endThreshold", -20.0f);
    ASSERT_TRUE(processor.userState().selectPreset("Default.pap").wasOk());
    EXPECT_NEAR(plain(processor, "endThreshold"), -5.0f, 1e-3f);
    // Bypass is not among the values collected for saving, so a preset cannot carry it.
    EXPECT_FALSE(store().currentOrDefaultValues(true).count("bypass"));
}
