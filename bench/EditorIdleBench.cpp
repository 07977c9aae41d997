// What the editor costs while nothing happens: the editor in a real window on the X display (run
// under xvfb-run) as the standalone app shows it (its header with SETTINGS and the tempo control,
// a device manager with no device open, as at a first start), no audio, no parameter moving, no
// pointer over it, one page shown.
// Each case shows its page, lets the window settle, then runs the message loop for a few seconds
// and reports, from every thread's own run time (/proc/self/task/<tid>/schedstat, which counts
// every nanosecond a thread ran and every time it was put on a core, where the tick-based process
// clock misses short runs):
//   cpu_percent             the whole process as a share of one core, which includes what the
//                           processor costs without any editor (the "no editor" rows),
//   message_thread_percent  the thread all drawing and every editor timer run on,
//   timer_thread_percent    the framework's timer thread, which wakes the message thread for
//                           every timer that fires,
//   other_threads_percent   every other thread of the process,
//   process_wakeups_per_s   how often any thread of the process was put on a core, and the same
//   message_wakeups_per_s, timer_wakeups_per_s, other_wakeups_per_s  for each of the three,
//   target_max_percent      the target: 2 with the window on screen, 0.3 minimised or with no
//                           editor, where also
//   target_max_wakeups_per_s  50 wake-ups a second for the whole process;
//   own_percent             what the editor adds to the process over an empty framework window of
//                           the same size measured earlier in the same run (the "empty window"
//                           rows run first), and
//   target_own_max_percent  its target, 0.3 of a core on every page, size and rig.
// The window stands at the default size (1100 x 880, size:0), the largest (2000 x 1400, size:1;
// give the X server a screen that large, for example -screen 0 2560x1600x24) and the smallest
// (1000 x 750, size:2), with the default rig (rig:0) and with every module switched on (rig:1,
// where each page has the most controls acting). Rows with minimised:1 first minimise the window
// as a window manager does (iconic state, window unmapped): nothing of the editor ticks then, and
// what is left is the framework's own refresh timer of the window. The "empty window" rows put
// the processor beside a window with nothing in it, visible at each size and minimised: the
// framework's floor under every editor row. Rows with settings:1 open the audio settings overlay,
// let it run a second and close it before the window settles: what a closed overlay leaves
// running. VARN_IDLE_THREADS=1 prints each thread's share and wake-ups on the error stream as well.
//   xvfb-run -a -s "-screen 0 2560x1600x24" taskset -c 5 ./build/bench/varn_bench --benchmark_filter=EditorIdle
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
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace juce
{
// The framework's own step of its message loop (the one runDispatchLoop repeats), which its headers
// do not declare.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr int settleMs = 3000;  // first paints, the first refresh ticks, focus and caret set-up

/** How long each row measures: 4 s, or VARN_IDLE_MEASURE_MS (a longer run for a profiler to attach
    to, or for a finer figure where the rows differ by tenths of a percent). */
int measureMs()
{
    const auto* requested = std::getenv("VARN_IDLE_MEASURE_MS");
    const int ms = requested != nullptr ? std::atoi(requested) : 0;
    return ms > 0 ? ms : 4000;
}

const char* const pageNames[] { "chat", "profiler", "synth", "rig", "fx", "cabinet", "mod", "routing",
                                "no editor", "empty window" };
constexpr int noEditor = 8; // the processor alone, for what the process costs without any window
// The processor beside a window of the same size with nothing in it: what the framework's own
// window costs (its refresh timer above all), the floor under every editor row.
constexpr int emptyWindow = 9;

/** What the empty window cost at each size in this run, for the editor rows' own share. */
std::map<size_t, double>& emptyWindowPercent()
{
    static std::map<size_t, double> measured;
    return measured;
}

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

/** One thread's run time and how often it was put on a core, from its schedstat line. */
struct ThreadRun
{
    double seconds = 0.0;
    double runs = 0.0;
};

ThreadRun readThreadRun(const juce::File& task)
{
    const auto fields = juce::StringArray::fromTokens(task.getChildFile("schedstat").loadFileAsString(), true);
    if (fields.size() < 3)
        return {};
    return { static_cast<double>(fields[0].getLargeIntValue()) * 1e-9, static_cast<double>(fields[2].getLargeIntValue()) };
}

/** Every thread of this process, by id, with its name. */
struct ProcessRun
{
    std::map<juce::String, ThreadRun> threads;
    std::map<juce::String, juce::String> names;

    static ProcessRun now()
    {
        ProcessRun run;
        for (const auto& task : juce::File("/proc/self/task").findChildFiles(juce::File::findDirectories, false))
        {
            run.threads[task.getFileName()] = readThreadRun(task);
            run.names[task.getFileName()] = task.getChildFile("comm").loadFileAsString().trim();
        }
        return run;
    }

    /** What the threads passing `include` ran since `earlier`; a thread that started since
        counts from zero. */
    ThreadRun since(const ProcessRun& earlier, const std::function<bool(const juce::String&, const juce::String&)>& include) const
    {
        ThreadRun total;
        for (const auto& [tid, run] : threads)
        {
            if (! include(tid, names.at(tid)))
                continue;
            const auto before = earlier.threads.find(tid);
            const ThreadRun start = before != earlier.threads.end() ? before->second : ThreadRun {};
            total.seconds += run.seconds - start.seconds;
            total.runs += run.runs - start.runs;
        }
        return total;
    }
};

/** The message loop as the standalone app and a host run it: asleep until an event comes (the
    editor's own timers bring one at least 30 times a second). runDispatchLoopUntil, which tests
    use, instead looks for events every millisecond, and that polling would be measured too. */
void runMessageLoop(int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        juce::dispatchNextMessageOnSystemQueue(false);
}

/** Each thread's share of one core and wake-ups a second over the measurement, on the error
    stream, for VARN_IDLE_THREADS=1. */
void printThreads(const std::string& label, const ProcessRun& start, const ProcessRun& end, double wall)
{
    for (const auto& [tid, name] : end.names)
    {
        const auto run = end.since(start, [&](const juce::String& t, const juce::String&) { return t == tid; });
        std::fprintf(stderr, "%-40s %-16s %6.3f %% %8.1f wake-ups/s\n", label.c_str(), name.toRawUTF8(),
                     100.0 * run.seconds / wall, run.runs / wall);
    }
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

    const auto messageThread = juce::String(static_cast<long>(syscall(SYS_gettid)));
    double cpuPercent = 0.0, messageThreadPercent = 0.0, timerThreadPercent = 0.0, otherThreadsPercent = 0.0;
    double processWakeups = 0.0, messageWakeups = 0.0, timerWakeups = 0.0, otherWakeups = 0.0;
    const bool perThread = std::getenv("VARN_IDLE_THREADS") != nullptr;
    for (auto _ : state)
    {
        const auto wallStart = juce::Time::getMillisecondCounterHiRes();
        const auto start = ProcessRun::now();
        runMessageLoop(measureMs());
        const auto end = ProcessRun::now();
        const auto wall = (juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0;

        const auto all = end.since(start, [](const juce::String&, const juce::String&) { return true; });
        const auto message = end.since(start, [&](const juce::String& tid, const juce::String&) { return tid == messageThread; });
        const auto timer = end.since(start, [](const juce::String&, const juce::String& name) { return name == "JUCE Timer"; });
        const auto others = end.since(start, [&](const juce::String& tid, const juce::String& name) {
            return tid != messageThread && name != "JUCE Timer";
        });
        cpuPercent = 100.0 * all.seconds / wall;
        messageThreadPercent = 100.0 * message.seconds / wall;
        timerThreadPercent = 100.0 * timer.seconds / wall;
        otherThreadsPercent = 100.0 * others.seconds / wall;
        processWakeups = all.runs / wall;
        messageWakeups = message.runs / wall;
        timerWakeups = timer.runs / wall;
        otherWakeups = others.runs / wall;
        if (perThread)
            printThreads(label.toStdString() + " size:" + std::to_string(size), start, end, wall);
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
    state.counters["timer_thread_percent"] = timerThreadPercent;
    state.counters["other_threads_percent"] = otherThreadsPercent;
    state.counters["process_wakeups_per_s"] = processWakeups;
    state.counters["message_wakeups_per_s"] = messageWakeups;
    state.counters["timer_wakeups_per_s"] = timerWakeups;
    state.counters["other_wakeups_per_s"] = otherWakeups;
    const bool onScreen = tab != noEditor && ! minimised;
    state.counters["target_max_percent"] = onScreen ? 2.0 : 0.3;
    if (! onScreen)
        state.counters["target_max_wakeups_per_s"] = 50.0;

    if (tab == emptyWindow && ! minimised)
        emptyWindowPercent()[size] = cpuPercent;
    const auto empty = emptyWindowPercent().find(size);
    if (tab < noEditor && ! minimised && empty != emptyWindowPercent().end())
    {
        state.counters["own_percent"] = cpuPercent - empty->second;
        state.counters["target_own_max_percent"] = 0.3;
    }
}
} // namespace

BENCHMARK(EditorIdle)
    ->Name("EditorIdle")
    // First the empty window at each size (the floor of the editor rows beside it) and minimised;
    // then every page at each size, on screen and minimised, with each rig; every page at each
    // size after the settings have been opened and closed; the processor alone.
    ->ArgsProduct({ { emptyWindow }, { 0, 1, 2 }, { 0 }, { 0 }, { 0 } })
    ->ArgsProduct({ { emptyWindow }, { 0 }, { 1 }, { 0 }, { 0 } })
    ->ArgsProduct({ { 0, 1, 2, 3, 4, 5, 6, 7 }, { 0, 1, 2 }, { 0, 1 }, { 0, 1 }, { 0 } })
    ->ArgsProduct({ { 0, 1, 2, 3, 4, 5, 6, 7 }, { 0, 1, 2 }, { 0 }, { 0 }, { 1 } })
    ->ArgsProduct({ { noEditor }, { 0 }, { 0 }, { 0, 1 }, { 0 } })
    ->ArgNames({ "tab", "size", "minimised", "rig", "settings" })
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
