#pragma once

#include "presets/browser/BrowserListPane.h"
#include "presets/browser/CategoryRow.h"

namespace Kordo::UI
{
/** The browser's category list: every category of the chosen library row with its count. */
class CategoriesListPane : public BrowserListPane<CategoryRow>
{
public:
    CategoriesListPane();
    ~CategoriesListPane() override;

    /** The selected row's id; "ALL_CATEGORIES" when nothing, or nothing that exists, is selected. */
    juce::String getSelectedId() const;
    /** Selects the first row whose id is `id` (ignoring case); else row 0. */
    void selectById(const juce::String& id);
    void setTitle(const juce::String& text);

    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked(int row, const juce::MouseEvent&) override;
};
} // namespace Kordo::UI
