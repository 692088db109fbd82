// Waveform thumbnails: the level pairs against a brute-force reference from
// the test's own WAV parser, the "jatm" bytes, the queries, and damaged maps.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/AudioFFmpegReader.h"
#include "audio/AudioFiles.h"
#include "audio/AudioThumbnail.h"
#include "audio/AudioThumbnailCache.h"
#include "audio/MemoryInputStream.h"
#include "audio/MemoryOutputStream.h"
#include "audio/ThumbnailTestSupport.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"

using namespace Orvane::Audio;
using namespace Orvane::Test;

namespace {

using Bytes = std::vector<uint8_t>;

// The bytes are copied out because the stream, and its buffer with it, ends on return.
Bytes savedBytes(const AudioThumbnail& thumbnail) {
    MemoryOutputStream output;
    thumbnail.saveTo(output);
    const auto* data = static_cast<const uint8_t*>(output.getData());
    return Bytes(data, data + output.getDataSize());
}

bool loadBytes(AudioThumbnail& thumbnail, const Bytes& bytes) {
    MemoryInputStream input(bytes.data(), bytes.size(), false);
    return thumbnail.loadFrom(input);
}

// A stream that does not know its length, as a pipe or socket would be.
class UnknownLengthStream : public InputStream {
public:
    explicit UnknownLengthStream(const Bytes& bytes) : mBytes(bytes) {}
    // With -1 the loader cannot compare the map's size with the stream's length up front; it has
    // to notice missing bytes while it reads.
    int64_t getTotalLength() override { return -1; }
    bool isExhausted() override { return mPosition >= mBytes.size(); }
    int read(void* dest, int maxBytes) override {
        // A negative request counts as 0, and a request near the end yields only what is left. The
        // subtraction cannot wrap, because mPosition never passes the size of mBytes.
        const size_t count = std::min(mBytes.size() - mPosition, static_cast<size_t>(std::max(0, maxBytes)));
        if (count > 0) {
            std::memcpy(dest, mBytes.data() + mPosition, count);
        }
        mPosition += count;
        return static_cast<int>(count);
    }
    int64_t getPosition() override { return static_cast<int64_t>(mPosition); }
    bool setPosition(int64_t position) override {
        // Clamped at both ends, which keeps the bound that read relies on.
        mPosition = std::min(mBytes.size(), static_cast<size_t>(std::max<int64_t>(0, position)));
        return true;
    }

private:
    Bytes mBytes;
    size_t mPosition = 0;
};

class AudioThumbnailTest : public testing::Test {
protected:
    // Builds a thumbnail of the file through the cache and waits until the
    // cache holds the finished map.
    void build(AudioThumbnail& thumbnail, const std::string& path) {
        // The path's hash is the cache key, so building the same path twice in one test would be
        // served from the cache and not read the file again.
        thumbnail.setReader(new AudioFFmpegReader(path.c_str()), HashCode(path));
        // A failed ASSERT leaves only this helper, not the calling test, which then runs on with
        // an unfinished thumbnail.
        ASSERT_TRUE(waitUntil([&] { return cacheHolds(cache, HashCode(path)); }));
        ASSERT_TRUE(thumbnail.isFullyLoaded());
    }

    // One channel of N-sample runs holding the given levels.
    static void fill(AudioThumbnail& thumbnail, int samplesPerEntry, const std::vector<MinMaxValue>& levels) {
        thumbnail.reset(1, 1000.0, static_cast<int64_t>(levels.size()) * samplesPerEntry);
        const MinMaxValue* rows[] = {levels.data()};
        thumbnail.setLevels(rows, 0, 1, static_cast<int>(levels.size()));
    }

