#include "ui/routing/ModuleBackPanel.h"

#include "engine/SignalNode.h"
#include "ui/routing/JackComponent.h"
#include "ui/routing/PatchController.h"
#include "ui/shell/KelvarisLookAndFeel.h"

namespace Kordo::UI::Backside
{
namespace
{
constexpr int jackSize = 32;
const juce::Colour readoutColour(0xffffb040);

/** Panels ask for Consolas by name; where the system lacks it the default face stands in. */
juce::Font panelFont(float height, bool bold)
{
    return juce::Font("Consolas", height, bold ? juce::Font::bold : juce::Font::plain);
}

/** The panel font at `height`, made smaller in half-pixel steps until `text` fits `width`: a
    title is shown whole on every panel, never cut to "MASTE...". */
juce::Font fittedPanelFont(const juce::String& text, float height, bool bold, float width)
{
    constexpr float smallest = 8.0f;
    auto font = panelFont(height, bold);
    while (font.getStringWidthFloat(text) > width && font.getHeight() > smallest)
        font = panelFont(juce::jmax(smallest, font.getHeight() - 0.5f), bold);
    return font;
}

bool isMasterPanel(const juce::String& id)
{
    return id == "master_in" || id == "master_out";
}

juce::Rectangle<float> plateBounds(float w, float h)
{
    return { 2.0f, 2.0f, juce::jmax(w - 4.0f, 0.0f), juce::jmax(h - 4.0f, 0.0f) };
}
} // namespace

void drawRackScrew(juce::Graphics& g, float x, float y)
{
    constexpr float d = 8.0f;
    g.setColour(juce::Colours::black.withAlpha(0.4f));
    g.fillEllipse(x - 3.0f, y - 3.0f, d, d);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff808080), x, y - 4.0f, juce::Colour(0xff555555), x, y + 4.0f, false));
    g.fillEllipse(x - d / 2.0f, y - d / 2.0f, d, d);
    g.setColour(juce::Colours::black.withAlpha(0.7f));
    g.drawLine(x - d / 3.0f, y, x + d / 3.0f, y, 1.5f);
}

ModuleBackPanel::ModuleBackPanel(Kordo::Engine::SignalNode* nodeToShow, PatchController& owner)
    : node(nodeToShow), controller(owner),
      kind(panelKindForId(nodeToShow != nullptr ? nodeToShow->getId() : juce::String())),
      nodeId(nodeToShow != nullptr ? nodeToShow->getId() : juce::String())
{
    if (node == nullptr)
        return;
    for (const auto& port : node->getPorts())
    {
        jacks.push_back(std::make_unique<JackComponent>(node, port.index, port.direction == 0, controller));
        addAndMakeVisible(*jacks.back());
    }
}

ModuleBackPanel::~ModuleBackPanel()
{
    levelText = {};
    while (! jacks.empty())
        jacks.pop_back(); // last to first, each unregistering itself
}

void ModuleBackPanel::resized()
{
    const int w = getWidth();
    if (kind == PanelKind::Utility)
    {
        int y = 45;
        for (auto& jack : jacks)
        {
            jack->setBounds((w - jackSize) / 2, y, jackSize, jackSize);
            y += 44;
        }
        return;
    }

    const int half = w / 2;
    const int left = half < 48 ? 10 : half - 37;
    const int right = half + 37 <= w - 10 ? half + 5 : w - 42;
    const int centre = (w - jackSize) / 2;

    bool hasInputs = false, hasOutputs = false;
    for (auto& jack : jacks)
        (jack->isInput ? hasInputs : hasOutputs) = true;

    int inputY = 45, outputY = 45;
    for (auto& jack : jacks)
    {
        int& y = jack->isInput ? inputY : outputY;
        const int x = hasInputs && hasOutputs ? (jack->isInput ? left : right) : centre;
        jack->setBounds(x, y, jackSize, jackSize);
        y += 40;
    }
}

void ModuleBackPanel::mouseDown(const juce::MouseEvent& event)
{
    if (kind != PanelKind::Utility || ! event.mods.isRightButtonDown())
        return;

    juce::PopupMenu menu;
    menu.addItem(1, "Unmount Utility Node");
    // The routing may change while the menu is open and rebuild the panels: the answer checks
    // that this panel still exists and uses the id it copied, never the node.
    juce::Component::SafePointer<ModuleBackPanel> safeThis(this);
    menu.showMenuAsync(juce::PopupMenu::Options(), [safeThis, id = nodeId](int result) {
        if (result == 1 && safeThis != nullptr)
            safeThis->controller.unmountUtilityNode(id);
    });
}

void ModuleBackPanel::updateLevelReadout()
{
    float level = 0.0f;
    if (node != nullptr)
        for (const auto& port : node->getPorts())
            level = juce::jmax(level, node->getPeakLevel(port.index));
    level = juce::jlimit(0.0f, 10.0f, level);

    const float shown = readout.next(level);
    if (paintCount++ % 2 == 0)
        levelText = levelReadoutText(shown);
}

