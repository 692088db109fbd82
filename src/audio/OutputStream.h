#pragma once

#include <cstddef>
#include <cstdint>

namespace Orvane {
namespace Audio {

class InputStream;
class MemoryBlock;

// A sink of bytes; the typed writes are little-endian, one write() each.
class OutputStream {
public:
    virtual ~OutputStream() = default;

    virtual void flush() = 0;
    virtual bool setPosition(int64_t newPosition) = 0;
    virtual int64_t getPosition() = 0;
    virtual bool write(const void* dataToWrite, size_t numberOfBytes) = 0;
    virtual bool writeByte(char byte);
    virtual bool writeBool(bool value);
    virtual bool writeShort(short value);
    virtual bool writeInt(int value);
    virtual bool writeInt64(int64_t value);
    virtual bool writeFloat(float value);
    virtual bool writeDouble(double value);
    virtual bool writeRepeatedByte(uint8_t byte, size_t numTimesToRepeat);
    // The size byte (number of value bytes, 0x80 added for a negative value)
    // and the magnitude's bytes, least significant first: 0 is 00, 300 is
    // 02 2C 01, -1 is 81 01.
    virtual bool writeCompressedInt(int value);
    // Copies up to maxNumBytesToWrite bytes (all, when negative); returns
    // how many.
    virtual int64_t writeFromInputStream(InputStream& source, int64_t maxNumBytesToWrite);

protected:
    OutputStream() = default;
};

OutputStream& operator<<(OutputStream& stream, const MemoryBlock& data);

} // namespace Audio
} // namespace Orvane
