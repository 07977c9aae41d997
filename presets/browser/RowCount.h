#pragma once

#include <juce_core/juce_core.h>

namespace Kordo::UI::RowCount
{
/** A count that still depends on preset files not read yet: shown as not known, never as a
    number a later look at the files would change. */
constexpr int notYetKnown = -2;

/** How a row or a label shows a count: the number, or an ellipsis while it is not known. */
inline juce::String text(int count)
{
    return count == notYetKnown ? juce::String(juce::CharPointer_UTF8("\xe2\x80\xa6")) : juce::String(count);
}
} // namespace Kordo::UI::RowCount
