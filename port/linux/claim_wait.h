// The wait for a claim of the port, with a time limit (defined with the other system calls, in
// os_calls_posix.cpp), apart so that tests can reach how it tells a time-out from a stop.
#pragma once

#include <chrono>
#include <functional>

namespace port {

// Runs `call` (a system call that sleeps interruptibly and answers -1 with errno) with a timer
// that interrupts it after `limit`. 0 when it succeeded; ETIMEDOUT when the timer ended it;
// EINTR when another signal did (a stop request: the caller decides); else its errno.
int CallWithin(std::chrono::milliseconds limit, const std::function<int()>& call);

}  // namespace port
