// What the editor costs while nothing happens: the editor in a real window on the X display (run
// under xvfb-run) as the standalone app shows it (its header with SETTINGS and the tempo control,
// a device manager with no device open, as at a first start), no audio, no parameter moving, no
// pointer over it, one page shown.
// Beside it, for the whole run, a process of its own (bench/idle) shows an empty framework window
// of the same size in the same state (on screen, minimised, or none for the rows without an
// editor) beside the same prepared processor. Both run on the same core at the same time, so a
// load that comes and goes on a busy machine meets both alike: the editor's own share is the
// difference of the two measured over the same second, repeated, and the median taken.
// Each case shows its page, lets both windows settle, then runs the message loop for a few
// seconds in slices of one second and reports, from every thread's own run time and count of
// wake-ups (IdleProcessRun.h: how often it went to sleep and was woken, not how often another
// process took its core and gave it back):
//   cpu_percent             the editor's whole process as a share of one core,
//   message_thread_percent  the thread all drawing and every editor timer run on,
//   timer_thread_percent    the framework's timer thread, which wakes the message thread for
//                           every timer that fires,
//   other_threads_percent   every other thread of the process,
//   process_wakeups_per_s   how often any thread of the process was woken, and the same
//   message_wakeups_per_s, timer_wakeups_per_s, other_wakeups_per_s  for each of the three,
//   empty_window_percent, empty_window_wakeups_per_s  the empty window's process over the same time,
//   own_percent             the median over the slices of what the editor's process ran beyond
//                           the empty window's in the same slice,
//   own_spread_percent      the highest slice's difference less the lowest's (how far to trust it),
//   own_wakeups_per_s       the median of the slices' differences in wake-ups, a figure a load on
//                           the machine changes far less than the time the wake-ups cost,
//   target_own_max_percent  the target of own_percent: 0.3 of a core in every case,
//   target_max_percent      the whole process's: 2 with the window on screen, 0.3 minimised or
//                           with no editor, where also
//   target_max_wakeups_per_s  50 wake-ups a second for the whole process.
// The window stands at the default size (1100 x 880, size:0), the largest (2000 x 1400, size:1;
// give the X server a screen that large, for example -screen 0 2560x1600x24) and the smallest
// (1000 x 750, size:2), with the default rig (rig:0) and with every module switched on (rig:1,
// where each page has the most controls acting). Rows with minimised:1 first minimise both
// windows as a window manager does (iconic state, window unmapped). Rows with settings:1 open the
// audio settings overlay, let it run a second and close it before the window settles: what a
// closed overlay leaves running. The "empty window" rows put an empty window on both sides: their
// own_percent shows how near zero the pairing comes. VARN_IDLE_THREADS=1 prints each thread's
// share and wake-ups on the error stream as well; VARN_IDLE_MEASURE_MS sets the measured time
// (8000 ms: eight slices; an empty window beside an empty window reads within 0.1 % of zero in
// nine of ten rows so on a busy machine).
//   taskset -c 7 xvfb-run -a -s "-screen 0 2560x1600x24" ./build/bench/varn_bench
//       --benchmark_filter=EditorIdle --benchmark_counters_tabular=true
#include "EmptyWindowPartner.h"
#include "IdleProcessRun.h"
#include "TemporaryHome.h"
#include "tests/support/ProcessorRigs.h"
#include "tests/support/WindowHarness.h"
#include "tests/support/WindowManagerStates.h"

