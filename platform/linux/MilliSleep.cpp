#include "MilliSleep.h"

#include <sys/prctl.h>

#include <cerrno>
#include <ctime>

namespace wexley {

void MilliSleep(int milliseconds) {
    if (milliseconds <= 0) {
        return;
    }
    // The default 50 us timer slack would be most of the error we care about.
    thread_local bool slackLowered = false;
    if (!slackLowered) {
        ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        slackLowered = true;
    }
    timespec deadline{};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    // An absolute deadline: a signal that interrupts the wait cannot stretch or shorten it.
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

}  // namespace wexley
