#!/usr/bin/env bash
# Installs what the tests need, builds everything in Release and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each stage's wall time and CPU time (user + system time of its processes) are kept and printed
# as a table when the script ends, also when a stage fails, so every run shows where its time went.
stage_names=() stage_walls=() stage_cpus=()
clock_ticks="$(getconf CLK_TCK)"
now_cs() { local ns; ns="$(date +%s%N)"; echo $((ns / 10000000)); }
children_cpu_cs() {
    # cutime + cstime of this shell (or of the subshell given): the CPU time of every child process
    # it has waited for.
    local stat fields
    stat="$(cat "/proc/${1:-$$}/stat")"
    read -r -a fields <<<"${stat##*) }"
    echo $(((fields[13] + fields[14]) * 100 / clock_ticks))
}
script_start="$(now_cs)"
current_stage="" current_start=0 current_cpu=0
background_cpu_counted=0
finish_stage() {
    local cpu=$(($(children_cpu_cs) - current_cpu))
    # The background builds' CPU time reaches this shell's count in whichever stage was running
    # when they ended; they have rows of their own, so it is taken out of that stage's.
    if [ "$background_cpu_counted" = 0 ] && [ -f "${results:-}/sanitizer-builds.cpu" ]; then
        cpu=$((cpu - $(cat "$results/sanitizer-builds.cpu")))
        cpu=$((cpu < 0 ? 0 : cpu))
        background_cpu_counted=1
    fi
    stage_names+=("$1")
    stage_walls+=($(($(now_cs) - current_start)))
    stage_cpus+=("$cpu")
    current_stage=""
}
# stage NAME COMMAND...: runs the command as one stage of the table (a failure still ends the
# script, and the table names the stage that failed).
stage() {
    current_stage="$1"; shift
    current_start="$(now_cs)"
    current_cpu="$(children_cpu_cs)"
    "$@"
    finish_stage "$current_stage"
}
# utime + stime + cutime + cstime of a process: what its parent's count grows by once it ends.
own_cpu_cs() {
    local stat fields
    stat="$(cat "/proc/$1/stat")"
    read -r -a fields <<<"${stat##*) }"
    echo $(((fields[11] + fields[12] + fields[13] + fields[14]) * 100 / clock_ticks))
}
as_minutes() { printf '%d:%02d.%02d' $(($1 / 6000)) $(($1 / 100 % 60)) $(($1 % 100)); }
print_stage_table() {
    if [ -n "$current_stage" ]; then finish_stage "$current_stage (failed)"; fi
    stop_background_builds
    local i row='%-44s %11s %11s\n'
    echo
    printf "$row" 'stage' 'wall m:s' 'CPU m:s'
    for i in "${!stage_names[@]}"; do
        printf "$row" "${stage_names[i]}" "$(as_minutes "${stage_walls[i]}")" "$(as_minutes "${stage_cpus[i]}")"
    done
    printf "$row" "whole run ($(nproc) cores)" "$(as_minutes $(($(now_cs) - script_start)))" \
        "$(as_minutes "$(children_cpu_cs)")"
    if [ -f "${results:-}/summaries" ]; then echo; cat "$results/summaries"; fi
}
trap print_stage_table EXIT

stage 'package check' ./scripts/install-deps.sh

jobs="$(nproc)"
# A clean clone, which is what CI builds, has no compiler cache to reuse, and filling one costs
# every compile about a tenth more (ccache preprocesses and hashes it first). VARN_CCACHE=1 keeps a
# cache in .cache/ccache for repeated runs on one machine.
if [ "${VARN_CCACHE:-0}" = 1 ]; then
    export CCACHE_DIR="${CCACHE_DIR:-$PWD/.cache/ccache}"
    export CCACHE_BASEDIR="$PWD"
else
    export CCACHE_DISABLE=1
fi

run_under_display() {
    if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1280x1024x24" "$@"; fi
}

# Every gtest run writes an XML report; scripts/gtest-runs.py reads a stage's reports and prints
# its tests run, passed, failed, skipped (each with its reason: a skip that gives none fails the
# stage) and disabled, and adds them to the run's closing line. A stage's reports go to a folder of
# its own, emptied first.
results="$PWD/build/test-results"
rm -rf "$results"
mkdir -p "$results"
report_dir() {
    local dir="$results/$1"
    mkdir -p "$dir"
    echo "$dir"
}
# summarise STAGE [--chosen FILE] REPORT...
summarise() {
    local stage="$1"; shift
    python3 scripts/gtest-runs.py summary --stage "$stage" --totals "$results/totals" "$@" |
        tee -a "$results/summaries"
    return "${PIPESTATUS[0]}"
}
plain_checks=0

