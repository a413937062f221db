#include "PresetTestFixture.h"

#include "PresetDocument.h"
#include "XmlGuard.h"

#include <cmath>
#include <cstring>
#include <random>
#include <string>

// Every reader of outside input (host state blocks, preset files, the settings file)
// against truncated, mutated and random inputs from fixed seeds: no crash, no hang,
// and nothing applied where a reader refuses its input.

namespace
{
/** Produces inputs derived from a valid seed text by the usual fuzzing moves. */
class Mutator
{
public:
    explicit Mutator(unsigned seed) : random(seed) {}

    juce::MemoryBlock mutate(const juce::MemoryBlock& seed)
    {
        juce::MemoryBlock out(seed);
        const int moves = 1 + pick(4);
        for (int i = 0; i < moves; ++i)
            applyOne(out);
        return out;
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, std::max(0, n - 1))(random); }

private:
    void applyOne(juce::MemoryBlock& block)
    {
        const auto size = static_cast<int>(block.getSize());
        static const char* const tokens[] = {"<",
                                             ">",
                                             "/>",
                                             "\"",
                                             "&",
                                             "&amp;",
                                             "&#0;",
                                             "]]>",
                                             "<![CDATA[",
                                             "<!--",
                                             "<!DOCTYPE a [<!ENTITY x \"&x;\">]>",
                                             "\xff\xfe",
                                             "\xf0\x9f",
                                             "nan",
                                             "-inf",
                                             "1e999",
                                             "-2147483648",
                                             "99999999999999999999",
                                             "PARAM",
                                             "scBandMask",
                                             "<Param id=\"a\" value=\"0.5\"/>"};
        switch (pick(7))
        {
        case 0: // truncate
            block.setSize(static_cast<size_t>(pick(size + 1)));
            break;
        case 1: // flip a byte
            if (size > 0)
                static_cast<char*>(block.getData())[pick(size)] = static_cast<char>(pick(256));
            break;
        case 2: // delete a range
            if (size > 0)
            {
                const int at = pick(size);
                block.removeSection(static_cast<size_t>(at), static_cast<size_t>(pick(size - at) + 1));
            }
            break;
        case 3: // insert a token
        {
            const char* token = tokens[pick(static_cast<int>(std::size(tokens)))];
            block.insert(token, std::strlen(token), static_cast<size_t>(pick(size + 1)));
            break;
        }
        case 4: // duplicate a range
            if (size > 0)
            {
                const int at = pick(size);
                const int length = pick(std::min(64, size - at)) + 1;
                const juce::MemoryBlock copy(static_cast<const char*>(block.getData()) + at,
                                             static_cast<size_t>(length));
                block.insert(copy.getData(), copy.getSize(), static_cast<size_t>(pick(size + 1)));
            }
            break;
        case 5: // random bytes
        {
            block.setSize(static_cast<size_t>(pick(200)));
            for (size_t i = 0; i < block.getSize(); ++i)
                static_cast<char*>(block.getData())[i] = static_cast<char>(pick(256));
            break;
        }
        default: // overwrite a 32-bit word (envelope lengths, numbers)
            if (size >= 4)
            {
                const auto word = static_cast<juce::uint32>(random());
                std::memcpy(static_cast<char*>(block.getData()) + pick(size - 3), &word, 4);
            }
            break;
        }
    }

    std::mt19937 random;
};

/** The bytes of XML text an envelope holds: its declared length, cut to the block. */
size_t declaredTextSize(const juce::MemoryBlock& block)
{
    if (block.getSize() <= 8)
        return 0;
    const auto declared = juce::ByteOrder::littleEndianInt(static_cast<const char*>(block.getData()) + 4);
    return std::min<size_t>(declared, block.getSize() - 8);
}

juce::MemoryBlock blockOf(const juce::String& text)
{
    return {text.toRawUTF8(), text.getNumBytesAsUTF8()};
}

class Robustness : public vantor::test::FreshUserFolders
{
protected:
    juce::MemoryBlock save()
    {
        juce::MemoryBlock block;
        processor.getStateInformation(block);
        return block;
    }

    void expectSaneParameters(const char* context, int iteration)
    {
        for (auto* parameter : processor.getParameters())
        {
            const float v = parameter->getValue();
            ASSERT_TRUE(std::isfinite(v) && v >= 0.0f && v <= 1.0f)
                << context << " " << iteration << ": " << parameter->getName(64);
        }
        ASSERT_GE(processor.userState().scBandMask(), 0);
        ASSERT_LE(processor.userState().scBandMask(), 63);
    }

