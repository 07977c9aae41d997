/*
 * Paints the category rows handed over through setRows and reports clicks on them; choosing by id
 * lets the browser find a category again after new rows have shifted the numbers.
 */
#include "presets/browser/CategoriesListPane.h"

namespace Kordo::UI
{
CategoriesListPane::CategoriesListPane() : BrowserListPane("CATEGORIES") {}

CategoriesListPane::~CategoriesListPane() = default;

juce::String CategoriesListPane::getSelectedId() const
{
    // A selected number past the end of a shortened list yields a default row, whose empty id
    // falls back below.
    const auto row = getSelectedRow();
    return row.id.isEmpty() ? juce::String("ALL_CATEGORIES") : row.id;
}

void CategoriesListPane::selectById(const juce::String& id)
{
    selectFirst([&id](const CategoryRow& row) { return row.id.equalsIgnoreCase(id); });
}

void CategoriesListPane::setTitle(const juce::String& text) { titleLabel.setText(text, juce::dontSendNotification); }

void CategoriesListPane::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    // The list box may ask for a row beyond the last one, so this check has to precede
    // getReference.
    if (! isRow(row))
        return;
    paintBrowserRowBackground(g, row, width, height, selected);
    const auto& item = rows.getReference(row);
    paintLabelAndCount(g, item.label, item.count, 14, width, height, selected);
}

void CategoriesListPane::listBoxItemClicked(int row, const juce::MouseEvent&)
{
    if (isRow(row))
        reportChoice("Filtered category: " + rows.getReference(row).label);
}
} // namespace Kordo::UI
