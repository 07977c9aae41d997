#include "engine/UtilityNodeList.h"

#include "engine/DefaultSignalChain.h"

#include <algorithm>
#include <set>

namespace Kordo::Engine
{
namespace
{
bool isFixedNodeId(const juce::String& id)
{
    return std::any_of(defaultChainNodeIds.begin(), defaultChainNodeIds.end(),
                       [&id](const char* fixed) { return id == fixed; });
}
} // namespace

UtilityNodeList::UtilityNodeList(const juce::var& value)
{
    const auto list = value.isString() ? juce::JSON::parse(value.toString()) : value;
    const auto* elements = list.getArray();
    isList = elements != nullptr;
    if (elements == nullptr)
        return;

    std::set<juce::String> seen;
    for (const auto& element : *elements)
    {
        // The framework counts a list as an object too; a list is no entry.
        if (element.getDynamicObject() == nullptr || element.isArray())
        {
            skipped.push_back({ Unmade::notAnObject, {}, {} });
            continue;
        }
        const auto type = element.getProperty("type", {}).toString();
        const auto id = element.getProperty("id", {}).toString();
        // The first object of an ID decides it, whatever it makes: a second one must not retune
        // or replace the node the first made (or stand in for one it did not make).
        if (! seen.insert(id).second)
            skipped.push_back({ Unmade::repeatedId, type, id });
        else if (isFixedNodeId(id))
            skipped.push_back({ Unmade::fixedId, type, id });
        else if (! isNodeType(type))
            skipped.push_back({ Unmade::unknownType, type, id });
        else
            nodes.push_back({ type, id, element });
    }
}

juce::StringArray UtilityNodeList::repeatedIds() const
{
    juce::StringArray ids;
    for (const auto& entry : skipped)
        if (entry.why == Unmade::repeatedId)
            ids.addIfNotAlreadyThere(entry.id);
    return ids;
}
} // namespace Kordo::Engine
