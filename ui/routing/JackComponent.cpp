/*
 * Connects one jack to the shared PatchController and draws its socket. The constructor and
 * destructor register and unregister the jack under the same key, while the mouse handlers write
 * hover and drag state into the controller and then send a change message. A press either grabs a
 * cable already here or starts a new drag; the moves and the release that follow are passed up to
 * the rack. Painting keeps no state of its own: the light is worked out from the node's level and
 * the clock on each call.
 */
#include "ui/routing/JackComponent.h"

#include "engine/SignalNode.h"
#include "ui/routing/ModuleBackPanel.h"
#include "ui/routing/PatchController.h"
#include "ui/shell/KelvarisLookAndFeel.h"

#include <cmath>

namespace Kordo::UI::Backside
{
// The id is copied before the body runs, since registration uses it as part of the key. The
// controller is held by reference and called again in the destructor, so it must outlive the jack.
JackComponent::JackComponent(Kordo::Engine::SignalNode* nodeToShow, int port, bool input, PatchController& owner)
    : node(nodeToShow), portIndex(port), isInput(input), controller(owner),
      registeredNodeId(nodeToShow != nullptr ? nodeToShow->getId() : juce::String())
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    controller.registerJack(registeredNodeId, portIndex, isInput, this);
}

JackComponent::~JackComponent()
{
    controller.unregisterJack(registeredNodeId, portIndex, isInput, this);
}

float JackComponent::hoverRadiusSquared() const noexcept
{
    const float radius = 0.45f * 0.65f * static_cast<float>(getWidth());
    return radius * radius;
}

// Returns early when nothing changed, so moving the pointer within the same zone sends no message.
// Leaving the jack clears only the near flag; the hover fields go on naming this jack.
void JackComponent::setHover(bool near)
{
    auto& c = controller;
    if (c.hoverNodeId == registeredNodeId && c.hoverPort == portIndex && c.hoverIsInput == isInput && c.hoverNear == near)
        return;
    c.hoverNodeId = registeredNodeId;
    c.hoverPort = portIndex;
    c.hoverIsInput = isInput;
    c.hoverNear = near;
    c.sendChangeMessage();
}

void JackComponent::mouseMove(const juce::MouseEvent& event)
{
    const juce::Point<int> centre { getWidth() / 2, getHeight() / 2 };
    const auto delta = (event.getPosition() - centre).toFloat();
    setHover(delta.x * delta.x + delta.y * delta.y < hoverRadiusSquared());
}

void JackComponent::mouseExit(const juce::MouseEvent&)
{
    setHover(false);
}

void JackComponent::mouseDown(const juce::MouseEvent&)
{
    if (controller.grabCableAt(node, portIndex, isInput))
        return;
    // The snap is cleared along with the new source, so a target left from an earlier drag can't
    // carry over into this one.
    controller.dragActive = true;
    controller.dragNodeId = registeredNodeId;
    controller.dragPort = portIndex;
    controller.dragFromInput = isInput;
    controller.snapPoint = {};
    controller.snapActive = false;
    controller.sendChangeMessage();
}

// JUCE sends drags and releases to the component that was pressed, so the rack gets them only
// through this climb. The event is converted to the rack's coordinates first. With no ancestor of
// that name, it is dropped.
void JackComponent::forwardToRack(const juce::MouseEvent& event, bool release)
{
    for (auto* parent = getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
    {
        if (parent->getName() == "RackContainer")
        {
            const auto relative = event.getEventRelativeTo(parent);
            if (release)
                parent->mouseUp(relative);
            else
                parent->mouseDrag(relative);
            return;
        }
    }
}

void JackComponent::mouseDrag(const juce::MouseEvent& event)
{
    forwardToRack(event, false);
}

void JackComponent::mouseUp(const juce::MouseEvent& event)
{
    forwardToRack(event, true);
}

void JackComponent::paint(juce::Graphics& g)
{
    // A jack whose parent is not a ModuleBackPanel draws itself.
    if (auto* panel = dynamic_cast<const ModuleBackPanel*>(getParentComponent()); panel == nullptr || ! panel->faceDrawnAbove)
        drawSocket(g);
}

void JackComponent::drawSocket(juce::Graphics& g) const
{
    const float w = static_cast<float>(getWidth());
    const float cx = w / 2.0f;
    const float cy = static_cast<float>(getHeight()) / 2.0f;
    const float r = 0.45f * w;

    auto* look = dynamic_cast<const KelvarisLookAndFeel*>(&getLookAndFeel());
    if (look != nullptr && look->jackSocketImage.isValid())
    {
        const int ir = static_cast<int>(r);
        g.drawImageWithin(look->jackSocketImage, static_cast<int>(cx) - ir, static_cast<int>(cy) - ir, 2 * ir, 2 * ir,
                          juce::RectanglePlacement::centred);
    }
    else
    {
        juce::ColourGradient socket(juce::Colour(0xff222222), cx - r, cy - r, juce::Colour(0xff333333), cx + r, cy + r, false);
        socket.addColour(0.2, juce::Colour(0xffffffff));
        socket.addColour(0.5, juce::Colour(0xff666666));
        socket.addColour(0.8, juce::Colour(0xffaaaaaa));
        g.setGradientFill(socket);
        g.fillEllipse(cx - r, cy - r, 2.0f * r, 2.0f * r);
    }

    // Same 0.45 and 0.65 factors as hoverRadiusSquared; change them together, or the hover zone no
    // longer matches the drawn hole.
    const float hole = 0.65f * r;
    g.setColour(juce::Colour(0xff000000));
    g.fillEllipse(cx - hole, cy - hole, 2.0f * hole, 2.0f * hole);
    g.setColour(juce::Colours::white.withAlpha(0.2f));
    g.drawEllipse(cx - hole, cy - hole, 2.0f * hole, 2.0f * hole, 1.0f);

    // Activity: every jack of a node shows the node's one peak, pulsing 2 Hz on inputs, 5 Hz on outputs.
    const double seconds = juce::Time::getMillisecondCounter() / 1000.0;
    const float pulse = 0.7f + 0.3f * static_cast<float>(std::sin(juce::MathConstants<double>::twoPi * (isInput ? 2.0 : 5.0) * seconds));
    const float peak = node != nullptr ? node->getPeakLevel(portIndex) : 0.0f;
    // The pulse runs from 0.4 to 1, so a full peak swings between 0.4 and 1, and a null node stays
    // at 0.
    const float a = juce::jlimit(0.0f, 1.0f, peak) * pulse;
    const auto colour = juce::Colour(isInput ? 0xff00ff00 : 0xffff9900);
    const juce::Point<float> indicator { cx + 0.7f * r, cy - 0.7f * r };

    if (a > 0.01f)
    {
        // The halo radius grows with the level: 6 px at 0.5, 9 px at 1.
        const float halo = 6.0f * a + 3.0f;
        g.setGradientFill(juce::ColourGradient(colour.withAlpha(0.4f * a), indicator, colour.withAlpha(0.0f),
                                               indicator.translated(halo, 0.0f), true));
        g.fillEllipse(indicator.x - halo, indicator.y - halo, 2.0f * halo, 2.0f * halo);
    }
    // The dot is drawn even at silence, at brightness 0.4.
    g.setColour(colour.withBrightness(0.4f + 0.6f * a));
    g.fillEllipse(indicator.x - 1.5f, indicator.y - 1.5f, 3.0f, 3.0f);
}
} // namespace Kordo::UI::Backside
