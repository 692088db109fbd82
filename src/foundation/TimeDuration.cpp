/*
 * Measures elapsed time as the steady clock's present reading minus a stored start, so changes to
 * the system's wall clock do not disturb it.
 */
#include "foundation/TimeDuration.h"

namespace Orvane {
namespace Core {

using std::chrono::steady_clock;

TimeDuration::TimeDuration() : mStart(steady_clock::now()) {}

void TimeDuration::restart() {
    mStart = steady_clock::now();
}

long long TimeDuration::getMicroDuration() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(steady_clock::now() - mStart).count();
}

long long TimeDuration::getMillDuration() const {
    // Integer division drops the remainder: 1999 microseconds give 1 millisecond.
    return getMicroDuration() / 1000;
}

long long TimeDuration::getMicroNow() {
    return std::chrono::duration_cast<std::chrono::microseconds>(steady_clock::now().time_since_epoch()).count();
}

long long TimeDuration::getMillNow() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace Core
} // namespace Orvane