# The unit tests run as several gtest shards side by side (two per core, at most four: a shard
# spends part of its time waiting for windows, the X server and timers, which another shard fills),
# each under an X server of its own: windows of two processes on one screen would cover each other
# and spoil the pixel probes. A failing shard prints its whole log.
# run_sharded STAGE BINARY [--chosen FILE] [gtest options...]
shards=$(( 2 * jobs < 4 ? 2 * jobs : 4 ))
run_sharded() {
    local stage="$1" binary="$2"; shift 2
    local chosen=()
    if [ "${1:-}" = --chosen ]; then chosen=(--chosen "$2"); shift 2; fi
    local pids=() logs=() reports=() failed=0 i dir
    dir="$(report_dir "$stage")"
    for ((i = 0; i < shards; i++)); do
        logs[i]="$(mktemp)"
        reports[i]="$dir/shard-$i.xml"
        GTEST_TOTAL_SHARDS="$shards" GTEST_SHARD_INDEX="$i" \
            xvfb-run -a -n $((100 + 10 * i)) -s "-screen 0 1280x1024x24" \
            "$binary" --gtest_brief=1 --gtest_output="xml:${reports[i]}" "$@" >"${logs[i]}" 2>&1 &
        pids[i]=$!
    done
    for ((i = 0; i < shards; i++)); do
        if ! wait "${pids[i]}"; then
            failed=1
            echo "== shard $((i + 1))/$shards of $binary failed:"
            cat "${logs[i]}"
        fi
    done
    rm -f "${logs[@]}"
    summarise "$stage" "${chosen[@]}" "${reports[@]}" || failed=1
    return "$failed"
}

# Every tree compiles our sources in unity batches (cmake/VarnUnityBuild.cmake): a batch of eight
# files costs about a third of the CPU of its files compiled one at a time (no compiler cache here).
unity=(-DCMAKE_UNITY_BUILD=ON)

# A new tree is generated for Ninja, which starts a target's compiles while the library it links
# is still being built, so no core waits for the last file of another target; a tree configured
# before keeps its generator.
configure() {
    local dir="$1"; shift
    local generator=()
    if [ ! -f "$dir/CMakeCache.txt" ]; then generator=(-G Ninja); fi
    cmake -S . -B "$dir" "${generator[@]}" "$@"
}

