/*
 * Writes the routing marker and recognises it: the list test hands elements to the element test
 * until one passes.
 */
#include "engine/RoutingListFormat.h"

namespace Kordo::Engine
{
juce::var makeRoutingFormatMarker()
{
    auto* marker = new juce::DynamicObject();
    marker->setProperty(routingFormatKey, currentRoutingFormat);
    // The var takes a counted reference, so the object is freed with its last holder.
    return juce::var(marker);
}

bool isRoutingFormatMarker(const juce::var& element)
{
    const auto* object = element.getDynamicObject();
    if (object == nullptr || element.isArray())
        return false;
    const auto& format = object->getProperty(routingFormatKey);
    // A missing key reads as void and fails here, as does the text "2"; 2, 2.0 and 3 pass.
    return (format.isInt() || format.isInt64() || format.isDouble())
           && static_cast<double>(format) >= static_cast<double>(currentRoutingFormat);
}

bool isPlayedAsListed(const juce::Array<juce::var>& list)
{
    for (const auto& element : list)
        if (isRoutingFormatMarker(element))
            return true;
    return false;
}
} // namespace Kordo::Engine
