#pragma once

#include <chrono>
#include <cstdint>

namespace Orvane {
namespace Core {

// Stopwatch on the monotonic clock.
class TimeDuration {
public:
    TimeDuration();

    void restart();
    // Whole microseconds / milliseconds since the start (truncated).
    long long getMicroDuration() const;
    long long getMillDuration() const;

    // Current reading of the monotonic clock since its own epoch.
    static long long getMicroNow();
    static long long getMillNow();

private:
    std::chrono::steady_clock::time_point mStart;
};

} // namespace Core
} // namespace Orvane
