#pragma once

#include <string_view>
#include <vector>

namespace vantor
{
/** One parameter of a factory preset, in plain units (choice index for choices). */
struct FactoryPresetValue
{
    std::string_view id;
    float value;
};

/** A factory preset compiled into the plug-in; parameters it does not name are
    written at their defaults. */
struct FactoryPresetDefinition
{
    std::string_view path; // relative preset path, "/" separated
    std::vector<FactoryPresetValue> values;
    int scBandMask;
};

/** The 41 factory presets, built once on first use. */
const std::vector<FactoryPresetDefinition>& factoryPresetBank();
} // namespace vantor
