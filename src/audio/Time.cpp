/*
 * Reads the monotonic clock in whole milliseconds, for measuring intervals: wall-clock changes
 * don't shift it.
 */
#include "audio/Time.h"

#include <time.h>

namespace Orvane {
namespace Audio {

int64_t Time::currentTimeMillis() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace Audio
} // namespace Orvane
