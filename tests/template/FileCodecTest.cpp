// Scrambled pack form: FileCodec, Decoder and Encoder against packs built by
// a writer in this file that follows the documented layout on its own.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "template/Decoder.h"
#include "template/Encoder.h"
#include "TemplateTestUtil.h"
#include "template/FileCodec.h"

using namespace Orvane::Core;
namespace fs = std::filesystem;

namespace {

// Scheme constants, restated here so a change in the codec shows up.
constexpr int kMultiplier = 7;
// An exclusive upper bound: the encoder's periods must lie in 1 to 12.
constexpr int kPeriodModulus = 13;

using Bytes = std::vector<unsigned char>;

// The defaults describe a valid pack with one record. A test changes just the field it wants to
// vary or break, and buildScrambledPack writes it without checking.
struct PackShape {
    int flag = 0;
    int period = 1;       // stored as a signed byte
    int base = 1;         // stored as a signed byte
    int32_t count = 1;
    // Wider than the 32-bit field on purpose: 0xFFFFFFFF can be written as a length and still be
    // told apart from the -1 that asks for the real body size.
    int64_t recorded = -1; // length field; -1 = body size
    size_t cutAt = SIZE_MAX; // file truncated to this many bytes
};

// Lowest byte first, so 76 is written as 4c 00 00 00. It overwrites in place and does not grow the
// vector, so four bytes must already exist at that position.
void put32(Bytes& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<unsigned char>(v >> (8 * i));
    }
}

// The writer's side of the format: header, scrambled record, scrambled body.
Bytes buildScrambledPack(const Bytes& body, const std::string& name, const PackShape& shape) {
    // A 16-byte header and a 60-byte record, which puts the body at offset 76. That is the value
    // written into the record below.
    Bytes out(16 + 60, 0);
    const char magic[6] = {'Q', 'Z', 'A', 'T', 'A', 0};
    for (int i = 0; i < 6; ++i) {
        out[i] = static_cast<unsigned char>(magic[i]);
    }
    out[6] = static_cast<unsigned char>(shape.period);
    // Here and in bytes 14 and 15 the value is not zero, so a reader that relied on these bytes
    // being clear would fail on these packs.
    out[7] = 0xEE; // reserved
    put32(out, 8, static_cast<uint32_t>(shape.count));
    out[12] = static_cast<unsigned char>(shape.flag);
    out[13] = static_cast<unsigned char>(shape.base);
    out[14] = 0xAB;
    out[15] = 0xCD;
    // Only the low byte of the product counts: base 77 gives 539, which becomes 27, and base 127
    // gives 889, which becomes 121.
    const unsigned char step = static_cast<unsigned char>(shape.base * kMultiplier);
    // Read back as the signed byte the file holds, so the rule below works with the same value a
    // reader sees.
    const int period = static_cast<signed char>(shape.period);

    Bytes record(60, 0x5A); // junk after the name terminator is meaningless
    for (size_t i = 0; i < name.size() && i < 50; ++i) {
        record[i] = static_cast<unsigned char>(name[i]);
    }
    // A name of 50 characters or more fills its field and has no terminator.
    if (name.size() < 50) {
        record[name.size()] = 0;
    }
    put32(record, 52, static_cast<uint32_t>(shape.recorded < 0 ? body.size() : shape.recorded));
    put32(record, 56, 76);
    for (size_t i = 0; i < 60; ++i) {
        // In the record the reader subtracts where the index is not a multiple of the period; in
        // the body it does so where the index is one. With flag 0 it adds everywhere. The test for
        // period > 0 comes first so that a period of 0 never reaches the modulo.
        bool readerSubtracts = (shape.flag & 1) && period > 0 && i % period != 0;
        // The writer does the opposite of the reader, and bytes wrap at 256. With step 21, a byte
        // of 250 is stored as 15 where the reader subtracts, and 15 - 21 wraps back to 250.
        out[16 + i] = static_cast<unsigned char>(readerSubtracts ? record[i] + step : record[i] - step);
    }
    // The index starts again at 0 for the body rather than running on from the record. With flag 1
    // and period 3 the reader subtracts at body bytes 0, 3, 6 and so on.
    for (size_t j = 0; j < body.size(); ++j) {
        bool readerSubtracts = (shape.flag & 1) && period > 0 && j % period == 0;
        out.push_back(static_cast<unsigned char>(readerSubtracts ? body[j] + step : body[j] - step));
    }
    // Cutting comes last, so the length and offset fields still describe the full pack and the
    // file contradicts them.
    if (out.size() > shape.cutAt) {
        out.resize(shape.cutAt);
    }
    return out;
}

Bytes randomCodecBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    Bytes out(n);
    for (auto& b : out) {
        b = static_cast<unsigned char>(gen());
    }
    return out;
}