    VantorProcessor processor;
};

constexpr int kIterations = 1500;
} // namespace

TEST_F(Robustness, StateBlocksNeverCrashAndARefusedBlockChangesNothing)
{
    processor.userState().setScBandMask(9);
    processor.userState().abSelect(true);
    processor.userState().beginUiEdit();
    processor.userState().endUiEdit();
    const auto baseline = save();

    Mutator mutator(0x5eed0001);
    int accepted = 0;
    for (int i = 0; i < kIterations; ++i)
    {
        const auto input = mutator.mutate(baseline);
        // Screened first: JUCE's parser may read past its buffer on what the screen refuses.
        const bool screened = input.getSize() > 8 &&
                              vantor::XmlGuard::isSafeToParse(static_cast<const char*>(input.getData()) + 8,
                                                              declaredTextSize(input));
        const auto xml = screened ? juce::AudioProcessor::getXmlFromBinary(input.getData(),
                                                                           static_cast<int>(input.getSize()))
                                  : nullptr;
        const bool acceptable = xml != nullptr && xml->getTagName().equalsIgnoreCase("PARAMETERS");

        // Compared with the state just before the call: restoring the baseline after an
        // accepted block may leave a skewed parameter one rounding step away from it.
        const auto beforeCall = save();
        processor.setStateInformation(input.getData(), static_cast<int>(input.getSize()));
        expectSaneParameters("state", i);
        if (!acceptable)
        {
            ASSERT_EQ(save(), beforeCall) << "refused block " << i << " changed the state";
            ASSERT_TRUE(processor.userState().history().canUndo())
                << "refused block " << i << " cleared the history";
            continue;
        }
        ++accepted;
        processor.setStateInformation(baseline.getData(), static_cast<int>(baseline.getSize()));
        processor.userState().beginUiEdit();
        processor.userState().endUiEdit();
    }
    EXPECT_GT(accepted, kIterations / 20) << "the corpus should also reach the restore itself";
    EXPECT_LT(accepted, kIterations);
}

TEST_F(Robustness, PresetFilesNeverCrashAndARefusedFileAppliesNothing)
{
    const auto seed = blockOf(vantor::PresetDocument::toText(
        *vantor::PresetDocument::create(processor.userState().presets().currentOrDefaultValues(true), 5)));
    processor.userState().setPresetDirty(true);
    auto before = processor.userState().captureHistoryState();

    Mutator mutator(0x5eed0002);
    int loaded = 0;
    for (int i = 0; i < kIterations; ++i)
    {
        const auto input = mutator.mutate(seed);
        // Most inputs go straight to the parser; every tenth goes through a real file.
        if (i % 10 != 0)
        {
            vantor::ValueMap values;
            int mask = 3;
            const auto document = vantor::XmlGuard::parse(input.getData(), input.getSize());
            if (vantor::PresetDocument::parse(document.get(), values, mask, 3).wasOk())
            {
                for (const auto& [id, value] : values)
                    ASSERT_TRUE(value >= 0.0f && value <= 1.0f) << i << " " << id;
            }
            continue;
        }

        ASSERT_TRUE(presetRoot().getChildFile("Fuzz.pap").replaceWithData(input.getData(), input.getSize()));
        if (processor.userState().selectPreset("Fuzz.pap").wasOk())
        {
            ++loaded;
            expectSaneParameters("preset", i);
            processor.userState().applyHistoryState(before);
            before =
                processor.userState().captureHistoryState(); // equal within the 1e-7 that applying allows
            continue;
        }
        const auto after = processor.userState().captureHistoryState();
        ASSERT_EQ(after.parameters, before.parameters) << "refused preset " << i << " applied values";
        ASSERT_EQ(after.scBandMask, before.scBandMask);
        ASSERT_EQ(after.presetPath, before.presetPath);
        ASSERT_TRUE(after.presetDirty);
    }
    EXPECT_GT(loaded, 0);
}

