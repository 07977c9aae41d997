/*
 * Builds and paints the parts the module pages share, and holds back enable and fade changes until
 * a page has decided them all. A refresh records its decisions in ActiveStates, applies them in
 * one pass, and judges its card titles after that, because anySettingActive reads the enabled
 * flags the pass has just written.
 */
#include "ui/pages/ModulePageKit.h"

namespace Kordo::UI
{
namespace
{
const juce::Colour accent(0xffffb040);
constexpr float dimmedAlpha = 0.4f;
// The graphic EQ's title fades this far with its switch off; every card title fades alike.
constexpr float unlitTitleAlpha = 0.5f;
} // namespace

std::unique_ptr<juce::Label> makeSectionTitle(const juce::String& text)
{
    auto label = std::make_unique<juce::Label>();
    label->setText(text, juce::dontSendNotification);
    label->setFont(juce::Font(14.0f, juce::Font::bold));
    label->setColour(juce::Label::textColourId, accent);
    return label;
}

void paintSectionBox(juce::Graphics& g, juce::Rectangle<int> bounds, float outlineAlpha, float ruleAlpha,
                     float ruleOffset)
{
    const auto box = bounds.toFloat();
    g.setColour(juce::Colour(0xff151518));
    g.fillRoundedRectangle(box, 6.0f);
    g.setColour(accent.withAlpha(outlineAlpha));
    g.drawRoundedRectangle(box, 6.0f, 1.0f);
    g.setColour(accent.withAlpha(ruleAlpha));
    // The pixel row right above the controls that start at the offset, not their first row.
    g.fillRect(box.getX(), box.getY() + ruleOffset - 1.0f, box.getWidth(), 1.0f);
}

void setControlActive(juce::Component& control, bool active)
{
    control.setEnabled(active);
    control.setAlpha(active ? 1.0f : dimmedAlpha);
}

void ActiveStates::set(juce::Component* control, bool active)
{
    if (control == nullptr)
        return;
    // One entry per control is kept, so apply touches each control once: active then inactive for
    // the same control leaves a single inactive entry.
    for (auto& [decidedControl, decidedActive] : decided)
        if (decidedControl == control)
        {
            decidedActive = active;
            return;
        }
    decided.emplace_back(control, active);
}

void ActiveStates::apply()
{
    for (const auto& [control, active] : decided)
        setControlActive(*control, active);
    decided.clear();
}

void setCardTitleLit(juce::Component& title, bool lit) { title.setAlpha(lit ? 1.0f : unlitTitleAlpha); }

bool anySettingActive(const std::vector<std::unique_ptr<ParameterControl>>& controls, size_t first, size_t count)
{
    // A range that runs past the list is cut short. Switches are passed over because one may stay
    // enabled while its module is off, and would keep the title lit.
    for (size_t i = first; i < first + count && i < controls.size(); ++i)
        if (controls[i]->buttonAttachment == nullptr && controls[i]->isEnabled())
            return true;
    return false;
}
} // namespace Kordo::UI