Bytes asBytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

class FileCodecTest : public TemplateTest::FolderTest {};

// Takes mLength bytes rather than all of mContent, so mLength must not be larger than the content
// held.
Bytes contentOf(const FileCodec& codec) {
    return Bytes(codec.mContent.begin(), codec.mContent.begin() + static_cast<long>(codec.mLength));
}

} // namespace

TEST_F(FileCodecTest, DecodesIndependentPacksAcrossFlagPeriodBaseAndSize) {
    // Period 1 is the extreme case: every index is a multiple of it, so with flag 1 the whole
    // record is added to and the whole body subtracted from.
    const int periods[] = {1, 2, 3, 7};
    // 127 is the largest base a signed byte can hold. Both 77 and 127 give a product above 255, so
    // they also test the wrap of the step.
    const int bases[] = {1, 77, 127};
    const size_t sizes[] = {0, 1, 61, 4096};
    unsigned seed = 1;
    for (int flag : {0, 1}) {
        for (int period : periods) {
            for (int base : bases) {
                for (size_t size : sizes) {
                    SCOPED_TRACE(testing::Message() << "flag " << flag << " period " << period << " base " << base
                                                    << " size " << size);
                    const Bytes body = randomCodecBytes(size, seed++);
                    PackShape shape;
                    shape.flag = flag;
                    shape.period = period;
                    shape.base = base;
                    const std::string file = write("p.pack", buildScrambledPack(body, "config.json", shape));

                    ASSERT_EQ(FileCodec::getFileCodecVersion(file), kFileCodecScrambled);
                    FileCodec codec(FileCodec::getFileCodecVersion(file));
                    ASSERT_TRUE(codec.decodePack(file));
                    EXPECT_EQ(codec.mLength, size);
                    EXPECT_EQ(codec.mContent.size(), size);
                    EXPECT_EQ(contentOf(codec), body);
                }
            }
        }
    }
}

TEST_F(FileCodecTest, FlagClearAddsTheStepToEveryByteAndTrailingBytesAreDropped) {
    // Base 3 gives the step 21; with flag 0 every body byte gains 21 on reading.
    Bytes raw(10, 0);
    PackShape shape;
    shape.base = 3;
    // With the flag clear the period must have no effect, so a value other than 1 is set to show
    // that it is ignored.
    shape.period = 5;
    Bytes pack = buildScrambledPack(raw, "a", shape);
    // 0 - 21 wraps to 235 in the file, and the decoder's 235 + 21 wraps back to 0.
    for (size_t j = 76; j < pack.size(); ++j) {
        ASSERT_EQ(pack[j], static_cast<unsigned char>(-21));
    }
    pack.push_back(0x99); // bytes after the recorded length are not content
    const std::string file = write("flag0.pack", pack);
    Decoder decoder;
    ASSERT_TRUE(decoder.decodePack(file));
    EXPECT_EQ(decoder.length(), 10u);
    EXPECT_EQ(decoder.content(), std::string(10, '\0'));
}

TEST_F(FileCodecTest, EncoderPacksDecodeBackAndUseTheWholeParameterRange) {
    const size_t sizes[] = {0, 1, 61, 4096};
    bool sawFlag[2] = {false, false};
    // The encoder picks flag, period and base itself, so the test repeats: each of the four sizes
    // comes up six times. If the flag is an even draw, the chance of seeing only one value in 24
    // packs is about 1 in 8 million.
    for (int round = 0; round < 24; ++round) {
        const size_t size = sizes[round % 4];
        const Bytes body = randomCodecBytes(size, 1000 + round);
        write("data.json", body);
        Encoder encoder;
        ASSERT_TRUE(encoder.createPack(dir(), "data.json", path("out.pack")));

        const Bytes pack = read(path("out.pack"));
        ASSERT_EQ(pack.size(), 76 + size);
        // Both parameters are read as signed bytes, so a value of 128 or more would appear as
        // negative and fail the lower bound.
        const int period = static_cast<signed char>(pack[6]);
        const int base = static_cast<signed char>(pack[13]);
        EXPECT_GE(period, 1);
        EXPECT_LT(period, kPeriodModulus);
        EXPECT_GE(base, 1);
        EXPECT_LE(base, 127);
        EXPECT_EQ(pack[8], 1);
        sawFlag[pack[12] & 1] = true;

        FileCodec codec(FileCodec::getFileCodecVersion(path("out.pack")));
        ASSERT_EQ(codec.getCodecVersion(), kFileCodecScrambled);
        ASSERT_TRUE(codec.decodePack(path("out.pack")));
        EXPECT_EQ(contentOf(codec), body);
    }
    EXPECT_TRUE(sawFlag[0] && sawFlag[1]);

    // The record carries the name and the body offset 76.
    write("named.txt", asBytes("hello"));
    FileCodec writer(kFileCodecScrambled);
    ASSERT_TRUE(writer.createPack(dir(), "named.txt", path("named.pack")));
    const Bytes pack = read(path("named.pack"));
    // The step has to be worked out from the base found in the pack, because the writer's choice
    // differs from run to run.
    const unsigned char step = static_cast<unsigned char>(pack[13] * kMultiplier);
    const int period = static_cast<signed char>(pack[6]);
    // The record is unscrambled here by hand with the reader's rule, not through the codec, so the
    // name, length and offset are checked independently of the decoder.
    Bytes record(pack.begin() + 16, pack.begin() + 76);
    for (size_t i = 0; i < 60; ++i) {
        bool subtract = (pack[12] & 1) && i % period != 0;
        record[i] = static_cast<unsigned char>(subtract ? record[i] - step : record[i] + step);
    }
    // Built up to the first zero byte, so the name must be terminated. The two checks after it
    // look at the lowest byte of the offset and of the length, 5 for "hello".
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data())), "named.txt");
    EXPECT_EQ(record[56], 76);
    EXPECT_EQ(record[52], 5);
}

