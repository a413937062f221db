/*
 * Pins down the saved project state: a binary envelope around an XML document that holds the
 * parameters, two A/B slots, the preset and the editor records. Tests save a processor, often edit
 * the parsed XML, pack it again and restore it, then look at the user state or save once more. The
 * fixture's processor exists before a test body runs, so a settings file written there reaches it
 * only through a later load. An accepted block empties the undo history, while a refused one
 * leaves state and history alone.
 */
#include "PresetTestFixture.h"
#include "ProcessorTestHelpers.h"

#include <cstring>

namespace
{
using vantor::test::setParameter;

class StateFormat : public vantor::test::FreshUserFolders
{
protected:
    static juce::MemoryBlock save(VantorProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation(block);
        return block;
    }

    // Parses a fresh save into a tree that the caller owns, so editing it does not touch the
    // processor. Edits take effect only once they have gone through envelope() and restore().
    static std::unique_ptr<juce::XmlElement> document(VantorProcessor& p)
    {
        const auto block = save(p);
        return juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
    }

    // Adds the same kind of header as a real save, so an edited document is judged by its content
    // and not turned away for its envelope.
    static juce::MemoryBlock envelope(const juce::XmlElement& xml)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary(xml, block);
        return block;
    }

    static void restore(VantorProcessor& p, const juce::MemoryBlock& block)
    {
        p.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    }

    VantorProcessor processor;
};
} // namespace

TEST_F(StateFormat, AFreshInstanceWritesTheDocumentAttributeForAttribute)
{
    const auto block = save(processor);
    const auto* bytes = static_cast<const unsigned char*>(block.getData());
    // Four bytes of magic, four of length and a closing zero surround the text, so n bytes of XML
    // make a block of n + 9. Stopping here on a short block also keeps the reads below within
    // bounds.
    ASSERT_GT(block.getSize(), 9u);
    EXPECT_EQ(std::memcmp(bytes, "VC2!", 4), 0);
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes + 4), block.getSize() - 9);
    EXPECT_EQ(bytes[block.getSize() - 1], 0);
    // No length is passed, so the string ends at the block's closing zero.
    const juce::String text(juce::CharPointer_UTF8(reinterpret_cast<const char*>(bytes + 8)));
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE(text.containsAnyOf("\r\n"));

    const auto xml = document(processor);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "PARAMETERS");
    EXPECT_EQ(xml->getStringAttribute("scBandMask"), "3");
    // Counted from the end, so the number of entries before the AB record does not matter.
    EXPECT_EQ(xml->getChildElement(xml->getNumChildElements() - 4)->getTagName(), "AB");

    const auto* ab = xml->getChildByName("AB");
    EXPECT_EQ(ab->getStringAttribute("slotB"), "0");
    for (const auto* slotName : {"slot0", "slot1"})
    {
        const auto* slot = ab->getChildByName(slotName);
        ASSERT_NE(slot, nullptr) << slotName;
        ASSERT_EQ(slot->getNumAttributes(), 67 + 1)
            << "all but lookahead, oversampling, bypass; then the mask";
        // The mask comes last whatever its name, so it is left out of the order check. With 68
        // attributes i stops at 65, which compares 65 with 66, the last parameter.
        for (int i = 0; i + 2 < slot->getNumAttributes(); ++i)
            EXPECT_LT(slot->getAttributeName(i).compare(slot->getAttributeName(i + 1)), 0) << "ascending ids";
        EXPECT_EQ(slot->getAttributeName(67), "scBandMask");
        EXPECT_EQ(slot->getStringAttribute("scBandMask"), "3");
        for (const auto* absent : {"lookahead", "oversampling", "bypass"})
            EXPECT_FALSE(slot->hasAttribute(absent)) << absent;
    }

    const auto* preset = xml->getChildByName("Preset");
    EXPECT_EQ(preset->getStringAttribute("name"), "Default");
    EXPECT_EQ(preset->getStringAttribute("path"), "Default.pap");
    EXPECT_EQ(preset->getStringAttribute("dirty"), "0");
    EXPECT_EQ(xml->getChildByName("AnalyzerUi")->getStringAttribute("rangeDb"), "24");
    const auto* editor = xml->getChildByName("EditorUi");
    EXPECT_EQ(editor->getStringAttribute("scale"), "1.0");
    EXPECT_EQ(editor->getStringAttribute("width"), "1000");
    EXPECT_EQ(editor->getStringAttribute("height"), "500");
    EXPECT_EQ(xml->getChildElement(xml->getNumChildElements() - 1)->getTagName(), "EditorUi");
}

