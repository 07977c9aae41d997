#pragma once

#include "presets/browser/BrowserListPane.h"
#include "presets/browser/LibraryRow.h"

namespace Kordo::UI
{
/** The browser's library sidebar: quick filters, the factory library and the installed packs
    under amber headings, each with its preset count. */
class ExpansionsListPane : public BrowserListPane<LibraryRow>
{
public:
    ExpansionsListPane();
    ~ExpansionsListPane() override;

    /** The selected row's id; "ALL" when nothing, nothing that exists, or a heading is selected. */
    juce::String getSelectedId() const;
    /** Selects the first row whose id, or whose pack name, is `id` (ignoring case); else row 0. */
    void selectById(const juce::String& id);

    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked(int row, const juce::MouseEvent&) override;
};
} // namespace Kordo::UI
