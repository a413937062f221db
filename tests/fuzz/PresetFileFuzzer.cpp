#include "PresetDocument.h"
#include "XmlGuard.h"

// Preset file text, as the store reads it from a ".pap" file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto document = vantor::XmlGuard::parse(data, size);
    vantor::ValueMap values;
    int bandMask = 0;
    const auto result = vantor::PresetDocument::parse(document.get(), values, bandMask, 7);
    for (const auto& [id, value] : values)
        if (!(value >= 0.0f && value <= 1.0f))
            std::abort(); // normalised values only, whatever the file said
    (void)result;
    return 0;
}
