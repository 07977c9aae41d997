/*
 * Draws the library sidebar, where headings and selectable rows share one array and isHeader
 * decides how a row is painted, whether its id counts and whether a click is reported.
 */
#include "presets/browser/ExpansionsListPane.h"

namespace Kordo::UI
{
ExpansionsListPane::ExpansionsListPane() : BrowserListPane("LIBRARY & EXPANSIONS") {}

ExpansionsListPane::~ExpansionsListPane() = default;

juce::String ExpansionsListPane::getSelectedId() const
{
    const auto row = getSelectedRow();
    return row.id.isEmpty() || row.isHeader ? juce::String("ALL") : row.id;
}

void ExpansionsListPane::selectById(const juce::String& id)
{
    selectFirst([&id](const LibraryRow& row) {
        // The first row matching either way wins, in list order; a pack name counts only on
        // expansion rows, so any other row is found by its id alone.
        return row.id.equalsIgnoreCase(id) || (row.isExpansion && row.packName.equalsIgnoreCase(id));
    });
}

void ExpansionsListPane::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (! isRow(row))
        return;
    const auto& item = rows.getReference(row);
    // Headings return before the shared background and count are drawn, so a selected heading
    // looks the same as an unselected one.
    if (item.isHeader)
    {
        g.fillAll(juce::Colour(0xff16161d));
        g.setColour(juce::Colour(0xff343444));
        g.fillRect(0, 0, width, 1);
        g.setColour(BrowserColours::amber);
        g.fillRect(0, 1, 3, height - 1);
        g.setFont(juce::Font(10.5f, juce::Font::bold));
        g.drawText(item.label.toUpperCase(), 10, 0, width - 16, height, juce::Justification::centredLeft, true);
        return;
    }
    paintBrowserRowBackground(g, row, width, height, selected);
    paintLabelAndCount(g, item.label, item.count, 12, width, height, selected);
}

void ExpansionsListPane::listBoxItemClicked(int row, const juce::MouseEvent&)
{
    // The list has already selected the row, a heading too; a heading filters like ALL.
    if (! isRow(row) || rows.getReference(row).isHeader)
        return;
    // The status text is built before the callbacks run, so it stays valid even if
    // onSelectionChanged replaces the rows.
    reportChoice("Selected Library / Expansion: " + rows.getReference(row).label);
}
} // namespace Kordo::UI
