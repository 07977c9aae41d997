/*
 * Injects pointer, wheel and key input into the X server through XTEST, so it reaches windows as
 * real device input would. Clicks and wheel notches go out on the caller's thread over the
 * connection opened at construction. Typing runs on a thread with its own connection, and reports
 * back only through the atomic flag set at its end. One text is typed at a time: a new one, or
 * destruction, first waits for the running thread.
 */
#include "support/XTestTypist.h"

#include <chrono>
#include <stdexcept>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace varn::test
{
namespace
{
Display* typistDisplay(void* display) { return static_cast<Display*>(display); }

Display* openDisplayWithTestExtension()
{
    auto* connection = XOpenDisplay(nullptr);
    if (connection == nullptr)
        throw std::runtime_error("no X display: run the window tests under xvfb-run");
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (XTestQueryExtension(connection, &eventBase, &errorBase, &major, &minor) == 0)
    {
        XCloseDisplay(connection);
        throw std::runtime_error("the X server has no XTEST extension");
    }
    return connection;
}

KeyCode keyCodeOf(Display* connection, juce::juce_wchar character)
{
    // Keysyms are looked up by name: a letter or digit is its own name, but a space is called
    // "space".
    const auto name = character == ' ' ? juce::String("space") : juce::String::charToString(character);
    return XKeysymToKeycode(connection, XStringToKeysym(name.toRawUTF8()));
}
} // namespace

XTestTypist::XTestTypist() : display(openDisplayWithTestExtension()) {}

XTestTypist::~XTestTypist()
{
    if (typist.joinable())
        typist.join();
    XCloseDisplay(typistDisplay(display));
}

void XTestTypist::click(int screenX, int screenY)
{
    auto* connection = typistDisplay(display);
    XTestFakeMotionEvent(connection, -1, screenX, screenY, CurrentTime);
    XTestFakeButtonEvent(connection, 1, True, CurrentTime);
    // The last argument is a delay in milliseconds, so the server holds the button for 20 ms
    // before the release.
    XTestFakeButtonEvent(connection, 1, False, 20);
    XSync(connection, False);
}

void XTestTypist::wheelNotch(int screenX, int screenY, bool away)
{
    // The server reports a wheel as presses of buttons 4 (away) and 5 (toward the player).
    auto* connection = typistDisplay(display);
    const unsigned int button = away ? 4 : 5;
    XTestFakeMotionEvent(connection, -1, screenX, screenY, CurrentTime);
    XTestFakeButtonEvent(connection, button, True, CurrentTime);
    XTestFakeButtonEvent(connection, button, False, CurrentTime);
    XSync(connection, False);
}

void XTestTypist::startTyping(const juce::String& text, int minGapMs, int maxGapMs)
{
    if (typist.joinable())
        typist.join();
    // Cleared before the thread starts, so doneTyping cannot report the previous text's end.
    typed = false;
    typist = std::thread([this, text, minGapMs, maxGapMs] {
        // Xlib connections are not shared between threads: this one is the typist's alone.
        auto* connection = openDisplayWithTestExtension();
        juce::Random gaps(1234);
        for (auto character : text)
        {
            const auto code = keyCodeOf(connection, character);
            XTestFakeKeyEvent(connection, code, True, CurrentTime);
            // Without a flush the press could wait in Xlib's buffer and leave together with the
            // release.
            XFlush(connection);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            XTestFakeKeyEvent(connection, code, False, CurrentTime);
            XFlush(connection);
            // nextInt excludes its bound, hence the + 1: for 20 and 50, nextInt(31) gives 0 to 30,
            // a pause of 20 to 50 ms.
            std::this_thread::sleep_for(std::chrono::milliseconds(minGapMs + gaps.nextInt(maxGapMs - minGapMs + 1)));
        }
        XSync(connection, False);
        XCloseDisplay(connection);
        typed = true;
    });
}
} // namespace varn::test
