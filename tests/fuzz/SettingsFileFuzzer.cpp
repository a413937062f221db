#include "FuzzProcessor.h"

// The machine-wide settings file, which any instance (or the user) may have written.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto& p = vantor::fuzz::processor();
    const auto file = p.globalSettingsFile();
    file.getParentDirectory().createDirectory();
    file.replaceWithData(data, size);
    p.loadGlobalSettings();
    p.saveGlobalSettings();
    p.loadGlobalSettings();
    return 0;
}
