#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/HeapBlock.h"

namespace Orvane {
namespace Audio {

// A resizable array of bytes. Allocation failures raise std::bad_alloc.
class MemoryBlock {
public:
    MemoryBlock() noexcept = default;
    MemoryBlock(size_t initialSize, bool initialiseToZero = false);
    // The bytes are left unset when data is null.
    MemoryBlock(const void* data, size_t size);
    MemoryBlock(const MemoryBlock& other);
    MemoryBlock(MemoryBlock&& other) noexcept;
    MemoryBlock& operator=(const MemoryBlock& other);
    MemoryBlock& operator=(MemoryBlock&& other) noexcept;
    ~MemoryBlock() = default;

    bool operator==(const MemoryBlock& other) const noexcept;
    bool operator!=(const MemoryBlock& other) const noexcept;
    bool matches(const void* data, size_t dataSize) const noexcept;

    void* getData() const noexcept { return mData.get(); }
    size_t getSize() const noexcept { return mSize; }
    char& operator[](size_t offset) const noexcept { return mData[offset]; }

    void setSize(size_t newSize, bool initialiseToZero = false);
    void ensureSize(size_t minimumSize, bool initialiseToZero = false);
    void reset();
    void fillWith(uint8_t value) noexcept;
    void append(const void* data, size_t numBytes);
    void replaceWith(const void* data, size_t numBytes);
    void insert(const void* data, size_t numBytes, size_t insertPosition);
    void removeSection(size_t startByte, size_t numBytesToRemove);

    // Copies numBytes from src into the block at destinationOffset; a
    // negative offset drops that many bytes from the front of src. Nothing
    // is written outside the block.
    void copyFrom(const void* src, int destinationOffset, size_t numBytes) noexcept;
    // Fills numBytes of dest from the block at sourceOffset; bytes that would
    // come from outside the block are zeros.
    void copyTo(void* dest, int sourceOffset, size_t numBytes) const noexcept;

    // Bit b is bit b % 8 (least significant first) of byte b / 8; bits past
    // the end read as 0 and are not written.
    int getBitRange(size_t bitRangeStart, size_t numBits) const noexcept;
    void setBitRange(size_t bitRangeStart, size_t numBits, int binaryNumberToApply) noexcept;

    void swapWith(MemoryBlock& other) noexcept;

private:
    HeapBlock<char, true> mData;
    size_t mSize = 0;
};

} // namespace Audio
} // namespace Orvane
