// Byte blocks and little-endian streams, checked against the byte sequences
// they must produce.

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/BufferedInputStream.h"
#include "audio/MemoryBlock.h"
#include "audio/MemoryInputStream.h"
#include "audio/MemoryOutputStream.h"

using namespace Orvane::Audio;

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the data out so that a failed comparison prints the bytes. The length is what was
// written, which can be less than the room the stream has reserved.
Bytes bytesOf(const MemoryOutputStream& stream) {
    const auto* data = static_cast<const uint8_t*>(stream.getData());
    return Bytes(data, data + stream.getDataSize());
}

Bytes bytesOf(const MemoryBlock& block) {
    const auto* data = static_cast<const uint8_t*>(block.getData());
    return Bytes(data, data + block.getSize());
}

TEST(StreamsTest, CompressedIntsWriteTheirBytesAndReadBack) {
    struct Case {
        int value;
        Bytes bytes;
    };
    // The first byte holds the number of value bytes, with its top bit set for a negative number;
    // the magnitude follows, lowest byte first. 300 is 0x012C, hence 02 2C 01, and zero needs no
    // value bytes. The magnitude of INT_MIN, 0x80000000, does not fit in an int, so it has to be
    // handled as unsigned.
    const std::vector<Case> cases = {
        {0, {0x00}},
        {300, {0x02, 0x2C, 0x01}},
        {-1, {0x81, 0x01}},
        {INT_MAX, {0x04, 0xFF, 0xFF, 0xFF, 0x7F}},
        {INT_MIN, {0x84, 0x00, 0x00, 0x00, 0x80}},
    };
    for (const Case& c : cases) {
        MemoryOutputStream out;
        ASSERT_TRUE(out.writeCompressedInt(c.value));
        EXPECT_EQ(bytesOf(out), c.bytes) << c.value;
        // Reads the expected bytes rather than the written ones, so a mistake made alike in
        // writing and reading cannot cancel itself out.
        MemoryInputStream in(c.bytes.data(), c.bytes.size(), false);
        EXPECT_EQ(in.readCompressedInt(), c.value);
    }
}

TEST(StreamsTest, MalformedCompressedIntsReadAsZero) {
    const std::vector<Bytes> cases = {
        {0x05, 1, 2, 3, 4, 5}, // more than four value bytes
        {0x03, 0x01},          // cut short
        {},                    // nothing at all
    };
    // The empty case may hand the stream a null pointer with size 0, since an empty vector's
    // data() is allowed to be null.
    for (const Bytes& bytes : cases) {
        MemoryInputStream in(bytes.data(), bytes.size(), false);
        EXPECT_EQ(in.readCompressedInt(), 0);
    }
}

TEST(StreamsTest, TypedValuesAreLittleEndianAndShortReadsGiveZero) {
    MemoryOutputStream out;
    out.writeInt(0x01020304);
    // 0xBEEF lies above the largest short, so the cast turns it into -16657; the read below is
    // compared through the same cast.
    out.writeShort(static_cast<short>(0xBEEF));
    out.writeInt64(0x0102030405060708LL);
    out.writeFloat(1.5f);
    out.writeDouble(-2.25);
    out.writeBool(true);
    const Bytes bytes = bytesOf(out);
    // The sum, 27, also shows that values are packed without padding and that a bool takes one
    // byte.
    ASSERT_EQ(bytes.size(), 4u + 2 + 8 + 4 + 8 + 1);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{0x04, 0x03, 0x02, 0x01}));
    EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.begin() + 6), (Bytes{0xEF, 0xBE}));

    MemoryInputStream in(bytes.data(), bytes.size(), true);
    EXPECT_EQ(in.readInt(), 0x01020304);
    EXPECT_EQ(in.readShort(), static_cast<short>(0xBEEF));
    EXPECT_EQ(in.readInt64(), 0x0102030405060708LL);
    EXPECT_EQ(in.readFloat(), 1.5f);
    EXPECT_EQ(in.readDouble(), -2.25);
    EXPECT_TRUE(in.readBool());
    // The reads must follow the order of the writes, as nothing in the bytes marks a type. Here
    // all 27 are used up, so the next int finds none and gives 0.
    EXPECT_TRUE(in.isExhausted());
    EXPECT_EQ(in.readInt(), 0);

    const Bytes three = {1, 2, 3};
    MemoryInputStream shortStream(three.data(), three.size(), false);
    // A partial value is not returned: the three bytes would otherwise make 0x030201.
    EXPECT_EQ(shortStream.readInt(), 0);
}

