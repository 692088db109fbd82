#pragma once

namespace Orvane {
namespace Core {

// The span of the top composition's timeline in which one source is used.
struct TimeData {
    TimeData(double inPoint, double outPoint, double sourceOffset);

    // Fields compared within the seconds tolerance; loop and volume too.
    bool operator==(const TimeData& other) const;
    bool operator!=(const TimeData& other) const { return !(*this == other); }

    double inPoint;
    double outPoint;
    double sourceOffset;
    double clipStart = -1.0;
    double clipEnd = -1.0;
    bool loop = false;
    float volume = 1.0f;
};

} // namespace Core
} // namespace Orvane
