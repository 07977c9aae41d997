#include "ui/routing/ModuleBackPanel.h"

#include "engine/SignalNode.h"
#include "ui/routing/JackComponent.h"
#include "ui/routing/PatchController.h"
#include "ui/shell/KelvarisLookAndFeel.h"

#include <cmath>

namespace Kordo::UI::Backside
{
namespace
{
constexpr int jackSize = 32;
const juce::Colour readoutColour(0xffffb040);

// The face: light and amber texts on near-black plates. Against the plate the title reads at
// about 14:1, the masters' orange and the amber at about 8:1, on pale steel and over cables alike.
const juce::Colour facePlate(0xff121316);
const juce::Colour facePlateEdge(0xff000000);
const juce::Colour titleInk(0xffe8e8e8);
const juce::Colour masterTitleInk(0xffff9900);
// Serial lines are stamped into the steel, dark, as fine print under the readout.
const juce::Colour serialInk = juce::Colours::black.withAlpha(0.6f);

constexpr int titlePadding = 5;   // on either side of the title, inside its plate
constexpr int labelPadding = 3;
constexpr int labelHeight = 12;   // a label plate sits right above its jack
constexpr int plateInset = 16;    // clear of the corner screws
constexpr int utilityColumnInset = 14;

/** Panels ask for Consolas by name; where the system lacks it the default face stands in. */
juce::Font panelFont(float height, bool bold)
{
    return juce::Font("Consolas", height, bold ? juce::Font::bold : juce::Font::plain);
}

juce::Font labelFont()
{
    return panelFont(10.0f, false);
}

/** The panel font at `height`, made smaller in half-pixel steps (down to `smallest`) until `text`
    fits `width`: a title is shown whole on every panel, never cut to "MASTE...". */
juce::Font fittedPanelFont(const juce::String& text, float height, bool bold, float width, float smallest = 8.0f)
{
    auto font = panelFont(height, bold);
    while (font.getStringWidthFloat(text) > width && font.getHeight() > smallest)
        font = panelFont(juce::jmax(smallest, font.getHeight() - 0.5f), bold);
    return font;
}

/** Whole pixels by which the letters of `text` reach below the font's descent. */
int inkBelowFontHeight(const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, 0.0f, 0.0f); // baseline at 0
    juce::Path outline;
    glyphs.createPath(outline);
    return juce::jmax(0, static_cast<int>(std::ceil(outline.getBounds().getBottom() - font.getDescent())));
}

int panelTextWidth(const juce::Font& font, const juce::String& text)
{
    return static_cast<int>(std::ceil(font.getStringWidthFloat(text)));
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
    bool hasInputs = false, hasOutputs = false;
    for (auto& jack : jacks)
        (jack->isInput ? hasInputs : hasOutputs) = true;

    // A mixer's or mult's jacks stand in two columns, inputs left and outputs right, 44 px apart
    // from the top: three to a column end well above the readout, where a fourth in one column
    // sat on it.
    const bool utility = kind == PanelKind::Utility;
    const int half = w / 2;
    const int left = utility ? utilityColumnInset : half < 48 ? 10 : half - 37;
    const int right = utility ? w - utilityColumnInset - jackSize : half + 37 <= w - 10 ? half + 5 : w - 42;
    const int centre = (w - jackSize) / 2;
    const int step = utility ? 44 : 40;

    int inputY = 45, outputY = 45;
    for (auto& jack : jacks)
    {
        int& y = jack->isInput ? inputY : outputY;
        const int x = hasInputs && hasOutputs ? (jack->isInput ? left : right) : centre;
        jack->setBounds(x, y, jackSize, jackSize);
        y += step;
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
    if (faceDrawnAbove && isBeingDragged)
        return; // the face layer draws the moving panel whole, above the cables

    updateLevelReadout();
    if (isBeingDragged)
        g.beginTransparencyLayer(0.7f);
    paintPlate(g);
    if (! faceDrawnAbove)
        paintFace(g);
    if (isBeingDragged)
    {
        g.endTransparencyLayer();
        paintDragOutline(g);
    }
}

void ModuleBackPanel::paintPlate(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    const int W = getWidth();
    const int H = getHeight();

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
        return;
    }
    drawRackScrew(g, 10.0f, 10.0f);
    drawRackScrew(g, w - 10.0f, 10.0f);
    drawRackScrew(g, 10.0f, h - 10.0f);
    drawRackScrew(g, w - 10.0f, h - 10.0f);

    // Serial lines, under the readout box (which ends 24 px above the bottom) and clear of it,
    // between the bottom screws.
    // Fine print, smaller where a narrow panel would cut it.
    g.setColour(serialInk);
    for (const auto& [line, y] : { std::pair<juce::String, int> { serialLineForId(nodeId), H - 23 },
                                   std::pair<juce::String, int> { referenceLineForId(nodeId), H - 13 } })
    {
        g.setFont(fittedPanelFont(line, 8.0f, false, static_cast<float>(W - 30), 6.0f));
        g.drawText(line, 15, y, W - 30, 10, juce::Justification::right, true);
    }
}

void ModuleBackPanel::paintFace(juce::Graphics& g) const
{
    for (const auto& text : getFaceTexts())
    {
        const auto plate = text.area.toFloat();
        g.setColour(facePlate);
        g.fillRoundedRectangle(plate, 2.5f);
        g.setColour(facePlateEdge);
        g.drawRoundedRectangle(plate.reduced(0.5f), 2.5f, 1.0f);
        text.draw(g);
    }
}

void ModuleBackPanel::paintDragOutline(juce::Graphics& g) const
{
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    g.setColour(readoutColour.withAlpha(0.8f));
    g.drawRoundedRectangle(1.0f, 1.0f, juce::jmax(w - 2.0f, 0.0f), juce::jmax(h - 2.0f, 0.0f), 4.0f, 2.0f);
}

juce::Font ModuleBackPanel::getTitleFont() const
{
    const float size = kind == PanelKind::Utility ? 14.0f : isMasterPanel(nodeId) ? 18.0f : 15.0f;
    const int room = getWidth() - 2 * plateInset - 2 * titlePadding;
    return fittedPanelFont(panelTitleForId(nodeId), size, true, static_cast<float>(juce::jmax(0, room)));
}

juce::Rectangle<int> ModuleBackPanel::getTitleArea() const
{
    // A name plate as wide as the title: left on a module, centred on a mixer or mult (between
    // its two top screws' row and the first jack labels).
    const auto font = getTitleFont();
    const auto title = panelTitleForId(nodeId);
    const int width = juce::jmin(panelTextWidth(font, title) + 2 * titlePadding, getWidth() - 2 * plateInset);
    const int fontHeight = static_cast<int>(std::ceil(font.getHeight()));
    if (kind == PanelKind::Utility)
        return { (getWidth() - width) / 2, 16, width, juce::jmin(fontHeight + 4, 20) - 2 };
    // A module's title is written from the plate's top (the font's own leading stands above its
    // capitals), and the plate reaches 2 px below its lowest letters: below the font's height
    // where an underscore hangs there (SUB_OCTAVE), so every title of a row shares one baseline.
    return { plateInset, 12, width, fontHeight + inkBelowFontHeight(font, title) + 2 };
}

juce::Justification ModuleBackPanel::titleJustification() const
{
    return kind == PanelKind::Utility ? juce::Justification::centred : juce::Justification::centredTop;
}

juce::Rectangle<int> ModuleBackPanel::readoutArea() const
{
    const int w = getWidth(), h = getHeight();
    return kind == PanelKind::Compact ? juce::Rectangle<int>(10, h - 42, juce::jmax(w - 30, 0) + 10, 18)
                                      : juce::Rectangle<int>(15, h - 42, juce::jmax(w - 30, 0), 18);
}

juce::String ModuleBackPanel::jackLabel(const JackComponent& jack, const std::vector<Kordo::Engine::NodePort>& ports) const
{
    for (const auto& port : ports)
        if (port.index == jack.portIndex && (port.direction == 0) == jack.isInput)
            return jackLabelForPort(port.label);
    return "Port " + juce::String(jack.portIndex);
}

std::vector<Kordo::UI::DrawnText> ModuleBackPanel::getFaceTexts() const
{
    std::vector<Kordo::UI::DrawnText> texts;
    texts.push_back({ panelTitleForId(nodeId), getTitleFont(), getTitleArea(), titleJustification(),
                      isMasterPanel(nodeId) ? masterTitleInk : titleInk });
    texts.push_back({ levelText, panelFont(10.0f, true), readoutArea(), juce::Justification::centred, readoutColour });

    const auto ports = node != nullptr ? node->getPorts() : std::vector<Kordo::Engine::NodePort> {};
    for (const auto& jack : jacks)
        texts.push_back({ jackLabel(*jack, ports), labelFont(), labelPlate(*jack, ports), juce::Justification::centred, readoutColour });
    return texts;
}

juce::Rectangle<int> ModuleBackPanel::labelPlate(const JackComponent& jack, const std::vector<Kordo::Engine::NodePort>& ports) const
{
    // A plate as wide as its label's text, right above its jack.
    const int width = panelTextWidth(labelFont(), jackLabel(jack, ports)) + 2 * labelPadding;
    return { jack.getX() + jack.getWidth() / 2 - width / 2, jack.getY() - labelHeight, width, labelHeight };
}

juce::Rectangle<int> ModuleBackPanel::getJackLabelArea(const JackComponent& jack) const
{
    return labelPlate(jack, node != nullptr ? node->getPorts() : std::vector<Kordo::Engine::NodePort> {});
}

std::vector<Kordo::UI::DrawnText> ModuleBackPanel::getDrawnTexts() const
{
    return faceDrawnAbove ? std::vector<Kordo::UI::DrawnText> {} : getFaceTexts();
}
} // namespace Kordo::UI::Backside