TEST_F(StateFormat, ARoundTripRestoresEverythingIntoASecondInstance)
{
    setParameter(processor, "startThreshold", -27.5f);
    setParameter(processor, "stageCount", 5.0f);
    // 0x15 sets bits 0, 2 and 4, and 0x2A below sets bits 1, 3 and 5. The two share no bit, so
    // mixing up the slot's mask with the live one could not go unnoticed.
    processor.userState().setScBandMask(0x15);
    processor.userState().abSelect(true); // slot A keeps 0x15
    setParameter(processor, "endMix", 0.4f);
    processor.userState().setScBandMask(0x2A);
    // Comes after the parameter changes, so the dirty flag is the one given here. The name is not
    // passed: "Mine" is the path without folder and extension.
    processor.userState().setCurrentPreset("Mixbus/Mine.pap", true);

    VantorProcessor second;
    restore(second, save(processor));

    // Parameters are compared as a whole, so one that gets lost on the way fails the test even if
    // it was not set above.
    EXPECT_EQ(second.userState().captureHistoryState().parameters,
              processor.userState().captureHistoryState().parameters);
    EXPECT_EQ(second.userState().slotValues(), processor.userState().slotValues());
    EXPECT_EQ(second.userState().slotBandMasks(), processor.userState().slotBandMasks());
    EXPECT_EQ(second.userState().isSlotBActive(), processor.userState().isSlotBActive());
    EXPECT_EQ(second.userState().slotBandMasks()[0], 0x15);
    EXPECT_EQ(second.userState().scBandMask(), 0x2A);
    EXPECT_EQ(second.userState().currentPreset().name, "Mine");
    EXPECT_EQ(second.userState().currentPreset().path, "Mixbus/Mine.pap");
    EXPECT_TRUE(second.userState().isPresetDirty());
}

TEST_F(StateFormat, RestoringKeepsTheStoredDirtyFlagAndEmptiesTheHistory)
{
    setParameter(processor, "startThreshold", -40.0f);
    // Undoing a finished edit leaves something to redo, so the history is not empty when the
    // restore at the end has to clear it.
    processor.userState().beginUiEdit();
    setParameter(processor, "endThreshold", -40.0f);
    processor.userState().endUiEdit();
    processor.userState().undoUiEdit();
    ASSERT_TRUE(processor.userState().history().canRedo());

    // The parameter changes above may have marked the preset dirty. Clearing the flag by hand
    // gives a state whose stored flag disagrees with its moved parameters.
    processor.userState().setPresetDirty(false);
    const auto block = save(processor);
    VantorProcessor second;
    restore(second, block);
    EXPECT_FLOAT_EQ(plain(second, "startThreshold"), -40.0f);
    EXPECT_FALSE(second.userState().isPresetDirty()) << "stored 0, although restoring moved parameters";

    restore(processor, block); // even the same state
    EXPECT_FALSE(processor.userState().history().canUndo());
    EXPECT_FALSE(processor.userState().history().canRedo());
}

TEST_F(StateFormat, MasksPresetDefaultsAndMissingSlots)
{
    const auto xml = document(processor);
    // 255 has bits beyond the six bands. The live mask is cut on restore, 255 & 63 = 63, but the
    // slot keeps 255 until it is selected.
    xml->setAttribute("scBandMask", 255);
    xml->getChildByName("AB")->getChildByName("slot1")->setAttribute("scBandMask", 255);
    xml->removeChildElement(xml->getChildByName("Preset"), true);

    // Moves away from the default preset first; otherwise the checks below would also pass if a
    // missing Preset record were simply ignored.
    processor.userState().setCurrentPreset("Elsewhere.pap", false);
    restore(processor, envelope(*xml));
    EXPECT_EQ(processor.userState().scBandMask(), 63);
    EXPECT_EQ(processor.userState().slotBandMasks()[1], 255) << "stored unmasked";
    EXPECT_EQ(processor.userState().currentPreset().name, "Default");
    EXPECT_EQ(processor.userState().currentPreset().path, "Default.pap");
    EXPECT_FALSE(processor.userState().isPresetDirty());

    // Sets the live mask to something other than 63, so the value after the switch can only come
    // from slot B's stored 255.
    processor.userState().setScBandMask(1);
    processor.userState().abSelect(true);
    EXPECT_EQ(processor.userState().scBandMask(), 63) << "masked when the slot is selected";

    // Without "AB" the slots stay as they are.
    const auto slotsBefore = processor.userState().slotValues();
    xml->removeChildElement(xml->getChildByName("AB"), true);
    restore(processor, envelope(*xml));
    EXPECT_EQ(processor.userState().slotValues(), slotsBefore);
    EXPECT_TRUE(processor.userState().isSlotBActive());
}

