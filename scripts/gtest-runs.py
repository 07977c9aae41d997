#!/usr/bin/env python3
"""What the test command's GoogleTest runs chose and what they did.

select   turns a sanitizer stage's list (test files and test name patterns) into the exact tests
         it runs: each entry must name at least one test, and the filter handed to a binary names
         only tests, never an exclusion, so no entry can drop another one out.
summary  reads the XML reports of one stage's runs and prints the tests run, passed, failed,
         skipped and disabled; a skip that gives no reason, a test chosen but not run, or a run of
         no test at all fails the stage.
windows  reads the XML reports of a binary's whole run and fails when a test that showed a window
         (its report holds the property window="opened", tests/support/WindowTests.h) is not
         among the tests the address sanitizer's list chose, or when no test showed one.
total    adds up the summaries of a whole run into its closing line.
"""
import argparse
import fnmatch
import json
import os
import sys
import xml.etree.ElementTree as ElementTree
from collections import defaultdict


def read_listing(path, tests_root, build_dir):
    """(full test name, file under tests/) of every test a binary's JSON listing holds. A file
    compiled alone is named relative to the build tree, where the compiler ran."""
    with open(path, encoding="utf-8") as f:
        listing = json.load(f)
    tests = []
    for suite in listing["testsuites"]:
        for test in suite["testsuite"]:
            file = os.path.relpath(os.path.realpath(os.path.join(build_dir, test["file"])), tests_root)
            tests.append((suite["name"] + "." + test["name"], file))
    return tests


def compact_filter(chosen, listed):
    """A gtest filter naming exactly `chosen`: a suite whose every test is chosen as Suite.*."""
    by_suite = defaultdict(list)
    for name in listed:
        by_suite[name.split(".", 1)[0]].append(name)
    parts = []
    for suite, names in sorted(by_suite.items()):
        taken = [n for n in names if n in chosen]
        if taken and len(taken) == len(names):
            parts.append(suite + ".*")
        else:
            parts.extend(sorted(taken))
    return ":".join(parts)


def select(args):
    tests_root = os.path.realpath(args.tests_dir)
    listings = {}
    for item in args.listing:
        binary, path = item.split("=", 1)
        listings[binary] = read_listing(path, tests_root, args.build_dir)
    entries = [e.strip() for e in sys.stdin.read().split("\n") if e.strip()]

    errors = []
    chosen = {binary: set() for binary in listings}
    for entry in entries:
        if entry.startswith("-") or ":" in entry or " " in entry:
            errors.append(f"'{entry}': an entry is one test file or one positive pattern (no '-', ':' or space)")
            continue
        is_file = entry.endswith(".cpp")
        matched = 0
        for binary, tests in listings.items():
            for name, file in tests:
                if fnmatch.fnmatchcase(file if is_file else name, entry):
                    chosen[binary].add(name)
                    matched += 1
        if matched == 0:
            what = "no test file of that name holds a test" if is_file else "it matches no test"
            errors.append(f"'{entry}': {what}")
    if errors:
        print(f"== {args.stage}: its list names what no test binary holds:", file=sys.stderr)
        for error in errors:
            print("   " + error, file=sys.stderr)
        return 1

    os.makedirs(args.out, exist_ok=True)
    unit_files = set()
    for binary, tests in listings.items():
        names = [name for name, _ in tests]
        files = {file for name, file in tests if name in chosen[binary]}
        held = [name for name, file in tests if file in files]
        print(f"== {args.stage}: {binary}: {len(chosen[binary])} tests chosen of the {len(held)} "
              f"its {len(files)} named files hold")
        with open(os.path.join(args.out, binary + ".filter"), "w", encoding="utf-8") as f:
            f.write(compact_filter(chosen[binary], names))
        with open(os.path.join(args.out, binary + ".chosen"), "w", encoding="utf-8") as f:
            f.write("".join(n + "\n" for n in sorted(chosen[binary])))
        if binary == args.unit_binary:
            unit_files = files
    outside = sorted(f for f in unit_files if f.startswith("..") or not f.endswith(".cpp"))
    if outside:
        print(f"== {args.stage}: tests defined outside a unit test file: {outside}", file=sys.stderr)
        return 1
    with open(os.path.join(args.out, "unit-files"), "w", encoding="utf-8") as f:
        f.write(";".join(sorted(unit_files)))
    return 0


def read_report(path):
    """name -> (result, reason) of every test in one gtest XML report."""
    results = {}
    root = ElementTree.parse(path).getroot()
    for case in root.iter("testcase"):
        name = case.get("classname") + "." + case.get("name")
        failures = case.findall("failure") + case.findall("error")
        skipped = case.find("skipped")
        if case.get("status") == "notrun" or case.get("result") == "suppressed":
            results[name] = ("disabled", "")
        elif failures:
            results[name] = ("failed", "")
        elif skipped is not None:
            # The message begins with the file and line of the skip; the reason follows.
            lines = (skipped.get("message") or "").split("\n", 1)
            results[name] = ("skipped", lines[1].strip() if len(lines) > 1 else "")
        else:
            results[name] = ("passed", "")
    return results


