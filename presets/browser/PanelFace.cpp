#include "presets/browser/PanelFace.h"

namespace Kordo::UI
{
namespace
{
// The amber frame is stroked on the panel's edge, so half of it lies outside the panel.
constexpr int frameOverhang = 2;
} // namespace

void PanelFace::prepare(juce::Rectangle<int> panel)
{
    if (panel.isEmpty())
    {
        image = {};
        return;
    }
    if (holds(panel))
        return;
    image = juce::Image(juce::Image::ARGB, panel.getWidth() + 2 * frameOverhang, panel.getHeight() + 2 * frameOverhang, true);
    juce::Graphics g(image);
    draw(g, panel.withPosition(frameOverhang, frameOverhang));
}

void PanelFace::paint(juce::Graphics& g, juce::Rectangle<int> panel) const
{
    // The image holds one pixel per point: on a scaled display it would be stretched, so there
    // the face is drawn as it always was.
    const bool onePixelPerPoint = juce::approximatelyEqual(g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f);
    if (onePixelPerPoint && holds(panel))
        g.drawImageAt(image, panel.getX() - frameOverhang, panel.getY() - frameOverhang);
    else
        draw(g, panel);
}

bool PanelFace::holds(juce::Rectangle<int> panel) const
{
    return image.isValid() && image.getWidth() == panel.getWidth() + 2 * frameOverhang
           && image.getHeight() == panel.getHeight() + 2 * frameOverhang;
}

void PanelFace::draw(juce::Graphics& g, juce::Rectangle<int> panel)
{
    const juce::Colour amber { 0xffffb040 };
    const auto area = panel.toFloat();
    g.setGradientFill(juce::ColourGradient::vertical(juce::Colour(0xff1c1c22), area.getY(), juce::Colour(0xff121216),
                                                     area.getBottom()));
    g.fillRoundedRectangle(area, 10.0f);
    g.setColour(juce::Colour(0xff3a3a48));
    g.drawRoundedRectangle(panel.reduced(1).toFloat(), 10.0f, 1.0f);
    g.setColour(amber.withAlpha(0.65f));
    g.drawRoundedRectangle(area, 10.0f, 2.0f);

    g.setColour(juce::Colour(0xff282832));
    const auto top = static_cast<float>(panel.getY() + 10), bottom = static_cast<float>(panel.getBottom() - 35);
    for (const int x : { panel.getX() + 158, panel.getX() + 322 })
        g.drawVerticalLine(x, top, bottom);
    g.drawHorizontalLine(panel.getBottom() - 32, static_cast<float>(panel.getX() + 10), static_cast<float>(panel.getRight() - 10));
}
} // namespace Kordo::UI
