// The media-time mapping of sources, the image-sequence index, and the
// source manager's window, weight and key rules, as pure functions.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "composition/sources/AVSource.h"
#include "composition/sources/SourceManager.h"
#include "media/QZPixelData.h"

namespace Orvane {
namespace Core {
namespace {

// Sets only the loop flag and the clip window on top of what the constructor gives. The cases pass
// -1 for both bounds when the whole medium counts, and a pair such as 3 and 5 to limit it to those
// seconds.
JwReplaceableAssetInfo attribute(int loop, double clipStart, double clipEnd) {
    JwReplaceableAssetInfo info(0.0f);
    info.loop = loop;
    info.clipStart = clipStart;
    info.clipEnd = clipEnd;
    return info;
}

// Rows fill these fields by position. Swapping two neighbours of one type, such as reverse and
// backwardLayer, still compiles and silently changes what each row tests.
struct MediaTimeCase {
    const char* name;
    double layerSeconds;
    double declaredRate;
    bool loop;
    double clipStart;
    double clipEnd;
    bool reverse;
    bool backwardLayer;
    double expected;
};

// The clip window moves the origin: 5 s in the looped window 3..5 is 5 mod 2 = 1 s past 3, so 4,
// while 7 s without loop stops at 5. Reverse counts back from the end, 10 - 1 = 9, or 5 - 1 = 4 in
// the window. A declared rate scales time only with loop: 6 * 60 / 30 = 12, which wraps to 2.
TEST(MediaTimeMapping, TableOfLoopClipReverseRateAndBackwardLayers) {
    // A 10 s medium at 30 fps.
    const MediaTimeCase cases[] = {
        {"plain", 4.0, 0, false, -1, -1, false, false, 4.0},
        {"clamped past the end", 12.0, 0, false, -1, -1, false, false, 10.0},
        {"clamped before the start", -1.0, 0, false, -1, -1, false, false, 0.0},
        {"loop", 12.0, 0, true, -1, -1, false, false, 2.0},
        {"loop at the length", 10.0, 0, true, -1, -1, false, false, 0.0},
        {"clip window with loop", 5.0, 0, true, 3.0, 5.0, false, false, 4.0},
        {"clip window clamps", 7.0, 0, false, 3.0, 5.0, false, false, 5.0},
        {"reverse", 1.0, 0, false, -1, -1, true, false, 9.0},
        {"reverse in the clip window", 1.0, 0, false, 3.0, 5.0, true, false, 4.0},
        {"declared 60 over 30 with loop", 3.0, 60.0, true, -1, -1, false, false, 6.0},
        {"declared 60 over 30 with loop wraps", 6.0, 60.0, true, -1, -1, false, false, 2.0},
        {"declared rate ignored without loop", 3.0, 60.0, false, -1, -1, false, false, 3.0},
        {"backward layer", 4.0, 0, false, -1, -1, false, true, 4.0 - 1e-5},
        {"backward layer at 0", 0.0, 0, false, -1, -1, false, true, 0.0},
        {"backward layer, loop", 0.0, 0, true, -1, -1, false, true, 10.0 - 1e-5},
    };
    for (const MediaTimeCase& c : cases) {
        MediaTimeParams params;
        // A declared rate of 0 means none is declared, so those rows keep the layer's own speed.
        params.declaredFrameRate = c.declaredRate;
        params.mediaFrameRate = 30.0;
        params.mediaDuration = 10.0;
        params.attribute = attribute(c.loop ? 1 : 0, c.clipStart, c.clipEnd);
        params.reverse = c.reverse;
        params.backwardLayer = c.backwardLayer;
        const TimeUnit m = AVSource::mediaTimeOf(c.layerSeconds, params);
        // The tolerance must stay far below the 1e-5 s step back of backward layers, or a mapping
        // that forgot the step would pass. With loop, that step from 0 wraps to just before 10 s;
        // without loop it is clamped to 0.
        EXPECT_NEAR(m.seconds(), c.expected, 1e-9) << c.name;
        // The result carries the rate of the medium, also in the rows that declare 60.
        EXPECT_DOUBLE_EQ(m.fps(), 30.0) << c.name;
    }
}

// Loop and a declared rate are both on, so a plain calculation would divide 24 by a rate of 0 and
// wrap by a length of 0. The result must be finite and exactly 0.
TEST(MediaTimeMapping, ZeroLengthMediaNeverDividesByZero) {
    MediaTimeParams params;
    params.mediaFrameRate = 0.0;
    params.mediaDuration = 0.0;
    params.attribute = attribute(1, -1, -1);
    params.declaredFrameRate = 24.0;
    const TimeUnit m = AVSource::mediaTimeOf(5.0, params);
    EXPECT_TRUE(std::isfinite(m.seconds()));
    EXPECT_DOUBLE_EQ(m.seconds(), 0.0);
}

struct IndexCase {
    const char* name;
    double seconds;
    double rate;
    long long files;
    bool loop;
    bool reverse;
    bool backward;
    long long expected;
};

// The index is seconds times rate, rounded down: 0.35 * 10 gives 3. Then it is wrapped (12 mod 10
// = 2) or clamped (48 becomes 47), and reverse counts from the last file, 9 - 3 = 6. A backward
// layer exactly on a boundary, 0.3 s, belongs to the file before it, 2. No files also gives 0, so
// an index of 0 does not prove that a file exists.
TEST(MediaTimeMapping, ImageSequenceIndexTable) {
    const IndexCase cases[] = {
        {"10 fps at 0.35 s", 0.35, 10, 10, false, false, false, 3},
        {"last file from 1 s without loop", 1.0, 10, 10, false, false, false, 9},
        {"last file far past the end", 7.0, 10, 10, false, false, false, 9},
        {"file 0 again with loop", 1.0, 10, 10, true, false, false, 0},
        {"loop 1.25 s", 1.25, 10, 10, true, false, false, 2},
        {"reversed at 0.35 s", 0.35, 10, 10, false, true, false, 6},
        {"reversed at 0", 0.0, 10, 10, false, true, false, 9},
        {"declared 24 over 48 files at 1 s", 1.0, 24, 48, false, false, false, 24},
        {"declared 24 over 48 files at the end", 2.0, 24, 48, false, false, false, 47},
        {"backward layer", 0.35, 10, 10, false, false, true, 3},
        {"backward layer on a boundary", 0.3, 10, 10, false, false, true, 2},
        {"before the start", -0.5, 10, 10, false, false, false, 0},
        {"no files", 1.0, 10, 0, false, false, false, 0},
        {"no rate", 1.0, 0, 10, false, false, false, 0},
    };
    for (const IndexCase& c : cases) {
        EXPECT_EQ(AVSource::imageSequenceIndex(c.seconds, c.rate, c.files, c.loop, c.reverse, c.backward), c.expected)
            << c.name;
    }
}

// Modes 0 to 2 run upwards and 3 to 5 mirror them downwards. Modes 1, 2, 4 and 5 start three
// frames behind the predicted frame, seen in their direction, so that frame is fourth in the list.
TEST(SourceManagerRules, PredictWindowsPerMode) {
    struct WindowCase {
        int mode;
        long long first;
        long long last;
        size_t count;
    };
    const WindowCase cases[] = {
        {0, 100, 119, 20}, {1, 97, 116, 20}, {2, 97, 106, 10},
        {3, 100, 81, 20},  {4, 103, 84, 20}, {5, 103, 94, 10},
    };
    for (const WindowCase& c : cases) {
        const std::vector<long long> frames =
            SourceManager::predictWindow(static_cast<JwAssetTimeSeekPredictMode>(c.mode), 100);
        // This has to stop the test on a wrong size, since front() and back() of an empty vector
        // are undefined.
        ASSERT_EQ(frames.size(), c.count) << "mode " << c.mode;
        EXPECT_EQ(frames.front(), c.first) << "mode " << c.mode;
        EXPECT_EQ(frames.back(), c.last) << "mode " << c.mode;
        // Together with both ends and the count, steps of one leave no room for gaps or turns:
        // going from 100 to 119 in 19 steps needs each to be +1.
        for (size_t i = 1; i < frames.size(); ++i) {
            EXPECT_EQ(std::llabs(frames[i] - frames[i - 1]), 1) << "mode " << c.mode;
        }
    }
    EXPECT_TRUE(SourceManager::predictWindow(kJwPredictNone, 100).empty());
    // A value just past the modes of the table gives no window instead of falling back to one of
    // them.
    EXPECT_TRUE(SourceManager::predictWindow(static_cast<JwAssetTimeSeekPredictMode>(6), 100).empty());
}

// The weight is 2^20 halved once per frame, the same on both sides: three frames away it is
// 1048576 / 8 = 131072. It reaches 1 at 20 frames and 0 from 21. The distance of 100 matters
// because C++ does not define a 64-bit shift by that much.
TEST(SourceManagerRules, WeightsHalvePerFrameOfDistance) {
    EXPECT_EQ(SourceManager::frameWeight(50, 50), 1048576);
    EXPECT_EQ(SourceManager::frameWeight(50, 51), 524288);
    EXPECT_EQ(SourceManager::frameWeight(50, 47), 131072);
    EXPECT_EQ(SourceManager::frameWeight(50, 70), 1);
    EXPECT_EQ(SourceManager::frameWeight(50, 30), 1);
    EXPECT_EQ(SourceManager::frameWeight(50, 71), 0);
    EXPECT_EQ(SourceManager::frameWeight(100, 0), 0);
}

TEST(SourceManagerRules, MicrosecondKeysAreTruncatedAndWide) {
    EXPECT_EQ(SourceManager::timeKey(1.5), 1500000);
    // 1499999.9 microseconds lose their fraction, so this time does not share a key with 1.5 s.
    EXPECT_EQ(SourceManager::timeKey(1.4999999), 1499999);
    EXPECT_EQ(SourceManager::timeKey(0.0), 0);
    EXPECT_EQ(SourceManager::timeKey(3.0), 3000000);
    // Past the 32-bit limit (2147.48 s) keys keep growing instead of wrapping.
    EXPECT_EQ(SourceManager::timeKey(3000.0), INT64_C(3000000000));
    // The two times lie on either side of the 32-bit limit; a wrapped key for 2200 s would be
    // negative and sort first.
    EXPECT_GT(SourceManager::timeKey(2200.0), SourceManager::timeKey(2100.0));
}

TEST(SourceManagerRules, FrameSizesAreWide) {
    // 50000 x 50000 x 4 does not fit 32 bits.
    EXPECT_EQ(QZPixelData::frameSize(50000, 50000, ColorFormatRGBA), INT64_C(10000000000));
    // Width times height alone, 2500000000, is already past the signed 32-bit limit, so the
    // widening must come before the first multiplication.
    EXPECT_EQ(QZPixelData::frameSize(50000, 50000, ColorFormatRGB), INT64_C(7500000000));
}

} // namespace
} // namespace Core
} // namespace Orvane
