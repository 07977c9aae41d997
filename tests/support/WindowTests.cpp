// The framework's X11 layer (the functions it loaded from Xlib) comes with its header only when
// asked for.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "support/WindowTests.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace varn::test
{
namespace
{
const ::testing::TestInfo* noted = nullptr;

/** Marks the running test, once; nothing when no test runs (a suite's set-up: the window it opens
    is still up when each of its tests starts). */
void noteThisTest()
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (test == nullptr || test == noted)
        return;
    noted = test;
    ::testing::Test::RecordProperty("window", "opened");
}

/** Every window the framework makes, top-level or inside a host's, is made by this one function
    of its X layer (a window harness, a rig's editor, an alert or a menu the product opens). */
decltype(juce::X11Symbols::xCreateWindow) createWindow = nullptr;

::Window createNotedWindow(::Display* display, ::Window parent, int x, int y, unsigned int width,
                           unsigned int height, unsigned int border, int depth, unsigned int windowClass,
                           Visual* visual, unsigned long mask, XSetWindowAttributes* attributes)
{
    noteThisTest();
    return createWindow(display, parent, x, y, width, height, border, depth, windowClass, visual, mask, attributes);
}

/** A window left up from before (a suite's shared window) or still up at the end. */
struct OpenWindows : ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo&) override
    {
        noted = nullptr; // a repeated run of the same test reports afresh
        noteIfAnyIsOpen();
    }
    void OnTestEnd(const ::testing::TestInfo&) override { noteIfAnyIsOpen(); }

    static void noteIfAnyIsOpen()
    {
        if (juce::ComponentPeer::getNumPeers() > 0)
            noteThisTest();
    }
};
} // namespace

void noteWindowTests()
{
    // The framework loads Xlib's functions when it first reaches its window system, and would
    // load them over this one afterwards; its message window, made then, is no test's.
    auto* windows = juce::XWindowSystem::getInstance();
    if (windows != nullptr && windows->getDisplay() != nullptr && createWindow == nullptr)
    {
        auto* x = juce::X11Symbols::getInstance();
        createWindow = x->xCreateWindow;
        x->xCreateWindow = createNotedWindow;
    }
    ::testing::UnitTest::GetInstance()->listeners().Append(new OpenWindows);
}
} // namespace varn::test
