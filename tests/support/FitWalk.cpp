// The fit-and-overlap walk of WindowHarness.h: every text in the room it is drawn in (an empty
// field's placeholder included), every knob's value on its face, no two sibling components on top
// of each other, and nothing of a scrolling page under its scroll bar.
#include "support/WindowHarness.h"

#include "ui/shell/KelvarisLookAndFeel.h"
#include "ui/shell/KnobValueText.h"

#include <gtest/gtest.h>

#include <cxxabi.h>

#include <algorithm>

#include <cstdlib>
#include <typeinfo>

namespace varn::test
{
namespace
{
// A text may reach this far past its room before it counts as cut (rounding of glyph positions).
constexpr float widthTolerance = 0.5f;
constexpr int knobStepsChecked = 40;

juce::String readableTypeName(const juce::Component& component)
{
    const char* mangled = typeid(component).name();
    int status = 0;
    char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    juce::String name = status == 0 && readable != nullptr ? readable : mangled;
    std::free(readable);
    return name.fromLastOccurrenceOf("::", false, false);
}

/** "ParameterControl > AutomationSlider" with the component's own text and bounds. */
juce::String pathOf(const juce::Component& component, const juce::Component& root)
{
    juce::StringArray path;
    for (auto* c = &component; c != nullptr && c != &root; c = c->getParentComponent())
        path.insert(0, readableTypeName(*c));
    return path.joinIntoString(" > ") + " at " + root.getLocalArea(&component, component.getLocalBounds()).toString();
}

struct Lines
{
    int count = 0;
    float widest = 0.0f;
};

/** How `text` breaks into lines `width` wide, as the framework wraps it at spaces. */
Lines wrap(const juce::Font& font, const juce::String& text, float width)
{
    juce::AttributedString attributed(text);
    attributed.setFont(font);
    attributed.setWordWrap(juce::AttributedString::byWord);
    juce::TextLayout layout;
    layout.createLayout(attributed, width);
    Lines lines;
    lines.count = layout.getNumLines();
    for (int i = 0; i < layout.getNumLines(); ++i)
        lines.widest = juce::jmax(lines.widest, layout.getLine(i).getLineBoundsX().getLength());
    return lines;
}

/** A text fits a room when it needs neither squeezing nor cutting: on one line at its full width,
    or, where the room is tall enough and the drawing allows more lines, wrapped at its spaces. */
bool fits(const juce::Font& font, const juce::String& text, juce::Rectangle<int> room, int maxLines)
{
    if (text.isEmpty())
        return true;
    const auto width = static_cast<float>(room.getWidth());
    if (font.getStringWidthFloat(text) <= width + widthTolerance)
        return true;
    const int linesThatFit = juce::jmin(maxLines, static_cast<int>(static_cast<float>(room.getHeight()) / font.getHeight()));
    if (linesThatFit < 2 || ! text.containsChar(' '))
        return false;
    const auto lines = wrap(font, text, width);
    return lines.count <= linesThatFit && lines.widest <= width + widthTolerance;
}

juce::String fitProblem(const juce::String& what, const juce::String& text, const juce::Font& font,
                        juce::Rectangle<int> room)
{
    return what + " \"" + text + "\" needs " + juce::String(font.getStringWidthFloat(text), 1) + " px, has "
           + juce::String(room.getWidth()) + " x " + juce::String(room.getHeight());
}

bool isText(const juce::Component& c)
{
    return dynamic_cast<const juce::Label*>(&c) != nullptr || dynamic_cast<const juce::Button*>(&c) != nullptr
           || dynamic_cast<const juce::ComboBox*>(&c) != nullptr || dynamic_cast<const juce::Slider*>(&c) != nullptr
           || dynamic_cast<const juce::TextEditor*>(&c) != nullptr;
}

class Walk
{
public:
    explicit Walk(juce::Component& walkRoot) : root(walkRoot) {}

    void visit(juce::Component& component)
    {
        checkTexts(component);
        checkSiblings(component);
        checkScrollBar(component);
        for (auto* child : component.getChildren())
            if (child->isVisible())
                visit(*child);
    }

    std::vector<juce::String> problems;

private:
    void add(const juce::Component& c, const juce::String& what) { problems.push_back(pathOf(c, root) + ": " + what); }

