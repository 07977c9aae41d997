#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <thread>

namespace varn::test
{
/** A player's hands through the X server's test extension: clicks and keys arrive as the server
    sends real input to whatever window the pointer is over or has the keyboard, not through a
    component's own handlers. Keys are typed from a thread of its own with a connection of its
    own, at a player's pace, while the test's message loop runs. */
class XTestTypist
{
public:
    /** Throws std::runtime_error when there is no X display or it lacks the test extension. */
    XTestTypist();
    ~XTestTypist();

    XTestTypist(const XTestTypist&) = delete;
    XTestTypist& operator=(const XTestTypist&) = delete;

    /** A left click at a screen position, as the real pointer gives it. */
    void click(int screenX, int screenY);

    /** One notch of a mouse wheel at a screen position (`away` true: turned away from the player,
        which shows earlier rows), as a real wheel's button press gives it. */
    void wheelNotch(int screenX, int screenY, bool away);

    /** Starts typing `text` (letters, digits and spaces), each key pressed, held 5 ms and released,
        the next one `minGapMs` to `maxGapMs` after the last; returns at once. */
    void startTyping(const juce::String& text, int minGapMs, int maxGapMs);

    /** Whether every key of the last `startTyping` has gone to the server. */
    bool doneTyping() const { return typed.load(); }

private:
    void* display = nullptr;
    std::thread typist;
    std::atomic<bool> typed { true };
};
} // namespace varn::test
