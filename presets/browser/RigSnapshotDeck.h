#pragma once

#include "presets/PresetInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Kordo::UI
{
/** Four cards that sum up the inspected preset: preamp, cabinet, post effects and synth, each
    with a status dot that is lit while that part of the rig is in use. */
class RigSnapshotDeck : public juce::Component
{
public:
    RigSnapshotDeck();
    ~RigSnapshotDeck() override;

    void setPreset(const Kordo::AI::PresetInfo& info);
    const Kordo::AI::PresetInfo& getPreset() const noexcept { return preset; }

    void paint(juce::Graphics& g) override;

private:
    Kordo::AI::PresetInfo preset;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RigSnapshotDeck)
};
} // namespace Kordo::UI
