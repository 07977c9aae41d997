// What the editor costs while nothing happens: the plug-in editor in a real window on the X
// display (run under xvfb-run), no audio, no parameter moving, no pointer over it, one page shown.
// Each case shows its page, lets the window settle, then runs the message loop for a few seconds
// and reports CPU time as a share of one core:
//   cpu_percent             the whole process (target below 3 on every page), which includes
//                           what the processor costs without any editor (the "no editor" case),
//   message_thread_percent  the thread all drawing and every editor timer run on,
//   target_max_percent      the target.
// The window stands at the default size (1100 x 880, size:0), the largest (2000 x 1400, size:1;
// give the X server a screen that large, for example -screen 0 2560x1600x24) and the smallest
// (1000 x 750, size:2).
//   xvfb-run -a -s "-screen 0 2560x1600x24" ./build/bench/varn_bench --benchmark_filter=EditorIdle
#include "TemporaryHome.h"
#include "tests/support/WindowHarness.h"

#include "processor/PluginProcessor.h"
#include "ui/shell/NavigationComponent.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <ctime>
#include <memory>

namespace juce
{
// The framework's own step of its message loop (the one runDispatchLoop repeats), which its headers
// do not declare.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr int settleMs = 3000;  // first paints, the first refresh ticks, focus and caret set-up
constexpr int measureMs = 4000;

const char* const pageNames[] { "chat", "profiler", "synth", "rig", "fx", "cabinet", "mod", "routing",
                                "no editor" };
constexpr int noEditor = 8; // the processor alone, for what the process costs without any window

// Without a window manager JUCE sets a few window properties through atoms that do not exist
// yet; the server answers with BadAtom, and Xlib's default handler would end the program.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

/** The X pointer to the screen's far corner, away from the window, as a player's hand off the mouse. */
void movePointerAway()
{
    if (auto* display = XOpenDisplay(nullptr))
    {
        const int screen = DefaultScreen(display);
        XWarpPointer(display, 0, DefaultRootWindow(display), 0, 0, 0, 0, DisplayWidth(display, screen) - 1,
                     DisplayHeight(display, screen) - 1);
        XSync(display, 0);
        XCloseDisplay(display);
    }
}

double cpuSeconds(clockid_t clock)
{
    timespec now {};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

/** The message loop as the standalone app and a host run it: asleep until an event comes (the
    editor's own timers bring one at least 30 times a second). runDispatchLoopUntil, which tests
    use, instead looks for events every millisecond, and that polling would be measured too. */
void runMessageLoop(int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        juce::dispatchNextMessageOnSystemQueue(false);
}

void EditorIdle(benchmark::State& state)
{
    const auto tab = static_cast<int>(state.range(0));
    constexpr int widths[] { 1100, 2000, 1000 }, heights[] { 880, 1400, 750 };
    const auto size = static_cast<size_t>(state.range(1));
    state.SetLabel(pageNames[tab]);

    varn::bench::TemporaryHome home;
    if (! home.ready())
    {
        state.SkipWithError("no temporary HOME");
        return;
    }
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        state.SkipWithError("no X display: run under xvfb-run");
        return;
    }

    XSetErrorHandler(ignoreXError);
    movePointerAway();
    auto processor = std::make_unique<KordoAudioProcessor>();
    processor->prepareToPlay(48000.0, 256);
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    if (tab != noEditor)
    {
        editor.reset(processor->createEditor());
        editor->setSize(widths[size], heights[size]);
        editor->setTopLeftPosition(0, 0);
        editor->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible(true);
        if (auto* navigation = varn::test::findChild<Kordo::UI::NavigationComponent>(*editor))
            navigation->setActiveTab(tab);
    }
    runMessageLoop(settleMs);

    double cpuPercent = 0.0, messageThreadPercent = 0.0;
    for (auto _ : state)
    {
        const auto wallStart = juce::Time::getMillisecondCounterHiRes();
        const auto cpuStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const auto threadStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        runMessageLoop(measureMs);
        const auto wall = (juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0;
        cpuPercent = 100.0 * (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart) / wall;
        messageThreadPercent = 100.0 * (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - threadStart) / wall;
        state.SetIterationTime(wall);
    }

    if (editor != nullptr)
        editor->removeFromDesktop();
    editor.reset();
    processor.reset();
    // Nothing is left to bring an event, so this wait polls (it is not measured).
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);

    state.counters["cpu_percent"] = cpuPercent;
    state.counters["message_thread_percent"] = messageThreadPercent;
    state.counters["target_max_percent"] = 3.0;
}
} // namespace

BENCHMARK(EditorIdle)
    ->Name("EditorIdle")
    ->ArgsProduct({ { 0, 1, 2, 3, 4, 5, 6, 7, noEditor }, { 0, 1, 2 } })
    ->ArgNames({ "tab", "size" })
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