    void checkTexts(juce::Component& c)
    {
        if (auto* label = dynamic_cast<juce::Label*>(&c))
            checkLabel(*label);
        else if (auto* toggle = dynamic_cast<juce::ToggleButton*>(&c))
            checkToggle(*toggle);
        else if (auto* button = dynamic_cast<juce::TextButton*>(&c))
            checkButton(*button);
        else if (auto* combo = dynamic_cast<juce::ComboBox*>(&c))
            checkCombo(*combo);
        else if (auto* slider = dynamic_cast<juce::Slider*>(&c))
            checkSlider(*slider);
        else if (auto* editor = dynamic_cast<juce::TextEditor*>(&c))
            checkPlaceholder(*editor);
    }

    /** The grey hint an empty text field shows, on one line in the field's font, where the
        framework draws it: past the border and the left indent. */
    void checkPlaceholder(juce::TextEditor& editor)
    {
        const auto hint = editor.getTextToShowWhenEmpty();
        if (hint.isEmpty())
            return;
        const auto border = editor.getBorder();
        const juce::Rectangle<int> room(0, 0,
                                        editor.getWidth() - border.getLeftAndRight() - editor.getLeftIndent(),
                                        editor.getHeight() - editor.getTopIndent());
        const auto font = editor.getFont();
        if (font.getStringWidthFloat(hint) > static_cast<float>(room.getWidth()) + widthTolerance)
            add(editor, fitProblem("placeholder", hint, font, room));
    }

    void checkLabel(juce::Label& label)
    {
        // A combo box's and a slider's label are checked with every text they may show.
        if (dynamic_cast<juce::ComboBox*>(label.getParentComponent()) != nullptr
            || dynamic_cast<juce::Slider*>(label.getParentComponent()) != nullptr)
            return;
        if (label.isBeingEdited() || label.findColour(juce::Label::textColourId).isTransparent())
            return;
        checkLabelText(label, label.getText(), "text");
    }

    void checkLabelText(juce::Label& label, const juce::String& text, const juce::String& what)
    {
        const auto font = label.getFont();
        const auto room = KelvarisLookAndFeel::labelTextArea(label);
        const int maxLines = juce::jmax(1, static_cast<int>(static_cast<float>(label.getHeight()) / font.getHeight()));
        if (! fits(font, text, room, maxLines))
            add(label, fitProblem(what, text, font, room));
    }

