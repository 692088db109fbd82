/*
 * Keeps level pairs in a list that grows on demand and works out the peak lazily: a write drops
 * the cached peak, and the next getPeak scans the whole list again.
 */
#include "audio/ThumbData.h"

#include <algorithm>

namespace Orvane {
namespace Audio {

ThumbData::ThumbData(int numEntries) : mData(static_cast<size_t>(std::max(0, numEntries))) {}

MinMaxValue ThumbData::getData(int index) const noexcept {
    if (index < 0 || index >= getSize()) {
        return MinMaxValue();
    }
    return mData[static_cast<size_t>(index)];
}

void ThumbData::ensureSize(int count) {
    if (count > getSize()) {
        mData.resize(static_cast<size_t>(count));
    }
}

void ThumbData::write(const MinMaxValue* values, int startIndex, int count) {
    resetPeak();
    if (startIndex < 0 || count <= 0) {
        return;
    }
    // Writing 3 values at index 5 into an empty list makes 8 entries, the first 5 default pairs.
    ensureSize(startIndex + count);
    std::copy(values, values + count, mData.begin() + startIndex);
}

int ThumbData::getPeak() noexcept {
    // Negative means nothing is cached; an empty list caches 0.
    if (mPeakLevel < 0) {
        int peak = 0;
        for (const MinMaxValue& value : mData) {
            peak = std::max(peak, value.getPeak());
        }
        mPeakLevel = peak;
    }
    return mPeakLevel;
}

void ThumbData::getMinMax(int startIndex, int endIndex, MinMaxValue& result) const noexcept {
    // The bounds start inverted, so a range without entries fails the test below and gives (1, 0).
    // So does a range whose lowest and highest are equal, such as all (0, 0).
    int lowest = 127;
    int highest = -128;
    if (startIndex >= 0) {
        endIndex = std::min(endIndex, getSize() - 1);
        for (int i = startIndex; i <= endIndex; ++i) {
            lowest = std::min(lowest, int(mData[static_cast<size_t>(i)].minValue));
            highest = std::max(highest, int(mData[static_cast<size_t>(i)].maxValue));
        }
    }
    if (lowest < highest) {
        result.minValue = static_cast<int8_t>(lowest);
        result.maxValue = static_cast<int8_t>(highest);
    } else {
        result.minValue = 1;
        result.maxValue = 0;
    }
}

} // namespace Audio
} // namespace Orvane
