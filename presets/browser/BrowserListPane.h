#pragma once

#include "presets/browser/RowCount.h"
#include "presets/browser/WholeRowWheel.h"
#include "ui/shell/NameFont.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>

namespace Kordo::UI
{
namespace BrowserColours
{
inline const juce::Colour amber { 0xffffb040 };
inline const juce::Colour oddRow { 0xff18181e };
} // namespace BrowserColours

/** The background every list of the browser gives a row: amber when selected, odd rows darker. */
inline void paintBrowserRowBackground(juce::Graphics& g, int row, int width, int height, bool selected)
{
    if (selected)
    {
        g.fillAll(BrowserColours::amber.withAlpha(0.28f));
        g.setColour(BrowserColours::amber);
        g.drawRect(0, 0, width, height, 1);
    }
    else if (row % 2 == 1)
    {
        g.fillAll(BrowserColours::oddRow);
    }
}

/** A titled list of rows that the browser builds and hands over whole; the pane only shows them
    and reports a user's click through the callbacks. Selecting a row from code calls neither. */
template <typename Row>
class BrowserListPane : public juce::Component, public juce::ListBoxModel
{
public:
    std::function<void()> onSelectionChanged;
    std::function<void(const juce::String&)> onStatus;

    explicit BrowserListPane(const juce::String& title)
    {
        titleLabel.setText(title, juce::dontSendNotification);
        titleLabel.setFont(juce::Font(11.5f, juce::Font::bold));
        titleLabel.setColour(juce::Label::textColourId, BrowserColours::amber);
        titleLabel.setJustificationType(juce::Justification::centredLeft);
        listBox.setModel(this);
        listBox.setRowHeight(24);
        listBox.setColour(juce::ListBox::backgroundColourId, juce::Colour(0xff141418));
        listBox.setColour(juce::ListBox::outlineColourId, juce::Colour(0xff2a2a34));
        listBox.setOutlineThickness(1);
        addAndMakeVisible(titleLabel);
        addAndMakeVisible(listBox);
    }

    ~BrowserListPane() override { listBox.setModel(nullptr); }

    /** The list keeps its selected row number until the browser selects by id. */
    void setRows(juce::Array<Row> newRows)
    {
        rows = std::move(newRows);
        listBox.updateContent();
        listBox.repaint();
    }

    const juce::Array<Row>& getRows() const noexcept { return rows; }

    /** A copy of the selected row; an empty row when nothing (or nothing that exists) is selected. */
    Row getSelectedRow() const
    {
        const int row = listBox.getSelectedRow();
        return juce::isPositiveAndBelow(row, rows.size()) ? rows.getReference(row) : Row {};
    }

    void resized() override
    {
        auto area = getLocalBounds();
        titleLabel.setBounds(area.removeFromTop(22));
        area.removeFromTop(4);
        listBox.setBounds(area);
    }

    int getNumRows() override { return rows.size(); }

protected:
    bool isRow(int row) const noexcept { return juce::isPositiveAndBelow(row, rows.size()); }

    /** Selects the first row `matches` accepts, or row 0, scrolling to it. */
    template <typename Match>
    void selectFirst(Match&& matches)
    {
        int found = 0;
        for (int i = 0; i < rows.size(); ++i)
            if (matches(rows.getReference(i)))
            {
                found = i;
                break;
            }
        listBox.selectRow(found, false, true);
    }

    /** The label at `labelX` and the count at the right edge, as every pane row shows them (an
        ellipsis while the count is not known yet). */
    static void paintLabelAndCount(juce::Graphics& g, const juce::String& label, int count, int labelX, int width,
                                   int height, bool selected)
    {
        g.setColour(selected ? juce::Colours::white : juce::Colour(0xffc8c8d5));
        // A category or pack named in Japanese or with an emoji, in a typeface that holds it.
        g.setFont(NameFont::holding(label, juce::Font(11.5f, selected ? juce::Font::bold : juce::Font::plain)));
        // Squeezed a little rather than cut: "All Categories (5148)" must show its count.
        g.drawFittedText(label, labelX, 0, width - 48, height, juce::Justification::centredLeft, 1, 0.8f);
        if (count < 0 && count != RowCount::notYetKnown)
            return;
        g.setColour(selected ? BrowserColours::amber : juce::Colour(0xff757585));
        g.setFont(juce::Font(10.5f, juce::Font::bold));
        g.drawText(RowCount::text(count), width - 36, 0, 30, height, juce::Justification::centredRight, true);
    }

    /** Reports a click on a row the user may choose. */
    void reportChoice(const juce::String& status)
    {
        if (onSelectionChanged)
            onSelectionChanged();
        if (onStatus)
            onStatus(status);
    }

    juce::Label titleLabel;
    juce::ListBox listBox;
    WholeRowWheel wheelSteps { listBox };
    juce::Array<Row> rows;
};
} // namespace Kordo::UI
