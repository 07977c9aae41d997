#include "engine/DefaultSignalChain.h"

namespace Kordo::Engine
{
juce::var makeDefaultSignalGraphValue()
{
    juce::Array<juce::var> links;
    for (size_t i = 0; i + 1 < defaultChainNodeIds.size(); ++i)
    {
        juce::Array<juce::var> link;
        link.add(juce::String(defaultChainNodeIds[i]));
        link.add(0);
        link.add(juce::String(defaultChainNodeIds[i + 1]));
        link.add(0);
        links.add(juce::var(link));
    }
    return juce::var(links);
}

juce::String makeDefaultSignalGraphJSON()
{
    return juce::JSON::toString(makeDefaultSignalGraphValue(), false, 15);
}
} // namespace Kordo::Engine
