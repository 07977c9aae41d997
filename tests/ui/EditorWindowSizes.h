#pragma once
// The editor's window at the sizes a player reaches: the smallest it allows, the default and the
// largest the tests' screen holds. Window tests that look at every size share these.
#include <juce_core/juce_core.h>

namespace varn::test
{
struct EditorWindowSize
{
    int width, height;
};

inline constexpr EditorWindowSize editorWindowSizes[] { { 1000, 750 }, { 1100, 880 }, { 2000, 1400 } };

inline juce::String sizeName(const EditorWindowSize& size)
{
    return juce::String(size.width) + "x" + juce::String(size.height);
}
} // namespace varn::test
