/*
 * Creates ten gain knobs with captions, binds them to parameters and draws a smooth response curve
 * through their values. setup has to run first; until then there are no bands, and paint stops
 * after the empty box and its zero line. From then on a timer takes a snapshot of the switch and
 * the knob values through drawnFrom and asks for a repaint when it differs from the last one.
 * paint reads the same knobs again and places them with curvePoint, which shares the box constants
 * with it.
 */
#include "ui/pages/GraphicEqPanel.h"

namespace Kordo::UI
{
namespace
{
// One band: the suffix completes the parameter id after the panel's prefix, and the caption stands
// under the knob.
struct Band
{
    const char* suffix;
    const char* caption;
};

// The position in this table is the band index used for the sliders, the snapshot and the curve,
// so the entries run from low to high. With fewer than numBands entries the rest would hold null
// pointers.
constexpr Band bands[GraphicEqPanel::numBands] {
    { "31Hz", "31" }, { "62Hz", "62" }, { "125Hz", "125" }, { "250Hz", "250" }, { "500Hz", "500" },
    { "1kHz", "1k" }, { "2kHz", "2k" }, { "4kHz", "4k" },   { "8kHz", "8k" },   { "16kHz", "16k" },
};

const juce::Colour amber(0xffffb040);
const juce::Colour lightText(0xffc8c8d0);
const juce::Colour gridLine(0xff18181c);
constexpr float offAlpha = 0.4f;
constexpr float fullScaleDb = 15.0f;
// A gain of +15 dB rises 0.45 of the box height above the zero line, which leaves 5 percent of the
// height free at the top, and likewise at the bottom for -15 dB.
constexpr float fullScaleSwing = 0.45f; // of the response box's height, at full scale
const juce::String bandCountSuffix = "(10-Band)";

// The response box: 10 in from the sides, 46 from the top, 64 from the bottom (the knob row).
constexpr int boxInset = 10;
constexpr int boxTop = 46;
constexpr int boxBottomGap = 64;
// What the box leaves of the panel's height: 46 + 64 = 110, so a panel 310 px high has a box of
// 200 px.
constexpr int boxHeightGap = boxTop + boxBottomGap;
} // namespace

GraphicEqPanel::GraphicEqPanel() = default;

GraphicEqPanel::~GraphicEqPanel() = default;

// A second call would append ten more bands, and paint, which insists on exactly numBands sliders,
// would then draw no curve.
void GraphicEqPanel::setup(juce::AudioProcessorValueTreeState& state, const juce::String& prefix,
                           const juce::String& panelTitle, bool withEnableToggle)
{
    title = panelTitle;
    showEnableToggle = withEnableToggle;

    if (showEnableToggle)
    {
        addAndMakeVisible(enableToggle);
        enableToggle.setButtonText("ON");
        enableToggle.setClickingTogglesState(true);
        enableAttachment =
            std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(state, prefix + "Enabled", enableToggle);
    }

    for (const auto& band : bands)
    {
        const auto id = prefix + band.suffix;
        auto slider = std::make_unique<AutomationSlider>();
        slider->valueTreeState = &state;
        slider->parameterId = id;
        slider->setSliderStyle(juce::Slider::RotaryVerticalDrag);
        slider->setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);

        auto caption = std::make_unique<juce::Label>();
        caption->setText(band.caption, juce::dontSendNotification);
        caption->setJustificationType(juce::Justification::centredTop);
        caption->setFont(juce::Font(10.5f, juce::Font::bold));
        caption->setColour(juce::Label::textColourId, lightText);

        // The attachment keeps a reference to the slider. Moving the unique_ptr into the vector
        // below leaves the slider itself where it is, so the reference stays valid.
        auto attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(state, id, *slider);

        addAndMakeVisible(*slider);
        addAndMakeVisible(*caption);
        bandSliders.push_back(std::move(slider));
        bandLabels.push_back(std::move(caption));
        bandAttachments.push_back(std::move(attachment));
    }

    // The Timer base is private, so the conversion has to happen here inside the class;
    // make_unique could not do it from *this.
    juce::Timer& timer = *this;
    polling = std::make_unique<TimerWhileShowing>(*this, timer, 1000 / 30, [this] { timerCallback(); });
}

bool GraphicEqPanel::isSwitchedOn() const
{
    return ! showEnableToggle || enableToggle.getToggleState();
}

// Dimming and redrawing are decided separately. Turning a knob alters only the snapshot and leads
// to a repaint, while moving the switch also enables or disables the knobs and captions.
void GraphicEqPanel::timerCallback()
{
    // The acoustic panel has no switch and is always on here; its page dims it by disabling the
    // whole panel, which keeps these children inoperable whatever they are told.
    // The bands follow the switch when it moves, not at every tick.
    const bool on = isSwitchedOn();
    if (bandsOn.changed(on))
        for (size_t k = 0; k < bandSliders.size(); ++k)
            for (juce::Component* c : { static_cast<juce::Component*>(bandSliders[k].get()),
                                        static_cast<juce::Component*>(bandLabels[k].get()) })
            {
                c->setEnabled(on);
                c->setAlpha(on ? 1.0f : offAlpha);
            }
    if (shown.changed(drawnFrom()))
        repaint();
}

// Entry 0 is the switch and entry k + 1 is band k, so the 16 kHz band sits in entry 10, the last
// one. A further value that paint comes to depend on belongs in here too, or its changes would
// bring no repaint.
GraphicEqPanel::Shown GraphicEqPanel::drawnFrom() const
{
    Shown values {};
    values[0] = isSwitchedOn() ? 1.0 : 0.0;
    for (size_t k = 0; k < bandSliders.size() && k < static_cast<size_t>(numBands); ++k)
        values[k + 1] = bandSliders[k]->getValue();
    return values;
}

void GraphicEqPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    enableToggle.setBounds(w - 60, 8, 45, 20);

    // Kept as a float so that rounding does not add up across the bands. At 505 px a band is 49.5
    // wide, and band 3 starts at 153.5, cut to 153, where whole pixels would give 152.
    const float bandWidth = static_cast<float>(w - 10) / numBands;
    for (size_t k = 0; k < bandSliders.size(); ++k)
    {
        const int x = static_cast<int>(static_cast<float>(k) * bandWidth + 5.0f);
        // The knob ends where its caption starts.
        bandSliders[k]->setBounds(x, h - 60, static_cast<int>(bandWidth), 44);
        bandLabels[k]->setBounds(x, h - 16, static_cast<int>(bandWidth), 14);
    }
}

// Divides the box into eleven steps, so the outer bands stand one step in from its sides. In a
// panel of 350 by 310 a step is 330 / 11 = 30 and band 0 is at x = 40; the zero line is at 46 +
// 100 = 146, and +15 dB is at 146 - 90 = 56. The gain is not clamped, so a value far beyond 15 dB
// would leave the box.
juce::Point<float> GraphicEqPanel::curvePoint(int band, float gainDb) const
{
    const float w = static_cast<float>(getWidth());
    const float boxHeight = static_cast<float>(getHeight() - boxHeightGap);
    const float zeroLine = boxTop + boxHeight / 2.0f;
    return { boxInset + static_cast<float>(band + 1) * (w - 2 * boxInset) / (numBands + 1),
             zeroLine - (gainDb / fullScaleDb) * fullScaleSwing * boxHeight };
}

void GraphicEqPanel::paint(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    const bool on = isSwitchedOn();
    const float a = on ? 1.0f : 0.5f;
    const float lineAlpha = on ? 1.0f : offAlpha;

    g.setColour(juce::Colour(0xff121215));
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, 6.0f);
    g.setColour(amber.withAlpha(0.6f * a));
    g.drawRoundedRectangle(1.0f, 1.0f, juce::jmax(w - 2.0f, 0.0f), juce::jmax(h - 2.0f, 0.0f), 6.0f, 1.0f);
    g.setColour(amber.withAlpha(0.4f * a));
    g.drawLine(0.0f, 36.0f, w, 36.0f, 1.0f);

    const juce::Font titleFont(16.0f, juce::Font::bold);
    g.setColour(amber.withAlpha(a));
    g.setFont(titleFont);
    g.drawText(title, juce::Rectangle<float>(15.0f, 6.0f, 350.0f, 25.0f), juce::Justification::centredLeft, true);
    if (! title.contains(bandCountSuffix))
    {
        g.setColour(lightText.withAlpha(0.6f * a));
        g.setFont(juce::Font(14.0f, juce::Font::plain));
        // The title starts at 15, so 23 plus its measured width puts the suffix 8 px behind it.
        g.drawText(bandCountSuffix, juce::Rectangle<float>(titleFont.getStringWidthFloat(title) + 23.0f, 6.0f, 100.0f, 25.0f),
                   juce::Justification::centredLeft, true);
    }

    const float boxHeight = h - boxHeightGap;
    g.setColour(juce::Colour(0xff141418));
    g.fillRoundedRectangle(boxInset, boxTop, w - 2 * boxInset, boxHeight, 4.0f);
    const float zeroLine = boxTop + boxHeight / 2.0f;
    const float boxBottom = h - boxBottomGap;
    g.setColour(gridLine.withAlpha(lineAlpha));
    g.drawLine(boxInset, zeroLine, w - boxInset, zeroLine, 1.0f);

    // The loop below indexes all ten sliders, so an unbuilt panel ends here.
    if (bandSliders.size() != static_cast<size_t>(numBands))
        return;

    juce::Path curve;
    juce::Point<float> previous(boxInset, zeroLine);
    curve.startNewSubPath(previous);
    // Both control points lie halfway across, one at the old height and one at the new. The curve
    // is therefore level at each band and does not overshoot between two: from (40, 146) to (70,
    // 56) they are (55, 146) and (55, 56).
    const auto joinTo = [&](juce::Point<float> next)
    {
        const float midX = (previous.x + next.x) / 2.0f;
        curve.cubicTo(midX, previous.y, midX, next.y, next.x, next.y);
        previous = next;
    };
    for (int k = 0; k < numBands; ++k)
    {
        const auto point = curvePoint(k, static_cast<float>(bandSliders[static_cast<size_t>(k)]->getValue()));
        g.setColour(gridLine.withAlpha(lineAlpha));
        g.drawLine(point.x, boxBottom, point.x, boxBottom + 10.0f, 1.0f);
        joinTo(point);
    }
    joinTo({ w - boxInset, zeroLine });

    // The fill works on a copy that is closed along the bottom of the box; stroking that one would
    // also outline the sides and the bottom.
    auto area = curve;
    area.lineTo(w - boxInset, boxBottom);
    area.lineTo(boxInset, boxBottom);
    area.closeSubPath();
    g.setColour(amber.withAlpha(on ? 0.2f : 0.08f));
    g.fillPath(area);
    g.setColour(amber.withAlpha(lineAlpha));
    g.strokePath(curve, juce::PathStrokeType(2.5f));
}
} // namespace Kordo::UI
