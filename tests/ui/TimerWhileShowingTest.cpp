// A display's timer runs only while the display is on screen: a page behind another tab, a hidden
// card, a minimised window or a window taken off the desktop costs no ticks, and coming back the
// display catches up once before it ticks again.
#include "support/WindowHarness.h"
#include "support/WindowManagerStates.h"
#include "support/XPixelReader.h"
#include "ui/shell/TimerWhileShowing.h"

#include <gtest/gtest.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <algorithm>
#include <poll.h>
#include <unistd.h>
#include <vector>

using varn::test::WindowHarness;

namespace
{
struct Display : juce::Component, juce::Timer
{
    int ticks = 0;
    int catchUps = 0;
    void timerCallback() override { ++ticks; }
    Kordo::UI::TimerWhileShowing polling { *this, *this, 10, [this] { ++catchUps; } };
};

struct Page : juce::Component
{
    Display display;
    Page()
    {
        addAndMakeVisible(display);
        polling().update(); // added to its parent after it was made
    }
    Kordo::UI::TimerWhileShowing& polling() { return display.polling; }
};

struct Window : juce::Component
{
    Page page;
    Window()
    {
        addAndMakeVisible(page);
        setSize(300, 200);
        page.setBounds(getLocalBounds());
        page.display.setBounds(10, 10, 100, 50);
    }
};
} // namespace

TEST(TimerWhileShowing, TicksOnlyWhileTheDisplayIsOnScreen)
{
    Window window;
    EXPECT_FALSE(window.page.polling().isTicking()) << "no window yet";

    {
        WindowHarness harness(window);
        auto& display = window.page.display;
        EXPECT_TRUE(display.polling.isTicking());
        EXPECT_EQ(display.catchUps, 1);
        EXPECT_TRUE(WindowHarness::pumpUntil([&] { return display.ticks > 0; }));

        // The page goes behind another tab: its display stops, whatever its own visibility says.
        window.page.setVisible(false);
        EXPECT_FALSE(display.polling.isTicking());
        WindowHarness::pump(50);
        const int ticksWhileHidden = display.ticks;
        WindowHarness::pump(100);
        EXPECT_EQ(display.ticks, ticksWhileHidden);

        // Back on screen: one catch-up, then ticking again.
        window.page.setVisible(true);
        EXPECT_TRUE(display.polling.isTicking());
        EXPECT_EQ(display.catchUps, 2);
        EXPECT_TRUE(WindowHarness::pumpUntil([&] { return display.ticks > ticksWhileHidden; }));

        // The display itself hidden.
        display.setVisible(false);
        EXPECT_FALSE(display.polling.isTicking());
        display.setVisible(true);
        EXPECT_TRUE(display.polling.isTicking());
        EXPECT_EQ(display.catchUps, 3);
    }

    // The window taken off the desktop (an editor closed while its host keeps it).
    EXPECT_FALSE(window.page.polling().isTicking());
}

// Minimised as a window manager minimises (iconic state, window unmapped), the window still counts
// as visible to the framework, which sends no word of it: the window's watch hears of it from the
// X server, and of the window's coming back.
TEST(TimerWhileShowing, StopsWhileItsWindowIsMinimisedAndComesBackWithIt)
{
    Window window;
    WindowHarness harness(window);
    auto& display = window.page.display;
    ASSERT_TRUE(display.polling.isTicking());
    const auto handle = reinterpret_cast<juce::pointer_sized_uint>(harness.window().getPeer()->getNativeHandle());

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        varn::test::minimiseLikeAWindowManager(handle);
        EXPECT_TRUE(WindowHarness::pumpUntil([&] { return ! display.polling.isTicking(); }));
        const int ticksWhileMinimised = display.ticks;
        WindowHarness::pump(200);
        EXPECT_EQ(display.ticks, ticksWhileMinimised) << "a minimised window's display ticked";

        const int catchUpsBefore = display.catchUps;
        varn::test::restoreLikeAWindowManager(handle);
        EXPECT_TRUE(WindowHarness::pumpUntil([&] { return display.polling.isTicking(); }));
        EXPECT_EQ(display.catchUps, catchUpsBefore + 1);
        EXPECT_TRUE(WindowHarness::pumpUntil([&] { return display.ticks > ticksWhileMinimised; }));
    }
}

