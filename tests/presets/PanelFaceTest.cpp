// The browser panel's face copied from its image looks exactly as when it is drawn each time.
#include "presets/PresetBrowserModal.h"
#include "presets/browser/PanelFace.h"
#include "support/WindowHarness.h"

#include <gtest/gtest.h>

namespace
{
/** The largest difference of any channel between two images of one size. */
int largestDifference(const juce::Image& a, const juce::Image& b)
{
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            largest = juce::jmax(largest, varn::test::colourDistance(a.getPixelAt(x, y), b.getPixelAt(x, y)));
    return largest;
}

juce::Image paintedFace(const Kordo::UI::PanelFace& face, juce::Rectangle<int> window, float scale = 1.0f)
{
    juce::Image image(juce::Image::RGB, juce::roundToInt(static_cast<float>(window.getWidth()) * scale),
                      juce::roundToInt(static_cast<float>(window.getHeight()) * scale), true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    // Something behind the panel's rounded corners, as the dimmed editor is.
    g.setGradientFill(juce::ColourGradient::horizontal(juce::Colour(0xff303a44), 0.0f, juce::Colour(0xff0a0a0a),
                                                       static_cast<float>(window.getWidth())));
    g.fillAll();
    face.paint(g, Kordo::UI::PresetBrowserModal::panelBounds(window));
    return image;
}
} // namespace

TEST(PanelFace, CopiedFromItsImageItLooksAsDrawnAtEverySize)
{
    // The smallest editor, the usual one and one larger than the panel grows.
    for (const auto window : { juce::Rectangle<int>(0, 0, 900, 600), juce::Rectangle<int>(0, 0, 1100, 880),
                               juce::Rectangle<int>(0, 0, 1600, 1000) })
    {
        SCOPED_TRACE(window.toString().toStdString());
        const Kordo::UI::PanelFace drawn;
        Kordo::UI::PanelFace copied;
        copied.prepare(Kordo::UI::PresetBrowserModal::panelBounds(window));
        EXPECT_LE(largestDifference(paintedFace(copied, window), paintedFace(drawn, window)), 1);
        // Two pixels per point: the one-pixel-per-point image is not stretched over them.
        EXPECT_EQ(largestDifference(paintedFace(copied, window, 2.0f), paintedFace(drawn, window, 2.0f)), 0);
    }
}
