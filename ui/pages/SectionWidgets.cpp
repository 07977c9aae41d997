/*
 * Creates titles and controls in a single pass over the sections, so both lists keep table order;
 * RigView's layout steps through `controls` alongside `sections` and depends on that.
 */
#include "ui/pages/SectionWidgets.h"

namespace Kordo::UI
{
void addSectionWidgets(juce::Component& page, juce::AudioProcessorValueTreeState& state,
                       const std::vector<ParameterSection>& sections, std::vector<std::unique_ptr<juce::Label>>& labels,
                       std::vector<std::unique_ptr<ParameterControl>>& controls)
{
    for (const auto& section : sections)
    {
        auto label = std::make_unique<juce::Label>();
        label->setText(section.title, juce::dontSendNotification);
        label->setFont(juce::Font(14.0f, juce::Font::bold));
        label->setColour(juce::Label::textColourId, juce::Colour(0xffffb040));
        page.addAndMakeVisible(*label);
        // The page does not own its children: the caller's vectors keep them alive, and moving the
        // pointer leaves the widget's address unchanged.
        labels.push_back(std::move(label));

        for (const auto& [id, caption] : section.params)
        {
            auto control = std::make_unique<ParameterControl>(state, id, caption);
            page.addAndMakeVisible(*control);
            controls.push_back(std::move(control));
        }
    }
}
} // namespace Kordo::UI
