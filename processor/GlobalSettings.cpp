/*
 * Loads, checks and saves the editor and analyser settings. Loading judges each attribute by
 * itself, so one that is missing leaves its field as it was and the others still load. Saving
 * writes all four values together, and setAnalyzerRangeDb does so only when the range really
 * changes.
 */
#include "PluginProcessor.h"

#include "NumberText.h"
#include "XmlGuard.h"

#include <cmath>

// The machine-wide editor size, zoom and analyser range, shared by every instance
// through one small XML file.

namespace
{
const char* const kSettingsTag = "VantorSettings";

/** The analyser ranges the display offers; 9 and 36 were offered once. */
int normaliseAnalyzerRange(int db)
{
    if (db == 9)
        return 12;
    if (db == 36)
        return 48;
    // Any other value falls back to 24, so 18 gives 24.
    return db == 12 || db == 24 || db == 48 ? db : 24;
}

/** The height that goes with each editor width, or 0 for a width we do not offer. */
int heightForWidth(int width)
{
    switch (width)
    {
        case 850: return 450;
        case 1000: return 500;
        case 1250: return 600;
        case 1500: return 700;
        default: return 0;
    }
}

// These must stay the same heights that heightForWidth gives.
bool isEditorHeight(int height) { return height == 450 || height == 500 || height == 600 || height == 700; }
} // namespace

juce::File VantorProcessor::globalSettingsFile() const
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Brenlow")
        .getChildFile("Vantor")
        .getChildFile("settings.xml");
}

void VantorProcessor::loadGlobalSettings()
{
    const auto file = globalSettingsFile();
    if (! file.existsAsFile())
        return;

    const auto xml = vantor::XmlGuard::parse(file.loadFileAsString());
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase(kSettingsTag))
        return;

    if (xml->hasAttribute("editorScale"))
    {
        auto scale = vantor::parseWholeNumber(xml->getStringAttribute("editorScale")).value_or(1.0);
        // Tested before the limit because jlimit lets a NaN through: both of its comparisons are
        // false. A scale of 2.0 becomes 1.5.
        if (std::isnan(scale))
            scale = 1.0;
        editorScale = static_cast<float>(juce::jlimit(0.75, 1.5, scale));
    }

    const bool hasHeight = xml->hasAttribute("editorHeight");
    if (xml->hasAttribute("editorWidth"))
    {
        const int width = xml->getIntAttribute("editorWidth");
        // A width that isn't offered is ignored. Without a stored height, 1250 also sets the
        // height to 600; with one, the height is left to the check below.
        if (const int height = heightForWidth(width); height != 0)
        {
            editorWidth = width;
            if (! hasHeight)
                editorHeight = height;
        }
    }
    if (hasHeight)
    {
        const int height = xml->getIntAttribute("editorHeight");
        if (isEditorHeight(height))
            editorHeight = height;
    }

    if (xml->hasAttribute("analyzerRangeDb"))
        analyzerRangeDb = normaliseAnalyzerRange(xml->getIntAttribute("analyzerRangeDb"));
}

void VantorProcessor::saveGlobalSettings()
{
    const auto file = globalSettingsFile();
    // On a first run the folders may not exist yet.
    file.getParentDirectory().createDirectory();

    juce::XmlElement settings(kSettingsTag);
    settings.setAttribute("editorScale", static_cast<double>(editorScale));
    settings.setAttribute("editorWidth", editorWidth);
    settings.setAttribute("editorHeight", editorHeight);
    settings.setAttribute("analyzerRangeDb", analyzerRangeDb);
    settings.writeTo(file);
}

void VantorProcessor::setAnalyzerRangeDb(int db)
{
    const int normalised = normaliseAnalyzerRange(db);
    // Compared after normalising, so asking for 9 while 12 is in force writes nothing.
    if (normalised == analyzerRangeDb)
        return;
    analyzerRangeDb = normalised;
    saveGlobalSettings();
}
