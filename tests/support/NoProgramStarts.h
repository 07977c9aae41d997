#pragma once

namespace varn::test
{
/** Run once by the test entry point, before any thread starts. Nothing a test reaches may start a
    program while other threads run: a child forked from an address-sanitized process whose other
    threads hold the sanitizer allocator's lock stalls in its first allocation before it runs
    the program, for ever, and outlives the test run. So the framework's own questions to
    programs (the desktop's theme and display scale, asked through gsettings where it is
    installed) are asked here, with one thread; file dialogs are the framework's own, which
    start no program to find out whether the desktop has one; and a link a test opens without
    recording it (RecordedLinks) starts no browser and fails that test. */
void startNoPrograms();

/** What openLink does while no test records links: nothing but fail the running test. */
void refuseLinks();
} // namespace varn::test