TEST(StreamsTest, AStreamOverACallersBlockCutsItToWhatWasWritten) {
    MemoryBlock block(100, true);
    {
        // The inner scope matters: the block is cut to the ten written bytes when the stream is
        // destroyed, so its size is checked after that.
        MemoryOutputStream out(block, false);
        for (int i = 0; i < 10; ++i) {
            out.writeByte(static_cast<char>(i));
        }
    }
    EXPECT_EQ(block.getSize(), 10u);
    {
        // With true the stream goes on after the block's ten bytes instead of starting over, so
        // the size becomes 10 + 4 and the low byte of 7 lands at index 10.
        MemoryOutputStream out(block, true);
        out.writeInt(7);
    }
    EXPECT_EQ(block.getSize(), 14u);
    EXPECT_EQ(static_cast<uint8_t>(block[10]), 7);
}

TEST(StreamsTest, AFixedBufferRefusesWritesThatDoNotFit) {
    uint8_t buffer[6] = {9, 9, 9, 9, 9, 9};
    MemoryOutputStream out(buffer, sizeof(buffer));
    EXPECT_TRUE(out.writeInt(0x01020304));
    // Two bytes are left and an int needs four. The write is refused whole: the size stays 4 and
    // buffer[4] keeps its 9. The two repeated bytes then fit exactly, after which not even one
    // more does.
    EXPECT_FALSE(out.writeInt(0x05060708));
    EXPECT_EQ(out.getDataSize(), 4u);
    EXPECT_EQ(buffer[4], 9);
    EXPECT_TRUE(out.writeRepeatedByte(0xAA, 2));
    EXPECT_FALSE(out.writeByte(1));
}

TEST(StreamsTest, PositionsAreLimited) {
    const Bytes data(20, 1);
    MemoryInputStream in(data.data(), data.size(), false);
    EXPECT_TRUE(in.setPosition(-5));
    EXPECT_EQ(in.getPosition(), 0);
    EXPECT_TRUE(in.setPosition(50));
    EXPECT_EQ(in.getPosition(), 20);
    in.setPosition(2);
    // From position 2, adding INT64_MAX would overflow, so the skip has to be limited to the bytes
    // that remain.
    in.skipNextBytes(INT64_MAX);
    EXPECT_EQ(in.getPosition(), 20);

    MemoryOutputStream out;
    out.writeInt(1);
    EXPECT_TRUE(out.setPosition(-5));
    EXPECT_EQ(out.getPosition(), 0);
    // An output stream limits a negative position to 0 but refuses one past its data. The bound is
    // the four bytes written, not the current position: 4 is accepted although the stream stands
    // at 0.
    EXPECT_FALSE(out.setPosition(5));
    EXPECT_TRUE(out.setPosition(4));

    MemoryInputStream source(data.data(), data.size(), false);
    BufferedInputStream buffered(source, 64);
    EXPECT_TRUE(buffered.setPosition(-5));
    EXPECT_EQ(buffered.getPosition(), 0);
}

TEST(StreamsTest, BlocksCopyWithinTheirBounds) {
    MemoryBlock ab("AB", 2);
    uint8_t out[4] = {7, 7, 7, 7};
    // An offset before the block is allowed: the two places ahead of its start are filled with
    // zeros, then A and B follow.
    ab.copyTo(out, -2, 4);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{0x00, 0x00, 'A', 'B'}));
    ab.copyTo(out, 1, 4);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{'B', 0, 0, 0}));
    // The copy before left B in out[0], so a 0 here shows that a range wholly outside the block
    // clears the destination instead of leaving it alone.
    ab.copyTo(out, 50, 2);
    EXPECT_EQ(out[0], 0);

    MemoryBlock target(4, true);
    // Writing at -1 drops the x, which would fall before the block, and puts y and z at 0 and 1.
    // In the next copy r and s fall past the end and are dropped too; the block does not grow.
    target.copyFrom("xyz", -1, 3);
    EXPECT_EQ(bytesOf(target), (Bytes{'y', 'z', 0, 0}));
    target.copyFrom("pqrs", 2, 4);
    EXPECT_EQ(bytesOf(target), (Bytes{'y', 'z', 'p', 'q'}));
    target.copyFrom("zz", 9, 2);
    target.copyFrom("zz", -9, 2);
    EXPECT_EQ(bytesOf(target), (Bytes{'y', 'z', 'p', 'q'}));
}

