/*
 * An immutable pair of bounds whose constructor keeps the end from falling below the start. Unions
 * and the min/max scan both build their results through that constructor, so they keep the same
 * rule.
 */
#pragma once

#include <algorithm>

namespace Orvane {
namespace Audio {

// A (start, end) pair with end >= start; the empty range is (0, 0).
template <typename ValueType>
class Range {
public:
    constexpr Range() = default;
    constexpr Range(ValueType startValue, ValueType endValue)
        : mStart(startValue), mEnd(std::max(startValue, endValue)) {}

    constexpr ValueType getStart() const noexcept { return mStart; }
    constexpr ValueType getEnd() const noexcept { return mEnd; }
    constexpr ValueType getLength() const noexcept { return mEnd - mStart; }
    // True for any zero-length range, so (5, 5) counts as empty too.
    constexpr bool isEmpty() const noexcept { return mStart == mEnd; }

    constexpr Range getUnionWith(Range other) const noexcept {
        // Empty ranges get no special treatment: (0, 0) joined with (3, 5) gives (0, 5).
        return Range(std::min(mStart, other.mStart), std::max(mEnd, other.mEnd));
    }
    constexpr bool operator==(Range other) const noexcept { return mStart == other.mStart && mEnd == other.mEnd; }
    constexpr bool operator!=(Range other) const noexcept { return !operator==(other); }

    // The smallest and largest of n values; empty for n <= 0.
    static Range findMinAndMax(const ValueType* values, int numValues) noexcept {
        if (numValues <= 0) {
            return Range();
        }
        // Seeding from the first value rather than 0 keeps 0 out of the result: 3, 7, 4 gives (3,
        // 7).
        ValueType lowest = values[0];
        ValueType highest = values[0];
        for (int i = 1; i < numValues; ++i) {
            lowest = std::min(lowest, values[i]);
            highest = std::max(highest, values[i]);
        }
        return Range(lowest, highest);
    }

private:
    ValueType mStart{};
    ValueType mEnd{};
};

} // namespace Audio
} // namespace Orvane