release_build() {
    configure build -DCMAKE_BUILD_TYPE=Release "${unity[@]}"
    cmake --build build --parallel "$jobs"
}
stage 'Release build' release_build
# ---------------------------------------------------------------------------------------------
# Sanitizer stage: the tests where threads meet (thread sanitizer) and where memory is worked
# hardest (address and undefined-behaviour sanitizer). Only the two test binaries are built, at
# -O1 (the optimisation the sanitizers are made for; it compiles JUCE about a third faster than
# -O3), the library and the tests alike (tests/CMakeLists.txt gives the tests the library's flags
# and links the library first), the address tree links the Release tree's JUCE objects, and only
# the chosen tests run.
# VARN_SANITIZERS picks the stages ("thread address" by default; empty skips them).
#
# Each list names what its stage runs, one entry a line: a test file (a path under tests/ ending in
# .cpp, * allowed: every test it holds) or a pattern of test names as gtest reads them (Suite.*,
# Suite.Prefix*, *Word*). Every entry must name at least one test of varn_tests or
# varn_realtime_tests, or the stage fails; there are no exclusions. The tests chosen are handed to
# each binary by name (scripts/gtest-runs.py select), and the stage fails unless it ran every one.
# Threads: graph rebuilds, looper and tuner against running blocks, the engine configured while
# it plays, the whole processor while parameters move, state restores and structural changes
# while blocks run, the parameter watch and the engine's worker (woken from the audio thread,
# mapping memory and making structural changes while blocks play), memory mapped for blocks about
# to use it, the session log written while instances are configured, and the assistant's network
# workers handing results to the message loop, ended at their deadline, and cancelled (Clear Chat,
# STOP) or destroyed mid-request. A node switched by automation while the worker maps its memory is
# ProcessorRealtimeSwitch's; every switch at every block size plays on one thread and runs in the
# Release and address trees.
tsan_tests=(
    '*Stress*' '*Concurrency*' 'AmpEngineRealtime.*' 'ProcessorRealtimeGuard.*RigBlocks*'
    'ProcessorEventsRealtime.*' 'ProcessorParameterPath.*' 'ProcessorHostRules.Restored*'
    'ProcessorRealtimeSwitch.*' 'ProcessorTail.FollowsEvery*'
    'ProcessorLiveRestore.*' 'BlockSilence.*' 'ProcessorPreparationValues.*' 'ProcessorWorkerRestore.*'
    'ProcessorHostRules.PrepareWaits*' 'ConfigGuard.*' 'ProcessorLatency.*'
    'ProcessorFreshRestore.*' 'ProcessorNodeSwitchFade.ANodeSwitchedBack*' 'RigFade.*'
    'ProcessorRepeatability.Offline*' 'ProcessorRepeatability.AWorker*' 'ProcessorStartUp.*' 'ProcessorAutomation.OfflineRenders*'
    'AudioThreadPageFaults.*'
    'NetworkClient*'
    'AiControllerTest.*' 'ChatPageWindow.ClearChat*' 'ChatPageWindow.Stop*'
    'AboutBox.ClickDuringARunningCheck*' 'AboutBox.ResultArrivingAfterTheEditorClosed*'
    'UpdateCheckerShutdown.*' 'UpdateCheckerTest.Stopping*' 'GraphDeletionTest.QueueTicksOnly*'
    'ProviderHubWindow.TestConnection*' 'ProviderHubWindow.*List*' 'ProviderHubListingWindow.*'
    'PresetTest.ListingsFollowEveryChangeOnDisk' 'PresetTest.TheEditorHasTheFirstCatalogue*'
    'PresetBrowserOpeningWindow.WhatTheOpeningsCheck*' 'PresetLibraryLargeWindow.*'
    'PresetTest.TheFirstStepNeverWaits*' 'PresetTest.TheFirstOpeningShows*'
    'PresetFirstOpeningWindow.*' 'PresetMetadataKeys.ChangesMadeBeforeTheFilesAreRead*'
)
# Memory: the same, plus long and odd host blocks (a rig change's fade split inside them too),
# every node at every block size, the allocation checks, the host rules, the assistant's answer
# reader fed hostile texts, the window tests (real windows, X server reads, component teardown:
# every file named *WindowTest.cpp, and the files or names of other tests that show a window,
# which the stage 'window tests on the address list' finds),
# the delay lines and grain buffers read around their ends, the patch controller's routing edits
# and a routing preset or an assistant's answer loaded between blocks (its mixers and mults
# retired as the graph rebuilds), utility lists with repeated and unknown entries played from every
# source,
# and the whole editor built, ticked and torn down without a window (its window tests are among
# the window tests). One entry or group per line.
asan_tests=(
    '*Stress*' '*Concurrency*' 'AmpEngineProcess.*' 'AmpEngineNodeChecks.*' 'NodesFactory.*'
    'AmpModuleNodesTest.*' '*Realtime*'
    'ProcessorParameterPath.*' 'ProcessorRealtimeSwitch.*' 'ProcessorHostRules.*' 'ProcessorAutomation.*'
    'ProcessorSessionTiming.Bypass*' 'ProcessorRigChangeFade.*' 'ProcessorLiveRestore.*'
    'ProcessorFreshRestore.*' 'ProcessorNodeSwitchFade.*'
    'BypassDelayLine.*'
    'PitchShifterPedal.AHeldHead*'
    'TranslatorAnswerTest.*' 'TranslatorText.*'
    '*WindowTest.cpp' 'ui/AutomationSliderTest.cpp' 'ui/ParameterControlTest.cpp' 'ui/TimerWhileShowingTest.cpp'
    'PitchShifterPedal.SpliceWindow*'
    'StereoDelay.*' 'OctaveShifter.*' 'ZeroedStorage.*' 'AudioThreadPageFaults.*' 'PitchFollowerMemory.*'
    'PatchControllerTest.*'
    'PresetBrowserClosing.*' 'PresetTest.ListingsFollowEveryChangeOnDisk' 'PresetTest.APacksCopyOfAFactoryPresetLoadsFromThePack'
    'PresetFirstOpeningWindow.*' 'PresetNameFontWindow.*'
    'ExpansionPackTest.HostileArchives*' 'FolderOpener.*'
    'SubOctavePedal.*' 'MicroPitchDoubler.*' 'PeriodTracker.KeptChunkProducts*'
    'StereoReverb.*' 'NodesScrubPeak.*' 'GraphPassOn.*'
    'AiControllerTest.*' 'AssistantRouting.AnAnswerThatReroutes*' 'AssistantRouting.TheCheckAndTheGraph*'
    'NodesSvf.*' 'NodesInputClearing.*' 'NodesFastMath.*'
    'EditorTicks.*' 'EditorCabinetFile.*' 'EditorIdle.NothingTicks*' 'EditorIdle.ClosedAudioSettings*'
    'SynthOscillator.*' 'TurboSynthVoices.*' 'TurboSynthArpeggiator.*' 'TurboSynthChords.*'
    'TurboSynthFilter.*' 'TurboSynthLfo.*' 'TurboSynthModulation.*'
    'PresetTest.*'
    'AmpEngineModuleTable.*'
    'AboutBox.*' 'EditorOverlays.*' 'UpdateCheckerShutdown.*'
    'ChatPageLifetime.*' 'ChatPageRestore.*' 'ChatPageTest.TheReferenceButtonFollowsTheFlagOnScreen*'
    'HeaderLogo.RepeatingTheSameUpdateState*'
    'PartitionedConvolution.*' 'SplitFft.*' 'NodesResampler.*'
    'UnsavedChangesPrompt.*' 'PresetBarTest.*'
    'PresetOwnership.*' 'PresetMetadataKeys.*' 'PresetBrowserPlayersWork.*' 'PresetNames.*'
    'RoutingPageLifetime.*' 'RoutingPageClosing.*' 'RoutingPageShowsWhatPlays.*' 'ModuleBackPanelTitles.*'
    'ProcessorRoutingForm.*' 'GraphLoop.*' 'GraphOrderTest.*'
    'RoutingPresetPage.*' 'RoutingPresetDialogs.*' 'RoutingPresetLoad.*'
    'FactoryInstaller.*' 'FactoryPresetSet.*'
    'ExpansionPackTest.*'
    'CabinetPicture.*' 'CabinetPage.*'
    'SpliceVoice.*' 'MuteTamer*' 'VocalFormantFilter*' 'CompressorCore*' 'WahPedal.*'
    'ModulationPedals.*' 'TremoloPedal.*' 'FlangerPedal.*' '*ShortBlocksGiveTheStreamOfLongOnes'
    'TurboSynthVoiceLanes.*' 'SvfCascade*' 'CabinetNodesCommon*'
    'NoiseGateProcess.Split*' 'ModulationMatrix*' 'dsp/OutputLimiterTest.cpp'
    'OversampledNodeWrapper.*' 'NodesWrapper.*' 'DualCabinetNodeTest.*' 'SourceProfilerCascade*'
    'ConfigGuard.*' 'AmpStageLanes.*' 'OutputLimiterSettings.*' 'ClampedPhaser*'
    'CabinetNodeTest.OneSample*'
)