def summary(args):
    results = {}
    for path in args.reports:
        if not os.path.exists(path):
            print(f"== {args.stage}: no report {path}: the run ended before writing it", file=sys.stderr)
            return 1
        results.update(read_report(path))
    counts = defaultdict(int)
    for result, _ in results.values():
        counts[result] += 1
    ran = counts["passed"] + counts["failed"] + counts["skipped"]
    print(f"== {args.stage}: {ran} tests run: {counts['passed']} passed, {counts['failed']} failed, "
          f"{counts['skipped']} skipped; {counts['disabled']} disabled")
    status = 0
    for name, (result, reason) in sorted(results.items()):
        if result == "skipped":
            print(f"   skipped {name}: {reason or 'NO REASON GIVEN'}")
            if not reason:
                status = 1
        elif result == "disabled":
            print(f"   disabled {name}")
    if status:
        print(f"== {args.stage}: a test skipped without saying why it cannot run here "
              f"(GTEST_SKIP() << \"why\")", file=sys.stderr)
    if ran == 0:
        print(f"== {args.stage}: no test ran", file=sys.stderr)
        status = 1
    if args.chosen:
        with open(args.chosen, encoding="utf-8") as f:
            chosen = {line.strip() for line in f if line.strip()}
        missing = sorted(chosen - set(results))
        extra = sorted(set(results) - chosen)
        print(f"== {args.stage}: ran {ran} of the {len(chosen)} tests its list chose")
        if missing or extra:
            print(f"== {args.stage}: the run differs from its list: missing {missing}, not chosen {extra}",
                  file=sys.stderr)
            status = 1
    if args.totals:
        with open(args.totals, "a", encoding="utf-8") as f:
            f.write(f"{counts['passed']} {counts['failed']} {counts['skipped']}\n")
    if counts["failed"]:
        status = 1
    return status


def window_tests(path):
    """{name: file} of every test of one XML report that showed a window."""
    shown = {}
    for case in ElementTree.parse(path).getroot().iter("testcase"):
        if any(p.get("name") == "window" and p.get("value") == "opened" for p in case.iter("property")):
            shown[case.get("classname") + "." + case.get("name")] = case.get("file") or "?"
    return shown


def windows(args):
    status = 0
    for item in args.binary:
        binary, chosen_path = item.split("=", 1)
        reports = [path.split("=", 1)[1] for path in args.report if path.split("=", 1)[0] == binary]
        shown = {}
        for path in reports:
            if not os.path.exists(path):
                print(f"== {args.stage}: no report {path}: the run ended before writing it", file=sys.stderr)
                return 1
            shown.update(window_tests(path))
        with open(chosen_path, encoding="utf-8") as f:
            chosen = {line.strip() for line in f if line.strip()}
        missing = sorted(name for name in shown if name not in chosen)
        print(f"== {args.stage}: {binary}: {len(shown)} tests showed a window, "
              f"{len(shown) - len(missing)} of them on the address sanitizer's list")
        if missing:
            status = 1
            print(f"== {args.stage}: {binary}: tests that showed a window are not on the address sanitizer's "
                  f"list; add their files or their names to asan_tests in scripts/test.sh:", file=sys.stderr)
            for name in missing:
                print(f"   {name} ({os.path.relpath(shown[name], args.tests_dir) if shown[name] != '?' else '?'})",
                      file=sys.stderr)
        if not shown and args.expect_some == binary:
            status = 1
            print(f"== {args.stage}: {binary}: no test noted a window, although its window tests ran: "
                  f"the note (tests/support/WindowTests.cpp) no longer reaches the reports", file=sys.stderr)
    return status


def total(args):
    passed = failed = skipped = 0
    with open(args.totals, encoding="utf-8") as f:
        for line in f:
            p, fl, s = (int(x) for x in line.split())
            passed, failed, skipped = passed + p, failed + fl, skipped + s
    print(f"tests: {passed + args.plain} passed, {failed} failed, {skipped} skipped")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    p = commands.add_parser("select", help="entries on standard input, one a line")
    p.add_argument("--stage", required=True)
    p.add_argument("--tests-dir", required=True)
    p.add_argument("--build-dir", required=True, help="the tree whose binaries were listed")
    p.add_argument("--listing", action="append", required=True, help="BINARY=listing.json")
    p.add_argument("--unit-binary", default="varn_tests")
    p.add_argument("--out", required=True)
    p = commands.add_parser("summary")
    p.add_argument("--stage", required=True)
    p.add_argument("--chosen", help="the names the stage's list chose: each must have run")
    p.add_argument("--totals", help="file the counts are added to")
    p.add_argument("reports", nargs="+")
    p = commands.add_parser("windows")
    p.add_argument("--stage", required=True)
    p.add_argument("--tests-dir", required=True, help="where the test files are, for the names printed")
    p.add_argument("--binary", action="append", required=True,
                   help="BINARY=FILE: the tests the address sanitizer's list chose of it")
    p.add_argument("--report", action="append", required=True, help="BINARY=XML report of its whole run")
    p.add_argument("--expect-some", help="the binary whose run must have noted a window test")
    p = commands.add_parser("total")
    p.add_argument("--totals", required=True)
    p.add_argument("--plain", type=int, default=0, help="passed checks that are no gtest tests")
    args = parser.parse_args()
    return {"select": select, "summary": summary, "windows": windows, "total": total}[args.command](args)


if __name__ == "__main__":
    sys.exit(main())
