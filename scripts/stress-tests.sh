#!/usr/bin/env bash
# Hunts tests that depend on how fast or in what order threads run, the way CI meets them: a
# machine with two cores and CPU-bound neighbours.
#
#  1. CI runs: a clean clone of the current commit, `.ci/run` in it several times in a row,
#     pinned to two cores with a CPU-bound process on each of them (the first run builds the three
#     trees, the later ones find them built and run every test stage again).
#  2. Repeats: the suites where threads meet, waits, timers and windows (the list below), many
#     times over (--gtest_repeat) on one core beside a CPU-bound process, in the Release tree and
#     in the sanitizer trees (there only the tests CI runs in them), one tree after the other; the
#     built plug-in in a host and the standalone app, which only the Release tree builds, too.
#
# Usage: scripts/stress-tests.sh [options]
#   --cores A,B      the two cores to use (default 0,1); the repeats use the first
#   --ci-runs N      CI runs in a row (default 3; 0 skips them)
#   --repeat N       repeats of the Release suites (default 10; the sanitizer trees get a fifth)
#   --trees DIR      where the repeats find build/, build-tsan/, build-asan/ (default: the clone
#                    of step 1 when it ran, else this checkout)
#   --filter F       run only these repeats (a gtest filter) instead of the list below
#   --keep           keep the clone (it is removed at the end otherwise, unless a run failed)
# Every run's log goes to a folder printed at the start; the end prints each CI run's stage
# table and every failing test. Exit status 0 when everything passed. The CI runs build without
# a compiler cache, as CI does; VARN_CCACHE=1 keeps one (see scripts/test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$PWD"

cores=0,1 ci_runs=3 repeat=10 trees="" only="" keep=0
while [ $# -gt 0 ]; do
    case "$1" in
        --cores) cores="$2"; shift 2 ;;
        --ci-runs) ci_runs="$2"; shift 2 ;;
        --repeat) repeat="$2"; shift 2 ;;
        --trees) trees="$2"; shift 2 ;;
        --filter) only="$2"; shift 2 ;;
        --keep) keep=1; shift ;;
        *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 2 ;;
    esac
done
first_core="${cores%%,*}"
second_core="${cores##*,}"

logs="$(mktemp -d /tmp/varn-stress-XXXXXX)"
# Everything this run starts carries the mark, so the look for processes left behind at the end
# finds this run's own, not those of another run using the same trees meanwhile.
export VARN_STRESS_RUN="$logs"
echo "logs in $logs"
failures=()

# A CPU-bound process on each given core while the command runs; they end with it, also when the
# script is interrupted.
busy_pids=()
start_busy() {
    local core
    for core in "$@"; do
        taskset -c "$core" sh -c 'while :; do :; done' &
        busy_pids+=($!)
    done
}
stop_busy() {
    local pid
    for pid in "${busy_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${busy_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    busy_pids=()
}
trap stop_busy EXIT

# The sanitizer stages' test lists, as scripts/test.sh holds them.
eval "$(sed -n '/^tsan_tests=(/,/^)/p; /^asan_tests=(/,/^)/p' scripts/test.sh)"
join_filter() { local IFS=:; echo "$*"; }

# Where threads meet, waits for other threads, the network, files or the message loop, timers,
# and real windows.
stress_tests=(
    '*Concurrency*' '*Stress*' '*Window*' '*Realtime*' '*Lifetime*' '*Shutdown*' '*Closing*'
    'AboutBox.*' 'AiControllerTest.*' 'AssistantRouting.*' 'ProcessorParameterPath.*' 'AudioThreadPageFaults.*' 'ChatPage*'
    'ConfigGuard.*' 'EditorIdle*' 'EditorTicks.*' 'FactoryInstaller.*' 'FolderOpener.*'
    'GraphDeletionTest.*' 'LoopRecorder*' 'NetworkClient*' 'ParamsParameterWatch*' 'PresetBarTest.*'
    'PresetBrowser*' 'PresetCatalogue*' 'PresetTest.*' 'ProcessorHostRules.*' 'ProcessorLatency*'
    'ProcessorStartUp.*' 'ProcessorTransport.*' 'ProcessorDispatch.*'
    'PresetDiskRefusal*' 'ProcessorRigChangeFade.*' 'ProcessorRepeatability.*' 'SessionLog*' 'ProcessorTail*'
    'TapTempo*' 'TimerWhileShowing.*' 'TunerAnalyzer*' 'UpdateChecker*' 'RoutingPreset*' 'Header*'
    'Vst3*' 'StandaloneApp.*'
)

# The tests of `binary` that both gtest filters select, as one filter of their full names.
intersect() {
    local binary="$1" wanted="$2" suite="" line name pattern names=() patterns=()
    IFS=: read -r -a patterns <<<"$wanted"
    while IFS= read -r line; do
        if [[ "$line" != ' '* ]]; then suite="${line%% *}"; continue; fi
        name="$suite${line#  }"
        name="${name%%  #*}"
        for pattern in "${patterns[@]}"; do
            # shellcheck disable=SC2053 # a gtest pattern is a glob
            if [[ "$name" == $pattern ]]; then names+=("$name"); break; fi
        done
    done < <("$binary" --gtest_list_tests --gtest_filter="$3")
    join_filter "${names[@]}"
}

