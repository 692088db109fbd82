/*
 * Owns a resizable run of bytes and offers copying, splicing and bit access on it. The size and
 * the pointer change together: an empty block has size 0 and a null pointer, which is why the
 * methods test the size before they touch memory. Growth and shrinkage go through setSize(), which
 * may move the data, so pointers into the block do not outlive a change of size.
 */
#include "audio/MemoryBlock.h"

#include <algorithm>
#include <cstring>

namespace Orvane {
namespace Audio {

MemoryBlock::MemoryBlock(size_t initialSize, bool initialiseToZero) {
    if (initialSize > 0) {
        mSize = initialSize;
        mData.allocate(initialSize, initialiseToZero);
    }
}

// With null data the block still gets its size, but the contents are uninitialised.
MemoryBlock::MemoryBlock(const void* data, size_t size) {
    if (size > 0) {
        mSize = size;
        mData.malloc(size);
        if (data != nullptr) {
            std::memcpy(mData, data, size);
        }
    }
}

MemoryBlock::MemoryBlock(const MemoryBlock& other) : MemoryBlock(other.getData(), other.mSize) {}

MemoryBlock::MemoryBlock(MemoryBlock&& other) noexcept : mData(std::move(other.mData)), mSize(other.mSize) {
    // The pointer has moved away, so the size must follow or the source would claim bytes it no
    // longer has.
    other.mSize = 0;
}

MemoryBlock& MemoryBlock::operator=(const MemoryBlock& other) {
    if (this != &other) {
        setSize(other.mSize, false);
        if (mSize > 0) {
            std::memcpy(mData, other.mData, mSize);
        }
    }
    return *this;
}

// Swaps, so the old contents live on in other until it is changed or destroyed.
MemoryBlock& MemoryBlock::operator=(MemoryBlock&& other) noexcept {
    mData.swapWith(other.mData);
    std::swap(mSize, other.mSize);
    return *this;
}

bool MemoryBlock::operator==(const MemoryBlock& other) const noexcept {
    return matches(other.getData(), other.mSize);
}

bool MemoryBlock::operator!=(const MemoryBlock& other) const noexcept {
    return !operator==(other);
}

bool MemoryBlock::matches(const void* data, size_t dataSize) const noexcept {
    // The size test keeps memcmp away from the null pointers of empty blocks.
    return mSize == dataSize && (mSize == 0 || std::memcmp(data, mData, mSize) == 0);
}

void MemoryBlock::setSize(size_t newSize, bool initialiseToZero) {
    if (newSize == mSize) {
        return;
    }
    if (newSize == 0) {
        reset();
        return;
    }
    if (mData == nullptr) {
        mData.allocate(newSize, initialiseToZero);
    } else {
        mData.realloc(newSize);
        // Only the added tail is cleared: growing from 4 to 6 bytes zeroes bytes 4 and 5.
        if (initialiseToZero && newSize > mSize) {
            std::memset(mData + mSize, 0, newSize - mSize);
        }
    }
    mSize = newSize;
}

void MemoryBlock::ensureSize(size_t minimumSize, bool initialiseToZero) {
    if (mSize < minimumSize) {
        setSize(minimumSize, initialiseToZero);
    }
}

void MemoryBlock::reset() {
    mData.free();
    mSize = 0;
}

void MemoryBlock::fillWith(uint8_t value) noexcept {
    if (mSize > 0) {
        std::memset(mData, value, mSize);
    }
}

// The data must not lie inside this block, since resizing may free the memory it points to; the
// same holds for replaceWith() and insert().
void MemoryBlock::append(const void* data, size_t numBytes) {
    if (numBytes > 0) {
        const size_t oldSize = mSize;
        setSize(mSize + numBytes);
        std::memcpy(mData + oldSize, data, numBytes);
    }
}

void MemoryBlock::replaceWith(const void* data, size_t numBytes) {
    if (numBytes > 0) {
        setSize(numBytes);
        std::memcpy(mData, data, numBytes);
    }
}

void MemoryBlock::insert(const void* data, size_t numBytes, size_t insertPosition) {
    if (numBytes > 0) {
        // A position past the end becomes an append.
        insertPosition = std::min(mSize, insertPosition);
        const size_t trailingSize = mSize - insertPosition;
        setSize(mSize + numBytes, false);
        if (trailingSize > 0) {
            // Inserting 2 bytes at 1 in a block of 4 moves bytes 1-3 to 3-5. The ranges overlap,
            // hence memmove, and the block must already have grown.
            std::memmove(mData + insertPosition + numBytes, mData + insertPosition, trailingSize);
        }
        std::memcpy(mData + insertPosition, data, numBytes);
    }
}

void MemoryBlock::removeSection(size_t startByte, size_t numBytesToRemove) {
    // Compares with the bytes left rather than adding start and count, which could wrap for a huge
    // count; the first test keeps the subtraction from wrapping.
    if (startByte >= mSize || numBytesToRemove >= mSize - startByte) {
        setSize(std::min(startByte, mSize));
    } else if (numBytesToRemove > 0) {
        // Closes the gap before shrinking, which would cut off the tail: removing 3 bytes at 2
        // from 10 moves bytes 5-9 to 2-6 and leaves 7.
        std::memmove(mData + startByte, mData + startByte + numBytesToRemove, mSize - (startByte + numBytesToRemove));
        setSize(mSize - numBytesToRemove);
    }
}

// Clips to the block and never grows it: 5 bytes at offset -2 into a block of 2 lose the first two
// and the last, so source bytes 2 and 3 land at 0 and 1.
void MemoryBlock::copyFrom(const void* src, int destinationOffset, size_t numBytes) noexcept {
    auto* source = static_cast<const char*>(src);
    // Widened so that negating the lowest int cannot overflow.
    int64_t offset = destinationOffset;
    if (offset < 0) {
        const size_t dropped = static_cast<size_t>(-offset);
        if (dropped >= numBytes) {
            return;
        }
        source += dropped;
        numBytes -= dropped;
        offset = 0;
    }
    const size_t start = static_cast<size_t>(offset);
    if (start >= mSize) {
        return;
    }
    numBytes = std::min(numBytes, mSize - start);
    if (numBytes > 0) {
        std::memcpy(mData + start, source, numBytes);
    }
}

// Fills all numBytes of dest, with zeros outside the block: 6 bytes from offset -2 of a 3-byte
// block give two zeros, the three bytes and one zero.
void MemoryBlock::copyTo(void* dest, int sourceOffset, size_t numBytes) const noexcept {
    auto* target = static_cast<char*>(dest);
    int64_t offset = sourceOffset;
    if (offset < 0) {
        const size_t zeros = std::min(numBytes, static_cast<size_t>(-offset));
        std::memset(target, 0, zeros);
        target += zeros;
        numBytes -= zeros;
        offset = 0;
    }
    const size_t start = static_cast<size_t>(offset);
    const size_t available = start < mSize ? std::min(numBytes, mSize - start) : 0;
    if (available > 0) {
        std::memcpy(target, mData + start, available);
    }
    if (numBytes > available) {
        std::memset(target + available, 0, numBytes - available);
    }
}

// Bits count from the lowest of each byte, and those past the end read as 0. Eight bits from bit 4
// of 0xF0, 0x0A give 0xAF.
int MemoryBlock::getBitRange(size_t bitRangeStart, size_t numBits) const noexcept {
    // The result holds 32 bits, and a shift by 32 or more would be undefined.
    numBits = std::min<size_t>(numBits, 32);
    uint32_t result = 0;
    for (size_t k = 0; k < numBits; ++k) {
        const size_t bit = bitRangeStart + k;
        const size_t byte = bit >> 3;
        if (byte >= mSize) {
            break;
        }
        if ((static_cast<uint8_t>(mData[byte]) >> (bit & 7)) & 1u) {
            result |= 1u << k;
        }
    }
    return static_cast<int>(result);
}

// Bits outside the range keep their values, and those past the end are dropped. Writing 5 as three
// bits at bit 6 of two zero bytes gives 0x40, 0x01.
void MemoryBlock::setBitRange(size_t bitRangeStart, size_t numBits, int binaryNumberToApply) noexcept {
    numBits = std::min<size_t>(numBits, 32);
    const auto value = static_cast<uint32_t>(binaryNumberToApply);
    for (size_t k = 0; k < numBits; ++k) {
        const size_t bit = bitRangeStart + k;
        const size_t byte = bit >> 3;
        if (byte >= mSize) {
            break;
        }
        const auto mask = static_cast<uint8_t>(1u << (bit & 7));
        auto& target = reinterpret_cast<uint8_t&>(mData[byte]);
        target = ((value >> k) & 1u) ? (target | mask) : (target & ~mask);
    }
}

void MemoryBlock::swapWith(MemoryBlock& other) noexcept {
    mData.swapWith(other.mData);
    std::swap(mSize, other.mSize);
}

} // namespace Audio
} // namespace Orvane