#include "processor/PluginProcessor.h"
#include "services/StandaloneMode.h"
#include "ui/shell/AudioSettingsModal.h"
#include "ui/shell/NavigationComponent.h"
#include "ui/shell/PluginEditor.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace juce
{
// The framework's own step of its message loop (the one runDispatchLoop repeats), which its headers
// do not declare.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using varn::bench::ProcessRun;
using varn::bench::ThreadRun;

constexpr int settleMs = 3000;  // first paints, the first refresh ticks, focus and caret set-up
constexpr int sliceMs = 1000;   // one paired measurement

/** How long each row measures: 8 s, or VARN_IDLE_MEASURE_MS (a longer run for a profiler to attach
    to, or more slices for a finer median). */
int measureMs()
{
    const auto* requested = std::getenv("VARN_IDLE_MEASURE_MS");
    const int ms = requested != nullptr ? std::atoi(requested) : 0;
    return ms > 0 ? ms : 8000;
}

const char* const pageNames[] { "chat", "profiler", "synth", "rig", "fx", "cabinet", "mod", "routing",
                                "no editor", "empty window" };
constexpr int noEditor = 8; // the processor alone, beside the partner's processor with no window
// An empty window on both sides: how near zero the pairing comes.
constexpr int emptyWindow = 9;

/** The editor runs as the standalone app's while this lives: SETTINGS and the tempo control in the
    header, and the settings overlay over a device manager with no device open. */
struct StandaloneAppScope
{
    StandaloneAppScope()
    {
        Kordo::UI::setStandaloneAppOverride(true);
        Kordo::UI::setStandaloneDeviceManagerOverride(&devices);
        Kordo::UI::setStandaloneInputMuteOverride(&inputMuted);
    }
    ~StandaloneAppScope()
    {
        Kordo::UI::setStandaloneAppOverride(std::nullopt);
        Kordo::UI::setStandaloneDeviceManagerOverride(std::nullopt);
        Kordo::UI::setStandaloneInputMuteOverride(std::nullopt);
    }

    juce::AudioDeviceManager devices;
    juce::Value inputMuted { true };
};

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

/** The message loop as the standalone app and a host run it: asleep until an event comes.
    runDispatchLoopUntil, which tests use, instead looks for events every millisecond, and that
    polling would be measured too. */
void runMessageLoop(int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        juce::dispatchNextMessageOnSystemQueue(false);
}

const std::string ownTasks = "/proc/self/task";
ProcessRun ownRun() { return ProcessRun::of(ownTasks); }

/** What the calling thread has run so far. */
double threadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

/** Each thread's share of one core and wake-ups a second over the measurement, on the error
    stream, for VARN_IDLE_THREADS=1. */
void printThreads(const std::string& label, const ProcessRun& start, const ProcessRun& end, double wall)
{
    for (const auto& [thread, ran] : end.threads)
    {
        const auto run = end.since(start, [thread = thread](long t) { return t == thread; });
        std::fprintf(stderr, "%-40s %-16s %6.3f %% %8.1f wake-ups/s\n", label.c_str(),
                     ProcessRun::nameOf(ownTasks, thread).c_str(), 100.0 * run.seconds / wall, run.wakeups / wall);
    }
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]));
}

/** What the partner's empty window shows for a row: the same state as the editor's window. */
juce::String partnerCommand(int tab, int width, int height, bool minimised)
{
    if (tab == noEditor)
        return "none";
    return juce::String(minimised ? "minimise " : "show ") + juce::String(width) + " " + juce::String(height);
}