TEST(StreamsTest, BitRangesReadAndWriteAcrossBytes) {
    const uint8_t abcd[2] = {0xAB, 0xCD};
    const MemoryBlock block(abcd, 2);
    // Bits count from the lowest bit of byte 0. Bits 4 to 7 are the A of 0xAB and become the low
    // half of the result; bits 8 to 11 are the D of 0xCD and become the high half, giving 0xDA.
    EXPECT_EQ(block.getBitRange(4, 8), 0xDA);
    EXPECT_EQ(block.getBitRange(12, 8), 0x0C); // bits past the end read 0

    MemoryBlock zeros(2, true);
    zeros.setBitRange(4, 8, 0xFF);
    EXPECT_EQ(bytesOf(zeros), (Bytes{0xF0, 0x0F}));
    zeros.setBitRange(12, 8, 0x00);
    EXPECT_EQ(bytesOf(zeros), (Bytes{0xF0, 0x0F & 0x0F}));
    // Just bits 12 to 15 exist, so four of the eight ones are written and the rest are dropped;
    // the block keeps its two bytes.
    zeros.setBitRange(12, 8, 0xFF);
    EXPECT_EQ(bytesOf(zeros), (Bytes{0xF0, 0xFF}));
}

TEST(StreamsTest, BlockEditing) {
    MemoryBlock block("0123456789AB", 12);
    const MemoryBlock before = block;
    // A size of 0 leaves the block as it was; it does not empty it.
    block.replaceWith("x", 0);
    EXPECT_EQ(block, before);
    // Two bytes follow index 10, so a request for five is cut to those two.
    block.removeSection(10, 5);
    EXPECT_EQ(block.getSize(), 10u);
    block.removeSection(2, 3);
    EXPECT_TRUE(block.matches("0156789", 7));
    // A position past the end is limited to the end, which makes this an append.
    block.insert("ab", 2, 100);
    EXPECT_TRUE(block.matches("0156789ab", 9));
    block.insert("-", 1, 1);
    EXPECT_TRUE(block.matches("0-156789ab", 10));
    block.append("!", 1);
    EXPECT_TRUE(block.matches("0-156789ab!", 11));
    MemoryBlock other;
    other.swapWith(block);
    EXPECT_EQ(block.getSize(), 0u);
    EXPECT_EQ(other.getSize(), 11u);
    other.setSize(13, true);
    EXPECT_EQ(other[12], 0);
}

TEST(StreamsTest, MemoryOutputGrowsByHalfAgainInStepsOf32) {
    MemoryBlock block;
    MemoryOutputStream out(block, false);
    out.writeRepeatedByte(1, 100);
    // 100 + 50 + 32, with the low five bits cleared.
    EXPECT_EQ(block.getSize(), 160u);
    // The terminating zero after text.
    EXPECT_EQ(static_cast<const char*>(out.getData())[100], 0);
    // Until a flush or the stream's destruction the block keeps its spare room. Flushing trims it
    // to the data while the stream is still open.
    out.flush();
    EXPECT_EQ(block.getSize(), 100u);
}

TEST(StreamsTest, StreamsCopyIntoBlocksAndStreams) {
    std::string text(20000, 'a');
    for (size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char>('a' + i % 26);
    }
    MemoryInputStream in(text.data(), text.size(), false);
    // The leading character shows that reading into a block appends to it, hence 15001 bytes and
    // the comparison from index 1.
    MemoryBlock block("<", 1);
    EXPECT_EQ(in.readIntoMemoryBlock(block, 15000), 15000u);
    EXPECT_EQ(block.getSize(), 15001u);
    EXPECT_EQ(std::memcmp(static_cast<const char*>(block.getData()) + 1, text.data(), 15000), 0);
    in.skipNextBytes(10);
    // 15000 bytes read and 10 skipped leave the stream at 15010, so the limited read took no more
    // from the source than it was asked for.
    EXPECT_EQ(in.readByte(), text[15010]);

    MemoryOutputStream copy;
    copy << block;
    EXPECT_EQ(copy.getDataSize(), 15001u);
    MemoryOutputStream second;
    second << copy;
    EXPECT_EQ(second.getMemoryBlock(), block);
}

