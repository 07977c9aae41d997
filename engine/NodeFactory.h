#pragma once

#include "engine/GenericNodeWrapper.h"
#include "engine/OversampledNodeWrapper.h"

#include <memory>

namespace Kordo::Engine
{
/** Builds the node that makes an engine-owned module part of the graph: a generic wrapper at the
    host rate for a factor below 2, otherwise a mono oversampled wrapper (the channel count is not
    used then). An invalid factor throws std::invalid_argument and builds nothing. The caller
    prepares and registers the node. */
template <typename X>
std::unique_ptr<SignalNode> createModuleNode(X* module, const ParameterSnapshot* snapshot, const juce::String& id,
                                             int numChannels, int factor)
{
    if (factor < 2)
        return std::make_unique<GenericNodeWrapper<X>>(module, snapshot, id, numChannels);
    return std::make_unique<OversampledNodeWrapper<X>>(module, id, factor);
}
} // namespace Kordo::Engine