void ModuleBackPanel::paint(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    const int W = getWidth();
    const int H = getHeight();

    if (isBeingDragged)
        g.beginTransparencyLayer(0.7f);

    // Plate
    auto* look = dynamic_cast<KelvarisLookAndFeel*>(&getLookAndFeel());
    if (kind == PanelKind::Utility)
    {
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xff555555), 0.0f, 0.0f, juce::Colour(0xff333333), 0.0f, h, false));
        g.fillRoundedRectangle(plateBounds(w, h), 4.0f);
    }
    else if (look != nullptr && look->panelSteelImage.isValid())
    {
        g.drawImageWithin(look->panelSteelImage, 0, 0, W, H, juce::RectanglePlacement::fillDestination);
    }
    else
    {
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xff3a3a3a), 0.0f, 0.0f, juce::Colour(0xff222222), 0.0f, h, false));
        g.fillRoundedRectangle(plateBounds(w, h), 4.0f);
    }

    // Brushed texture: a fixed seed draws the same strokes on every paint.
    juce::Random random(0x1234);
    g.setColour(juce::Colours::white.withAlpha(0.04f));
    const int step = kind == PanelKind::Utility ? 3 : 2;
    for (int y = 0; y < H; y += step)
    {
        const float length = random.nextFloat() * w;
        const float x = random.nextFloat() * (w - length);
        g.fillRect(x, static_cast<float>(y), length, 1.0f);
    }

    if (kind == PanelKind::Utility)
    {
        drawRackScrew(g, w / 2.0f, 10.0f);
        drawRackScrew(g, w / 2.0f, h - 10.0f);
    }
    else
    {
        drawRackScrew(g, 10.0f, 10.0f);
        drawRackScrew(g, w - 10.0f, 10.0f);
        drawRackScrew(g, 10.0f, h - 10.0f);
        drawRackScrew(g, w - 10.0f, h - 10.0f);
    }

    drawTexts(g, w, h);

    if (isBeingDragged)
    {
        g.endTransparencyLayer();
        g.setColour(readoutColour.withAlpha(0.8f));
        g.drawRoundedRectangle(1.0f, 1.0f, juce::jmax(w - 2.0f, 0.0f), juce::jmax(h - 2.0f, 0.0f), 4.0f, 2.0f);
    }
}

juce::Rectangle<int> ModuleBackPanel::getTitleArea() const
{
    const float w = static_cast<float>(getWidth());
    if (kind == PanelKind::Utility)
        return { 0, 15, getWidth(), 20 };
    if (isMasterPanel(nodeId))
        return { 15, 15, static_cast<int>(w - 30.0f), 20 };
    return { 20, 15, static_cast<int>(w - 40.0f), 20 };
}

juce::Font ModuleBackPanel::getTitleFont() const
{
    const float size = kind == PanelKind::Utility ? 14.0f : isMasterPanel(nodeId) ? 18.0f : 15.0f;
    return fittedPanelFont(panelTitleForId(nodeId), size, true, static_cast<float>(getTitleArea().getWidth()));
}

void ModuleBackPanel::drawTexts(juce::Graphics& g, float w, float h)
{
    const int W = getWidth();
    const int H = getHeight();

    // Title
    if (kind == PanelKind::Utility)
        g.setColour(juce::Colours::white.withAlpha(0.8f));
    else if (isMasterPanel(nodeId))
        g.setColour(juce::Colour(0xffff9900));
    else
        g.setColour(juce::Colour(0xffcccccc).withAlpha(0.85f));
    g.setFont(getTitleFont());
    g.drawText(panelTitleForId(nodeId), getTitleArea(),
               kind == PanelKind::Utility ? juce::Justification::centred : juce::Justification::left, true);

    // Level readout
    const auto box = kind == PanelKind::Compact
                         ? juce::Rectangle<float>(10.0f, h - 42.0f, juce::jmax(w - 30.0f, 0.0f) + 10.0f, 18.0f)
                         : juce::Rectangle<float>(15.0f, h - 42.0f, juce::jmax(w - 30.0f, 0.0f), 18.0f);
    g.setColour(juce::Colours::black.withAlpha(0.9f));
    g.fillRoundedRectangle(box, 2.0f);
    g.setColour(juce::Colour(0xff222222));
    g.drawRoundedRectangle(box, 2.0f, 1.0f);

    updateLevelReadout();
    g.setColour(readoutColour.withAlpha(0.9f));
    g.setFont(panelFont(10.0f, true));
    g.drawText(levelText, box, juce::Justification::centred, true);

    // Port labels
    g.setFont(panelFont(10.0f, false));
    const auto ports = node != nullptr ? node->getPorts() : std::vector<Kordo::Engine::NodePort> {};
    for (const auto& jack : jacks)
    {
        juce::String label = "Port " + juce::String(jack->portIndex);
        for (const auto& port : ports)
        {
            if (port.index == jack->portIndex && (port.direction == 0) == jack->isInput)
            {
                label = jackLabelForPort(port.label);
                break;
            }
        }
        g.drawText(label, jack->getX() + jack->getWidth() / 2 - 20, jack->getY() - 14, 40, 14,
                   juce::Justification::centred, true);
    }

    // Serial lines, under the readout box (which ends 24 px above the bottom) and clear of it,
    // between the bottom screws.
    if (kind != PanelKind::Utility)
    {
        g.setColour(juce::Colours::white.withAlpha(0.2f));
        g.setFont(panelFont(8.0f, false));
        g.drawText(serialLineForId(nodeId), 15, H - 23, W - 30, 10, juce::Justification::right, true);
        g.drawText(referenceLineForId(nodeId), 15, H - 13, W - 30, 10, juce::Justification::right, true);
    }
}
} // namespace Kordo::UI::Backside