TEST_F(FileCodecTest, PlainFilesAndNearPacksAreFormZeroAndReadUnchanged) {
    const std::string json = "{\"version\":\"2.0.0\",\r\n\"w\":720}\n";
    const std::string plain = write("config.json", asBytes(json));
    EXPECT_EQ(FileCodec::getFileCodecVersion(plain), kFileCodecPlain);
    FileCodec codec(kFileCodecPlain);
    ASSERT_TRUE(codec.decodePack(plain));
    EXPECT_EQ(codec.mContent, json);
    EXPECT_EQ(codec.mLength, json.size());

    // The magic is intact in this pack, but a count of 0 is enough to make the file plain.
    PackShape zeroCount;
    zeroCount.count = 0;
    EXPECT_EQ(FileCodec::getFileCodecVersion(write("zero.pack", buildScrambledPack(Bytes(4), "a", zeroCount))),
              kFileCodecPlain);
    PackShape negativeCount;
    // Stored as 0xFFFFFFFD, so the count must be read as signed. Read as unsigned it would be a
    // large positive number and the file would pass as a pack.
    negativeCount.count = -3;
    EXPECT_EQ(FileCodec::getFileCodecVersion(write("neg.pack", buildScrambledPack(Bytes(4), "a", negativeCount))),
              kFileCodecPlain);
    PackShape shortHeader;
    // One byte less than the 16-byte header.
    shortHeader.cutAt = 15;
    EXPECT_EQ(FileCodec::getFileCodecVersion(write("short.pack", buildScrambledPack(Bytes(4), "a", shortHeader))),
              kFileCodecPlain);
    // Form detection reports no errors: a missing file and a folder both count as plain, and the
    // failure only shows when decodePack is called.
    EXPECT_EQ(FileCodec::getFileCodecVersion(path("missing")), kFileCodecPlain);
    EXPECT_EQ(FileCodec::getFileCodecVersion(dir()), kFileCodecPlain);
}

TEST_F(FileCodecTest, PlainDecodeOfAnUnreadableFileFails) {
    FileCodec codec(kFileCodecPlain);
    // Filled in beforehand to show that a failed decode clears what an earlier one left, so a
    // caller cannot take old content for new.
    codec.mContent = "stale";
    codec.mLength = 5;
    EXPECT_FALSE(codec.decodePack(path("missing.json")));
    EXPECT_TRUE(codec.mContent.empty());
    EXPECT_EQ(codec.mLength, 0u);

    // On Linux a folder can be opened for reading and only the read fails, so a successful open is
    // not enough to report success.
    fs::create_directory(path("config.json"));
    EXPECT_FALSE(codec.decodePack(path("config.json")));
    EXPECT_EQ(codec.mLength, 0u);

    // An empty plain file is read fine: nothing to hand on.
    EXPECT_TRUE(codec.decodePack(write("empty.json", {})));
    // Length 0 also comes with a successful decode, so callers must look at the return value to
    // tell an empty file from a failed one.
    EXPECT_EQ(codec.mLength, 0u);
}

