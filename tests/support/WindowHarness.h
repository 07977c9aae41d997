#pragma once

// Window test support: a component shown in a real top-level window on the X display, its pixels
// read back from the X server, PNG snapshots in <build>/gui-snapshots, named pixel probes, child
// lookup, bounds checks and mouse and key input through the window's peer.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace varn::test
{
class XPixelReader;

/** One named place in a capture and the colour expected there; the name is what a failure prints. */
struct PixelProbe
{
    const char* name;
    juce::Point<int> at;
    juce::Colour expected;
    int tolerance = 8;  // largest difference allowed in any of red, green and blue
};

/** What an opaque pixel shows when `colour` (with its alpha) is drawn over `background`. */
juce::Colour over(juce::Colour colour, juce::Colour background);

/** The largest difference of the red, green and blue components. */
int colourDistance(juce::Colour a, juce::Colour b);

class WindowHarness
{
public:
    /** Shows `content` at its current size in a new top-level window filled with `backdrop`, and
        returns once the window has painted. Throws std::runtime_error when there is no X display,
        so the test fails with that message. The content stays owned by the caller and must
        outlive the harness. */
    explicit WindowHarness(juce::Component& content, juce::Colour backdrop = juce::Colour(0xff121215));
    ~WindowHarness();

    WindowHarness(const WindowHarness&) = delete;
    WindowHarness& operator=(const WindowHarness&) = delete;

    /** Repaints everything and runs the message loop until the window has painted again and the
        pixels on the X server have stopped changing. */
    void waitUntilPainted();

    /** Runs the message loop for a while (timers, async updates). */
    static void pump(int milliseconds);

    /** Runs the message loop until the window's vertical-blank callback has run `frames` times.
        The framework runs it 60 to 100 times a second, never twice within a frame's period, and
        the editor's displays tick on it: every 30 Hz tick comes at least on every fourth frame,
        however slow the machine, so a test counts frames where it would otherwise wait a time.
        Throws std::runtime_error when the frames do not come within a minute. */
    void waitForFrames(int frames);

    /** Runs the message loop, without asking for a paint, until the window has painted what its
        displays asked for in the frames since the last change and the pixels on the X server have
        stopped changing; what a user sees after a change, as opposed to waitUntilPainted's
        fresh paint of everything. */
    void waitUntilStill();

    /** Paints at once what the window's components have asked to have painted since its last
        paint, before any display ticks again: the frame a window may draw between a change and
        the next tick of a display that shows it (a switch or knob on a panel repainting itself
        first), which the display must not take for a paint of all of itself. */
    void paintPendingNow();

    /** What a user would see wrong after a change: leaves the window to its own ticks
        (waitUntilStill), captures what it shows, paints everything afresh (waitUntilPainted) and
        counts the pixels that differ by more than the anti-aliasing of a part painted alone.
        Where any do, both pictures are written, as <suffix>_shown and <suffix>_fresh. */
    int pixelsUnlikeAFreshPaint(const juce::String& suffix);

    /** How many times the window has painted (any part of it) since it opened: an idle window
        that repaints nothing leaves this still. */
    int paintCount() const;

    /** The message loop's one wait (pumpUntil of MessageLoop.h), as the window tests call it: runs
        the loop until `done` holds or `timeoutMs` has passed; returns `done()`. The editor
        refreshes on a timer, and a sanitizer build on a busy machine may need several of its
        periods, so tests wait for what a refresh shows rather than for a fixed time. */
    static bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 60000);

    /** The window's pixels as the X server holds them; a window reaching past the edge of the X
        screen is drawn into an image by the framework's renderer instead. */
    juce::Image capture();

    /** Captures and writes <build>/gui-snapshots/<suite>_<test>[_<suffix>].png; returns the file. */
    juce::File snapshot(const juce::String& suffix = {});

    /** Same for another top-level window of ours, such as an open popup menu: its pixels are
        captured from the X server and written under the test's name with `suffix`. */
    juce::File snapshotOf(juce::Component& topLevelWindow, const juce::String& suffix);

    /** The last capture (taking one if there is none yet). */
    const juce::Image& lastCapture();

    /** Checks every probe against the last capture, in the window's coordinates. */
    void expectPixels(std::initializer_list<PixelProbe> probes);

    /** Same probe in a child component's coordinates. */
    void expectPixel(const juce::Component& child, PixelProbe probe);

    /** Number of pixels of the last capture inside `area` (window coordinates) that pass `test`. */
    int countPixels(juce::Rectangle<int> area, const std::function<bool(juce::Colour)>& test);

    /** Window-coordinate bounds of a descendant of the content. */
    juce::Rectangle<int> boundsInWindow(const juce::Component& child) const;

    // Input, delivered through the window's peer as the X event loop would deliver it.
    void mouseMove(const juce::Component& target, juce::Point<int> local);
    void mouseExit();
    void click(const juce::Component& target, juce::Point<int> local);
    void click(const juce::Component& target);
    void rightClick(const juce::Component& target, juce::Point<int> local);
    /** A drag in three steps, so a test can look between them: the button goes down at `local` of
        `target` and stays down, the pointer moves with it held, then the button comes up. */
    void pressAndHold(const juce::Component& target, juce::Point<int> local,
                      int buttonModifier = juce::ModifierKeys::leftButtonModifier);
    void dragTo(const juce::Component& target, juce::Point<int> local);
    void release(const juce::Component& target, juce::Point<int> local);
    /** One wheel event over `target`; each carries a later time stamp than the one before, as a
        real wheel's do (the framework drops a repeat of the same time). */
    void wheel(const juce::Component& target, juce::Point<int> local, const juce::MouseWheelDetails& details);
    /** The same, time-stamped `millisecondsAfterLast` after the previous wheel event rather than
        by the clock: a test of how events group into gestures then does not depend on how fast
        the machine delivers them. 0 gives the previous event's stamp again, as the X server
        stamps several notches of a fast spin. */
    void wheel(const juce::Component& target, juce::Point<int> local, const juce::MouseWheelDetails& details,
               int millisecondsAfterLast);
    void pressKey(const juce::KeyPress& key);
    /** Moves the real X pointer to a screen position and lets the events it causes arrive. */
    void movePointer(juce::Point<int> screenPosition);

    juce::Component& window();

private:
    struct Frame;

    /** Captures until three reads in a row agree (or two seconds pass). */
    void settlePixels();
    void sendMouse(juce::Point<int> windowPosition, juce::ModifierKeys modifiers);
    void press(juce::Point<int> windowPosition, int buttonModifier); // move, button down, up

    std::unique_ptr<XPixelReader> x;
    std::unique_ptr<Frame> frame;
    juce::Component& content;
    juce::Image captured;
    /** The wheel's clock, shared by every harness of the process: the program remembers wheel
        gestures across windows (a page's scroll holds its knobs until the wheel rests), so a test's
        gaps count from the last wheel event of the process, not of this window. Stamps given as
        gaps run ahead of the real clock; the next stamps taken from the clock then start a minute
        after them (clockOffset), a new gesture whatever the gaps before were. */
    static inline juce::int64 lastWheelTime = 0;
    static inline juce::int64 clockOffset = 0;
    static inline bool lastWheelStampedByGap = false;
    int heldButton = 0;
};