// An input of unknown length that counts how often it is read.
class CountingStream : public InputStream {
public:
    explicit CountingStream(std::string bytes) : mBytes(std::move(bytes)) {}
    using InputStream::read;
    int64_t getTotalLength() override { return -1; }
    bool isExhausted() override { return mPosition >= mBytes.size(); }
    int read(void* dest, int n) override {
        ++reads;
        // The position has no upper limit, so the inner min keeps the unsigned subtraction from
        // wrapping; the max turns a negative request into 0.
        const size_t count = std::min(static_cast<size_t>(std::max(n, 0)), mBytes.size() - std::min(mPosition, mBytes.size()));
        std::memcpy(dest, mBytes.data() + mPosition, count);
        mPosition += count;
        return static_cast<int>(count);
    }
    int64_t getPosition() override { return static_cast<int64_t>(mPosition); }
    bool setPosition(int64_t p) override {
        // Counts each call, even one that does not move the position, so that a needless seek
        // shows up.
        ++seeks;
        mPosition = static_cast<size_t>(std::max<int64_t>(p, 0));
        return true;
    }
    int reads = 0;
    int seeks = 0;

private:
    std::string mBytes;
    size_t mPosition = 0;
};

TEST(StreamsTest, BufferedStreamSizesItsBufferToTheSource) {
    const std::string hundred(100, 'h');
    MemoryInputStream known(hundred.data(), hundred.size(), false);
    // The size asked for is cut to a known length, 100 here, but not below 32, which the ten-byte
    // source gets. With an unknown length there is nothing to cut to, and the least is 256.
    EXPECT_EQ(BufferedInputStream(known, 4096).getBufferSize(), 100);
    MemoryInputStream tiny(hundred.data(), 10, false);
    EXPECT_EQ(BufferedInputStream(tiny, 4096).getBufferSize(), 32);
    CountingStream unknown(hundred);
    EXPECT_EQ(BufferedInputStream(unknown, 100).getBufferSize(), 256);
    EXPECT_EQ(BufferedInputStream(unknown, 1000).getBufferSize(), 1000);
}

TEST(StreamsTest, BufferedStreamKeeps128BytesAcrossARefill) {
    std::string bytes(2000, 0);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // With a period of 251, bytes 256 apart differ, so data shifted by one buffer length would
        // be noticed.
        bytes[i] = static_cast<char>(i % 251);
    }
    // The buffered stream owns and deletes the source; this pointer is kept to read the counters
    // and is valid as long as the buffered stream lives.
    auto* source = new CountingStream(bytes);
    BufferedInputStream buffered(source, 256, true);
    char chunk[100];
    // 0..199 from one source read of 256 bytes.
    ASSERT_EQ(buffered.read(chunk, 100), 100);
    ASSERT_EQ(buffered.read(chunk, 100), 100);
    EXPECT_EQ(source->reads, 1);
    // 200 lies in the last 128 bytes: a refill there (a peek) keeps
    // 200..255 and reads on from the source without positioning it again.
    EXPECT_EQ(buffered.peekByte(), bytes[200]);
    EXPECT_EQ(source->reads, 2);
    EXPECT_EQ(source->seeks, 1);
    const int readsAfterRefill = source->reads;
    ASSERT_EQ(buffered.read(chunk, 100), 100);
    EXPECT_EQ(chunk[0], bytes[200]);
    EXPECT_EQ(chunk[99], bytes[299]);
    // A small step back stays inside the buffer.
    buffered.setPosition(250);
    // The refill kept the bytes from 200 on, so 250 is still held and the source's read count does
    // not change.
    ASSERT_EQ(buffered.read(chunk, 10), 10);
    EXPECT_EQ(chunk[0], bytes[250]);
    EXPECT_EQ(source->reads, readsAfterRefill);

    // Reading across the end gives what there is, then nothing.
    buffered.setPosition(1950);
    EXPECT_EQ(buffered.read(chunk, 100), 50);
    EXPECT_EQ(chunk[49], bytes[1999]);
    EXPECT_EQ(buffered.read(chunk, 100), 0);
    EXPECT_TRUE(buffered.isExhausted());
    EXPECT_EQ(buffered.peekByte(), 0);
}

} // namespace