    ScopedTempDir dir{"orvane-thumb"};
    // Outlives the thumbnails of a test, which are locals of the test body and end before the
    // fixture's members do.
    AudioThumbnailCache cache{8};
};

// The map of 1000 stereo frames at 512 samples per entry. Numbers are little-endian: E8 03 is
// 1000, and 44 AC is 0xAC44, 44100. After the 52 header bytes come the (min, max) pairs, one byte
// per level, with the channels side by side within an entry: 2 entries x 2 channels x 2 levels are
// 8 bytes, 60 in all. The damaged maps further down patch this array by offset, so a change of
// layout has to be carried over there.
const Bytes kDcMap = {
    0x6A, 0x61, 0x74, 0x6D,                         // "jatm"
    0x00, 0x02, 0x00, 0x00,                         // N 512
    0xE8, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // total 1000
    0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // finished 512
    0x02, 0x00, 0x00, 0x00,                         // E 2
    0x02, 0x00, 0x00, 0x00,                         // C 2
    0x44, 0xAC, 0x00, 0x00,                         // 44100 Hz
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // reserved
    0x40, 0x41, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, // entry 0 (L, R), entry 1 never computed
};

TEST_F(AudioThumbnailTest, DcFileSavesTheExactJatmBytesAndLoadsBackTheSame) {
    std::vector<int16_t> samples;
    for (int k = 0; k < 1000; ++k) {
        // Left is at half scale and right is silent. The pairs differ, {64, 65} against {0, 1}, so
        // swapped channels would show in the bytes.
        samples.insert(samples.end(), {16384, 0});
    }
    const std::string path = dir.file("dc.wav");
    ASSERT_TRUE(writePcmWav(path, samples));
    AudioThumbnail thumbnail(512, cache);
    build(thumbnail, path);
    EXPECT_EQ(thumbnail.getNumSamplesFinished(), 512);
    // The trailing partial run is never computed, so a finished map is
    // complete although 512 of 1000 samples are counted.
    EXPECT_EQ(thumbnail.getProportionComplete(), 1.0);
    EXPECT_EQ(savedBytes(thumbnail), kDcMap);

    // Built with 64 samples per entry to show that loading takes the 512 from the map over the
    // constructor's value.
    AudioThumbnail fresh(64, cache);
    ASSERT_TRUE(loadBytes(fresh, kDcMap));
    EXPECT_EQ(fresh.getSamplesPerThumbSample(), 512);
    EXPECT_TRUE(fresh.isFullyLoaded());
    EXPECT_DOUBLE_EQ(fresh.getTotalLength(), 1000.0 / 44100.0);
    EXPECT_EQ(savedBytes(fresh), kDcMap);
}

TEST_F(AudioThumbnailTest, EmptyThumbnailSavesTheHeaderAloneAndLoadsItsCounters) {
    AudioThumbnail empty(256, cache);
    const Bytes bytes = savedBytes(empty);
    // With no entries and no channels nothing follows the header.
    ASSERT_EQ(bytes.size(), 52u);
    // 256 is 0x0100, so its low byte 00 comes first and 01 second.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), (Bytes{'j', 'a', 't', 'm', 0x00, 0x01, 0x00, 0x00}));

    Bytes stored = bytes;
    // Offsets 8 and 32 are the low bytes of the total and of the sample rate. 100 samples at 8 Hz
    // make 12.5 s, so the length is known even though the map has no entries.
    stored[8] = 100; // total 100
    stored[32] = 8;  // 8 Hz
    AudioThumbnail loaded(512, cache);
    ASSERT_TRUE(loadBytes(loaded, stored));
    EXPECT_EQ(loaded.getNumChannels(), 0);
    EXPECT_EQ(loaded.getSamplesPerThumbSample(), 256);
    EXPECT_DOUBLE_EQ(loaded.getTotalLength(), 12.5);
    EXPECT_EQ(savedBytes(loaded), stored);
}

// A constant signal has equal minimum and maximum, and a pair is widened by one step so that the
// two differ. Half scale is 16384 / 32768 x 127 = 63.5, which rounds to 64 and widens to 65. At
// the top there is no step above 127, so the minimum moves down to 126.
TEST_F(AudioThumbnailTest, DcRunsQuantiseHalfToEvenAndWidenToAStep) {
    struct Case {
        int16_t sample;
        LevelPair expected;
    };
    const std::vector<Case> cases = {
        {0, {0, 1}},          // silence still differs from "never computed"
        {16384, {64, 65}},    // 63.5 goes to the even 64
        {32767, {126, 127}},  // the top widens downwards
        {-32768, {-127, -126}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].sample);
        // A file for each case: under a shared path the second case would get the first one's map
        // from the cache.
        const std::string path = dir.file("dc" + std::to_string(i) + ".wav");
        // 600 frames hold one full run of 512; the remaining 88 account for the {0, 0} in the
        // expected entries.
        ASSERT_TRUE(writePcmWav(path, std::vector<int16_t>(2 * 600, cases[i].sample)));
        AudioThumbnail thumbnail(512, cache);
        build(thumbnail, path);
        EXPECT_EQ(thumbnailEntries(thumbnail, 0), (std::vector<LevelPair>{cases[i].expected, {0, 0}}));
    }

