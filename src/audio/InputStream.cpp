/*
 * Builds typed reads, skipping and large reads on the few operations a concrete stream supplies.
 * Fixed-width integers are fetched whole and assembled by shifts, so the result does not depend on
 * the host's byte order, and the floating-point reads reinterpret those integers. A failed read
 * looks the same as a stored zero, so a caller that must tell them apart has to check the stream
 * itself.
 */
#include "audio/InputStream.h"

#include <algorithm>
#include <cstring>

#include "audio/HeapBlock.h"
#include "audio/MemoryBlock.h"
#include "audio/MemoryOutputStream.h"

namespace Orvane {
namespace Audio {

namespace {

// Reads exactly count bytes into bytes; false on a short read.
bool readExactly(InputStream& stream, uint8_t* bytes, int count) {
    return stream.read(bytes, count) == count;
}

} // namespace

char InputStream::readByte() {
    char value = 0;
    return read(&value, 1) == 1 ? value : 0;
}

bool InputStream::readBool() {
    return readByte() != 0;
}

short InputStream::readShort() {
    uint8_t bytes[2];
    if (!readExactly(*this, bytes, 2)) {
        return 0;
    }
    // Bytes 0x34, 0x12 give 0x1234.
    return static_cast<short>(bytes[0] | (bytes[1] << 8));
}

int InputStream::readInt() {
    uint8_t bytes[4];
    if (!readExactly(*this, bytes, 4)) {
        return 0;
    }
    return static_cast<int>(static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                            (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24));
}

int64_t InputStream::readInt64() {
    uint8_t bytes[8];
    if (!readExactly(*this, bytes, 8)) {
        return 0;
    }
    uint64_t value = 0;
    // Starts at the last byte, so that byte 0 is shifted in last and ends up lowest.
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    return static_cast<int64_t>(value);
}

float InputStream::readFloat() {
    const int32_t bits = readInt();
    float value;
    // Copies the bits; a cast would convert the integer's numeric value instead.
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

double InputStream::readDouble() {
    const int64_t bits = readInt64();
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

int InputStream::readCompressedInt() {
    const auto sizeByte = static_cast<uint8_t>(readByte());
    if (sizeByte == 0) {
        return 0;
    }
    // For example, 0x82 0x2C 0x01 means two value bytes and a negative sign: 0x012C is 300, so the
    // result is -300.
    const int numBytes = sizeByte & 0x7f;
    // A count above 4 cannot fit an int; only the size byte has been consumed when this returns.
    if (numBytes > 4) {
        return 0;
    }
    uint8_t bytes[4] = {0, 0, 0, 0};
    if (!readExactly(*this, bytes, numBytes)) {
        return 0;
    }
    const uint32_t magnitude = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                               (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    // Negated in unsigned arithmetic: 0x80000000 becomes INT_MIN, not an
    // overflow.
    const uint32_t value = (sizeByte & 0x80) ? 0u - magnitude : magnitude;
    return static_cast<int>(value);
}

size_t InputStream::readIntoMemoryBlock(MemoryBlock& destBlock, ssize_t maxNumBytesToRead) {
    MemoryOutputStream output(destBlock, true);
    return static_cast<size_t>(output.writeFromInputStream(*this, maxNumBytesToRead));
}

void InputStream::skipNextBytes(int64_t numBytesToSkip) {
    if (numBytesToSkip <= 0) {
        return;
    }
    // Skips by reading and discarding, which needs no seeking; the scratch buffer is at most 16384
    // bytes, and smaller for a short skip.
    const int bufferSize = static_cast<int>(std::min<int64_t>(numBytesToSkip, 16384));
    HeapBlock<char> buffer(static_cast<size_t>(bufferSize));
    if (buffer == nullptr) {
        return;
    }
    while (numBytesToSkip > 0 && !isExhausted()) {
        const int got = read(buffer, static_cast<int>(std::min<int64_t>(numBytesToSkip, bufferSize)));
        // A stream may deliver nothing without reporting exhaustion; stopping here prevents an
        // endless loop.
        if (got <= 0) {
            break;
        }
        numBytesToSkip -= got;
    }
}

int64_t InputStream::getNumBytesRemaining() {
    const int64_t length = getTotalLength();
    return length >= 0 ? length - getPosition() : length;
}

ssize_t InputStream::read(void* destBuffer, size_t numBytes) {
    auto* dest = static_cast<char*>(destBuffer);
    ssize_t total = 0;
    while (numBytes > 0) {
        const int chunk = static_cast<int>(std::min<size_t>(numBytes, 0x70000000));
        // The int argument selects the virtual overload; a size_t would call this method again.
        const int got = read(dest, chunk);
        if (got < 0) {
            // An error after earlier chunks discards their total, though their bytes are already
            // in destBuffer.
            return got;
        }
        if (got == 0) {
            break;
        }
        dest += got;
        numBytes -= static_cast<size_t>(got);
        total += got;
    }
    return total;
}

} // namespace Audio
} // namespace Orvane