# select_tests STAGE DIR ENTRY...: the tests a list names, from the Release tree's listings (each
# test with the file it is in), into DIR: <binary>.filter and <binary>.chosen for each binary, and
# unit-files, the unit test files that hold a chosen test (the only ones the tree compiles).
listing() {
    run_under_display "build/tests/$1" --gtest_list_tests --gtest_output="json:$2" >/dev/null
}
select_tests() {
    local stage="$1" dir="$2"; shift 2
    mkdir -p "$dir"
    listing varn_tests "$dir/varn_tests.listing.json"
    listing varn_realtime_tests "$dir/varn_realtime_tests.listing.json"
    printf '%s\n' "$@" | python3 scripts/gtest-runs.py select --stage "$stage" --tests-dir tests --build-dir build \
        --listing varn_tests="$dir/varn_tests.listing.json" \
        --listing varn_realtime_tests="$dir/varn_realtime_tests.listing.json" --out "$dir" |
        tee -a "$results/summaries"
    return "${PIPESTATUS[1]}"
}

# The lists are read right after the Release build: a list that names what no test binary holds
# fails the run before any test has run.
for sanitizer in ${VARN_SANITIZERS-thread address}; do
    case "$sanitizer" in
        thread) stage 'thread sanitizer: tests chosen' select_tests 'thread sanitizer' "$results/thread-selection" "${tsan_tests[@]}" ;;
        address) stage 'address sanitizer: tests chosen' select_tests 'address sanitizer' "$results/address-selection" "${asan_tests[@]}" ;;
        *) echo "unknown sanitizer: $sanitizer" >&2; exit 2 ;;
    esac
