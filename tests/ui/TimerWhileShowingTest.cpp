// A display's timer runs only while the display is on screen: a page behind another tab, a hidden
// card, a minimised window or a window taken off the desktop costs no ticks, and coming back the
// display catches up once before it ticks again.
#include "support/WindowHarness.h"
#include "support/WindowManagerStates.h"
#include "ui/shell/TimerWhileShowing.h"

#include <gtest/gtest.h>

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