/** Counts the repaints asked of one component, its own and those its descendants pass up to it,
    from the moment it is made: a control whose state is set again to what it already was asks
    for none. The component draws exactly as before (the counter paints it the way the framework
    does). Removed again when the counter goes; the component must outlive it. */
class RepaintCounter
{
public:
    explicit RepaintCounter(juce::Component& component);
    ~RepaintCounter();

    RepaintCounter(const RepaintCounter&) = delete;
    RepaintCounter& operator=(const RepaintCounter&) = delete;

    int count() const noexcept { return *repaints; }
    juce::Component& component() const noexcept { return watched; }

private:
    juce::Component& watched;
    std::shared_ptr<int> repaints = std::make_shared<int>(0);
};

/** Depth-first search of `root`'s descendants for a component of type T passing `match`. */
template <typename T>
T* findChild(juce::Component& root, const std::function<bool(T&)>& match = {})
{
    for (auto* child : root.getChildren())
    {
        if (auto* typed = dynamic_cast<T*>(child))
            if (! match || match(*typed))
                return typed;
        if (auto* found = findChild<T>(*child, match))
            return found;
    }
    return nullptr;
}

/** The first descendant showing exactly `text`: a button's caption, a label's or text editor's
    text, a combo box's current text or a group's title. */
juce::Component* findChildWithText(juce::Component& root, const juce::String& text);

/** Bounds checks that name both components on failure. */
void expectInside(const juce::Component& child, const juce::Component& ancestor);
void expectNoOverlap(const juce::Component& a, const juce::Component& b);

/** The smallest text a knob face may print its value in and still be read. */
constexpr float smallestLegibleKnobText = 7.0f;

/** What a player would see as unfinished under `root`, among the components showing now, drawn as
    the editor's look-and-feel draws them; each entry names the component and what is wrong:
    - a text that does not fit the room it is drawn in at its own font (squeezed or cut): a
      label's text, a text button's, a switch's caption, a combo box's shown text and every
      choice it offers, and a slider's value in its text box;
    - a knob whose value would not fit its face, clear of the pointer, at a legible size, at any
      of its settings (its ends and steps across its travel);
    - two sibling components whose bounds cross, unless one of them is a plain container (no
      text, no control) that holds the other whole, as a card holds its controls; the host's
      resize corner sits over the window's corner by design;
    - an empty text field's placeholder that does not fit the field on one line;
    - a scrolling page, or a component on it, that reaches under the page's vertical scroll bar. */
std::vector<juce::String> findFitProblems(juce::Component& root);

/** Fails the test once per problem findFitProblems reports, with `where` in front. */
void expectEverythingFits(juce::Component& root, const juce::String& where);
} // namespace varn::test
