#include "presets/browser/PanelFace.h"

namespace Kordo::UI
{
namespace
{
// The amber frame is stroked on the panel's edge, so half of it lies outside the panel.
constexpr int frameOverhang = 2;
// The frames and their rounded corners lie within this distance of the panel's edge; inside it
// each row holds one colour but where the column rules cross it.
constexpr int frameDepth = 12;
} // namespace

void PanelFace::prepare(juce::Rectangle<int> panel)
{
    if (panel.getWidth() <= 2 * frameDepth || panel.getHeight() <= 2 * frameDepth)
    {
        image = {};
        edges.clear();
        bands.clear();
        return;
    }
    if (holds(panel))
        return;
    image = juce::Image(juce::Image::ARGB, panel.getWidth() + 2 * frameOverhang, panel.getHeight() + 2 * frameOverhang, true);
    {
        juce::Graphics g(image);
        draw(g, panel.withPosition(frameOverhang, frameOverhang));
    }
    // The frame's edges as four strips of the image around the inside, each an image of its own
    // (sharing the face's pixels): the renderer outlines what it copies, and an outline of the
    // whole panel cut down to a thin ring took longer than copying the ring.
    edges.clear();
    const auto outer = juce::Rectangle<int>(image.getWidth(), image.getHeight());
    const auto inside = outer.reduced(frameOverhang + frameDepth);
    for (const auto& strip : { outer.withBottom(inside.getY()), outer.withTop(inside.getBottom()),
                               inside.withX(0).withWidth(inside.getX()),
                               inside.withX(inside.getRight()).withRight(outer.getRight()) })
        edges.push_back({ strip, image.getClippedImage(strip) });

    // One column inside the frame, left of the first rule, holds every row's colour.
    bands.clear();
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
    for (int row = frameDepth; row < panel.getHeight() - frameDepth; ++row)
    {
        const auto colour = pixels.getPixelColour(frameOverhang + frameDepth + 1, frameOverhang + row);
        if (bands.empty() || bands.back().colour != colour)
            bands.push_back({ row, row + 1, colour });
        else
            bands.back().bottom = row + 1;
    }
}

void PanelFace::paint(juce::Graphics& g, juce::Rectangle<int> panel) const
{
    // The image holds one pixel per point: on a scaled display it would be stretched.
    const bool onePixelPerPoint = juce::approximatelyEqual(g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f);
    if (! onePixelPerPoint || ! holds(panel))
    {
        draw(g, panel);
        return;
    }
    const auto inside = panel.reduced(frameDepth);
    for (const auto& band : bands)
    {
        g.setColour(band.colour);
        g.fillRect(inside.getX(), panel.getY() + band.top, inside.getWidth(), band.bottom - band.top);
    }
    drawColumnRules(g, panel);

    // The frame's edges: the strips meet without overlapping, so a corner's half-covered pixels
    // are drawn over once only.
    const auto origin = panel.expanded(frameOverhang).getPosition();
    for (const auto& edge : edges)
        g.drawImageAt(edge.pixels, origin.x + edge.area.getX(), origin.y + edge.area.getY());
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
    drawColumnRules(g, panel);
    g.drawHorizontalLine(panel.getBottom() - 32, static_cast<float>(panel.getX() + 10), static_cast<float>(panel.getRight() - 10));
}

void PanelFace::drawColumnRules(juce::Graphics& g, juce::Rectangle<int> panel)
{
    g.setColour(juce::Colour(0xff282832));
    const auto top = static_cast<float>(panel.getY() + 10), bottom = static_cast<float>(panel.getBottom() - 35);
    for (const int x : { panel.getX() + 158, panel.getX() + 322 })
        g.drawVerticalLine(x, top, bottom);
}
} // namespace Kordo::UI