namespace
{
/** A window of displays put on the desktop by the test itself, so that a callback of the event
    loop can delete it outright (the harness pumps the loop as it closes). Its pixel reader is
    there for the harness's X error handling, as a desktop's would be. */
struct DesktopWindow
{
    varn::test::XPixelReader x;
    std::unique_ptr<Window> window = std::make_unique<Window>();

    void show()
    {
        window->addToDesktop(0);
        window->setVisible(true);
        ASSERT_NE(window->getPeer(), nullptr) << "the window got no peer on the X display";
        window->page.polling().update();
        ASSERT_TRUE(window->page.polling().isTicking());
    }

    unsigned long handle() const
    {
        return static_cast<unsigned long>(reinterpret_cast<juce::pointer_sized_uint>(window->getPeer()->getNativeHandle()));
    }
};

std::vector<int> newDescriptors(const std::vector<int>& before)
{
    std::vector<int> added;
    for (const int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
        if (std::find(before.begin(), before.end(), fd) == before.end())
            added.push_back(fd);
    return added;
}

bool readable(int fd, int timeoutMs)
{
    pollfd polled { fd, POLLIN, 0 };
    return ::poll(&polled, 1, timeoutMs) > 0 && (polled.revents & POLLIN) != 0;
}
} // namespace

// The event loop takes the callbacks of every descriptor that is ready, then calls them in turn.
// An earlier one of such a round (here a pipe; in the app a posted message that closes a dialog)
// may delete the last window a watch follows, and with it the connection that tells of window
// states, while that connection's own event, the window's unmapping, is ready in the same round:
// its callback must find the connection gone and do nothing. Then a new window is watched afresh.
TEST(TimerWhileShowing, AWindowDeletedInTheRoundThatCarriesItsOwnStateEventLeavesNothingBehind)
{
    int ends[2] {};
    ASSERT_EQ(::pipe(ends), 0);
    const auto before = juce::LinuxEventLoopInternal::getRegisteredFds();

    DesktopWindow shown;
    shown.show();
    const auto added = newDescriptors(before);
    ASSERT_EQ(added.size(), 1u) << "the window's watch opened no connection of its own (another window kept one)";
    const int connection = added.front();
    ASSERT_LT(ends[0], connection) << "the pipe must be served before the connection in a round";

    bool deleted = false;
    juce::LinuxEventLoop::registerFdCallback(ends[0], [&](int fd) {
        char byte = 0;
        EXPECT_EQ(::read(fd, &byte, 1), 1);
        shown.window.reset();
        deleted = true;
    });

    // The server tells the connection of the unmapping; only then is the pipe made ready, and
    // the loop runs one round with both.
    varn::test::minimiseLikeAWindowManager(shown.handle());
    ASSERT_TRUE(readable(connection, 60000)) << "the X server sent the connection no event";
    ASSERT_EQ(::write(ends[1], "x", 1), 1);
    ASSERT_TRUE(readable(ends[0], 60000));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(0);

    juce::LinuxEventLoop::unregisterFdCallback(ends[0]);
    ::close(ends[0]);
    ::close(ends[1]);
    ASSERT_TRUE(deleted);
    const auto left = juce::LinuxEventLoopInternal::getRegisteredFds();
    EXPECT_EQ(std::count(left.begin(), left.end(), connection), 0) << "the connection outlived the last window";

    DesktopWindow next;
    next.show();
    varn::test::minimiseLikeAWindowManager(next.handle());
    EXPECT_TRUE(WindowHarness::pumpUntil([&] { return ! next.window->page.polling().isTicking(); }));
}
