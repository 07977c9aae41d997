#pragma once

// The threads of this test process as the system lists them (/proc/self/task). The list follows
// the threads loosely: a thread just started is listed before it has run far enough to give
// itself a name, and one just joined can stay listed, name and all, for a moment after its join
// returned (the join wakes as the thread exits; the system unlists it a little later). On a busy
// machine both moments last as long as the scheduler likes, so a test waits for the list it
// expects, and compares thread ids, not counts.

#include <functional>
#include <map>
#include <set>
#include <string>

namespace varn::test
{
/** Every thread of this process now: its id, and the name it gave itself. */
std::map<int, std::string> processThreads();

/** The ids of processThreads(). */
std::set<int> processThreadIds();

/** Threads listed now that were not among `before`, only those named `name` when one is given. */
int threadsStartedSince(const std::set<int>& before, const std::string& name = {});

/** Waits, without running the message loop, until `done` holds; false when `timeoutMs` passed
    first (the limit only ends a hung test). */
bool waitWithoutMessagesUntil(const std::function<bool()>& done, int timeoutMs = 60000);
} // namespace varn::test
