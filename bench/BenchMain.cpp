// Benchmark entry point. JUCE's initialiser lives exactly as long as main: held by a static, it
// would shut JUCE down (and delete its DeletedAtShutdown singletons) after other statics were
// already gone, and the program would crash on exit.
#include "tests/support/WindowManagerStates.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    // The editor bench minimises its window: JUCE must find the window manager's atoms at its
    // first window, as on a desktop.
    varn::test::declareWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juce;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
