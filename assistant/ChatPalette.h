#pragma once

#include <juce_graphics/juce_graphics.h>

namespace Kordo::UI
{
/** The colours of the chat page and its bubbles (ARGB). */
namespace ChatPalette
{
inline const juce::Colour orange { 0xffffb040 };
inline const juce::Colour cyan { 0xff40d0ff };
inline const juce::Colour red { 0xffff3311 };
inline const juce::Colour darkButton { 0xff2e2e36 };
inline const juce::Colour background { 0xff08080a };
inline const juce::Colour lightText { 0xffc8c8d0 };
inline const juce::Colour dimText { 0xffa0a0b0 };
} // namespace ChatPalette
} // namespace Kordo::UI
