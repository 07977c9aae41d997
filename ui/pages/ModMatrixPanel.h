#pragma once

#include "ui/pages/ParameterChangeWatch.h"
#include "ui/shell/PagePlaceholder.h"
#include "ui/shell/ParameterControl.h"

#include <memory>
#include <vector>

namespace Kordo::UI
{
/** The MOD page: the four modulation sources (two LFOs, the envelope follower, the ADSR envelope)
    in a left column, and the eight slots of the modulation matrix, each routing a source to a
    destination with a signed depth, in a box on the right. Every widget is bound to a parameter,
    so the page holds no state of its own. */
class ModMatrixPanel : public juce::Component, public ControlStateRefreshLog
{
public:
    explicit ModMatrixPanel(juce::AudioProcessorValueTreeState& state);
    ~ModMatrixPanel() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** Each LFO shows the rate it runs at: its free rate while unsynced, its division while synced. */
    void updateControlStates(juce::AudioProcessorValueTreeState& state);

    struct SlotRow
    {
        std::unique_ptr<juce::Label> slotLabel;
        std::unique_ptr<ParameterControl> source;
        std::unique_ptr<juce::Label> arrow;
        std::unique_ptr<ParameterControl> destination;
        std::unique_ptr<ParameterControl> depth;
    };

    struct Section
    {
        juce::String title;
        std::vector<std::unique_ptr<ParameterControl>> controls;
        std::unique_ptr<juce::Label> header;
        juce::Rectangle<int> area;
    };

    std::vector<SlotRow> slotRows;
    /** LFO 1, LFO 2, envelope follower, ADSR envelope. */
    std::vector<Section> sections;
    juce::Rectangle<int> matrixArea;
    std::unique_ptr<juce::Label> matrixTitle;
    /** "Depth", once over the column of depth knobs. */
    std::unique_ptr<juce::Label> depthHeading;

private:
    // Tells the refresh whether anything its states follow has moved since it last decided.
    ParameterChangeWatch parameterChanges;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ModMatrixPanel)
};
} // namespace Kordo::UI
