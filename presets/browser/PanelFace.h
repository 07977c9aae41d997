#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Kordo::UI
{
/** The browser panel's own face: its gradient, its two frames and the rules between its columns.

    Filling a gradient of about a thousand by seven hundred pixels is the largest single cost of a
    paint of the whole open browser (its opening, or the window exposed again), several
    milliseconds of a core. The face is drawn once for each panel size into an image, while the
    browser is laid out, and each paint copies the image (on a display of one pixel per point;
    elsewhere the face is drawn afresh each time). */
class PanelFace
{
public:
    /** Draws the face for a panel of this size, unless the image already holds it. */
    void prepare(juce::Rectangle<int> panel);

    /** The face at `panel`, from the image when it was prepared for that size. */
    void paint(juce::Graphics& g, juce::Rectangle<int> panel) const;

private:
    bool holds(juce::Rectangle<int> panel) const;
    static void draw(juce::Graphics& g, juce::Rectangle<int> panel);

    juce::Image image;
};
} // namespace Kordo::UI
