// What the threads of the test process are doing, read from /proc: a test
// waits for a worker to block (in a read, on a lock, in a wait) or to end,
// instead of pausing for a while and hoping it did.
#pragma once

#include <sys/types.h>

#include "tests/support/TestSupport.h"

namespace testsupport {

// The kernel's id of the calling thread.
pid_t ThisThreadId();
// Whether the thread of this process is blocked (asleep in the kernel: a
// lock, a wait, a read) rather than running or ready to run.
bool IsBlocked(pid_t tid);
// Waits until the thread is blocked.
bool WaitBlocked(pid_t tid, unsigned timeoutMs = kLongWaitMs);
// How often the thread has given up the processor of its own accord (each
// time it blocked).
long VoluntarySwitches(pid_t tid);
// Waits until the thread, woken after it had blocked `switches` times, has
// blocked again: it took in what woke it and went back to its wait.
bool WaitBlockedAgain(pid_t tid, long switches, unsigned timeoutMs = kLongWaitMs);
// The threads of this process.
int ThreadCount();
// Waits until every thread of the process but the caller is blocked at the
// same moment: the workers have done what they could with what they were
// given and wait for more (a read, a lock, a wait on the clock).
bool WaitIdle(unsigned timeoutMs = kLongWaitMs);

}  // namespace testsupport
