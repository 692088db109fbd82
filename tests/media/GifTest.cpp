#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "MediaTestUtil.h"
#include "foundation/FrameKeeper.h"
#include "media/GifDecoder.h"
#include "media/GifSourceProvider.h"
#include "support/media/TestGif.h"

using namespace Orvane::Core;
using namespace Orvane::Test;

namespace {

const TestGifColor kRed{255, 0, 0};
const TestGifColor kGreen{0, 255, 0};
const TestGifColor kBlue{0, 0, 255};
const TestGifColor kOdd{10, 20, 30};

struct Pixel {
    uint8_t r, g, b, a;
    bool operator==(const Pixel& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

std::ostream& operator<<(std::ostream& os, const Pixel& p) {
    return os << "(" << int(p.r) << "," << int(p.g) << "," << int(p.b) << "," << int(p.a) << ")";
}

const Pixel kRedPx{255, 0, 0, 255};
const Pixel kGreenPx{0, 255, 0, 255};
const Pixel kBluePx{0, 0, 255, 255};
const Pixel kClear{0, 0, 0, 0};

// The current frame's pixels, top row first, R, G, B, A.
std::vector<Pixel> frame(GifSourceProvider& provider) {
    FrameData data(provider.getCurrentFrameData());
    std::vector<Pixel> out;
    if (!data) {
        return out;
    }
    const int count = provider.getMetadata().mWidth * provider.getMetadata().mHeight;
    out.resize(static_cast<size_t>(count));
    std::memcpy(out.data(), data.get(), out.size() * 4);
    return out;
}

std::string writeGif(const std::string& name, const TestGifParams& params) {
    const std::string path = mediaPath(name);
    EXPECT_TRUE(writeTestGif(path, params)) << name;
    return path;
}

// Frames of full-screen colours with the given delays (hundredths).
TestGifParams timedGif(const std::vector<int>& delays, int loopCount) {
    TestGifParams params;
    params.width = 2;
    params.height = 2;
    params.globalColors = {kRed, kGreen, kBlue, kOdd};
    params.loopCount = loopCount;
    for (size_t i = 0; i < delays.size(); ++i) {
        TestGifFrame f;
        f.delayCs = delays[i];
        f.fill = static_cast<int>(i % 4);
        params.frames.push_back(f);
    }
    return params;
}

int frameAt(GifSourceProvider& provider, long long ms) {
    provider.seekToMicroseconds(ms * 1000);
    return provider.getTimeMap().empty() ? -1 : [&] {
        // The frame drawn is identified by its fill colour (index i % 4).
        const Pixel p = frame(provider).at(0);
        if (p == kRedPx) return 0;
        if (p == kGreenPx) return 1;
        if (p == kBluePx) return 2;
        return 3;
    }();
}

} // namespace

TEST(GifSourceProvider, TimeMapPlayCountAndMetadata) {
    struct Case {
        const char* name;
        std::vector<int> delays;
        int loopCount;
        std::map<uint64_t, int> timeMap;
        uint32_t plays;
        double duration;
    };
    const Case cases[] = {
        {"noloop.gif", {10, 10, 10}, -1, {{0, 0}, {100, 1}, {200, 2}}, 1, 0.3},
        {"loop0.gif", {10, 10, 10}, 0, {{0, 0}, {100, 1}, {200, 2}}, 1, 0.3},
        {"loop2.gif", {10, 10, 10}, 2, {{0, 0}, {100, 1}, {200, 2}}, 3, 0.9},
        {"zerodelay.gif", {0, 20}, -1, {{0, 0}, {100, 1}}, 1, 0.3},
        {"single.gif", {50}, -1, {{0, 0}}, 1, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GifSourceProvider provider(writeGif(c.name, timedGif(c.delays, c.loopCount)), true);
        ASSERT_TRUE(provider.isValid());
        EXPECT_EQ(provider.getTimeMap(), c.timeMap);
        VideoSourceMetadata m = provider.getMetadata();
        EXPECT_EQ(m.mColorFormat, ColorFormatRGBA);
        EXPECT_FALSE(provider.ownTexture());
        EXPECT_EQ(m.mWidth, 2);
        EXPECT_EQ(m.mFrameCount, static_cast<int64_t>(c.delays.size() * c.plays));
        EXPECT_NEAR(m.mDuration, c.duration, 1e-9);
        EXPECT_NEAR(m.mFrameRate, m.mFrameCount / c.duration, 1e-9);
    }
}

TEST(GifSourceProvider, FrameShownAtATime) {
    GifSourceProvider once(writeGif("times.gif", timedGif({10, 10, 10}, -1)), true);
    EXPECT_EQ(once.getCurrentFrameData(), nullptr) << "nothing drawn yet";
    const struct {
        long long ms;
        int frame;
    } single[] = {{0, 0}, {99, 0}, {100, 1}, {101, 1}, {200, 2}, {250, 2}, {300, 2}, {5000, 2}, {-40, 0}};
    for (const auto& c : single) {
        EXPECT_EQ(frameAt(once, c.ms), c.frame) << c.ms;
    }
    GifSourceProvider thrice(writeGif("times3.gif", timedGif({10, 10, 10}, 2)), true);
    EXPECT_EQ(frameAt(thrice, 350), 0) << "the frame of 50 ms";
    EXPECT_EQ(frameAt(thrice, 450), 1);
    EXPECT_EQ(frameAt(thrice, 900), 2) << "the end shows the last frame";
    EXPECT_NEAR(thrice.getCurrentTimeStamp().seconds(), 0.2, 1e-9);
    // Through the provider interface, in seconds.
    EXPECT_TRUE(thrice.readFrame(nullptr, TimeUnit(0.15, 30.0)));
    EXPECT_NEAR(thrice.getCurrentTimeStamp().seconds(), 0.1, 1e-9);
    EXPECT_FALSE(thrice.readFrame(nullptr, TimeUnit(0.18, 30.0))) << "same frame: nothing new";
}

TEST(GifSourceProvider, FrameByIndex) {
    GifSourceProvider provider(writeGif("index.gif", timedGif({10, 10, 10}, 1)), true);
    EXPECT_TRUE(provider.readNextFrame(nullptr));
    EXPECT_EQ(frame(provider).at(0), kRedPx);
    EXPECT_TRUE(provider.readNextFrame(nullptr));
    EXPECT_EQ(frame(provider).at(0), kGreenPx);
    // Past the last frame of all plays: the last frame; again: nothing new.
    EXPECT_TRUE(provider.readNextFrame(int64_t{100}));
    EXPECT_EQ(frame(provider).at(0), kBluePx);
    EXPECT_FALSE(provider.readNextFrame(int64_t{100}));
    // Index 4 is frame 1 of the second play.
    EXPECT_TRUE(provider.readNextFrame(int64_t{4}));
    EXPECT_EQ(frame(provider).at(0), kGreenPx);
}

TEST(GifDecoder, ColoursTransparencyAndByteOrder) {
    // Byte order R, G, B, A of an opaque table entry.
    TestGifParams oddParams = timedGif({10}, -1);
    oddParams.frames[0].fill = 3;
    GifSourceProvider oddColour(writeGif("oddcolour.gif", oddParams), true);
    ASSERT_TRUE(oddColour.readNextFrame(int64_t{0}));
    FrameData bytes(oddColour.getCurrentFrameData());
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes.get()[0], 10);
    EXPECT_EQ(bytes.get()[1], 20);
    EXPECT_EQ(bytes.get()[2], 30);
    EXPECT_EQ(bytes.get()[3], 255);

    // A transparent first frame leaves the canvas clear where it is
    // transparent (no background colour then).
    TestGifParams params;
    params.width = 2;
    params.height = 1;
    params.globalColors = {kRed, kGreen};
    params.backgroundIndex = 1;
    TestGifFrame f;
    f.transparent = 0;
    f.indices = {0, 1};
    params.frames = {f};
    GifSourceProvider clear(writeGif("transparent.gif", params), true);
    ASSERT_TRUE(clear.readNextFrame(int64_t{0}));
    EXPECT_EQ(frame(clear), (std::vector<Pixel>{kClear, kGreenPx}));

    // Without transparency the background colour fills the canvas first.
    TestGifParams bg = params;
    bg.width = 3;
    bg.frames[0].transparent = -1;
    bg.frames[0].width = 1;
    bg.frames[0].height = 1;
    bg.frames[0].indices = {0};
    GifDecoder decoder(writeGif("background.gif", bg), true);
    EXPECT_EQ(decoder.getBackgroundColor(), 0xFF00FF00u);
}

TEST(GifDecoder, DisposalModes) {
    // Screen 4 x 4: frame 0 red everywhere, frame 1 a green 2 x 2 square at
    // (1, 1), frame 2 one blue pixel at (3, 3).
    auto build = [](int disposal0, int disposal1) {
        TestGifParams params;
        params.globalColors = {kRed, kGreen, kBlue, kOdd};
        TestGifFrame f0;
        f0.fill = 0;
        f0.disposal = disposal0;
        TestGifFrame f1;
        f1.left = 1;
        f1.top = 1;
        f1.width = 2;
        f1.height = 2;
        f1.fill = 1;
        f1.disposal = disposal1;
        TestGifFrame f2;
        f2.left = 3;
        f2.top = 3;
        f2.width = 1;
        f2.height = 1;
        f2.fill = 2;
        params.frames = {f0, f1, f2};
        return params;
    };
    auto at = [](const std::vector<Pixel>& p, int x, int y) { return p.at(static_cast<size_t>(y * 4 + x)); };

    // Disposal 2 clears only frame 1's rectangle.
    GifSourceProvider cleared(writeGif("dispose2.gif", build(1, 2)), true);
    ASSERT_TRUE(cleared.readNextFrame(int64_t{1}));
    EXPECT_EQ(at(frame(cleared), 1, 1), kGreenPx);
    ASSERT_TRUE(cleared.readNextFrame(int64_t{2}));
    std::vector<Pixel> p = frame(cleared);
    EXPECT_EQ(at(p, 1, 1), kClear);
    EXPECT_EQ(at(p, 2, 2), kClear);
    EXPECT_EQ(at(p, 0, 0), kRedPx);
    EXPECT_EQ(at(p, 3, 1), kRedPx);
    EXPECT_EQ(at(p, 3, 3), kBluePx);

    // Disposal 3 restores the canvas saved after frame 0, whether frame 2 is
    // reached step by step or drawn from scratch.
    const std::string path = writeGif("dispose3.gif", build(1, 3));
    GifDecoder decoder(path, true);
    EXPECT_TRUE(decoder.getPreservedFrame(0));
    EXPECT_EQ(decoder.getRestoringFrame(1), 0);
    GifSourceProvider stepped(path, true);
    ASSERT_TRUE(stepped.readNextFrame(int64_t{0}));
    ASSERT_TRUE(stepped.readNextFrame(int64_t{1}));
    EXPECT_EQ(at(frame(stepped), 1, 1), kGreenPx);
    ASSERT_TRUE(stepped.readNextFrame(int64_t{2}));
    GifSourceProvider direct(path, true);
    ASSERT_TRUE(direct.readNextFrame(int64_t{2}));
    p = frame(direct);
    EXPECT_EQ(p, frame(stepped));
    EXPECT_EQ(at(p, 1, 1), kRedPx);
    EXPECT_EQ(at(p, 2, 2), kRedPx);
    EXPECT_EQ(at(p, 3, 3), kBluePx);
    // Backwards redraws from the first frame.
    ASSERT_TRUE(stepped.readNextFrame(int64_t{1}));
    EXPECT_EQ(at(frame(stepped), 1, 1), kGreenPx);
}

TEST(GifDecoder, FramesReachingOutsideTheScreenAreClipped) {
    // Laid out on 6 x 6, declared 4 x 4: frame 1 reaches 2 pixels past the
    // right and bottom edges, frame 2 starts outside the screen.
    TestGifParams params;
    params.width = 6;
    params.height = 6;
    params.declaredWidth = 4;
    params.declaredHeight = 4;
    params.globalColors = {kRed, kGreen, kBlue, kOdd};
    TestGifFrame f0;
    f0.width = 4;
    f0.height = 4;
    f0.fill = 0;
    TestGifFrame f1;
    f1.left = 2;
    f1.top = 2;
    f1.width = 4;
    f1.height = 4;
    f1.fill = 1;
    f1.disposal = 2;
    TestGifFrame f2;
    f2.left = 5;
    f2.top = 1;
    f2.width = 1;
    f2.height = 1;
    f2.fill = 2;
    params.frames = {f0, f1, f2};
    GifSourceProvider provider(writeGif("outside.gif", params), true);
    ASSERT_TRUE(provider.isValid());
    EXPECT_EQ(provider.getMetadata().mWidth, 4);
    ASSERT_TRUE(provider.readNextFrame(int64_t{1}));
    std::vector<Pixel> p = frame(provider);
    EXPECT_EQ(p.at(3 * 4 + 3), kGreenPx);
    EXPECT_EQ(p.at(1 * 4 + 1), kRedPx);
    ASSERT_TRUE(provider.readNextFrame(int64_t{2}));
    p = frame(provider);
    EXPECT_EQ(p.at(3 * 4 + 3), kClear) << "frame 1's clipped rectangle cleared";
    EXPECT_EQ(p.at(0), kRedPx);
}

TEST(GifDecoder, HugeOrEmptyGifsAreInvalid) {
    TestGifParams huge = timedGif({10}, -1);
    huge.declaredWidth = 65535;
    huge.declaredHeight = 65535;
    TestGifParams wide = timedGif({10}, -1);
    wide.declaredWidth = 20000;
    wide.declaredHeight = 2;
    TestGifParams empty = timedGif({}, -1);
    const std::string hugePath = writeGif("huge.gif", huge);
    const std::string widePath = writeGif("wide.gif", wide);
    const std::string emptyPath = writeGif("empty.gif", empty);

    // A frame descriptor asking for 20000 x 20000 pixels in a small screen.
    TestGifParams bigFrame = timedGif({10}, -1);
    bigFrame.frames[0].left = 0x0101;
    bigFrame.width = 0x0102;
    bigFrame.frames[0].width = 1;
    bigFrame.frames[0].height = 1;
    const std::string bigFramePath = writeGif("bigframe.gif", bigFrame);
    std::string bytes = readFileBytes(bigFramePath);
    const std::string descriptor("\x2C\x01\x01\x00\x00\x01\x00\x01\x00", 9);
    const size_t at = bytes.find(descriptor);
    ASSERT_NE(at, std::string::npos);
    bytes[at + 5] = '\x20';
    bytes[at + 6] = '\x4E';
    bytes[at + 7] = '\x20';
    bytes[at + 8] = '\x4E';
    ASSERT_TRUE(writeFileBytes(bigFramePath, bytes.data(), bytes.size()));

    for (const std::string& path : {hugePath, widePath, bigFramePath}) {
        SCOPED_TRACE(path);
        LogCapture log;
        GifSourceProvider provider(path, true);
        EXPECT_FALSE(provider.isValid());
        EXPECT_FALSE(provider.readFrame(nullptr, TimeUnit(0.0, 30.0)));
        EXPECT_EQ(provider.getCurrentFrameData(), nullptr);
        EXPECT_NE(log.stop().find("Gif load failed"), std::string::npos);
    }
    for (const std::string& path : {hugePath, widePath}) {
        LogCapture log;
        EXPECT_FALSE(GifSourceProvider(path, false).isValid()) << path;
    }
    {
        LogCapture log;
        GifSourceProvider provider(emptyPath, true);
        EXPECT_FALSE(provider.isValid());
        EXPECT_FALSE(provider.readNextFrame(nullptr));
        // giflib itself refuses a file without images.
        const std::string text = log.stop();
        EXPECT_TRUE(text.find("Gif slurp failed") != std::string::npos ||
                    text.find("Gif has no frames") != std::string::npos)
            << text;
    }
    // The header alone is fine: only the size is asked for.
    GifSourceProvider header(emptyPath, false);
    EXPECT_TRUE(header.isValid());
    EXPECT_EQ(header.getMetadata().mWidth, 2);
    EXPECT_FALSE(header.readNextFrame(nullptr));
    EXPECT_EQ(header.getCurrentFrameData(), nullptr);
}

// Each frame stays decoded while the file is open, so frames that are each
// within the size limits are refused together once their pixels pass the
// decoded limit; the descriptors tell, before any frame is decoded.
TEST(GifDecoder, FramesPastTheDecodedLimitTogetherAreRefused) {
    const int64_t side = 16384; // one frame of kMaxPixels
    ASSERT_EQ(side * side, GifDecoder::kMaxPixels);
    TestGifParams params = timedGif({10, 10, 10}, -1);
    for (TestGifFrame& f : params.frames) {
        f.width = 1;
        f.height = 1;
    }
    const std::string path = writeGif("many-large-frames.gif", params);
    std::string bytes = readFileBytes(path);
    const std::string descriptor("\x2C\x00\x00\x00\x00\x01\x00\x01\x00", 9);
    int patched = 0;
    for (size_t at = bytes.find(descriptor); at != std::string::npos; at = bytes.find(descriptor, at + 1)) {
        bytes[at + 5] = '\x00'; // width and height 0x4000
        bytes[at + 6] = '\x40';
        bytes[at + 7] = '\x00';
        bytes[at + 8] = '\x40';
        ++patched;
    }
    ASSERT_EQ(patched, 3);
    ASSERT_TRUE(writeFileBytes(path, bytes.data(), bytes.size()));
    ASSERT_GT(3 * side * side, GifDecoder::kMaxDecodedBytes);

    LogCapture log;
    GifSourceProvider provider(path, true);
    EXPECT_FALSE(provider.isValid());
    const std::string text = log.stop();
    EXPECT_NE(
        text.find("Gif load failed: frames 1 to 3 decode to 805306368 bytes, past the limit of 512 MiB"),
        std::string::npos)
        << text;
    EXPECT_EQ(text.find("Gif load failed"), text.rfind("Gif load failed")) << "one line: " << text;
}

TEST(GifSourceProvider, LongGifsAndLargeLoopCounts) {
    // Five frames of 655.35 s: times past 2^31 microseconds.
    GifSourceProvider provider(writeGif("long.gif", timedGif({65535, 65535, 65535, 65535, 65535}, -1)), true);
    EXPECT_NEAR(provider.getMetadata().mDuration, 3276.75, 1e-6);
    EXPECT_TRUE(provider.readFrame(nullptr, TimeUnit(3000.0, 30.0)));
    EXPECT_NEAR(provider.getCurrentTimeStamp().seconds(), 2621.4, 1e-6);
    EXPECT_EQ(frame(provider).at(0), kRedPx) << "frame 4 has fill 0";

    GifSourceProvider looped(writeGif("loopmax.gif", timedGif({10, 10}, 65535)), true);
    EXPECT_EQ(looped.getMetadata().mFrameCount, 2LL * 65536);
    EXPECT_NEAR(looped.getMetadata().mDuration, 0.2 * 65536, 1e-6);
    EXPECT_EQ(frameAt(looped, 1000LL * 13107 + 150), 1);
}

// A GIF's canvas is as large as its screen whatever its frames cover: a file
// of a few dozen bytes can ask for 16384 x 16384, 1 GiB of canvas. Played for
// an output, the canvas is held to the declared-size budget of that output,
// before any is made.
TEST(GifSourceProvider, ACanvasPastTheOutputsBudgetIsRefused) {
    const struct {
        int width, height;
        bool fits;
    } cases[] = {{16384, 16384, false}, {4097, 4096, false}, {4096, 4096, true}, {2, 2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        TestGifParams params = timedGif({10}, -1);
        params.declaredWidth = c.width;
        params.declaredHeight = c.height;
        GifSourceProvider gif(writeGif("canvas.gif", params), true);
        ASSERT_TRUE(gif.isValid());
        LogCapture log;
        EXPECT_EQ(gif.canvasFitsOutput(64, 64), c.fits);
        const std::string logged = log.stop();
        EXPECT_EQ(gif.isValid(), c.fits);
        if (c.fits) {
            EXPECT_EQ(logged, "");
            continue;
        }
        EXPECT_NE(logged.find("canvas " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                              " refused, " + std::to_string(int64_t{c.width} * c.height) +
                              " pixels is past the budget of 16777216 for a 64x64 output"),
                  std::string::npos)
            << logged;
        EXPECT_FALSE(gif.readNextFrame(int64_t{0}));
        EXPECT_EQ(gif.getCurrentFrameData(), nullptr);
    }
}

namespace {

// A square frame of one colour index at (left, top).
TestGifFrame squareFrame(int left, int top, int side, int fill, int disposal, int transparent = -1) {
    TestGifFrame f;
    f.left = left;
    f.top = top;
    f.width = side;
    f.height = side;
    f.fill = fill;
    f.disposal = disposal;
    f.transparent = transparent;
    return f;
}

// 4 x 4: frame 0 red (kept), frame 1 one green pixel (cleared), frame 2 a
// blue square (restored to frame 0's canvas), frame 3 one pixel of kOdd.
TestGifParams restoreBoxGif() {
    TestGifParams params;
    params.globalColors = {kRed, kGreen, kBlue, kOdd};
    params.frames = {squareFrame(0, 0, 4, 0, 1), squareFrame(0, 0, 1, 1, 2), squareFrame(2, 2, 2, 2, 3), squareFrame(3, 0, 1, 3, 0)};
    return params;
}

} // namespace

// Frame 3 restores the canvas saved after frame 0 where frames 1 and 2 (both
// cleared again) drew: a restore that put back only frame 2's rectangle
// would leave frame 1's pixel cleared.
TEST(GifDecoder, ARestoreCoversEveryFrameSinceTheSave) {
    const std::string path = writeGif("restore-box.gif", restoreBoxGif());
    GifSourceProvider stepped(path, true);
    for (int64_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(stepped.readNextFrame(i));
    }
    EXPECT_EQ(frame(stepped).at(2 * 4 + 2), kBluePx);
    ASSERT_TRUE(stepped.readNextFrame(int64_t{3}));
    const std::vector<Pixel> p = frame(stepped);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const Pixel expected = x == 3 && y == 0 ? Pixel{10, 20, 30, 255} : kRedPx;
            EXPECT_EQ(p.at(static_cast<size_t>(y * 4 + x)), expected) << x << "," << y;
        }
    }
    GifSourceProvider direct(path, true);
    ASSERT_TRUE(direct.readNextFrame(int64_t{3}));
    EXPECT_EQ(frame(direct), p);
}

// A GIF's decoded file and canvas are kept by the job's keeper. Let go
// between frames, or between a read and the copy of its frame, the frame is
// drawn again from the first one: every disposal (keep, clear, restore)
// applies as in playing order, whatever frame comes next.
TEST(GifSourceProvider, AGifLetGoIsDecodedAgainTheSame) {
    const std::string path = writeGif("kept.gif", restoreBoxGif());
    std::vector<std::vector<Pixel>> expected;
    GifSourceProvider reference(path, true);
    for (int64_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(reference.readNextFrame(i));
        expected.push_back(frame(reference));
    }
    // Room for nothing between frames: each frame's end lets the GIF go.
    FrameKeeper keeper(1);
    GifSourceProvider kept(path, true);
    kept.setFrameKeeper(&keeper);
    for (int64_t i : {0, 1, 2, 3, 2, 0, 3}) {
        {
            FrameKeeper::FrameScope scope(&keeper);
            ASSERT_TRUE(kept.readNextFrame(i)) << i;
            EXPECT_GT(keeper.heldBytes(), 0);
            EXPECT_EQ(frame(kept), expected[static_cast<size_t>(i)]) << "frame " << i;
        }
        EXPECT_FALSE(kept.isDecoded()) << i;
        EXPECT_EQ(keeper.heldBytes(), 0);
    }
    EXPECT_EQ(keeper.letGoCount(), 7u);
    // Let go after the read, before its frame is copied.
    ASSERT_TRUE(kept.readNextFrame(int64_t{3}));
    keeper.setBudget(0);
    EXPECT_FALSE(kept.isDecoded());
    EXPECT_EQ(frame(kept), expected[3]);
}

namespace {

// 4 x 4 frames that the one drawn from nothing must start before: a
// partial frame over a full one, a full opaque frame (a start), a partial
// transparent one, a restore reaching back past the next full frame, a full
// frame cleared again, and partial frames after it.
TestGifParams startsGif() {
    TestGifParams params;
    params.globalColors = {kRed, kGreen, kBlue, kOdd};
    params.frames = {squareFrame(0, 0, 4, 0, 1, -1), squareFrame(1, 1, 2, 1, 1, -1), squareFrame(0, 0, 4, 2, 1, -1),
                     squareFrame(0, 0, 2, 3, 1, 2),  squareFrame(2, 2, 2, 0, 1, -1), squareFrame(0, 0, 4, 1, 3, -1),
                     squareFrame(1, 0, 2, 3, 1, -1), squareFrame(0, 0, 4, 3, 2, -1), squareFrame(3, 3, 1, 1, 1, -1),
                     squareFrame(0, 2, 2, 2, 0, -1)};
    return params;
}

} // namespace

// Frames are decoded from the file when drawn, and a frame drawn from
// nothing starts at the last full opaque frame before it that no restore
// reaches past: every frame drawn so, in any order, is the frame played in
// order, and the same as with every frame kept decoded.
TEST(GifSourceProvider, AFrameDrawnFromNothingIsTheFramePlayedInOrder) {
    const std::string path = writeGif("starts.gif", startsGif());
    FrameKeeper keeper(1 << 20);
    GifSourceProvider stepped(path, true);
    stepped.setFrameKeeper(&keeper);
    GifDecoder whole(path, true);
    std::vector<uint32_t> canvas(16, 0);
    std::vector<std::vector<Pixel>> expected;
    for (int64_t i = 0; i < 10; ++i) {
        ASSERT_TRUE(stepped.readNextFrame(i));
        expected.push_back(frame(stepped));
        whole.drawFrame(static_cast<int>(i), canvas.data(), static_cast<int>(i) - 1);
        EXPECT_EQ(std::memcmp(canvas.data(), expected.back().data(), 64), 0) << "frame " << i;
        // The canvas, one frame's indices and at most one saved canvas; not
        // every frame decoded (10 x 16 bytes).
        EXPECT_LE(keeper.heldBytes(), 64 + 16 + 64) << "frame " << i;
    }
    for (int i = 0; i < 10; ++i) {
        GifSourceProvider direct(path, true);
        ASSERT_TRUE(direct.readNextFrame(static_cast<int64_t>(i)));
        EXPECT_EQ(frame(direct), expected[static_cast<size_t>(i)]) << "frame " << i;
    }
    for (int64_t i : {3, 9, 8, 5, 6, 2, 7, 0, 4}) {
        ASSERT_TRUE(stepped.readNextFrame(i));
        EXPECT_EQ(frame(stepped), expected[static_cast<size_t>(i)]) << "frame " << i;
    }
}

// A file changed after it was opened draws no frame of another file: the
// frame that cannot be read again is left out with a line, and nothing
// breaks.
TEST(GifSourceProvider, AFileChangedAfterOpeningIsNotMisread) {
    const std::string path = writeGif("changed.gif", startsGif());
    GifSourceProvider provider(path, true);
    ASSERT_TRUE(provider.readNextFrame(int64_t{0}));
    ASSERT_TRUE(writeTestGif(path, timedGif({10, 10}, -1)));
    EXPECT_TRUE(provider.readNextFrame(int64_t{2}));
    EXPECT_EQ(frame(provider).size(), 16u);
    ASSERT_TRUE(writeFileBytes(path, "GIF89a", 6));
    EXPECT_TRUE(provider.readNextFrame(int64_t{5}));
    EXPECT_EQ(frame(provider).size(), 16u);
}
