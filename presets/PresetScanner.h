#pragma once

#include <juce_core/juce_core.h>

#include <filesystem>
#include <vector>

namespace vantor
{
/** One preset found in the preset folder. */
struct PresetEntry
{
    juce::String relativePath; // below the preset folder, "/" separated
    juce::String name;         // the file name without its extension
};

/** Lists the preset folder depth-first: in each folder its sub-folders' presets
    first, then its own, each level in natural, case-sensitive name order. Hidden
    names, names that are not UTF-8, symbolic links and files without the exact
    ".pap" extension are skipped. */
class PresetScanner
{
public:
    static std::vector<PresetEntry> scan(const juce::File& root);

    /** Folders before files; otherwise natural, case-sensitive order of the names. */
    static bool pathLess(const std::filesystem::directory_entry& a,
                         const std::filesystem::directory_entry& b);

private:
    static void visit(const std::filesystem::path& folder, const std::filesystem::path& root,
                      std::vector<PresetEntry>& out);
};
} // namespace vantor
