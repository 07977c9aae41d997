// The readability walk of TextReadability.h. A text's letters are found by writing it again, in
// its own font and room, into a mask: pixels the letters cover fully are its ink, pixels clear of
// them and of their anti-aliased rims are its background.
#include "support/TextReadability.h"

#include "ui/shell/DrawnText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace varn::test
{
namespace
{
// Anti-aliased letters cover no pixel wholly at small sizes; these take the pixels they mostly do.
constexpr float inkCoverage = 0.75f;
// Some background pixels may fall short (the rounded corners of a plate); no more than this share.
constexpr double shortShareAllowed = 0.02;
// A letter pixel may differ this much from the ink laid over the background before it counts as
// covered, and this share of them may (glyph rounding between two renderings).
constexpr int inkTolerance = 40;
constexpr double coveredShareAllowed = 0.05;

double relativeLuminance(juce::Colour c)
{
    const auto linear = [](juce::uint8 v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.getRed()) + 0.7152 * linear(c.getGreen()) + 0.0722 * linear(c.getBlue());
}

double contrastBetween(double la, double lb)
{
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

/** How much of each pixel of the text's room its letters cover, 0 to 1. */
juce::Image coverageOf(const Kordo::UI::DrawnText& text)
{
    juce::Image mask(juce::Image::ARGB, text.area.getWidth(), text.area.getHeight(), true);
    juce::Graphics g(mask);
    auto atOrigin = text;
    atOrigin.area = atOrigin.area.withZeroOrigin();
    atOrigin.colour = juce::Colours::white;
    atOrigin.draw(g);
    return mask;
}

/** How many pixels its letters mostly cover outside the text's room, when written there without
    the room's clipping: a letter reaching out of its room (an underscore under a plate cut at the
    font's height) is not wholly on what it was written on. */
int letterPixelsOutsideRoom(const Kordo::UI::DrawnText& text)
{
    const int margin = juce::roundToInt(text.font.getHeight()) + 2;
    const auto room = text.area.withZeroOrigin() + juce::Point<int>(margin, margin);
    juce::Image mask(juce::Image::ARGB, text.area.getWidth() + 2 * margin, text.area.getHeight() + 2 * margin, true);
    {
        juce::Graphics g(mask);
        g.setColour(juce::Colours::white);
        g.setFont(text.font);
        juce::GlyphArrangement glyphs;
        glyphs.addCurtailedLineOfText(text.font, text.text, 0.0f, 0.0f, static_cast<float>(room.getWidth()), true);
        glyphs.justifyGlyphs(0, glyphs.getNumGlyphs(), static_cast<float>(room.getX()), static_cast<float>(room.getY()),
                             static_cast<float>(room.getWidth()), static_cast<float>(room.getHeight()), text.justification);
        glyphs.draw(g);
    }
    int outside = 0;
    for (int y = 0; y < mask.getHeight(); ++y)
        for (int x = 0; x < mask.getWidth(); ++x)
            if (! room.contains(x, y) && mask.getPixelAt(x, y).getFloatAlpha() >= 0.5f)
                ++outside;
    return outside;
}

/** The visible part of `component` in window coordinates: its bounds cut by every parent's. */
juce::Rectangle<int> visibleArea(WindowHarness& harness, juce::Component& component, juce::Component& root)
{
    auto area = harness.boundsInWindow(component);
    for (auto* c = component.getParentComponent(); c != nullptr; c = c->getParentComponent())
    {
        area = area.getIntersection(harness.boundsInWindow(*c));
        if (c == &root)
            break;
    }
    return area;
}

class ReadabilityWalk
{
public:
    ReadabilityWalk(WindowHarness& h, juce::Component& walkRoot) : harness(h), root(walkRoot), image(h.lastCapture()) {}

    void visit(juce::Component& component)
    {
        if (auto* drawer = dynamic_cast<Kordo::UI::DrawsTexts*>(&component))
        {
            const auto origin = harness.boundsInWindow(component).getPosition();
            const auto shown = visibleArea(harness, component, root).getIntersection(image.getBounds());
            for (const auto& text : drawer->getDrawnTexts())
                check(text, text.area + origin, shown);
        }
        for (auto* child : component.getChildren())
            if (child->isVisible())
                visit(*child);
    }

    std::vector<juce::String> problems;
    int checked = 0;

private:
    void add(const Kordo::UI::DrawnText& text, juce::Rectangle<int> inWindow, const juce::String& what)
    {
        problems.push_back("\"" + text.text + "\" at " + inWindow.toString() + ": " + what);
    }

    void check(const Kordo::UI::DrawnText& text, juce::Rectangle<int> inWindow, juce::Rectangle<int> shown)
    {
        if (text.text.isEmpty() || ! shown.contains(inWindow))
            return;
        ++checked;

        const float needed = text.font.getStringWidthFloat(text.text);
        if (needed > static_cast<float>(text.area.getWidth()) + 0.5f)
            add(text, inWindow, "needs " + juce::String(needed, 1) + " px, has " + juce::String(text.area.getWidth()));

        if (const int outside = letterPixelsOutsideRoom(text); outside > 0)
            add(text, inWindow, juce::String(outside) + " pixels of its letters reach outside its room");

        const auto mask = coverageOf(text);
        const auto coverage = [&mask](int x, int y) { return mask.getPixelAt(x, y).getFloatAlpha(); };
        const auto seen = [&](int x, int y) { return image.getPixelAt(inWindow.getX() + x, inWindow.getY() + y); };

        // Background: clear of the letters and their rims, inside the room's outer ring.
        std::vector<juce::Colour> background;
        for (int y = 1; y < mask.getHeight() - 1; ++y)
            for (int x = 1; x < mask.getWidth() - 1; ++x)
            {
                bool clear = true;
                for (int dy = -1; dy <= 1 && clear; ++dy)
                    for (int dx = -1; dx <= 1 && clear; ++dx)
                        clear = coverage(x + dx, y + dy) == 0.0f;
                if (clear)
                    background.push_back(seen(x, y));
            }
        std::vector<double> inkLevels;
        for (int y = 0; y < mask.getHeight(); ++y)
            for (int x = 0; x < mask.getWidth(); ++x)
                if (coverage(x, y) >= inkCoverage)
                    inkLevels.push_back(relativeLuminance(seen(x, y)));
        if (background.empty() || inkLevels.empty())
        {
            add(text, inWindow, "no room around its letters to measure");
            return;
        }

        std::nth_element(inkLevels.begin(), inkLevels.begin() + static_cast<long>(inkLevels.size() / 2), inkLevels.end());
        const double ink = inkLevels[inkLevels.size() / 2];
        std::vector<double> contrasts;
        for (const auto& pixel : background)
            contrasts.push_back(contrastBetween(ink, relativeLuminance(pixel)));
        std::sort(contrasts.begin(), contrasts.end());
        const double low = contrasts[static_cast<size_t>(shortShareAllowed * static_cast<double>(contrasts.size()))];
        if (low < readableContrast)
            add(text, inWindow, "contrast " + juce::String(low, 2) + ":1 against what is behind it");

        // Letters in the text's colour laid over its background, as far as they cover each pixel.
        std::vector<juce::Colour> sorted = background;
        std::sort(sorted.begin(), sorted.end(), [](juce::Colour a, juce::Colour b) { return relativeLuminance(a) < relativeLuminance(b); });
        const auto behind = sorted[sorted.size() / 2];
        int letterPixels = 0, off = 0;
        for (int y = 0; y < mask.getHeight(); ++y)
            for (int x = 0; x < mask.getWidth(); ++x)
                if (const float c = coverage(x, y); c >= 0.5f)
                {
                    ++letterPixels;
                    if (colourDistance(seen(x, y), over(text.colour.withMultipliedAlpha(c), behind)) > inkTolerance)
                        ++off;
                }
        if (off > coveredShareAllowed * letterPixels)
            add(text, inWindow, juce::String(off) + " of its " + juce::String(letterPixels) + " letter pixels are not its ink: covered");
    }

    WindowHarness& harness;
    juce::Component& root;
    const juce::Image& image;
};
} // namespace

double contrastRatio(juce::Colour a, juce::Colour b)
{
    return contrastBetween(relativeLuminance(a), relativeLuminance(b));
}

std::vector<juce::String> findUnreadableTexts(WindowHarness& harness, juce::Component& root, int* checked)
{
    ReadabilityWalk walk(harness, root);
    walk.visit(root);
    if (checked != nullptr)
        *checked = walk.checked;
    return walk.problems;
}

int expectTextsReadable(WindowHarness& harness, juce::Component& root, const juce::String& where)
{
    int checked = 0;
    for (const auto& problem : findUnreadableTexts(harness, root, &checked))
        ADD_FAILURE() << where << ": " << problem;
    return checked;
}
} // namespace varn::test
