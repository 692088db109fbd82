#pragma once

#include "audio/HeapBlock.h"
#include "audio/InputStream.h"
#include "audio/OptionalScopedPointer.h"

namespace Orvane {
namespace Audio {

// Reads another stream through a buffer. A refill keeps the last 128 bytes
// before the buffer's end, so small steps back do not read the source again.
class BufferedInputStream : public InputStream {
public:
    BufferedInputStream(InputStream* sourceStream, int bufferSize, bool deleteSourceWhenDestroyed);
    BufferedInputStream(InputStream& sourceStream, int bufferSize);

    using InputStream::read;
    int64_t getTotalLength() override;
    bool isExhausted() override;
    int read(void* destBuffer, int maxBytesToRead) override;
    int64_t getPosition() override { return mPosition; }
    // Position = max(0, p); the source moves with the next read.
    bool setPosition(int64_t newPosition) override;
    // The byte at the position without moving; 0 when there is none.
    char peekByte();

    int getBufferSize() const noexcept { return mBufferSize; }

private:
    bool ensureBuffered();

    OptionalScopedPointer<InputStream> mSource;
    int mBufferSize;
    int64_t mPosition;
    int64_t mLastReadPos = 0;
    int64_t mBufferStart;
    int64_t mBufferOverlap = 128;
    // Allocation failure leaves it null; every read then fails.
    HeapBlock<char> mBuffer;
};

} // namespace Audio
} // namespace Orvane
