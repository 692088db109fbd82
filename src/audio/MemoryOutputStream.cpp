/*
 * Collects written bytes in a growable block or a fixed buffer. Both write methods get their
 * destination from prepareToWrite(), which makes room, advances the position and extends the
 * written size, and then they fill it. A block is usually larger than what was written, so the
 * stream keeps its own count, and a caller's block is cut to that count only by flush() or
 * destruction.
 */
#include "audio/MemoryOutputStream.h"

#include <algorithm>
#include <cstring>

#include "audio/InputStream.h"

namespace Orvane {
namespace Audio {

MemoryOutputStream::MemoryOutputStream(size_t initialSize) : mBlockToUse(&mInternalBlock) {
    mInternalBlock.setSize(initialSize, false);
}

MemoryOutputStream::MemoryOutputStream(MemoryBlock& memoryBlockToWriteTo, bool appendToExistingBlockContent)
    : mBlockToUse(&memoryBlockToWriteTo) {
    // Without appending, the written size starts at 0, so old bytes are overwritten and any beyond
    // the final size are cut off; a stream destroyed unused leaves the block empty.
    if (appendToExistingBlockContent) {
        mPosition = mSize = memoryBlockToWriteTo.getSize();
    }
}

MemoryOutputStream::MemoryOutputStream(void* destBuffer, size_t destBufferSize)
    : mBlockToUse(nullptr), mExternalData(destBuffer), mAvailableSize(destBufferSize) {}

MemoryOutputStream::~MemoryOutputStream() {
    trimExternalBlockSize();
}

void MemoryOutputStream::flush() {
    trimExternalBlockSize();
}

void MemoryOutputStream::trimExternalBlockSize() {
    if (mBlockToUse != nullptr && mBlockToUse != &mInternalBlock) {
        mBlockToUse->setSize(mSize, false);
    }
}

void MemoryOutputStream::preallocate(size_t bytesToPreallocate) {
    if (mBlockToUse != nullptr) {
        // The extra byte leaves room for the zero that getData() puts after the data.
        mBlockToUse->ensureSize(bytesToPreallocate + 1);
    }
}

void MemoryOutputStream::reset() noexcept {
    mPosition = 0;
    mSize = 0;
}

char* MemoryOutputStream::prepareToWrite(size_t numBytes) {
    const size_t storageNeeded = mPosition + numBytes;
    char* data;
    if (mBlockToUse != nullptr) {
        // Growing already at equality keeps a spare byte for that zero. With a 256-byte block at
        // position 250, writing 6 bytes needs 256, so the block is asked to hold 256 + 128 + 32 =
        // 416, already a multiple of 32.
        if (storageNeeded >= mBlockToUse->getSize()) {
            // Half again, at most 1 MiB ahead, in steps of 32 bytes; the mask
            // is as wide as size_t so blocks past 4 GiB keep their size.
            const size_t grown = (storageNeeded + std::min<size_t>(storageNeeded / 2, 1024 * 1024) + 32) & ~size_t(31);
            mBlockToUse->ensureSize(grown);
        }
        data = static_cast<char*>(mBlockToUse->getData());
    } else {
        // A fixed buffer takes a write whole or not at all; on refusal the position and size stay
        // as they were.
        if (storageNeeded > mAvailableSize) {
            return nullptr;
        }
        data = static_cast<char*>(mExternalData);
    }
    char* writePointer = data + mPosition;
    mPosition += numBytes;
    // Overwriting earlier bytes after a move back must not shrink the written size.
    mSize = std::max(mSize, mPosition);
    return writePointer;
}

bool MemoryOutputStream::write(const void* buffer, size_t howMany) {
    if (howMany == 0) {
        return true;
    }
    char* dest = prepareToWrite(howMany);
    if (dest == nullptr) {
        return false;
    }
    std::memcpy(dest, buffer, howMany);
    return true;
}

bool MemoryOutputStream::writeRepeatedByte(uint8_t byte, size_t numTimesToRepeat) {
    if (numTimesToRepeat == 0) {
        return true;
    }
    char* dest = prepareToWrite(numTimesToRepeat);
    if (dest == nullptr) {
        return false;
    }
    std::memset(dest, byte, numTimesToRepeat);
    return true;
}

bool MemoryOutputStream::setPosition(int64_t newPosition) {
    if (newPosition > static_cast<int64_t>(mSize)) {
        return false;
    }
    mPosition = static_cast<size_t>(std::max<int64_t>(newPosition, 0));
    return true;
}

int64_t MemoryOutputStream::writeFromInputStream(InputStream& source, int64_t maxNumBytesToWrite) {
    const int64_t available = source.getNumBytesRemaining();
    // When the source reports bytes remaining, the limit is cut to them and the space is reserved
    // once, sparing repeated growth during the copy. Otherwise the limit is passed on unchanged.
    if (available > 0) {
        if (maxNumBytesToWrite < 0 || maxNumBytesToWrite > available) {
            maxNumBytesToWrite = available;
        }
        if (mBlockToUse != nullptr) {
            preallocate(mBlockToUse->getSize() + static_cast<size_t>(maxNumBytesToWrite));
        }
    }
    return OutputStream::writeFromInputStream(source, maxNumBytesToWrite);
}

const void* MemoryOutputStream::getData() const noexcept {
    if (mBlockToUse == nullptr) {
        return mExternalData;
    }
    // The zero lies past the written size, so it never counts as data. A caller's block just
    // trimmed by flush() has no room and gets none.
    if (mBlockToUse->getSize() > mSize) {
        static_cast<char*>(mBlockToUse->getData())[mSize] = 0;
    }
    return mBlockToUse->getData();
}

MemoryBlock MemoryOutputStream::getMemoryBlock() const {
    return MemoryBlock(getData(), mSize);
}

OutputStream& operator<<(OutputStream& stream, const MemoryOutputStream& streamToRead) {
    const size_t dataSize = streamToRead.getDataSize();
    if (dataSize > 0) {
        stream.write(streamToRead.getData(), dataSize);
    }
    return stream;
}

} // namespace Audio
} // namespace Orvane
