/*
 * Records the chosen path as a state property, outside undo history, then selects the cabinet
 * through its normalised value.
 */
#include "ui/shell/CustomImpulseResponse.h"

namespace Kordo::UI
{
namespace
{
constexpr float customCabinetIndex = 31.0f;
} // namespace

void useCustomImpulseResponse(juce::AudioProcessorValueTreeState& parameterState, const juce::String& path)
{
    parameterState.state.setProperty("cabFilePath", path, nullptr);
    if (auto* cabType = parameterState.getParameter("cabType"))
        cabType->setValueNotifyingHost(cabType->convertTo0to1(customCabinetIndex));
}
} // namespace Kordo::UI
