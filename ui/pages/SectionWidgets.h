#pragma once

#include "ui/pages/PageControls.h"
#include "ui/pages/ParameterSection.h"
#include "ui/shell/ParameterControl.h"

#include <memory>
#include <vector>

namespace Kordo::UI
{
/** Builds a module page's widgets from its sections: per section, in order, the title label
    (bold 14, amber) and then one control per parameter, each added to `page` visible and appended
    to `labels` or `controls`. */
void addSectionWidgets(juce::Component& page, juce::AudioProcessorValueTreeState& state,
                       const std::vector<ParameterSection>& sections, std::vector<std::unique_ptr<juce::Label>>& labels,
                       std::vector<std::unique_ptr<ParameterControl>>& controls);
} // namespace Kordo::UI
