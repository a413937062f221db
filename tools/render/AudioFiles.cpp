/*
 * Opens audio for reading and writes results so that a target file changes only at the last step.
 * Problems come back as ToolError values carrying the text for the user, not as exceptions.
 * Reading goes through one format manager, filled in the constructor, which also answers the
 * format lookups. Writing runs in a fixed order: create() opens a temporary file and its writer,
 * the caller feeds the writer, and commit() closes it and renames. Leaving before commit() drops
 * the temporary file. Plain bytes take the same route in a single call.
 */
#include "AudioFiles.h"

#include <filesystem>

namespace vantor::render
{
AudioFiles::AudioFiles() { manager.registerBasicFormats(); }

// Checks the path before trying to decode, so a folder, a missing file and a locked file each get
// their own message instead of the general format error further down.
std::variant<std::unique_ptr<juce::AudioFormatReader>, ToolError> AudioFiles::open(const juce::File& file,
                                                                                    const juce::String& role)
{
    const auto name = file.getFullPathName();
    if (file.isDirectory())
        return inputError("cannot read " + role + " \"" + name + "\": it is a folder");
    if (! file.existsAsFile())
        return inputError("cannot read " + role + " \"" + name + "\": no such file");
    if (! file.hasReadAccess())
        return inputError("cannot read " + role + " \"" + name + "\": permission denied");

    // The manager hands over a raw pointer that the caller owns, so it goes straight into a
    // unique_ptr and the early returns below release it.
    std::unique_ptr<juce::AudioFormatReader> reader(manager.createReaderFor(file));
    if (reader == nullptr)
        return inputError("cannot read " + role + " \"" + name + "\": not a WAV, AIFF or FLAC file");
    if (reader->numChannels < 1 || reader->numChannels > 2)
        return inputError(role + " \"" + name + "\" has " + juce::String(reader->numChannels)
                          + " channels; Vantor processes mono or stereo");
    // A length of zero passes; only a negative one is refused.
    if (reader->sampleRate <= 0.0 || reader->lengthInSamples < 0)
        return inputError("cannot read " + role + " \"" + name + "\": its header is damaged");
    return reader;
}

juce::AudioFormat* AudioFiles::formatOf(const juce::AudioFormatReader& reader)
{
    // A reader keeps its format's name but no pointer to the format, so the name is the link back.
    // The result belongs to the manager and is valid only while this AudioFiles lives.
    for (auto* format : manager)
        if (format->getFormatName() == reader.getFormatName())
            return format;
    return nullptr;
}

juce::AudioFormat* AudioFiles::formatFor(const juce::File& file)
{
    return manager.findFormatForFileExtension(file.getFileExtension());
}

juce::AudioFormat* AudioFiles::wavFormat() { return manager.findFormatForFileExtension(".wav"); }

MaybeError checkSidechainFits(const juce::AudioFormatReader& input, const juce::AudioFormatReader& sidechain)
{
    // Rates are doubles, so they are compared with a tiny tolerance instead of for equality.
    if (std::abs(sidechain.sampleRate - input.sampleRate) > 1.0e-6)
        return inputError("the sidechain runs at " + juce::String(sidechain.sampleRate, 0) + " Hz, INPUT at "
                          + juce::String(input.sampleRate, 0) + " Hz; they must match");
    if (sidechain.numChannels != input.numChannels)
        return inputError("the sidechain has " + juce::String(sidechain.numChannels) + " channel(s), INPUT "
                          + juce::String(input.numChannels) + "; they must match");
    // Comparing sample counts is meaningful only because the rates were matched above. A longer
    // sidechain is accepted: for an input of 480000 samples, 480001 passes and 479999 fails.
    if (sidechain.lengthInSamples < input.lengthInSamples)
        return inputError("the sidechain is shorter than INPUT (" + juce::String(sidechain.lengthInSamples)
                          + " < " + juce::String(input.lengthInSamples) + " samples)");
    return std::nullopt;
}

AudioFileLayout AudioFileLayout::of(const juce::AudioFormatReader& reader)
{
    return {reader.sampleRate, static_cast<int>(reader.numChannels), static_cast<int>(reader.bitsPerSample),
            reader.metadataValues};
}

// Member order matters: writer is declared after temporary, so it is destroyed first and closes
// its stream before the temporary file is deleted.
OutputAudioFile::OutputAudioFile(const juce::File& t)
    : target(t), temporary(t, juce::TemporaryFile::useHiddenFile)
{
}

std::variant<std::unique_ptr<OutputAudioFile>, ToolError> OutputAudioFile::create(juce::AudioFormat& format,
                                                                                  const juce::File& target,
                                                                                  const AudioFileLayout& layout)
{
    const auto name = target.getFullPathName();
    if (! target.getParentDirectory().isDirectory())
        return outputError("cannot write \"" + name + "\": its folder does not exist");

    // The constructor is private, so make_unique cannot reach it. From here on, each early return
    // destroys this object and its temporary file with it.
    std::unique_ptr<OutputAudioFile> file(new OutputAudioFile(target));
    auto stream = file->temporary.getFile().createOutputStream();
    if (stream == nullptr || ! stream->openedOk())
        return outputError("cannot write \"" + name + "\": " + (stream ? stream->getStatus().getErrorMessage()
                                                                      : juce::String("cannot create a file there")));

    // FLAC offers compression levels; take the one it calls its default.
    const int quality = juce::jmax(0, format.getQualityOptions().indexOf("5 (Default)"));
    // indexOf gives -1 for a format without that option, and jmax turns it into 0, the first or
    // only setting.
    file->writer.reset(format.createWriterFor(stream.get(), layout.sampleRate,
                                              static_cast<unsigned int>(layout.channels), layout.bitsPerSample,
                                              layout.metadata, quality));
    if (file->writer == nullptr)
        return outputError("cannot write \"" + name + "\": " + format.getFormatName() + " cannot hold "
                           + juce::String(layout.bitsPerSample) + "-bit audio at "
                           + juce::String(layout.sampleRate, 0) + " Hz");
    // Release only after the null check: when no writer is made, the stream still belongs to this
    // function and must be deleted here.
    stream.release(); // the writer owns it now
    return file;
}

// Call this once, after the last write. The writer is gone afterwards, so getWriter() must not be
// used again.
MaybeError OutputAudioFile::commit()
{
    writer.reset(); // writes the header and closes the stream
    if (! temporary.overwriteTargetFileWithTemporary())
        return outputError("cannot replace \"" + target.getFullPathName() + "\"");
    return std::nullopt;
}

MaybeError replaceFileAtomically(const juce::File& target, const juce::MemoryBlock& contents)
{
    const auto name = target.getFullPathName();
    if (! target.getParentDirectory().isDirectory())
        return outputError("cannot write \"" + name + "\": its folder does not exist");
    juce::TemporaryFile temporary(target, juce::TemporaryFile::useHiddenFile);
    if (! temporary.getFile().replaceWithData(contents.getData(), contents.getSize()))
        return outputError("cannot write \"" + name + "\"");
    if (! temporary.overwriteTargetFileWithTemporary())
        return outputError("cannot replace \"" + name + "\"");
    return std::nullopt;
}

bool isSameFile(const juce::File& a, const juce::File& b)
{
    // Equal paths settle it without touching the disk, so this also holds for a file that does not
    // exist yet.
    if (a == b)
        return true;
    std::error_code ec;
    // The error_code overload reports a missing file through ec instead of throwing, and any such
    // error counts as "not the same file".
    const bool same = std::filesystem::equivalent(a.getFullPathName().toStdString(),
                                                  b.getFullPathName().toStdString(), ec);
    return ! ec && same;
}
} // namespace vantor::render