    void checkButton(juce::TextButton& button)
    {
        const auto text = button.getButtonText();
        if (text.isEmpty())
            return;
        // Where the framework's button text goes: indented from the rounded ends, two lines at most.
        const auto font = button.getLookAndFeel().getTextButtonFont(button, button.getHeight());
        const int yIndent = juce::jmin(4, button.proportionOfHeight(0.3f));
        const int cornerSize = juce::jmin(button.getHeight(), button.getWidth()) / 2;
        const int fontHeight = juce::roundToInt(font.getHeight() * 0.6f);
        const int leftIndent = juce::jmin(fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
        const int rightIndent = juce::jmin(fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
        const juce::Rectangle<int> room(leftIndent, yIndent, button.getWidth() - leftIndent - rightIndent,
                                        button.getHeight() - 2 * yIndent);
        if (! fits(font, text, room, 2))
            add(button, fitProblem("button text", text, font, room));
    }

    void checkToggle(juce::ToggleButton& toggle)
    {
        const auto room = KelvarisLookAndFeel::toggleTextArea(toggle);
        const auto font = KelvarisLookAndFeel::toggleTextFont();
        if (! fits(font, toggle.getButtonText(), room, 1))
            add(toggle, fitProblem("switch caption", toggle.getButtonText(), font, room));
    }

    void checkCombo(juce::ComboBox& combo)
    {
        auto* label = findChild<juce::Label>(combo);
        if (label == nullptr)
            return;
        for (int i = 0; i < combo.getNumItems(); ++i)
            checkLabelText(*label, combo.getItemText(i), "choice");
        if (combo.getSelectedId() == 0)
            checkLabelText(*label, combo.getText(), "text");
    }

    void checkSlider(juce::Slider& slider)
    {
        std::vector<double> values { slider.getMinimum(), slider.getMaximum(), slider.getValue() };
        for (int i = 1; i < knobStepsChecked; ++i)
            values.push_back(slider.proportionOfLengthToValue(static_cast<double>(i) / knobStepsChecked));

        if (auto* box = findChild<juce::Label>(slider); box != nullptr && box->isVisible())
        {
            for (const double v : values)
                checkLabelText(*box, slider.getTextFromValue(v), "value");
            return;
        }

        if (! slider.isRotary() || dynamic_cast<KelvarisLookAndFeel*>(&slider.getLookAndFeel()) == nullptr)
            return;
        const auto face = slider.getLookAndFeel().getSliderLayout(slider).sliderBounds;
        const float radius = static_cast<float>(juce::jmin(face.getWidth(), face.getHeight())) * 0.5f;
        for (const double v : values)
        {
            const auto text = makeKnobValueText(slider.getTextFromValue(v));
            const auto font = KelvarisLookAndFeel::knobValueFont(text, radius);
            const float width = font.getStringWidthFloat(text.text);
            if (width > knobValueTextMaxWidth(radius) + widthTolerance || font.getHeight() < smallestLegibleKnobText)
            {
                add(slider, "value \"" + text.text + "\" at " + juce::String(font.getHeight(), 1) + " px on a knob "
                                + juce::String(2.0f * radius, 0) + " px across");
                return;
            }
        }
    }

    void checkSiblings(juce::Component& parent)
    {
        juce::Array<juce::Component*> shown;
        for (auto* child : parent.getChildren())
            if (child->isVisible() && ! child->getBounds().isEmpty()
                && dynamic_cast<juce::ResizableCornerComponent*>(child) == nullptr)
                shown.add(child);

        for (int i = 0; i < shown.size(); ++i)
            for (int j = i + 1; j < shown.size(); ++j)
            {
                const auto a = shown[i]->getBounds(), b = shown[j]->getBounds();
                if (! a.intersects(b))
                    continue;
                const bool cardHolds = (! isText(*shown[i]) && a.contains(b)) || (! isText(*shown[j]) && b.contains(a));
                if (! cardHolds)
                    add(*shown[i], "overlaps " + pathOf(*shown[j], root));
            }
    }

    /** A scrolling page beside its vertical scroll bar: no control on the page lies under the bar,
        and a page that draws itself behind its controls (cards, frames) ends where the bar begins,
        or the bar covers the right border of its right-hand cards. A page made of layers that
        each cover it whole (a rack and the cables over it) is judged by what the layers hold. */
    void checkScrollBar(juce::Component& component)
    {
        auto* viewport = dynamic_cast<juce::Viewport*>(&component);
        if (viewport == nullptr || viewport->getViewedComponent() == nullptr
            || ! viewport->getVerticalScrollBar().isVisible())
            return;
        const auto barArea = viewport->getVerticalScrollBar().getBounds();
        auto& page = *viewport->getViewedComponent();
        const auto pageArea = viewport->getLocalArea(&page, page.getLocalBounds());
        const bool layered = std::any_of(page.getChildren().begin(), page.getChildren().end(), [&page](auto* child) {
            return child->isVisible() && child->getBounds().contains(page.getLocalBounds());
        });
        if (! layered && pageArea.getRight() > barArea.getX())
            add(page, "reaches " + juce::String(pageArea.getRight() - barArea.getX()) + " px under the scroll bar at "
                          + barArea.toString());
        checkControlsClearOfBar(page, *viewport, barArea);
    }

    /** A control: something that shows a text or takes a click on its own. */
    static bool isControl(const juce::Component& c)
    {
        if (isText(c))
            return true;
        const bool leaf = std::none_of(c.getChildren().begin(), c.getChildren().end(),
                                       [](auto* child) { return child->isVisible(); });
        bool clicks = false, childClicks = false;
        c.getInterceptsMouseClicks(clicks, childClicks);
        return leaf && clicks;
    }

    void checkControlsClearOfBar(juce::Component& parent, juce::Viewport& viewport, juce::Rectangle<int> barArea)
    {
        for (auto* child : parent.getChildren())
        {
            if (! child->isVisible() || child->getBounds().isEmpty())
                continue;
            const auto area = viewport.getLocalArea(child, child->getLocalBounds());
            // Only what the page shows now: the bar lies beside the visible part.
            if (! area.intersects(barArea))
                continue;
            if (isControl(*child))
                add(*child, "lies under the scroll bar at " + barArea.toString());
            else
                checkControlsClearOfBar(*child, viewport, barArea);
        }
    }

    juce::Component& root;
};
} // namespace

std::vector<juce::String> findFitProblems(juce::Component& root)
{
    Walk walk(root);
    walk.visit(root);
    return walk.problems;
}

void expectEverythingFits(juce::Component& root, const juce::String& where)
{
    for (const auto& problem : findFitProblems(root))
        ADD_FAILURE() << where << ": " << problem;
}
} // namespace varn::test
