#pragma once

#include <juce_graphics/juce_graphics.h>

namespace varn::test
{
/** A connection of our own to the X server that reads back what JUCE's connection has drawn.
    Kept apart from the window harness because Xlib's macros (KeyPress, None, Bool ...) clash
    with JUCE names. */
class XPixelReader
{
public:
    /** Throws std::runtime_error naming DISPLAY when no X server answers. */
    XPixelReader();
    ~XPixelReader();

    XPixelReader(const XPixelReader&) = delete;
    XPixelReader& operator=(const XPixelReader&) = delete;

    /** The pixels of a mapped window as the server holds them; an invalid image otherwise. */
    juce::Image capture(unsigned long window) const;

    /** Moves the real pointer to a screen position, as a user's mouse would: the server sends
        the windows under it their motion and crossing events. */
    void movePointer(int x, int y) const;

private:
    void* display = nullptr;
};
} // namespace varn::test
