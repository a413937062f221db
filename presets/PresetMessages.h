/*
 * Gathers the user-facing preset texts as inline constants shared by the files that include it;
 * PresetDocument::parse and PresetStore hand them back inside a failed juce::Result.
 */
#pragma once

namespace vantor::presetMessages
{
// Shown to the user verbatim, so they are worded for the user, not for us.
inline constexpr const char* invalidPath = "Invalid preset path.";
inline constexpr const char* cannotCreateFolder = "Could not create the preset folder.";
inline constexpr const char* cannotWriteTemporary = "Could not write the temporary preset file.";
inline constexpr const char* cannotReplace = "Could not replace the preset file.";
// Also the answer when PresetStore::read gets a path that fileFor refuses.
inline constexpr const char* missingFile = "The preset file no longer exists.";
inline constexpr const char* notAPreset = "This is not a valid Vantor preset.";
// Covers a missing schemaVersion as well as one other than 1 or 2.
inline constexpr const char* incompatibleVersion =
    "This preset was created by an incompatible Vantor version.";
inline constexpr const char* noParameterData = "The preset contains no parameter data.";
inline constexpr const char* invalidParameterData = "The preset contains invalid parameter data.";
inline constexpr const char* noPresetsFound = "No presets were found.";
} // namespace vantor::presetMessages
