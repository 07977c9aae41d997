#pragma once

namespace Kordo::UI
{
/** What a polling display last asked to have drawn, for a display that repaints only when what
    it shows has changed.

    The record is taken where the repaint is asked for, never in `paint`: a paint may cover only
    part of the display (a knob or switch on it repainting itself, a scrolled viewport's edge, a
    menu closing over it), and a record taken there would claim the whole display shows the state
    only that part was drawn with; the rest would keep showing the old state until something else
    repainted it. Asked here, the next poll after any change repaints the whole display. */
template <typename Shown>
class RepaintOnChange
{
public:
    /** True when `now` differs from what was last asked for, or nothing has been asked for yet;
        `now` becomes the record, and the caller repaints the whole display. */
    bool changed(const Shown& now)
    {
        if (asked && now == last)
            return false;
        last = now;
        asked = true;
        return true;
    }

private:
    Shown last {};
    bool asked = false;
};
} // namespace Kordo::UI