void EditorIdle(benchmark::State& state)
{
    const auto tab = static_cast<int>(state.range(0));
    constexpr int widths[] { 1100, 2000, 1000 }, heights[] { 880, 1400, 750 };
    const auto size = static_cast<size_t>(state.range(1));
    const bool minimised = state.range(2) != 0;
    const bool everyModuleOn = state.range(3) != 0;
    const bool settingsOpenedAndClosed = state.range(4) != 0;
    const auto label = juce::String(pageNames[tab]) + (minimised ? ", minimised" : "")
                       + (everyModuleOn ? ", every module on" : "")
                       + (settingsOpenedAndClosed ? ", settings opened and closed" : "");
    state.SetLabel(label.toStdString());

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
    auto* partner = varn::bench::EmptyWindowPartner::get();
    if (partner == nullptr || ! partner->tell(partnerCommand(tab, widths[size], heights[size], minimised)))
    {
        state.SkipWithError("the empty window's process did not start or answer");
        return;
    }

    XSetErrorHandler(ignoreXError);
    movePointerAway();
    StandaloneAppScope standalone;
    auto processor = std::make_unique<KordoAudioProcessor>();
    if (everyModuleOn && ! varn::test::applyEveryModuleOn(*processor).isEmpty())
    {
        state.SkipWithError("a parameter of the rig with every module on is missing");
        return;
    }
    processor->prepareToPlay(48000.0, 256);
    std::unique_ptr<juce::Component> editor;
    if (tab == emptyWindow)
        editor = std::make_unique<juce::Component>();
    else if (tab != noEditor)
        editor.reset(processor->createEditor());
    if (editor != nullptr)
    {
        editor->setSize(widths[size], heights[size]);
        editor->setTopLeftPosition(0, 0);
        editor->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible(true);
        if (auto* navigation = varn::test::findChild<Kordo::UI::NavigationComponent>(*editor))
            navigation->setActiveTab(tab);
    }
    if (auto* shell = dynamic_cast<KordoAudioProcessorEditor*>(editor.get()); shell != nullptr && settingsOpenedAndClosed)
    {
        shell->openAudioSettings();
        runMessageLoop(1000);
        if (auto* settings = varn::test::findChild<VarnAmp::AudioSettingsModal>(*shell))
            settings->closeButton.triggerClick();
    }
    runMessageLoop(settleMs);
    if (minimised && editor != nullptr)
    {
        if (auto* peer = editor->getPeer())
            varn::test::minimiseLikeAWindowManager(reinterpret_cast<juce::pointer_sized_uint>(peer->getNativeHandle()));
        runMessageLoop(settleMs);
    }

    const auto messageThread = static_cast<long>(syscall(SYS_gettid));
    const auto isMessage = [&](long thread) { return thread == messageThread; };
    const auto isTimer = [](long thread) { return ProcessRun::nameOf(ownTasks, thread) == "JUCE Timer"; };
    const auto isOther = [&](long thread) { return ! isMessage(thread) && ! isTimer(thread); };
    const bool perThread = std::getenv("VARN_IDLE_THREADS") != nullptr;
    const int slices = std::max(1, measureMs() / sliceMs);
    std::vector<double> ownPercents, ownWakeups;
    ThreadRun all, message, timer, others, empty;
    double wall = 0.0;
    for (auto _ : state)
    {
        const auto measureStart = ownRun();
        const auto wallStart = juce::Time::getMillisecondCounterHiRes();
        for (int slice = 0; slice < slices; ++slice)
        {
            // The editor's own look is the last before the slice and the first after it: what looking
            // costs inside the slice is about one look, measured on this thread's own clock and
            // taken off.
            const auto partnerStart = partner->run();
            const auto sliceStart = juce::Time::getMillisecondCounterHiRes();
            const auto start = ownRun();
            runMessageLoop(sliceMs);
            const auto lookStart = threadCpuSeconds();
            const auto end = ownRun();
            const auto look = threadCpuSeconds() - lookStart;
            const auto partnerEnd = partner->run();
            const auto seconds = (juce::Time::getMillisecondCounterHiRes() - sliceStart) / 1000.0;

            auto editorSlice = end.since(start);
            editorSlice.seconds -= look;
            const auto emptySlice = partnerEnd.since(partnerStart);
            ownPercents.push_back(100.0 * (editorSlice.seconds - emptySlice.seconds) / seconds);
            ownWakeups.push_back((editorSlice.wakeups - emptySlice.wakeups) / seconds);
            empty.seconds += emptySlice.seconds;
            empty.wakeups += emptySlice.wakeups;
        }
        const auto measureEnd = ownRun();
        wall = (juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0;
        all = measureEnd.since(measureStart);
        message = measureEnd.since(measureStart, isMessage);
        timer = measureEnd.since(measureStart, isTimer);
        others = measureEnd.since(measureStart, isOther);
        if (perThread)
            printThreads(label.toStdString() + " size:" + std::to_string(size), measureStart, measureEnd, wall);
        state.SetIterationTime(wall);
    }

    if (editor != nullptr)
        editor->removeFromDesktop();
    editor.reset();
    processor.reset();
    // Nothing is left to bring an event, so this wait polls (it is not measured).
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);

    const auto percent = [wall](const ThreadRun& run) { return 100.0 * run.seconds / wall; };
    const auto perSecond = [wall](const ThreadRun& run) { return run.wakeups / wall; };
    state.counters["cpu_percent"] = percent(all);
    state.counters["message_thread_percent"] = percent(message);
    state.counters["timer_thread_percent"] = percent(timer);
    state.counters["other_threads_percent"] = percent(others);
    state.counters["process_wakeups_per_s"] = perSecond(all);
    state.counters["message_wakeups_per_s"] = perSecond(message);
    state.counters["timer_wakeups_per_s"] = perSecond(timer);
    state.counters["other_wakeups_per_s"] = perSecond(others);
    state.counters["empty_window_percent"] = percent(empty);
    state.counters["empty_window_wakeups_per_s"] = perSecond(empty);
    state.counters["own_percent"] = median(ownPercents);
    state.counters["own_spread_percent"] = ownPercents.empty() ? 0.0
        : *std::max_element(ownPercents.begin(), ownPercents.end()) - *std::min_element(ownPercents.begin(), ownPercents.end());
    state.counters["own_wakeups_per_s"] = median(ownWakeups);
    state.counters["target_own_max_percent"] = 0.3;
    const bool onScreen = tab != noEditor && ! minimised;
    state.counters["target_max_percent"] = onScreen ? 2.0 : 0.3;
    if (! onScreen)
        state.counters["target_max_wakeups_per_s"] = 50.0;
}
} // namespace

BENCHMARK(EditorIdle)
    ->Name("EditorIdle")
    // The empty window on both sides at each size; every page at each size with each rig; every
    // page at each size after the settings have been opened and closed; every page minimised; the
    // processor alone.
    ->ArgsProduct({ { emptyWindow }, { 0, 1, 2 }, { 0 }, { 0 }, { 0 } })
    ->ArgsProduct({ { 0, 1, 2, 3, 4, 5, 6, 7 }, { 0, 1, 2 }, { 0 }, { 0, 1 }, { 0 } })
    ->ArgsProduct({ { 0, 1, 2, 3, 4, 5, 6, 7 }, { 0, 1, 2 }, { 0 }, { 0 }, { 1 } })
    ->ArgsProduct({ { 0, 1, 2, 3, 4, 5, 6, 7 }, { 0 }, { 1 }, { 0, 1 }, { 0 } })
    ->ArgsProduct({ { noEditor }, { 0 }, { 0 }, { 0, 1 }, { 0 } })
    ->ArgNames({ "tab", "size", "minimised", "rig", "settings" })
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