TEST_F(FileCodecTest, MalformedScrambledPacksFailWithoutContent) {
    const Bytes body = randomCodecBytes(61, 7);
    struct Case {
        const char* what;
        PackShape shape;
    };
    std::vector<Case> cases;
    {
        PackShape s;
        s.recorded = 62; // one byte beyond the body
        cases.push_back({"length beyond body", s});
        // Added to the body offset in 32 bits this would wrap, 76 + 4294967295 giving 75, and seem
        // to fit in the file. Taken as signed it is -1. It must be refused either way.
        s.recorded = 0xFFFFFFFFLL;
        cases.push_back({"huge length", s});
    }
    for (int period : {0, -1, -128}) {
        // With flag 0 the period plays no part in the arithmetic, yet a pack with a period of 0 or
        // less is still refused.
        for (int flag : {0, 1}) {
            PackShape s;
            s.period = period;
            s.flag = flag;
            cases.push_back({"period not above 0", s});
        }
    }
    {
        PackShape s;
        // The three cuts stop right after the header, one byte before the end of the record, and
        // after 30 of the 61 body bytes.
        s.cutAt = 16;
        cases.push_back({"header only", s});
        s.cutAt = 75;
        cases.push_back({"record cut short", s});
        s.cutAt = 76 + 30;
        cases.push_back({"body cut short", s});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = write("bad.pack", buildScrambledPack(body, "x", c.shape));
        // Detection looks at the header, which is whole in all these cases, so each is still
        // recognised as scrambled. The refusal therefore has to come from decodePack.
        ASSERT_EQ(FileCodec::getFileCodecVersion(file), kFileCodecScrambled);
        FileCodec codec(kFileCodecScrambled);
        EXPECT_FALSE(codec.decodePack(file));
        EXPECT_EQ(codec.mLength, 0u);
        EXPECT_TRUE(codec.mContent.empty());
        // Nothing decoded: unpack writes no file.
        EXPECT_FALSE(codec.unpack(path("out.bin")));
        EXPECT_FALSE(fs::exists(path("out.bin")));
    }
    FileCodec codec(kFileCodecScrambled);
    EXPECT_FALSE(codec.decodePack(path("missing.pack")));
    EXPECT_FALSE(codec.decodePack(write("plain.json", asBytes("{}"))));
    // Relies on plain.json written by the check just before. The file exists and is readable, so
    // the call fails because of the form number.
    EXPECT_FALSE(FileCodec(static_cast<FileCodecVersion>(7)).decodePack(path("plain.json")));
}

TEST_F(FileCodecTest, UnpackWritesTheDecodedBytes) {
    const Bytes body = randomCodecBytes(300, 9);
    PackShape shape;
    shape.flag = 1;
    shape.period = 4;
    shape.base = 50;
    FileCodec codec(kFileCodecScrambled);
    ASSERT_TRUE(codec.decodePack(write("in.pack", buildScrambledPack(body, "in", shape))));
    ASSERT_TRUE(codec.unpack(path("out.bin")));
    EXPECT_EQ(read(path("out.bin")), body);
    // unpack does not create missing folders.
    EXPECT_FALSE(codec.unpack(path("no-such-folder/out.bin")));

    Decoder decoder;
    // Reads the pack left by the first half of the test, so Decoder and FileCodec are compared on
    // the same input.
    ASSERT_TRUE(decoder.decodePack(path("in.pack")));
    ASSERT_TRUE(decoder.unpack(path("out2.bin")));
    EXPECT_EQ(read(path("out2.bin")), body);
}

TEST_F(FileCodecTest, PackingSomethingOtherThanARegularFileWritesNothing) {
    fs::create_directory(path("sub"));
    // A real file with a real folder, so the refusal of "sub/inner.json" below is due to the
    // separator in the name and not to a missing source.
    write("sub/inner.json", asBytes("{}"));
    FileCodec codec(kFileCodecScrambled);
    EXPECT_FALSE(codec.createPack(dir(), "sub", path("a.pack")));
    EXPECT_FALSE(codec.createPack(dir(), "missing.json", path("b.pack")));
    EXPECT_FALSE(codec.createPack(path("no-such-folder"), "x", path("c.pack")));
    EXPECT_FALSE(codec.createPack(dir(), "sub/inner.json", path("d.pack"))); // names, not paths
    // Each refused call must leave its destination absent, not merely return false.
    for (const char* name : {"a.pack", "b.pack", "c.pack", "d.pack"}) {
        EXPECT_FALSE(fs::exists(path(name))) << name;
    }
    EXPECT_FALSE(FileCodec(kFileCodecPlain).createPack(dir(), "sub/inner.json", path("e.pack")));

    Encoder::PackFileEntry entry;
    Encoder encoder;
    EXPECT_FALSE(encoder.createEntry(dir(), "missing.json", &entry));
    const std::string longName(70, 'n');
    write(longName, asBytes("abc"));
    ASSERT_TRUE(encoder.createEntry(dir(), longName, &entry));
    // The count of 50 is needed: the field has no terminator here, and a string built from the
    // pointer alone would read past its end.
    EXPECT_EQ(std::string(entry.name, 50), longName.substr(0, 50)); // cut at 50, no terminator
    EXPECT_EQ(entry.length, 3);
    // createEntry leaves the offset at 0, while the record in a finished pack holds 76.
    EXPECT_EQ(entry.offset, 0);
}