    // Values at or above full scale (a float source) keep to the top step.
    MinMaxValue top;
    top.setFloat(Range<float>(1.0f, 3.0f));
    EXPECT_EQ(LevelPair({top.minValue, top.maxValue}), LevelPair({126, 127}));
    MinMaxValue notANumber;
    // Not-a-number has no defined conversion to an integer, so it has to be caught before the
    // cast; it ends up as the pair of silence.
    notANumber.setFloat(Range<float>(std::nanf(""), std::nanf("")));
    EXPECT_EQ(LevelPair({notANumber.minValue, notANumber.maxValue}), LevelPair({0, 1}));
}

TEST_F(AudioThumbnailTest, SineOverSeveralSlicesMatchesBruteForceLevels) {
    // 312 full runs of 64: two slices (256 + 56 entries) and a partial run.
    constexpr int kFrames = 20000;
    std::vector<int16_t> samples;
    for (int k = 0; k < kFrames; ++k) {
        // The channels differ in amplitude, frequency and phase, so entries taken from the wrong
        // channel or run do not match by chance. Both amplitudes stay inside the 16-bit range.
        samples.push_back(static_cast<int16_t>(std::lround(30000.0 * std::sin(2.0 * M_PI * 440.0 * k / 44100.0))));
        samples.push_back(static_cast<int16_t>(std::lround(-12000.0 * std::cos(2.0 * M_PI * 97.0 * k / 44100.0))));
    }
    const std::string path = dir.file("sine.wav");
    ASSERT_TRUE(writePcmWav(path, samples));
    AudioThumbnail thumbnail(64, cache);
    build(thumbnail, path);

    const ParsedWav wav = parseWav(path);
    ASSERT_EQ(wav.samples.size(), samples.size());
    for (int channel = 0; channel < 2; ++channel) {
        SCOPED_TRACE(channel);
        const std::vector<LevelPair> expected = bruteForceEntries(wav, channel, 64);
        // 20000 / 64 is 312.5: 312 full entries and one for the partial run.
        ASSERT_EQ(expected.size(), 313u);
        EXPECT_EQ(thumbnailEntries(thumbnail, channel), expected);
    }
    EXPECT_EQ(thumbnail.getNumSamplesFinished(), 312 * 64);
    // The left channel alone is enough for the peak, since its amplitude of 30000 is well above
    // the 12000 on the right. The peak is a level divided by 127, whereas the range queries divide
    // by 128.
    int peak = 0;
    for (const LevelPair& pair : bruteForceEntries(wav, 0, 64)) {
        peak = std::max({peak, std::abs(int(pair[0])), std::abs(int(pair[1]))});
    }
    EXPECT_EQ(thumbnail.getApproximatePeak(), static_cast<float>(peak) / 127.0f);
}

