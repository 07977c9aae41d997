#pragma once

// Which tests show a window. A test that opens one, or runs while a window opened before it is
// still up (a suite's shared editor window), is a window test whatever its file is called or
// whichever rig or dialog opened the window: the X server, the framework's window code and the
// teardown of components are where memory faults hide, so each such test runs in the address
// sanitizer's stage too, and scripts/test.sh fails when one is missing from that stage's list.

namespace varn::test
{
/** Run once by the test entry point, inside the framework's initialiser and before any test: from
    then on every test that shows a window says so in its report (the XML property
    window="opened"), for scripts/gtest-runs.py to read. */
void noteWindowTests();
} // namespace varn::test
