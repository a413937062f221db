/*
 * Moves parameter values between the processor and preset files below one root folder. Reading,
 * writing and existence checks first resolve their relative path in fileFor, which answers an
 * empty File for one it refuses. load reads the whole document before it sets a parameter;
 * writeFactoryPreset lays a bank row over the defaults and hands the result to write. The band
 * mask is not among the parameter values, so it travels beside them and reaches its owner through
 * the membership delegate.
 */
#include "PresetStore.h"

#include "FactoryPresetBank.h"
#include "PresetDocument.h"
#include "PresetMessages.h"
#include "WellFormedUtf8.h"
#include "XmlGuard.h"

#include <filesystem>
#include <system_error>

namespace vantor
{
namespace fs = std::filesystem;

PresetStore::PresetStore(juce::AudioProcessor& p, juce::File presetRoot, MembershipDelegate delegate)
    : processor(p), root(std::move(presetRoot)), membership(std::move(delegate))
{
}

juce::File PresetStore::defaultFolder()
{
    return juce::File::getSpecialLocation(juce::File::userDocumentsDirectory)
        .getChildFile("Brenlow")
        .getChildFile("Presets")
        .getChildFile("Vantor");
}

int PresetStore::currentMaskOrDefault() const
{
    return membership.currentMask ? membership.currentMask() : membership.defaultMask;
}

// Maps a relative path to a file below root, or to an empty File. "Bass/Tight DI.pap" can pass;
// "../x.pap" and "Bass/.x.pap" fail because a component starts with a dot, and "Bass/x.PAP"
// because the extension is compared exactly. The file need not exist, so write can use this for a
// new preset.
juce::File PresetStore::fileFor(const juce::String& relativePath) const
{
    if (relativePath.isEmpty() || !isWellFormedUtf8(relativePath))
        return {};

    const fs::path path(relativePath.toStdString());
    if (path.has_root_directory() || path.has_root_name() || path.extension() != ".pap")
        return {};

    fs::path running(root.getFullPathName().toStdString());
    for (const auto& component : path)
    {
        const auto name = component.string();
        if (!name.empty() && name.front() == '.')
            return {};
        // The path is checked as it grows, so a linked folder in the middle is refused too. A
        // component that does not exist yet is no symlink and passes.
        running /= component;
        std::error_code ec;
        if (fs::is_symlink(fs::symlink_status(running, ec)))
            return {};
    }

    // JUCE reads a leading "~" as the home folder, so check where the path really lands.
    const auto file = root.getChildFile(relativePath);
    return file.isAChildOf(root) ? file : juce::File();
}

// Leaves out bypass, so a preset neither stores nor changes it.
std::vector<juce::RangedAudioParameter*> PresetStore::storedParameters() const
{
    std::vector<juce::RangedAudioParameter*> parameters;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            if (ranged->getParameterID() != "bypass")
                parameters.push_back(ranged);
    return parameters;
}

ValueMap PresetStore::currentOrDefaultValues(bool current) const
{
    ValueMap values;
    for (auto* parameter : storedParameters())
        values[parameter->getParameterID()] = current ? parameter->getValue() : parameter->getDefaultValue();
    return values;
}

juce::Result PresetStore::write(const juce::String& relativePath, const ValueMap& values, int bandMask) const
{
    using namespace presetMessages;
    const auto file = fileFor(relativePath);
    if (file == juce::File())
        return juce::Result::fail(invalidPath);
    if (!file.getParentDirectory().createDirectory().wasOk())
        return juce::Result::fail(cannotCreateFolder);

    const auto text = PresetDocument::toText(*PresetDocument::create(values, bandMask));

    // A hidden temporary name keeps a file left behind by a crash out of the listing.
    juce::TemporaryFile temporary(file, juce::TemporaryFile::useHiddenFile);
    auto result = juce::Result::ok();
    if (!temporary.getFile().replaceWithText(text, false, false, "\r\n"))
        result = juce::Result::fail(cannotWriteTemporary);
    else if (!temporary.overwriteTargetFileWithTemporary())
        result = juce::Result::fail(cannotReplace);

    // After a successful replace the temporary has already become the target and nothing is left
    // to delete; after a failure this removes what was written.
    temporary.deleteTemporaryFile();
    return result;
}

juce::Result PresetStore::read(const juce::String& relativePath, ValueMap& values, int& bandMask) const
{
    const auto file = fileFor(relativePath);
    if (file == juce::File() || !file.existsAsFile())
        return juce::Result::fail(presetMessages::missingFile);

    const auto document = XmlGuard::parseFile(file);
    // bandMask serves as its own fallback: defaultMask is taken by value, so a document without a
    // mask leaves the caller's number in place.
    return PresetDocument::parse(document.get(), values, bandMask, bandMask);
}

bool PresetStore::exists(const juce::String& relativePath) const
{
    const auto file = fileFor(relativePath);
    return file != juce::File() && file.existsAsFile();
}

std::vector<PresetStore::Entry> PresetStore::scan() const
{
    return PresetScanner::scan(root);
}

juce::Result PresetStore::load(const juce::String& relativePath)
{
    ValueMap values;
    int mask = membership.defaultMask;
    // Reading finishes before the processor is touched, so a file that fails changes no parameter.
    const auto result = read(relativePath, values, mask);
    if (result.failed())
        return result;

    // Goes by the processor's parameters, not the file's: one missing from the file returns to its
    // default, and ids in the file that match none are ignored.
    for (auto* parameter : storedParameters())
    {
        const auto found = values.find(parameter->getParameterID());
        parameter->setValueNotifyingHost(found != values.end() ? found->second
                                                               : parameter->getDefaultValue());
    }
    if (membership.applyMask)
        membership.applyMask(mask);
    return juce::Result::ok();
}

juce::Result PresetStore::writeFactoryPreset(const FactoryPresetDefinition& definition, bool overwrite) const
{
    const auto path =
        juce::String::fromUTF8(definition.path.data(), static_cast<int>(definition.path.size()));
    if (!overwrite && exists(path))
        return juce::Result::ok();

    // Starts from the defaults, not the current settings, so the file does not depend on the
    // processor's state at the time.
    auto values = currentOrDefaultValues(false);
    const auto parameters = storedParameters();
    for (const auto& preset : definition.values)
    {
        const auto id = juce::String::fromUTF8(preset.id.data(), static_cast<int>(preset.id.size()));
        for (auto* parameter : parameters)
        {
            if (parameter->getParameterID() == id)
            {
                // The bank holds plain units but a preset stores 0..1: on a linear range of 0 to
                // 10, 2.5 becomes 0.25.
                values[id] = parameter->convertTo0to1(preset.value);
                break;
            }
        }
    }
    return write(path, values, definition.scBandMask);
}
} // namespace vantor
