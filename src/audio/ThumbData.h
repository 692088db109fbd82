#pragma once

#include <vector>

#include "audio/MinMaxValue.h"

namespace Orvane {
namespace Audio {

// The level pairs of one channel of a thumbnail, one per entry, with the
// channel's peak cached until the next write.
class ThumbData {
public:
    explicit ThumbData(int numEntries);

    int getSize() const noexcept { return static_cast<int>(mData.size()); }
    // (0, 0) outside the list.
    MinMaxValue getData(int index) const noexcept;
    void ensureSize(int count);
    void write(const MinMaxValue* values, int startIndex, int count);
    void resetPeak() noexcept { mPeakLevel = -1; }
    int getPeak() noexcept;
    // Lowest min and highest max of the entries startIndex..endIndex (cut
    // at the last entry); (1, 0) for a negative start or when nothing was
    // computed there.
    void getMinMax(int startIndex, int endIndex, MinMaxValue& result) const noexcept;

private:
    std::vector<MinMaxValue> mData;
    int mPeakLevel = -1;
};

} // namespace Audio
} // namespace Orvane