TEST_F(StateFormat, TheSettingsFileNotTheProjectDecidesTheEditorRecords)
{
    // The processor was built before this file existed, so restore itself must read the settings
    // again. The document disagrees with the file on width and range, and its height and scale are
    // not used either: 600 follows from the width 1250, and 1.0 is the default scale.
    writeFile(settingsFile(), "<VantorSettings editorWidth=\"1250\" analyzerRangeDb=\"48\"/>");
    const auto xml = document(processor);
    auto* editor = xml->getChildByName("EditorUi");
    editor->setAttribute("width", 1500);
    editor->setAttribute("height", 700);
    editor->setAttribute("scale", 1.5);
    xml->getChildByName("AnalyzerUi")->setAttribute("rangeDb", 12);

    restore(processor, envelope(*xml));
    EXPECT_EQ(processor.userState().editorSize().width, 1250);
    EXPECT_EQ(processor.userState().editorSize().height, 600);
    EXPECT_FLOAT_EQ(processor.userState().editorSize().scale, 1.0f);
    EXPECT_EQ(processor.userState().analyzerRangeDb(), 48);
}

TEST_F(StateFormat, ARootNameInOtherLetterCaseIsAccepted)
{
    auto xml = document(processor);
    xml->setTagName("parameters");
    // A changed value shows that the document was really applied. Without it, a root refused for
    // its letter case would look just like an accepted one.
    for (auto* param : xml->getChildWithTagNameIterator("PARAM"))
        if (param->getStringAttribute("id") == "startThreshold")
            param->setAttribute("value", -12.0);

    restore(processor, envelope(*xml));
    EXPECT_FLOAT_EQ(plain(processor, "startThreshold"), -12.0f);
    EXPECT_EQ(document(processor)->getTagName(), "PARAMETERS");
}

TEST_F(StateFormat, ANonFiniteValueFallsBackToTheDefault)
{
    // -30 differs from the default of -16, so the test can tell falling back to the default from
    // keeping the current value.
    setParameter(processor, "startThreshold", -30.0f);
    auto xml = document(processor);
    for (auto* param : xml->getChildWithTagNameIterator("PARAM"))
        if (param->getStringAttribute("id") == "startThreshold")
            param->setAttribute("value", "nan");
    xml->getChildByName("AB")->getChildByName("slot1")->setAttribute("endRatio", "inf");

    restore(processor, envelope(*xml));
    EXPECT_FLOAT_EQ(plain(processor, "startThreshold"), -16.0f);
    // In a slot the bad value is dropped and leaves no entry, unlike the live parameter, which
    // gets its default.
    EXPECT_EQ(processor.userState().slotValues()[1].count("endRatio"), 0u);
}

TEST_F(StateFormat, BadBlocksChangeNothing)
{
    setParameter(processor, "startThreshold", -30.0f);
    // Leaves an undo entry behind. An accepted restore empties the history, so finding the entry
    // afterwards shows that the block was refused before that step, even where the saved bytes are
    // equal.
    processor.userState().beginUiEdit();
    processor.userState().endUiEdit();
    const auto before = save(processor);

    juce::XmlElement foreign("SOMETHING");
    auto wrongMagic = before;
    static_cast<char*>(wrongMagic.getData())[0] = 'X';
    const auto* deepNest = "<PARAMETERS>" /* nested far deeper than any state of ours */;
    // Built in one go: appending to a juce::String copies it every time.
    const auto deep = juce::String(deepNest) + juce::String::repeatedString("<a>", 100000);
    juce::MemoryBlock deepBlock;
    {
        // The inner scope matters: the stream may reserve more than it has written, and its
        // destructor trims the block to the real size.
        juce::MemoryOutputStream out(deepBlock, false);
        // Written in little-endian order these are the bytes of "VC2!", so the block has a valid
        // header and the text itself has to be the reason for refusal.
        out.writeInt(0x21324356);
        out.writeInt(static_cast<int>(deep.getNumBytesAsUTF8()));
        out << deep;
        out.writeByte(0);
    }
    // The entity refers to itself, so expanding it would never come to an end.
    const juce::String doctype =
        "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"&a;\">]><PARAMETERS scBandMask=\"&a;\"/>";
    juce::MemoryBlock doctypeBlock;
    {
        juce::MemoryOutputStream out(doctypeBlock, false);
        out.writeInt(0x21324356);
        out.writeInt(static_cast<int>(doctype.getNumBytesAsUTF8()));
        out << doctype;
        out.writeByte(0);
    }

    // "eight bytes" holds the magic and the length but no text. "not xml" has a correct envelope,
    // 4 + 4 + 5 + 1 = 14 bytes with a stated length of 5, so only its content is wrong.
    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases{
        {"empty", {}},
        {"eight bytes", juce::MemoryBlock(before.getData(), 8)},
        {"wrong magic", wrongMagic},
        {"not xml", juce::MemoryBlock("VC2!\x05\0\0\0hello\0", 14)},
        {"foreign root", envelope(foreign)},
        {"deep nesting", deepBlock},
        {"document type", doctypeBlock},
    };
    for (const auto& [name, block] : cases)
    {
        restore(processor, block);
        // Comparing whole saves covers parameters, slots, preset and editor records at once. The
        // cases share one processor, so a change let through by one would also show in those after
        // it.
        EXPECT_EQ(save(processor), before) << name;
        EXPECT_TRUE(processor.userState().history().canUndo()) << name;
    }
}
