#pragma once

#include "ToolError.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <variant>

namespace vantor::render
{
/** The formats the tool reads and writes: WAV, AIFF and FLAC. */
class AudioFiles
{
public:
    AudioFiles();

    /** A reader for a mono or stereo file; role names the file in messages ("INPUT"). */
    std::variant<std::unique_ptr<juce::AudioFormatReader>, ToolError> open(const juce::File& file,
                                                                           const juce::String& role);

    /** The format a reader decodes. */
    juce::AudioFormat* formatOf(const juce::AudioFormatReader& reader);

    /** The format a file name asks for by its extension, or null. */
    juce::AudioFormat* formatFor(const juce::File& file);

    juce::AudioFormat* wavFormat();

private:
    juce::AudioFormatManager manager;
};

/** A key must fit the input it keys: same rate and channels, and at least as long. */
MaybeError checkSidechainFits(const juce::AudioFormatReader& input, const juce::AudioFormatReader& sidechain);

/** How an output file is laid out. */
struct AudioFileLayout
{
    double sampleRate = 48000.0;
    int channels = 2;
    int bitsPerSample = 24;
    juce::StringPairArray metadata;

    static AudioFileLayout of(const juce::AudioFormatReader& reader);
};

/** An audio file written beside its target under a hidden temporary name and moved
    into place by commit(), so the target is replaced whole or not at all. Without
    commit the temporary file is deleted. */
class OutputAudioFile
{
public:
    static std::variant<std::unique_ptr<OutputAudioFile>, ToolError> create(juce::AudioFormat& format,
                                                                           const juce::File& target,
                                                                           const AudioFileLayout& layout);

    juce::AudioFormatWriter& getWriter() { return *writer; }

    /** Finishes the file (header, trailer) and renames it to the target. */
    MaybeError commit();

private:
    explicit OutputAudioFile(const juce::File& target);

    juce::File target;
    juce::TemporaryFile temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
};

/** Writes text or an image's bytes beside target and renames it into place. */
MaybeError replaceFileAtomically(const juce::File& target, const juce::MemoryBlock& contents);

/** True when both names reach the same file (links and "..", too). */
bool isSameFile(const juce::File& a, const juce::File& b);
} // namespace vantor::render