done

sanitizer_tree() {
    case "$1" in
        thread) echo build-tsan ;;
        address) echo build-asan ;;
        *) echo "unknown sanitizer: $1" >&2; return 2 ;;
    esac
}
sanitized_build() {
    local sanitizer="$1" dir selection="$results/$1-selection" extra=()
    dir="$(sanitizer_tree "$sanitizer")"
    if [ "$sanitizer" = address ]; then extra=(-DVARN_PREBUILT_JUCE_TREE="$PWD/build"); fi
    configure "$dir" -DCMAKE_BUILD_TYPE=Sanitize -DVARN_SANITIZER="$sanitizer" -DVARN_BUILD_BENCH=OFF "${unity[@]}" \
        -DCMAKE_CXX_FLAGS_SANITIZE="-O1 -DNDEBUG" -DCMAKE_C_FLAGS_SANITIZE="-O1 -DNDEBUG" \
        -DVARN_UNIT_TEST_SUBSET="$(cat "$selection/unit-files")" "${extra[@]}"
    cmake --build "$dir" --parallel "$jobs" --target varn_tests varn_realtime_tests
    python3 scripts/check-library-code.py "$dir" varn_tests varn_realtime_tests
}

# The sanitizer trees build from here on in the background, one after the other at the lowest
# priority, while the Release test stages run: those stages leave much of the CPU unused as their
# tests wait for windows, timers, the X server and paced host blocks, and a compile at the lowest
# priority takes only what they leave (a test that wakes gets its core back at once). The thread
# tree is built first, as its tests run first; the address tree goes on building beside them.
# Each tree's build writes its log into the results folder and a line with its own wall and CPU
# time; its stage below waits for what is left of it, prints its log, and the table shows both.
# The builds run as a process group of their own, so that a failing stage stops them.
builds_pid=""
background_builds() {
    local sanitizer start cpu me="$BASHPID"  # this subshell (a command substitution has its own)
    renice -n 19 -p "$me" >/dev/null
    trap 'echo $? >"$results/sanitizer-builds.end"; own_cpu_cs "$BASHPID" >"$results/sanitizer-builds.cpu"' EXIT
    for sanitizer in ${VARN_SANITIZERS-thread address}; do
        start="$(now_cs)"
        cpu="$(children_cpu_cs "$me")"
        sanitized_build "$sanitizer" >"$results/$sanitizer-sanitizer-build.log" 2>&1
        printf '%s %s %s\n' "$sanitizer" $(($(now_cs) - start)) $(($(children_cpu_cs "$me") - cpu)) \
            >>"$results/sanitizer-builds"
    done
}
start_background_builds() {
    if [ -z "${VARN_SANITIZERS-thread address}" ]; then return; fi
    set -m
    (background_builds) </dev/null &
    builds_pid=$!
    set +m
}
stop_background_builds() {
    if [ -n "$builds_pid" ] && [ ! -f "$results/sanitizer-builds.end" ]; then
        kill -- "-$builds_pid" 2>/dev/null || true
    fi
    if [ -n "$builds_pid" ]; then wait "$builds_pid" 2>/dev/null || true; fi
    builds_pid=""
}
# wait_for_build SANITIZER: waits until that tree is built, prints its log, and adds the build's
# own row to the table; fails when the build failed.
wait_for_build() {
    local sanitizer="$1" log="$results/$1-sanitizer-build.log" row
    until row="$(grep "^$sanitizer " "$results/sanitizer-builds" 2>/dev/null)"; do
        if [ -f "$results/sanitizer-builds.end" ]; then
            # It ended: either this tree's line came just before it ended, or its build failed.
            if row="$(grep "^$sanitizer " "$results/sanitizer-builds" 2>/dev/null)"; then break; fi
            echo "== the $sanitizer sanitizer build failed:"
            if [ -f "$log" ]; then cat "$log"; fi
            return 1
        fi
        sleep 1
    done
    cat "$log"
    read -r _ build_wall build_cpu <<<"$row"
}
start_background_builds

