#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace Kordo::UI
{
/** The browser panel's own face: its gradient, its two frames and the rules between its columns.

    A gradient of about a thousand by seven hundred pixels, filled or copied pixel by pixel, was
    the largest single cost of a paint of the whole open browser (its opening, or the window
    exposed again). The face is drawn once for each panel size into an image, while the browser is
    laid out; a paint then copies only the frame's edges from it and fills the inside, where the
    gradient is the same across each row, as the few bands of one colour that the gradient's rows
    make. On a display of more than one pixel per point the face is drawn afresh each time. */
class PanelFace
{
public:
    /** Draws the face for a panel of this size, unless it is already drawn for that size. */
    void prepare(juce::Rectangle<int> panel);

    /** The face at `panel`, from what was prepared when that was for this size. */
    void paint(juce::Graphics& g, juce::Rectangle<int> panel) const;

private:
    struct Band
    {
        int top, bottom; // rows of the panel, bottom exclusive
        juce::Colour colour;
    };

    bool holds(juce::Rectangle<int> panel) const;
    static void draw(juce::Graphics& g, juce::Rectangle<int> panel);
    static void drawColumnRules(juce::Graphics& g, juce::Rectangle<int> panel);

    struct Edge
    {
        juce::Rectangle<int> area; // in the image
        juce::Image pixels;        // that part of the image
    };

    juce::Image image;
    std::vector<Edge> edges;
    std::vector<Band> bands;
};
} // namespace Kordo::UI
