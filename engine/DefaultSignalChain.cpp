#include "engine/DefaultSignalChain.h"

#include "engine/RoutingListFormat.h"

namespace Kordo::Engine
{
juce::var makeDefaultSignalGraphValue()
{
    // Every node is named, so the list carries the mark of a list played as it stands.
    juce::Array<juce::var> links { makeRoutingFormatMarker() };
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