echo "== varn_tests in $shards shards"
stage 'Release: varn_tests' run_sharded 'Release: varn_tests' build/tests/varn_tests
# The other ctest tests: the real-time and host test binaries, and the checks that are no gtest
# binary (the source rules; that the test binaries run the library's own code), one test each.
other_ctest_tests() {
    local dir="$results/ctest" tests  # where tests/CMakeLists.txt has each binary write its report
    run_under_display ctest --test-dir build --output-on-failure --exclude-regex '^varn_tests$'
    tests="$(ctest --test-dir build --show-only --exclude-regex '^varn_tests$' | grep -c 'Test *#')"
    plain_checks=$((plain_checks + tests - $(find "$dir" -name '*.xml' | wc -l)))
    summarise 'Release: other ctest tests' "$dir"/*.xml
}
stage 'Release: other ctest tests' other_ctest_tests

# Every test that showed a window (each says so in its report: tests/support/WindowTests.h), by
# whatever harness, rig or dialog, runs in the address sanitizer's stage as well, so its list must
# name it (by its file or its name); a test missing from it fails here, with the list of them.
window_tests_listed() {
    local selection="$results/address-selection" report reports=()
    if [ ! -f "$selection/varn_tests.chosen" ]; then
        select_tests 'address sanitizer' "$selection" "${asan_tests[@]}" >/dev/null || return 1
    fi
    for report in "$results/Release: varn_tests"/*.xml; do reports+=(--report "varn_tests=$report"); done
    reports+=(--report "varn_realtime_tests=$results/ctest/varn_realtime_tests.xml")
    python3 scripts/gtest-runs.py windows --stage 'window tests' --tests-dir tests --expect-some varn_tests \
        --binary "varn_tests=$selection/varn_tests.chosen" \
        --binary "varn_realtime_tests=$selection/varn_realtime_tests.chosen" "${reports[@]}" 2>&1 |
        tee -a "$results/summaries"
    return "${PIPESTATUS[0]}"
}
stage 'window tests on the address list' window_tests_listed

# The benchmark program must run and exit cleanly (one short case is enough to show it).
if [ -x build/bench/varn_bench ]; then
    stage 'Release: varn_bench, one case' run_under_display build/bench/varn_bench \
        --benchmark_filter='ProcessorRig/default/block:512' >/dev/null
    plain_checks=$((plain_checks + 1))
fi

run_sanitized() {
    local sanitizer="$1" dir
    local selection="$results/$sanitizer-selection"
    dir="$(sanitizer_tree "$sanitizer")"
    stage "$sanitizer sanitizer build: the rest waited for" wait_for_build "$sanitizer"
    stage_names+=("$sanitizer sanitizer build (in the background)")
    stage_walls+=("$build_wall")
    stage_cpus+=("$build_cpu")
    for binary in varn_tests varn_realtime_tests; do
        if [ ! -s "$selection/$binary.chosen" ]; then
            echo "== $sanitizer sanitizer: its list names no test of $binary"
            continue
        fi
        echo "== $sanitizer sanitizer: $binary --gtest_filter=$(cat "$selection/$binary.filter")"
        stage "$sanitizer sanitizer: $binary" run_sharded "$sanitizer sanitizer: $binary" "$dir/tests/$binary" \
            --chosen "$selection/$binary.chosen" --gtest_filter="$(cat "$selection/$binary.filter")"
    done
}

for sanitizer in ${VARN_SANITIZERS-thread address}; do
    case "$sanitizer" in
        thread)
            TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp halt_on_error=1 second_deadlock_stack=1" \
                run_sanitized thread ;;
        address)
            ASAN_OPTIONS="detect_leaks=1 strict_init_order=1" \
            LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
            UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1" \
                run_sanitized address ;;
        *) echo "unknown sanitizer: $sanitizer" >&2; exit 2 ;;
    esac
done

trap - EXIT
stop_background_builds
print_stage_table
python3 scripts/gtest-runs.py total --totals "$results/totals" --plain "$plain_checks"
