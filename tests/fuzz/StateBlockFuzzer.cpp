#include "FuzzProcessor.h"

// Host state blocks: whatever a host hands back must restore without harm, and
// the state saved afterwards must restore again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto& p = vantor::fuzz::processor();
    p.setStateInformation(data, static_cast<int>(size));
    vantor::fuzz::processOneBlock(p);
    juce::MemoryBlock saved;
    p.getStateInformation(saved);
    p.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    return 0;
}
