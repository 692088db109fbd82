/*
 * Serves reads from a memory block that holds the source's bytes from mBufferStart up to
 * mLastReadPos, and refills it when the position leaves that range or nears its end. Seeking only
 * changes mPosition; the next read or peek that needs other bytes moves the source. Reads and
 * peeks share ensureBuffered, which either slides the unread tail forward and appends to it or
 * loads afresh from the position.
 */
#include "audio/BufferedInputStream.h"

#include <algorithm>
#include <cstring>

namespace Orvane {
namespace Audio {

namespace {

// A request for 4096 bytes gives 1000 for a source of 1000 bytes, 32 for one of 10, and 4096 when
// the length is negative, meaning not known.
int calcBufferStreamBufferSize(int requestedSize, InputStream* source) {
    requestedSize = std::max(256, requestedSize);
    const int64_t sourceSize = source->getTotalLength();
    if (sourceSize >= 0 && sourceSize < requestedSize) {
        return std::max(32, static_cast<int>(sourceSize));
    }
    return requestedSize;
}

} // namespace

// The initialisers rely on the members' declaration order: mBufferSize is set before mBuffer, and
// mPosition before mBufferStart. Nothing is read yet, as mLastReadPos starts at 0.
BufferedInputStream::BufferedInputStream(InputStream* sourceStream, int bufferSize, bool deleteSourceWhenDestroyed)
    : mSource(sourceStream, deleteSourceWhenDestroyed),
      mBufferSize(calcBufferStreamBufferSize(bufferSize, sourceStream)),
      mPosition(sourceStream->getPosition()),
      mBufferStart(mPosition),
      mBuffer(static_cast<size_t>(mBufferSize)) {}

BufferedInputStream::BufferedInputStream(InputStream& sourceStream, int bufferSize)
    : BufferedInputStream(&sourceStream, bufferSize, false) {}

int64_t BufferedInputStream::getTotalLength() {
    return mSource->getTotalLength();
}

// The source runs ahead of the reader by what is buffered, so its own end counts only once the
// buffered bytes are used up.
bool BufferedInputStream::isExhausted() {
    return mPosition >= mLastReadPos && mSource->isExhausted();
}

bool BufferedInputStream::setPosition(int64_t newPosition) {
    mPosition = std::max<int64_t>(0, newPosition);
    return true;
}

char BufferedInputStream::peekByte() {
    if (!ensureBuffered()) {
        return 0;
    }
    // A refill at the end of the source succeeds with no bytes, hence the second check. The 0
    // returned then looks the same as a zero byte in the data.
    return mPosition < mLastReadPos ? mBuffer[static_cast<size_t>(mPosition - mBufferStart)] : 0;
}

bool BufferedInputStream::ensureBuffered() {
    if (mBuffer == nullptr) {
        return false;
    }
    // With bytes 0 to 4096 buffered, positions below 3968 need no refill. At 4000 the last 96
    // bytes move to the front and 4000 more are read, so the buffer then covers 4000 to 8096.
    const int64_t bufferEndOverlap = mLastReadPos - mBufferOverlap;
    if (mPosition >= mBufferStart && mPosition < bufferEndOverlap) {
        return true;
    }
    int bytesRead;
    if (mPosition < mLastReadPos && mPosition >= bufferEndOverlap && mPosition >= mBufferStart) {
        const int bytesToKeep = static_cast<int>(mLastReadPos - mPosition);
        std::memmove(mBuffer, mBuffer + static_cast<size_t>(mPosition - mBufferStart), static_cast<size_t>(bytesToKeep));
        mBufferStart = mPosition;
        // No seek is needed, as the last refill left the source at mLastReadPos. If this read
        // fails, the kept bytes still match mBufferStart and mLastReadPos.
        bytesRead = mSource->read(mBuffer + bytesToKeep, mBufferSize - bytesToKeep);
        if (bytesRead < 0) {
            return false;
        }
        mLastReadPos += bytesRead;
        // Counts the kept bytes too, so that the zero fill below starts after them.
        bytesRead += bytesToKeep;
    } else {
        mBufferStart = mPosition;
        if (!mSource->setPosition(mBufferStart)) {
            return false;
        }
        bytesRead = mSource->read(mBuffer, mBufferSize);
        if (bytesRead < 0) {
            return false;
        }
        mLastReadPos = mBufferStart + bytesRead;
    }
    if (bytesRead < mBufferSize) {
        std::memset(mBuffer + bytesRead, 0, static_cast<size_t>(mBufferSize - bytesRead));
    }
    return true;
}

int BufferedInputStream::read(void* destBuffer, int maxBytesToRead) {
    if (maxBytesToRead <= 0) {
        return 0;
    }
    auto* dest = static_cast<char*>(destBuffer);
    if (mPosition >= mBufferStart && mPosition + maxBytesToRead <= mLastReadPos) {
        std::memcpy(dest, mBuffer + static_cast<size_t>(mPosition - mBufferStart), static_cast<size_t>(maxBytesToRead));
        mPosition += maxBytesToRead;
        return maxBytesToRead;
    }
    // A position before the buffer must be refilled before the loop, which takes its offsets from
    // mBufferStart.
    if ((mPosition < mBufferStart || mPosition >= mLastReadPos) && !ensureBuffered()) {
        return 0;
    }
    int bytesRead = 0;
    while (maxBytesToRead > 0) {
        // At 4000 of 4096 buffered bytes, a read of 200 copies 96, refills from 4096 and copies
        // the other 104.
        const int64_t available = mLastReadPos - mPosition;
        const int numToRead = static_cast<int>(std::clamp<int64_t>(available, 0, maxBytesToRead));
        if (numToRead > 0) {
            std::memcpy(dest, mBuffer + static_cast<size_t>(mPosition - mBufferStart), static_cast<size_t>(numToRead));
            maxBytesToRead -= numToRead;
            bytesRead += numToRead;
            mPosition += numToRead;
            dest += numToRead;
        }
        const int64_t oldLastReadPos = mLastReadPos;
        // An unchanged mLastReadPos means the refill brought nothing new, so the loop ends and the
        // caller gets the count so far, which can be less than it asked for.
        if (!ensureBuffered() || oldLastReadPos == mLastReadPos || isExhausted()) {
            break;
        }
    }
    return bytesRead;
}

} // namespace Audio
} // namespace Orvane
