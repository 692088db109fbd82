#pragma once

#include <cstdint>

namespace Orvane {
namespace Audio {

class Time {
public:
    // Milliseconds on the monotonic clock: only differences mean anything,
    // and a wall-clock step cannot stall the time-slice clients.
    static int64_t currentTimeMillis();
};

} // namespace Audio
} // namespace Orvane
