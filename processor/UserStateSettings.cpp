/*
 * Reads, checks and writes the editor size, zoom and analyser range that outlive a single project.
 * Loading accepts each attribute separately and keeps the present value for one that is absent.
 * The setters compare with the stored fields under the lock, release it, and then save if
 * something changed. File access stays outside the lock in both directions, so other threads wait
 * just for short field copies.
 */
#include "UserState.h"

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
    // The two former ranges move up to the next one offered; any other unknown value, such as 0 or
    // 30, falls back to 24.
    if (db == 9)
        return 12;
    if (db == 36)
        return 48;
    return db == 12 || db == 24 || db == 48 ? db : 24;
}

/** The height that goes with each editor width, or 0 for a width we do not offer. */
int heightForWidth(int width)
{
    // The nonzero results are the accepted width and height pairs; 0 doubles as the rejection
    // signal for loadGlobalSettings().
    switch (width)
    {
    case 850:
        return 450;
    case 1000:
        return 500;
    case 1250:
        return 600;
    case 1500:
        return 700;
    default:
        return 0;
    }
}

bool isEditorHeight(int height)
{
    // Checked without regard to the width, so a stored 1500 by 450 is accepted.
    return height == 450 || height == 500 || height == 600 || height == 700;
}
} // namespace

void UserState::loadGlobalSettings()
{
    if (!settingsFile.existsAsFile())
        return;

    // Parsed before the lock is taken. A file that fails to parse or has another root tag changes
    // nothing.
    const auto xml = vantor::XmlGuard::parseFile(settingsFile);
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase(kSettingsTag))
        return;

    const juce::ScopedLock scope(lock);

    if (xml->hasAttribute("editorScale"))
    {
        auto scale = vantor::parseWholeNumber(xml->getStringAttribute("editorScale")).value_or(1.0);
        // jlimit() would let a NaN through, because every comparison with it is false, so it is
        // replaced first. Text that does not parse has already become 1.0.
        if (std::isnan(scale))
            scale = 1.0;
        editor.scale = static_cast<float>(juce::jlimit(0.75, 1.5, scale));
    }

    const bool hasHeight = xml->hasAttribute("editorHeight");
    if (xml->hasAttribute("editorWidth"))
    {
        // Text that is not a number reads as 0, which is no offered width, so the remembered size
        // stays.
        const int width = xml->getIntAttribute("editorWidth");
        if (const int height = heightForWidth(width); height != 0)
        {
            editor.width = width;
            // A file with a width but no height gets the matching one: 1250 brings 600. With a
            // height present, the check below decides instead.
            if (!hasHeight)
                editor.height = height;
        }
    }
    if (hasHeight)
    {
        const int height = xml->getIntAttribute("editorHeight");
        if (isEditorHeight(height))
            editor.height = height;
    }

    if (xml->hasAttribute("analyzerRangeDb"))
        rangeDb = normaliseAnalyzerRange(xml->getIntAttribute("analyzerRangeDb"));
}

void UserState::saveGlobalSettings()
{
    juce::XmlElement settings(kSettingsTag);
    {
        // The fields are copied into the XML element under the lock, and the file is written after
        // its release.
        const juce::ScopedLock scope(lock);
        settings.setAttribute("editorScale", static_cast<double>(editor.scale));
        settings.setAttribute("editorWidth", editor.width);
        settings.setAttribute("editorHeight", editor.height);
        settings.setAttribute("analyzerRangeDb", rangeDb);
    }
    // The settings folder may not exist yet on the first save.
    settingsFile.getParentDirectory().createDirectory();
    settings.writeTo(settingsFile);
}

int UserState::analyzerRangeDb() const
{
    const juce::ScopedLock scope(lock);
    return rangeDb;
}

void UserState::setAnalyzerRangeDb(int db)
{
    // Normalised before the comparison, so asking for 9 while the range is 12 neither changes the
    // field nor writes the file.
    const int normalised = normaliseAnalyzerRange(db);
    {
        const juce::ScopedLock scope(lock);
        if (normalised == rangeDb)
            return;
        rangeDb = normalised;
    }
    // Called after the scope above has closed, so the lock is not held during the file write.
    saveGlobalSettings();
}

UserState::EditorSize UserState::editorSize() const
{
    const juce::ScopedLock scope(lock);
    return editor;
}

void UserState::rememberEditorSize(int width, int height, float scale)
{
    // Clamped before comparing, so repeated requests for 2.0 while the zoom is already 1.5 are no
    // change.
    scale = juce::jlimit(0.75f, 1.5f, scale);
    bool widthChanged = false, heightChanged = false, scaleChanged = false;
    {
        const juce::ScopedLock scope(lock);
        widthChanged = width != editor.width;
        heightChanged = height != editor.height;
        // Compared with the stored zoom, not the last request, so small steps add up: from 1.0,
        // 1.0005 is ignored but 1.002 is stored.
        scaleChanged = std::abs(scale - editor.scale) > 0.001f;
        if (widthChanged)
            editor.width = width;
        if (heightChanged)
            editor.height = height;
        if (scaleChanged)
            editor.scale = scale;
    }
    // One write per changed value, as each would be stored on its own.
    for (const bool changed : {widthChanged, heightChanged, scaleChanged})
        if (changed)
            saveGlobalSettings();
}