TEST_F(AudioThumbnailTest, QueriesCoverComputedEntriesAndCutTheWindow) {
    // 1000 Hz, N 10: entry i covers i / 100 s; entries 0..49 computed
    // (levels −i/2 .. i), 50..99 and the spare 100 never computed.
    AudioThumbnail thumbnail(10, cache);
    std::vector<MinMaxValue> levels(50);
    for (int i = 0; i < 50; ++i) {
        // Integer division truncates towards zero, so entry 11 holds -5 and entry 49 holds -24.
        // The maximum is i + 1, which makes entry 0 the pair (0, 1) and keeps it apart from the
        // (0, 0) of an entry never computed.
        levels[static_cast<size_t>(i)].minValue = static_cast<int8_t>(-i / 2);
        levels[static_cast<size_t>(i)].maxValue = static_cast<int8_t>(i + 1);
    }
    thumbnail.reset(1, 1000.0, 1000);
    const MinMaxValue* rows[] = {levels.data()};
    thumbnail.setLevels(rows, 0, 1, 50);
    ASSERT_EQ(thumbnail.getNumSamplesFinished(), 500);

    struct Case {
        double start, end;
        int channel;
        float min, max;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The entry at the end time is included: 0.10 to 0.20 s covers entries 10 to 20, giving a
    // minimum of -20 / 2 = -10 and a maximum of 20 + 1 = 21. A window without computed entries
    // answers (1 / 128, 0), with the minimum above the maximum, while an unknown channel or a
    // not-a-number time answers (0, 0). The huge times check that the window is cut before it
    // becomes an entry index.
    const std::vector<Case> cases = {
        {0.10, 0.20, 0, -10 / 128.0f, 21 / 128.0f}, // entries 10..20
        {-5.0, 0.05, 0, -2 / 128.0f, 6 / 128.0f},   // a start before 0 is entry 0
        {0.45, 1e12, 0, -24 / 128.0f, 50 / 128.0f}, // an end past the data stops at the last
        {0.60, 0.70, 0, 1 / 128.0f, 0.0f},          // never computed
        {5.0, 9.0, 0, 1 / 128.0f, 0.0f},            // past the end
        {0.10, 0.20, 1, 0.0f, 0.0f},                // no such channel
        {0.10, 0.20, -1, 0.0f, 0.0f},
        {nan, 0.20, 0, 0.0f, 0.0f},
        {0.10, nan, 0, 0.0f, 0.0f},
        {-1e300, 1e300, 0, -24 / 128.0f, 50 / 128.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end << " channel " << c.channel);
        // No case expects 9, so an output that the query leaves unwritten shows.
        float low = 9.0f;
        float high = 9.0f;
        thumbnail.getApproximateMinMax(c.start, c.end, c.channel, low, high);
        EXPECT_EQ(low, c.min);
        EXPECT_EQ(high, c.max);
    }
    EXPECT_FLOAT_EQ(thumbnail.getApproximatePeak(), 50.0f / 127.0f);
}

TEST_F(AudioThumbnailTest, AddBlockComputesEntriesStraightFromSamples) {
    AudioThumbnail thumbnail(4, cache);
    // 12 samples at 4 per entry are three full runs, and with the spare entry each channel has
    // four.
    thumbnail.reset(2, 100.0, 12);
    AudioBuffer<float> block(1, 10);
    for (int i = 0; i < 10; ++i) {
        // A rising ramp from -0.5 to 0.4, so the first sample of a run is its minimum and the last
        // its maximum.
        block.getWritePointer(0)[i] = (i - 5) / 10.0f;
    }
    thumbnail.addBlock(0, block, 0, 10);
    // Runs 0..3, 4..7 and the partial 8..9; only one channel in the block.
    EXPECT_EQ(thumbnailEntries(thumbnail, 0),
              (std::vector<LevelPair>{quantisedPair(-0.5f, -0.2f), quantisedPair(-0.1f, 0.2f),
                                      quantisedPair(0.3f, 0.4f), {0, 0}}));
    EXPECT_EQ(thumbnailEntries(thumbnail, 1), std::vector<LevelPair>(4, LevelPair{0, 0}));
    // Unlike the tail of a file, the partial run at the end of a block is computed. The counter
    // moves by whole entries: 10 samples touch three entries of 4, which counts as 12.
    EXPECT_EQ(thumbnail.getNumSamplesFinished(), 12);
}

TEST_F(AudioThumbnailTest, DamagedMapsAreRefusedAndChangeNothing) {
    // The patch overwrites bytes from offset on, then the map is cut to keep bytes. With an empty
    // patch the cut alone does the damage.
    struct Case {
        const char* what;
        size_t offset;
        std::vector<uint8_t> patch;
        size_t keep; // bytes kept of the patched map
    };
    // Offset 4 is the samples per entry, 24 the entry count and 28 the channel count. The huge
    // count, 2147483647 entries x 2 channels x 2 levels, no longer fits in 32 bits. The row with
    // entries but no channels asks for zero bytes of levels, so comparing sizes alone would let it
    // pass.
    const std::vector<Case> cases = {
        {"wrong magic", 3, {'x'}, kDcMap.size()},
        {"N of 0", 4, {0, 0, 0, 0}, kDcMap.size()},
        {"negative entry count", 24, {0xFF, 0xFF, 0xFF, 0xFF}, kDcMap.size()},
        {"huge entry count", 24, {0xFF, 0xFF, 0xFF, 0x7F}, kDcMap.size()},
        {"negative channel count", 28, {0xFF, 0xFF, 0xFF, 0xFF}, kDcMap.size()},
        {"65 channels", 28, {65, 0, 0, 0}, kDcMap.size()},
        {"entries without channels", 24, {0x00, 0x00, 0xBB, 0x1F, 0, 0, 0, 0}, kDcMap.size()},
        {"entries cut short", 0, {}, kDcMap.size() - 1},
        {"header cut short", 0, {}, 30},
        {"magic alone", 0, {}, 4},
        {"nothing", 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes damaged = kDcMap;
        std::copy(c.patch.begin(), c.patch.end(), damaged.begin() + static_cast<long>(c.offset));
        damaged.resize(c.keep);

        AudioThumbnail thumbnail(512, cache);
        // A good map is loaded first so that a refusal has something to spoil: unchanged bytes and
        // a listener without calls show that the old content survived untouched.
        ASSERT_TRUE(loadBytes(thumbnail, kDcMap));
        CountingListener listener;
        thumbnail.setChangeListener(&listener);
        EXPECT_FALSE(loadBytes(thumbnail, damaged));
        // The same bytes again without a known length, so a cut map comes to light only while it
        // is being read.
        UnknownLengthStream unknownLength(damaged);
        EXPECT_FALSE(thumbnail.loadFrom(unknownLength));
        EXPECT_EQ(savedBytes(thumbnail), kDcMap);
        EXPECT_EQ(listener.calls, 0);
        // The listener is declared after the thumbnail and therefore destroyed first. Without this
        // line the clearing at the thumbnail's end would call a dead object.
        thumbnail.setChangeListener(nullptr);
    }

    // The whole map loads from a stream of unknown length too.
    AudioThumbnail thumbnail(512, cache);
    UnknownLengthStream whole(kDcMap);
    EXPECT_TRUE(thumbnail.loadFrom(whole));
    EXPECT_EQ(savedBytes(thumbnail), kDcMap);
}

TEST_F(AudioThumbnailTest, SoundlessMissingAndNullSourcesLeaveAnEmptyThumbnail) {
    const std::string silent = dir.file("empty.wav");
    ASSERT_TRUE(writePcmWav(silent, {}));
    const std::string text = dir.file("notes.wav");
    ASSERT_TRUE(writeFileText(text, "not a sound"));
    // Three sources without a single sample: a WAV file with no frames, a file that is not audio,
    // and a file that is absent.
    for (const std::string& path : {silent, text, dir.file("missing.wav")}) {
        SCOPED_TRACE(path);
        AudioThumbnail thumbnail(512, cache);
        auto* reader = new AudioFFmpegReader(path.c_str());
        // setDataSource is called directly because its result shows the refusal, which setReader
        // does not return.
        EXPECT_FALSE(thumbnail.setDataSource(new LevelDataSource(thumbnail, reader, HashCode(path))));
        EXPECT_FALSE(thumbnail.isFullyLoaded());
        EXPECT_EQ(thumbnail.getProportionComplete(), 0.0);
        // A refused source must not stay registered with the cache's thread, which would go on
        // serving it.
        EXPECT_EQ(cache.getTimeSliceThread().getNumClients(), 0);
    }
    CountingListener listener; // outlives the thumbnail, whose end clears it
    AudioThumbnail thumbnail(512, cache);
    thumbnail.setChangeListener(&listener);
    // A null reader clears the thumbnail once, and the hash of 5 passed along with it is not kept.
    thumbnail.setReader(nullptr, 5);
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(thumbnail.getHashCode(), 0);
    EXPECT_EQ(savedBytes(thumbnail).size(), 52u);
}

} // namespace
