#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace Orvane {
namespace Audio {

class MemoryBlock;

// A source of bytes. Multi-byte values are little-endian; floats and doubles
// travel as the bit patterns of 32- and 64-bit integers. A read that gets
// fewer bytes than it needs returns 0.
class InputStream {
public:
    virtual ~InputStream() = default;

    // Negative when unknown.
    virtual int64_t getTotalLength() = 0;
    virtual bool isExhausted() = 0;
    // The number of bytes read, 0 at the end.
    virtual int read(void* destBuffer, int maxBytesToRead) = 0;
    virtual char readByte();
    virtual bool readBool();
    virtual short readShort();
    virtual int readInt();
    virtual int64_t readInt64();
    virtual float readFloat();
    virtual double readDouble();
    // A size byte (count of value bytes, 0x80 for negative) and the value's
    // bytes, least significant first.
    virtual int readCompressedInt();
    // Appends up to maxNumBytesToRead bytes (all, when negative) to the
    // block; returns how many.
    virtual size_t readIntoMemoryBlock(MemoryBlock& destBlock, ssize_t maxNumBytesToRead = -1);
    virtual int64_t getPosition() = 0;
    virtual bool setPosition(int64_t newPosition) = 0;
    virtual void skipNextBytes(int64_t numBytesToSkip);

    // Total length − position, or the negative total length when unknown.
    int64_t getNumBytesRemaining();
    // Reads in chunks below 2 GiB; returns the total, or a negative result
    // of the stream as it came.
    ssize_t read(void* destBuffer, size_t numBytes);

protected:
    InputStream() = default;
};

} // namespace Audio
} // namespace Orvane