TEST_F(Robustness, SettingsFilesNeverCrashAndOnlyAcceptedValuesArrive)
{
    const auto seed =
        blockOf("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<VantorSettings editorScale=\"1.25\" "
                "editorWidth=\"1250\" editorHeight=\"600\" analyzerRangeDb=\"48\"/>\r\n");
    Mutator mutator(0x5eed0003);
    for (int i = 0; i < kIterations / 3; ++i)
    {
        const auto input = mutator.mutate(seed);
        ASSERT_TRUE(settingsFile().getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE(settingsFile().replaceWithData(input.getData(), input.getSize()));
        processor.userState().loadGlobalSettings();
        ASSERT_TRUE(processor.userState().editorSize().scale >= 0.75f &&
                    processor.userState().editorSize().scale <= 1.5f)
            << i;
        ASSERT_TRUE(
            juce::Array<int>({850, 1000, 1250, 1500}).contains(processor.userState().editorSize().width))
            << i;
        ASSERT_TRUE(
            juce::Array<int>({450, 500, 600, 700}).contains(processor.userState().editorSize().height))
            << i;
        ASSERT_TRUE(juce::Array<int>({12, 24, 48}).contains(processor.userState().analyzerRangeDb())) << i;
    }
}

TEST(XmlGuardTest, RefusesOnlyWhatJuceCannotParseSafely)
{
    const auto safe = [](const juce::String& text)
    { return vantor::XmlGuard::isSafeToParse(text.toRawUTF8(), text.getNumBytesAsUTF8()); };

    juce::String deep, shallow;
    for (int i = 0; i < vantor::XmlGuard::maxDepth + 1; ++i)
        deep << "<a>";
    for (int i = 0; i < 1000; ++i)
        shallow << "<a x=\"<b>\"/><c><!-- <d> --><![CDATA[<e>]]></c>";

    EXPECT_FALSE(safe(deep));
    EXPECT_TRUE(safe(deep.fromFirstOccurrenceOf("<a>", false, false)));
    EXPECT_TRUE(safe(shallow));
    EXPECT_FALSE(safe("<?xml version=\"1.0\"?><!doctype a SYSTEM \"/etc/passwd\"><a>&x;</a>"));
    EXPECT_FALSE(safe("<a><!ENTITY x \"y\"></a>"));
    EXPECT_TRUE(
        safe("<?xml version=\"1.0\"?>\r\n<VantorPreset schemaVersion=\"2\"><Parameters/></VantorPreset>"));

    // Latin-1, and a lead byte at the very end (where JUCE's parser steps past the buffer),
    // as raw bytes: a juce::String may already have changed them.
    for (const auto* notUtf8 : {"<VantorPreset name=\"Caf\xe9\"/>", "<a>\xf0"})
        EXPECT_FALSE(vantor::XmlGuard::isSafeToParse(notUtf8, std::strlen(notUtf8))) << notUtf8;
    EXPECT_TRUE(safe(juce::String::fromUTF8("<VantorPreset name=\"Caf\xc3\xa9\"/>")));
    // Processing instructions: JUCE's parser never returns on one inside an element followed
    // by text. Only the declaration, first, is kept.
    for (const auto* instruction :
         {"<VantorPreset><Parameters><?x?>text</Parameters></VantorPreset>",
          "<?xml version=\"1.0\"?><?other?><VantorPreset/>", "<VantorPreset/><?after?>",
          "<?xml version=\"1.0\"?><a><b c=\"1\" d\"<?xml v\"?>x\"/>text</a>"})
        EXPECT_FALSE(safe(instruction)) << instruction;
    EXPECT_TRUE(safe(juce::String::fromUTF8("\xef\xbb\xbf \r\n<?xml version=\"1.0\"?>\r\n<VantorPreset/>")));
}

TEST(XmlGuardTest, ParsesTheBytesItScreened)
{
    const auto parse = [](const std::string& bytes)
    { return vantor::XmlGuard::parse(bytes.data(), bytes.size()) != nullptr; };

    EXPECT_TRUE(parse("\xef\xbb\xbf<?xml version=\"1.0\"?><VantorPreset name=\"Caf\xc3\xa9\"/>"));
    // Lead bytes that a juce::String made from them would hide from a screen of the string
    // (it reports fewer bytes than its parser then walks).
    EXPECT_FALSE(parse("<VantorPreset name=\"x\xf0\xf0\xf0\xf0r\"/>"));
    // UTF-16 with its byte order mark is decoded first, as JUCE reads text files.
    const std::string utf16{"\xff\xfe<\0a\0/\0>\0", 10};
    EXPECT_TRUE(parse(utf16));
    EXPECT_FALSE(parse(""));
}
