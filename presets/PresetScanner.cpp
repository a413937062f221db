#include "PresetScanner.h"

#include "WellFormedUtf8.h"

#include <algorithm>
#include <system_error>

namespace vantor
{
namespace fs = std::filesystem;

namespace
{
juce::String toJuce(const fs::path& p)
{
    return juce::String::fromUTF8(p.generic_u8string().c_str());
}

bool isDirectory(const fs::directory_entry& entry)
{
    std::error_code ec;
    return entry.is_directory(ec);
}

bool isListed(const fs::directory_entry& entry)
{
    const auto name = entry.path().filename().string();
    if (name.empty() || name.front() == '.')
        return false;
    // A name that is not UTF-8 can be neither shown nor addressed again by its path.
    if (!isWellFormedUtf8(name.data(), name.size()))
        return false;

    std::error_code ec;
    if (entry.is_symlink(ec) || ec)
        return false;
    if (isDirectory(entry))
        return true;
    return entry.is_regular_file(ec) && entry.path().extension() == ".pap";
}
} // namespace

bool PresetScanner::pathLess(const fs::directory_entry& a, const fs::directory_entry& b)
{
    const bool folderA = isDirectory(a);
    const bool folderB = isDirectory(b);
    if (folderA != folderB)
        return folderA;

    const auto nameA = toJuce(a.path().filename());
    const auto nameB = toJuce(b.path().filename());
    const int order = nameA.compareNatural(nameB, true);
    if (order != 0)
        return order < 0;
    // Names the natural order calls equal (e.g. "a01" and "a1") still need a fixed order.
    return nameA < nameB;
}

std::vector<PresetEntry> PresetScanner::scan(const juce::File& root)
{
    std::vector<PresetEntry> entries;
    if (!root.isDirectory())
        return entries;

    const fs::path rootPath(root.getFullPathName().toStdString());
    visit(rootPath, rootPath, entries);
    return entries;
}

void PresetScanner::visit(const fs::path& folder, const fs::path& root, std::vector<PresetEntry>& out)
{
    std::vector<fs::directory_entry> kept;
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
        if (isListed(*it))
            kept.push_back(*it);

    // A stable merge sort stays in bounds even if the natural order were not a strict
    // weak order for some odd pair of names.
    std::stable_sort(kept.begin(), kept.end(), pathLess);

    for (const auto& entry : kept)
    {
        if (isDirectory(entry))
        {
            visit(entry.path(), root, out);
            continue;
        }
        out.push_back({toJuce(entry.path().lexically_relative(root)), toJuce(entry.path().stem())});
    }
}
} // namespace vantor
