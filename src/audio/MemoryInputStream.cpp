/*
 * Serves sequential reads from one run of bytes, either the caller's memory or a private block.
 * The constructors settle which of the two the data pointer refers to; after that, reading,
 * seeking and skipping only move the position, which stays between 0 and the data size.
 */
#include "audio/MemoryInputStream.h"

#include <algorithm>
#include <cstring>

namespace Orvane {
namespace Audio {

MemoryInputStream::MemoryInputStream(const void* sourceData, size_t sourceDataSize, bool keepInternalCopy)
    : mData(sourceData), mDataSize(sourceDataSize) {
    if (keepInternalCopy) {
        mInternalCopy = MemoryBlock(sourceData, sourceDataSize);
        mData = mInternalCopy.getData();
    }
}

MemoryInputStream::MemoryInputStream(const MemoryBlock& data, bool keepInternalCopy)
    : MemoryInputStream(data.getData(), data.getSize(), keepInternalCopy) {}

// The size is read before the block is moved from, which holds because mDataSize is declared ahead
// of mInternalCopy.
MemoryInputStream::MemoryInputStream(MemoryBlock&& blockToTake)
    : mData(nullptr), mDataSize(blockToTake.getSize()), mInternalCopy(std::move(blockToTake)) {
    mData = mInternalCopy.getData();
}

int64_t MemoryInputStream::getTotalLength() {
    return static_cast<int64_t>(mDataSize);
}

bool MemoryInputStream::isExhausted() {
    return mPosition >= mDataSize;
}

int MemoryInputStream::read(void* destBuffer, int maxBytesToRead) {
    if (maxBytesToRead <= 0 || mPosition >= mDataSize) {
        return 0;
    }
    const size_t count = std::min(static_cast<size_t>(maxBytesToRead), mDataSize - mPosition);
    std::memcpy(destBuffer, static_cast<const char*>(mData) + mPosition, count);
    mPosition += count;
    return static_cast<int>(count);
}

int64_t MemoryInputStream::getPosition() {
    return static_cast<int64_t>(mPosition);
}

bool MemoryInputStream::setPosition(int64_t newPosition) {
    mPosition = static_cast<size_t>(std::clamp<int64_t>(newPosition, 0, static_cast<int64_t>(mDataSize)));
    return true;
}

void MemoryInputStream::skipNextBytes(int64_t numBytesToSkip) {
    if (numBytesToSkip > 0) {
        // Capping the skip at the data size keeps the sum from overflowing on a huge request;
        // setPosition() then stops it at the end.
        setPosition(getPosition() + std::min<int64_t>(numBytesToSkip, static_cast<int64_t>(mDataSize)));
    }
}

} // namespace Audio
} // namespace Orvane
