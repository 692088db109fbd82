#pragma once

#include "audio/InputStream.h"
#include "audio/MemoryBlock.h"

namespace Orvane {
namespace Audio {

// Reads bytes held in memory, directly or from its own copy.
class MemoryInputStream : public InputStream {
public:
    MemoryInputStream(const void* sourceData, size_t sourceDataSize, bool keepInternalCopy);
    // Without a copy the block must outlive the stream.
    MemoryInputStream(const MemoryBlock& data, bool keepInternalCopy);
    explicit MemoryInputStream(MemoryBlock&& blockToTake);

    using InputStream::read;
    int64_t getTotalLength() override;
    bool isExhausted() override;
    int read(void* destBuffer, int maxBytesToRead) override;
    int64_t getPosition() override;
    // Limited to 0..size; always true.
    bool setPosition(int64_t newPosition) override;
    void skipNextBytes(int64_t numBytesToSkip) override;

    const void* getData() const noexcept { return mData; }
    size_t getDataSize() const noexcept { return mDataSize; }

private:
    const void* mData;
    size_t mDataSize;
    size_t mPosition = 0;
    MemoryBlock mInternalCopy;
};

} // namespace Audio
} // namespace Orvane
