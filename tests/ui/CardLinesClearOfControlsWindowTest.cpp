// Every module page in the real editor at the smallest, the default and the largest window: the
// lines the page draws on its cards (the rule under a title, the dividers between a card's groups)
// run between its controls, never through or along one. Each page is painted with its controls
// hidden, and every pixel row under a control must show no line across it.
#include "EditorTestRig.h"
#include "tests/ui/EditorWindowSizes.h"

#include "ui/shell/ParameterControl.h"

#include <gtest/gtest.h>

#include <map>

using namespace varn::test;
using Kordo::UI::ParameterControl;

namespace
{
void collectControls(juce::Component& component, std::vector<ParameterControl*>& found)
{
    for (auto* child : component.getChildren())
    {
        if (auto* control = dynamic_cast<ParameterControl*>(child); control != nullptr && control->isVisible())
            found.push_back(control);
        else
            collectControls(*child, found);
    }
}

/** The pixel rows under the control's bounds along which a line runs: more than half of the
    row's pixels stand apart from the card under the control, its commonest colour (the card's
    faint speckle does not; a divider, however faint, does). */
std::vector<int> rowsWithALine(const juce::Image& painted, juce::Rectangle<int> area)
{
    area = area.getIntersection(painted.getBounds());
    std::map<juce::uint32, int> counts;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ++counts[painted.getPixelAt(x, y).getARGB()];
    const auto card = juce::Colour(std::max_element(counts.begin(), counts.end(), [](auto a, auto b) { return a.second < b.second; })->first);

    std::vector<int> rows;
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        int apart = 0;
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto colour = painted.getPixelAt(x, y);
            apart += std::abs(colour.getRed() - card.getRed()) + std::abs(colour.getGreen() - card.getGreen()) > 12 ? 1 : 0;
        }
        if (apart * 2 > area.getWidth())
            rows.push_back(y);
    }
    return rows;
}
} // namespace

class CardLinesClearOfControls : public ::testing::TestWithParam<int>
{
};

TEST_P(CardLinesClearOfControls, NoLineOnAModulePageRunsUnderAControl)
{
    const auto size = editorWindowSizes[GetParam()];
    EditorTestRig rig;
    rig.editor->setSize(size.width, size.height);
    WindowHarness harness(*rig.editor);
    const char* names[] { "AI", "PROFILER", "SYNTH", "RIG", "FX", "CABINET", "MOD" };

    for (int tab = 1; tab <= 6; ++tab)
    {
        harness.click(rig.tabButton(tab));
        harness.waitUntilPainted();
        harness.snapshot(juce::String(names[tab]) + "_" + juce::String(size.width));
        auto* shown = rig.tabPages()[static_cast<size_t>(tab)];
        auto* page = dynamic_cast<juce::Viewport*>(shown) != nullptr ? dynamic_cast<juce::Viewport*>(shown)->getViewedComponent() : shown;
        ASSERT_NE(page, nullptr);

        std::vector<ParameterControl*> controls;
        collectControls(*page, controls);
        ASSERT_FALSE(controls.empty()) << names[tab];
        for (auto* control : controls)
            control->setVisible(false);
        const auto painted = page->createComponentSnapshot(page->getLocalBounds(), true, 1.0f);
        for (auto* control : controls)
            control->setVisible(true);

        for (auto* control : controls)
            for (const int y : rowsWithALine(painted, page->getLocalArea(control->getParentComponent(), control->getBounds())))
                ADD_FAILURE() << names[tab] << " page at " << size.width << "x" << size.height << ": a line runs under "
                              << control->parameterId << " at row " << y - page->getLocalArea(control->getParentComponent(), control->getBounds()).getY()
                              << " of its " << control->getHeight();
    }
}

INSTANTIATE_TEST_SUITE_P(AllSizes, CardLinesClearOfControls, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& param) {
                             const auto& size = editorWindowSizes[param.param];
                             return std::to_string(size.width) + "x" + std::to_string(size.height);
                         });
