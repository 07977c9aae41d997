/*
 * Counts parameter changes through listeners held from construction to destruction, and compares
 * that count with the last one taken.
 */
#include "ui/pages/ParameterChangeWatch.h"

namespace Kordo::UI
{
ParameterChangeWatch::ParameterChangeWatch(juce::AudioProcessor& owner) : processor(owner)
{
    for (auto* parameter : processor.getParameters())
        parameter->addListener(this);
}

ParameterChangeWatch::~ParameterChangeWatch()
{
    for (auto* parameter : processor.getParameters())
        parameter->removeListener(this);
}

bool ParameterChangeWatch::takeChange()
{
    // Loaded once: a change arriving after this still differs from seen next time.
    const auto now = changes.load(std::memory_order_acquire);
    if (decidedOnce && now == seen)
        return false;
    decidedOnce = true;
    seen = now;
    return true;
}
} // namespace Kordo::UI
