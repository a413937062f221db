#include "FuzzProcessor.h"

// The machine-wide settings file, which any instance (or the user) may have written.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto& user = vantor::fuzz::processor().userState();
    const auto file = user.globalSettingsFile();
    file.getParentDirectory().createDirectory();
    file.replaceWithData(data, size);
    user.loadGlobalSettings();
    user.saveGlobalSettings();
    user.loadGlobalSettings();
    return 0;
}
