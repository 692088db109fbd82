#pragma once

#include "audio/MemoryBlock.h"
#include "audio/OutputStream.h"

namespace Orvane {
namespace Audio {

// Writes into memory: its own block, a caller's block (cut to the written
// size when the stream is flushed or destroyed), or a fixed buffer that it
// never writes past.
class MemoryOutputStream : public OutputStream {
public:
    explicit MemoryOutputStream(size_t initialSize = 256);
    MemoryOutputStream(MemoryBlock& memoryBlockToWriteTo, bool appendToExistingBlockContent);
    MemoryOutputStream(void* destBuffer, size_t destBufferSize);
    ~MemoryOutputStream() override;
    MemoryOutputStream(const MemoryOutputStream&) = delete;
    MemoryOutputStream& operator=(const MemoryOutputStream&) = delete;

    void flush() override;
    // False past the written size; a negative position gives 0.
    bool setPosition(int64_t newPosition) override;
    int64_t getPosition() override { return static_cast<int64_t>(mPosition); }
    bool write(const void* buffer, size_t howMany) override;
    bool writeRepeatedByte(uint8_t byte, size_t numTimesToRepeat) override;
    int64_t writeFromInputStream(InputStream& source, int64_t maxNumBytesToWrite) override;

    // The data; a zero follows it when the block has room, so text written
    // into the stream reads as a terminated string.
    const void* getData() const noexcept;
    size_t getDataSize() const noexcept { return mSize; }
    MemoryBlock getMemoryBlock() const;
    void preallocate(size_t bytesToPreallocate);
    void reset() noexcept;

private:
    void trimExternalBlockSize();
    // Where the next numBytes go, or null when they do not fit.
    char* prepareToWrite(size_t numBytes);

    MemoryBlock* mBlockToUse;
    MemoryBlock mInternalBlock;
    void* mExternalData = nullptr;
    size_t mPosition = 0;
    size_t mSize = 0;
    size_t mAvailableSize = 0;
};

OutputStream& operator<<(OutputStream& stream, const MemoryOutputStream& streamToRead);

} // namespace Audio
} // namespace Orvane
