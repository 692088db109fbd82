/*
 * Builds the typed writes on the one write() that a subclass supplies. Multi-byte values are
 * turned into unsigned bit patterns and laid out byte by byte, so the output does not depend on
 * the host's byte order. Copying from an input stream goes through a fixed stack buffer and ends
 * at the limit, at the end of the source or at a failed write.
 */
#include "audio/OutputStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "audio/InputStream.h"
#include "audio/MemoryBlock.h"

namespace Orvane {
namespace Audio {

namespace {

template <typename Unsigned>
bool writeLittleEndian(OutputStream& stream, Unsigned value) {
    uint8_t bytes[sizeof(Unsigned)];
    for (size_t i = 0; i < sizeof(Unsigned); ++i) {
        // Byte i takes bits 8i to 8i + 7, so the 16-bit value 0x1234 is written as 34 12.
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    }
    return stream.write(bytes, sizeof(bytes));
}

} // namespace

bool OutputStream::writeByte(char byte) {
    return write(&byte, 1);
}

bool OutputStream::writeBool(bool value) {
    return writeByte(value ? 1 : 0);
}

bool OutputStream::writeShort(short value) {
    return writeLittleEndian(*this, static_cast<uint16_t>(value));
}

bool OutputStream::writeInt(int value) {
    return writeLittleEndian(*this, static_cast<uint32_t>(value));
}

bool OutputStream::writeInt64(int64_t value) {
    return writeLittleEndian(*this, static_cast<uint64_t>(value));
}

bool OutputStream::writeFloat(float value) {
    uint32_t bits;
    // Copies the bit pattern without converting the number; 1.0f is 0x3F800000 and goes out as 00
    // 00 80 3F.
    std::memcpy(&bits, &value, sizeof(bits));
    return writeLittleEndian(*this, bits);
}

bool OutputStream::writeDouble(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return writeLittleEndian(*this, bits);
}

bool OutputStream::writeRepeatedByte(uint8_t byte, size_t numTimesToRepeat) {
    for (size_t i = 0; i < numTimesToRepeat; ++i) {
        // The first failure ends the run, and the bytes before it stay written.
        if (!writeByte(static_cast<char>(byte))) {
            return false;
        }
    }
    return true;
}

bool OutputStream::writeCompressedInt(int value) {
    // Negating in unsigned arithmetic also covers the lowest int, whose magnitude does not fit in
    // an int: it gives 0x80000000, written as 84 00 00 00 80.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    uint8_t data[5];
    int numSigBytes = 0;
    while (magnitude > 0) {
        // The increment comes first, so slot 0 stays free for the size byte, which is known only
        // after the loop. Four value bytes at most fill the array's five.
        data[++numSigBytes] = static_cast<uint8_t>(magnitude & 0xff);
        magnitude >>= 8;
    }
    data[0] = static_cast<uint8_t>(numSigBytes | (value < 0 ? 0x80 : 0));
    return write(data, static_cast<size_t>(numSigBytes + 1));
}

int64_t OutputStream::writeFromInputStream(InputStream& source, int64_t maxNumBytesToWrite) {
    if (maxNumBytesToWrite < 0) {
        maxNumBytesToWrite = INT64_MAX;
    }
    int64_t numWritten = 0;
    char buffer[8192];
    while (numWritten < maxNumBytesToWrite) {
        // A limit of 20000 is read as 8192, 8192 and 3616 bytes.
        const int toRead = static_cast<int>(std::min<int64_t>(maxNumBytesToWrite - numWritten, sizeof(buffer)));
        const int got = source.read(buffer, toRead);
        if (got < 1) {
            break;
        }
        if (!write(buffer, static_cast<size_t>(got))) {
            break;
        }
        // A block counts only once write() has accepted it, though the source has already moved
        // past it.
        numWritten += got;
    }
    return numWritten;
}

OutputStream& operator<<(OutputStream& stream, const MemoryBlock& data) {
    if (data.getSize() > 0) {
        stream.write(data.getData(), data.getSize());
    }
    return stream;
}

} // namespace Audio
} // namespace Orvane
