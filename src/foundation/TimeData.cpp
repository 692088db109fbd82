/*
 * Builds a time span from its three required times and compares two spans field by field.
 */
#include "foundation/TimeData.h"

#include "foundation/TimeUnit.h"

namespace Orvane {
namespace Core {

TimeData::TimeData(double inPoint_, double outPoint_, double sourceOffset_)
    : inPoint(inPoint_), outPoint(outPoint_), sourceOffset(sourceOffset_) {}

bool TimeData::operator==(const TimeData& other) const {
    // With a tolerance near 1e-6, 1.0 and 1.0000005 match. Mapping loop to 1.0 or 0.0 puts unequal
    // flags a whole 1 apart, so they never match.
    return JwSecondsEqual(inPoint, other.inPoint, true) && JwSecondsEqual(outPoint, other.outPoint, true) &&
           JwSecondsEqual(sourceOffset, other.sourceOffset, true) &&
           JwSecondsEqual(clipStart, other.clipStart, true) && JwSecondsEqual(clipEnd, other.clipEnd, true) &&
           JwSecondsEqual(loop ? 1.0 : 0.0, other.loop ? 1.0 : 0.0, true) &&
           JwSecondsEqual(static_cast<double>(volume), static_cast<double>(other.volume), true);
}

} // namespace Core
} // namespace Orvane
