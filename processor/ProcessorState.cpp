#include "PluginProcessor.h"

// Host state: the parameter tree's XML in JUCE's binary envelope.
void VantorProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    if (auto xml = parameterTree.copyState().createXml())
        copyXmlToBinary(*xml, destData);
}

void VantorProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    auto xml = getXmlFromBinary(data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName(parameterTree.state.getType()))
        return;
    applyingState = true;
    parameterTree.replaceState(juce::ValueTree::fromXml(*xml));
    applyingState = false;
}