# ---------------------------------------------------------------------------------------------
clone=""
if [ "$ci_runs" -gt 0 ]; then
    clone="$(mktemp -d /tmp/varn-ci-clone-XXXXXX)"
    git clone --quiet "$repo" "$clone"
    git -C "$clone" checkout --quiet "$(git rev-parse HEAD)"
    echo "== clean clone of $(git rev-parse --short HEAD) in $clone"
    for ((run = 1; run <= ci_runs; run++)); do
        log="$logs/ci-run-$run.log"
        echo "== CI run $run of $ci_runs on cores $cores beside two CPU-bound processes (log: $log)"
        start_busy "$first_core" "$second_core"
        if (cd "$clone" && taskset -c "$cores" bash .ci/run) >"$log" 2>&1; then
            result=passed
        else
            result=FAILED
            failures+=("CI run $run")
        fi
        stop_busy
        echo "-- CI run $run $result"
        sed -n '/^stage  *wall m:s/,$p' "$log"
        grep -E '^\[  FAILED  \] [A-Za-z]|^== .* failed' "$log" | sort -u || true
    done
fi

# ---------------------------------------------------------------------------------------------
if [ -z "$trees" ]; then trees="${clone:-$repo}"; fi
stress_filter="$(join_filter "${stress_tests[@]}")"
repeat_run() {
    local name="$1" binary="$2" filter="$3" count="$4"; shift 4
    if [ ! -x "$binary" ] || [ -z "$filter" ] || [ "$count" -le 0 ]; then return 0; fi
    local log="$logs/repeat-$name.log"
    echo "== $name: $count repeats on core $first_core beside a CPU-bound process (log: $log)"
    start_busy "$first_core"
    if env "$@" taskset -c "$first_core" xvfb-run -a -s "-screen 0 1280x1024x24" \
        "$binary" --gtest_brief=1 --gtest_repeat="$count" --gtest_filter="$filter" >"$log" 2>&1; then
        echo "-- $name passed"
    else
        echo "-- $name FAILED:"
        grep -E '^\[  FAILED  \] [A-Za-z]' "$log" | sort | uniq -c || tail -20 "$log"
        failures+=("$name")
    fi
    stop_busy
}

sanitizer_repeat=$(((repeat + 4) / 5))
for binary in varn_tests varn_realtime_tests varn_host_tests; do
    release="$trees/build/tests/$binary"
    [ -x "$release" ] || continue
    repeat_run "Release $binary" "$release" "${only:-$stress_filter}" "$repeat"

    tsan="$trees/build-tsan/tests/$binary"
    if [ -x "$tsan" ]; then
        repeat_run "thread sanitizer $binary" "$tsan" \
            "$(intersect "$tsan" "${only:-$stress_filter}" "$(join_filter "${tsan_tests[@]}")")" "$sanitizer_repeat" \
            TSAN_OPTIONS="suppressions=$repo/tests/tsan.supp halt_on_error=1 second_deadlock_stack=1"
    fi
    asan="$trees/build-asan/tests/$binary"
    if [ -x "$asan" ]; then
        repeat_run "address sanitizer $binary" "$asan" \
            "$(intersect "$asan" "${only:-$stress_filter}" "$(join_filter "${asan_tests[@]}")")" "$sanitizer_repeat" \
            ASAN_OPTIONS="detect_leaks=1 strict_init_order=1" LSAN_OPTIONS="suppressions=$repo/tests/lsan.supp" UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1"
    fi
done

# A run leaves no process of its own behind: nothing whose program lies in the trees, or that
# runs in the clone, lives on.
leftovers=""
for proc in /proc/[0-9]*; do
    [ "${proc#/proc/}" = "$$" ] && continue
    exe="$(readlink "$proc/exe" 2>/dev/null || true)"
    cwd="$(readlink "$proc/cwd" 2>/dev/null || true)"
    if ! { tr '\0' '\n' <"$proc/environ"; } 2>/dev/null | grep -qxF "VARN_STRESS_RUN=$logs"; then
        continue
    fi
    if [[ "$exe" == "$trees"/build* ]] || { [ -n "$clone" ] && [[ "$cwd" == "$clone"* ]]; }; then
        leftovers+="${proc#/proc/} $(tr '\0' ' ' <"$proc/cmdline" 2>/dev/null)"$'\n'
    fi
done
if [ -n "$leftovers" ]; then
    echo "== processes left behind:"
    echo "$leftovers"
    failures+=("processes left behind")
fi

if [ -n "$clone" ] && { [ "$keep" = 1 ] || [ "${#failures[@]}" -gt 0 ]; }; then
    echo "the clone stays in $clone"
elif [ -n "$clone" ]; then
    rm -rf "$clone"
fi
if [ "${#failures[@]}" -gt 0 ]; then
    echo "== failed: ${failures[*]}"
    exit 1
fi
echo "== every run passed"
