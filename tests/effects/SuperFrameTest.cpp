#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <memory>
#include <string>

#include "composition/tree/RenderComp.h"
#include "effects/EffectTestUtil.h"
#include "effects/LayerSceneFixture.h"
#include "effects/SuperFrame.h"
#include "support/media/TestImage.h"

using namespace Orvane::Core;
using Orvane::Test::Image;
using Orvane::Test::Rgba8;

namespace {

const Rgba8 kRed(255, 0, 0, 255);
const Rgba8 kGreen(0, 255, 0, 255);
const Rgba8 kCyan(0, 255, 255, 255);
const Rgba8 kMagenta(255, 0, 255, 255);
const Rgba8 kBlue(0, 0, 255, 255);

// 48 x 48: 8 px corners red, edges green, centre cyan left, magenta right.
Rgba8 framePixel(int x, int y) {
    const bool edgeX = x < 8 || x >= 40;
    const bool edgeY = y < 8 || y >= 40;
    if (edgeX && edgeY) {
        return kRed;
    }
    if (edgeX || edgeY) {
        return kGreen;
    }
    return x < 24 ? kCyan : kMagenta;
}

std::string inlineData(int frameMode, const std::string& frame, const std::string& content, int margin,
                       int contentMode, int order) {
    const std::string m = std::to_string(margin);
    return "[" + std::to_string(frameMode) + ",\"" + frame + "\",\"" + content + "\"," + m + "," + m + "," + m +
           "," + m + "," + std::to_string(contentMode) + ",0,0,0,0," + std::to_string(order) + "]";
}

} // namespace

class SuperFrameScene : public EffectTest::LayerSceneFixture {
protected:
    // The framed layer "area" (transparent solid of w x h) above the frame
    // picture and a blue content solid of cw x ch.
    Image framed(int w, int h, const std::string& data, int cw = 100, int ch = 50) {
        std::filesystem::create_directories(mDir.file("assets"));
        Orvane::Test::writeTestImage(mDir.file("assets/frame.png"), Orvane::Test::TestImageFormat::PNG32, 48, 48,
                                     framePixel);
        const std::string effects = R"([{"name":"JW_Super_Frame","data":)" + data + "}]";
        EXPECT_TRUE(load(w, h,
                         "[" + layer("area", "clear", effects) + "," + layer("frame", "picture") + "," +
                             layer("content", "blue") + "]",
                         "[" + solid("clear", "#00000000", w, h) + "," + solid("blue", "#FF0000FF", cw, ch) +
                             R"(,{"key":"picture","type":1,"name":"frame.png","size":[48,48]}])"));
        return effectOutput("area");
    }

    SuperFrame* effect() { return static_cast<SuperFrame*>(mPlayer->layer("area")->getEffectByIndex(0)); }
};

TEST_F(SuperFrameScene, StretchedFrame) {
    const Image out = framed(100, 60, inlineData(3, "frame", "", 8, 1, 1));
    ASSERT_EQ(out.width(), 100);
    const struct {
        int x, y;
        Rgba8 colour;
    } probes[] = {{1, 1, kRed},    {6, 6, kRed},    {98, 1, kRed},   {93, 53, kRed},   {1, 58, kRed},
                  {50, 3, kGreen}, {3, 30, kGreen}, {96, 30, kGreen}, {50, 56, kGreen}, {10, 30, kCyan},
                  {45, 30, kCyan}, {55, 30, kMagenta}, {90, 10, kMagenta}};
    for (const auto& p : probes) {
        EXPECT_LE(out.at(p.x, p.y).maxDifference(p.colour), 2) << p.x << "," << p.y << " " << out.at(p.x, p.y);
    }
    EXPECT_EQ(effect()->getContentLayerId(), "");
    EXPECT_TRUE(effect()->isValid());
    EXPECT_FALSE(effect()->hasAnimation());
}

// A middle span of 2.5 centre widths: two whole tiles and one showing only
// the left (cyan) half of the centre.
TEST_F(SuperFrameScene, TiledFrames) {
    const struct {
        int mode;
        int x;
        int y;
        Rgba8 colour;
    } probes[] = {
        {6, 12, 12, kCyan}, {6, 30, 12, kMagenta}, {6, 45, 12, kCyan}, {6, 60, 12, kMagenta}, {6, 76, 12, kCyan},
        {6, 86, 12, kCyan}, {6, 12, 44, kCyan},    {6, 30, 44, kMagenta},
        // One row of tiles stretched over the middle height.
        {4, 86, 40, kCyan}, {4, 60, 60, kMagenta},
        // One column of tiles stretched over the middle width.
        {5, 30, 30, kCyan}, {5, 70, 30, kMagenta}, {5, 70, 70, kMagenta},
    };
    for (int mode : {6, 4, 5}) {
        const Image out = framed(96, 96, inlineData(mode, "frame", "", 8, 1, 1));
        ASSERT_EQ(out.width(), 96);
        EXPECT_LE(out.at(2, 2).maxDifference(kRed), 2) << mode;
        EXPECT_LE(out.at(93, 93).maxDifference(kRed), 2) << mode;
        for (const auto& p : probes) {
            if (p.mode == mode) {
                EXPECT_LE(out.at(p.x, p.y).maxDifference(p.colour), 2)
                    << mode << ": " << p.x << "," << p.y << " " << out.at(p.x, p.y);
            }
        }
    }
}

TEST_F(SuperFrameScene, FitHugsTheContent) {
    // Opening 300 x 300 inside 8 px margins: content 300 x 150 at y = 75 + 8.
    const Image out = framed(316, 316, inlineData(3, "frame", "content", 8, 2, 1));
    ASSERT_EQ(out.width(), 316);
    EXPECT_LE(out.at(158, 158).maxDifference(kBlue), 2);
    EXPECT_LE(out.at(10, 85).maxDifference(kBlue), 2);
    EXPECT_LE(out.at(158, 78).maxDifference(kGreen), 2);   // top edge above the content
    EXPECT_LE(out.at(158, 237).maxDifference(kGreen), 2);  // bottom edge below it
    EXPECT_LE(out.at(3, 78).maxDifference(kRed), 2);       // top-left corner at y = 75
    EXPECT_EQ(out.at(158, 60).a, 0);
    EXPECT_EQ(out.at(158, 260).a, 0);
    EXPECT_EQ(effect()->getContentLayerId(), "content");
}

TEST_F(SuperFrameScene, OrderAndContentModes) {
    // Order 1: content over the frame; 2: frame over content; 0: nothing.
    EXPECT_LE(framed(100, 60, inlineData(3, "frame", "content", 8, 1, 1)).at(50, 30).maxDifference(kBlue), 2);
    EXPECT_LE(framed(100, 60, inlineData(3, "frame", "content", 8, 3, 2)).at(20, 30).maxDifference(kCyan), 2);
    const Image none = framed(100, 60, inlineData(3, "frame", "content", 8, 1, 0));
    EXPECT_EQ(none.at(3, 3).a, 0);
    EXPECT_EQ(none.at(50, 30).a, 0);
    // Another content mode draws the frame only.
    const Image frameOnly = framed(100, 60, inlineData(3, "frame", "content", 8, 7, 1));
    EXPECT_LE(frameOnly.at(20, 30).maxDifference(kCyan), 2);
}

TEST_F(SuperFrameScene, OwnLayerShowsTheInput) {
    const Image out = framed(100, 60, inlineData(3, "area", "content", 0, 3, 2));
    // The own (transparent) picture as frame over the stretched content.
    EXPECT_LE(out.at(50, 30).maxDifference(kBlue), 2);
}

TEST_F(SuperFrameScene, MissingLayersAndBadData) {
    const Image out = framed(100, 60, inlineData(3, "nothing", "nobody", 8, 1, 1));
    EXPECT_FALSE(effect()->isValid());
    // Short arrays and other kinds load nothing; ids that are not text stay
    // empty while the numbers are read.
    const struct {
        const char* data;
        int margin;
    } cases[] = {{"[3, \"frame\", \"content\", 8]", 0},
                 {"[3, 5, 6, 8, 8, 8, 8, 1, 0, 0, 0, 0, 1]", 8},
                 {"[\"x\", \"frame\", \"content\", \"a\", 8, 8, 8, 1, 0, 0, 0, 0, 1]", 0},
                 {"7", 0},
                 {"\"missing.json\"", 0}};
    for (const auto& c : cases) {
        framed(100, 60, c.data);
        EXPECT_EQ(effect()->current().mMargin[0], c.margin) << c.data;
        EXPECT_FALSE(effect()->hasAnimation()) << c.data;
    }
    EXPECT_EQ(effect()->frameLayerId(), "");
    // An effect naming no layer leaves the chain: it drew nothing.
    EXPECT_TRUE(out.width() == 0 || out.at(50, 30).a == 0);
}

TEST_F(SuperFrameScene, DataFileLists) {
    std::filesystem::create_directories(mDir.file("datas"));
    Orvane::Test::writeFileText(mDir.file("datas/frame.json"),
                                R"({"frame_id":"frame","content_id":"content","c_order":{"index":10,"value":[1,2,0]},)"
                                R"("margin":{"index":0,"value":[[8,8,8,8],"x",[4]]},"f_scale_t":"bad"})");
    framed(100, 60, "\"frame.json\"");
    SuperFrame* frame = effect();
    EXPECT_TRUE(frame->hasAnimation());
    EXPECT_EQ(frame->getContentLayerId(), "content");
    const struct {
        long long frame;
        int order;
        int margin;
    } cases[] = {{0, 1, 8}, {10, 1, 4}, {11, 2, 4}, {12, 0, 4}, {40, 0, 4}};
    for (const auto& c : cases) {
        frame->prepareForFrame(TimeUnit(c.frame, 25.0));
        EXPECT_EQ(frame->current().mContentOrder, c.order) << c.frame;
        EXPECT_EQ(frame->current().mMargin[0], c.margin) << c.frame;
        EXPECT_EQ(frame->current().mMargin[1], c.frame == 0 ? 8 : 0) << c.frame;
    }
    // A list of the wrong type keeps its default value 1.
    EXPECT_EQ(frame->current().mFrameScaleMode, 1);
}

// Margins and insets of a data file beyond 32 bits are held at its ends (they
// once turned negative on the way back from float) and the fitted content's
// edges, a margin plus an inset, do not overflow.
TEST_F(SuperFrameScene, DataFileMarginsBeyondThirtyTwoBits) {
    std::filesystem::create_directories(mDir.file("datas"));
    Orvane::Test::writeFileText(mDir.file("datas/frame.json"),
                                R"({"frame_id":"frame","content_id":"content","c_scale_t":{"index":0,"value":[2]},)"
                                R"("margin":{"index":0,"value":[[1e30,-1e30,1e300,-1e300]]},)"
                                R"("c_inset":{"index":0,"value":[[1e30,1e30,-1e30,-1e30]]}})");
    framed(100, 60, "\"frame.json\"");
    const int32_t top = std::numeric_limits<int32_t>::max();
    const int32_t bottom = std::numeric_limits<int32_t>::min();
    const int32_t margin[4] = {top, bottom, top, bottom};
    const int32_t inset[4] = {top, top, bottom, bottom};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(effect()->current().mMargin[i], margin[i]) << i;
        EXPECT_EQ(effect()->current().mInset[i], inset[i]) << i;
    }
}

// A list that starts before frame 0 is already under way there; its start
// once wrapped to about 4e9, so the first value held for ever.
TEST_F(SuperFrameScene, ListsStartingBeforeFrameZero) {
    std::filesystem::create_directories(mDir.file("datas"));
    Orvane::Test::writeFileText(mDir.file("datas/frame.json"),
                                R"({"frame_id":"frame","c_order":{"index":-2,"value":[1,2,0,1]},)"
                                R"("c_scale_t":{"index":2.9,"value":[1,2]}})");
    framed(100, 60, "\"frame.json\"");
    SuperFrame* frame = effect();
    const struct {
        long long frame;
        int order;
        int contentMode;
    } cases[] = {{0, 0, 1}, {1, 1, 1}, {2, 1, 1}, {3, 1, 2}, {40, 1, 2}};
    for (const auto& c : cases) {
        frame->prepareForFrame(TimeUnit(c.frame, 25.0));
        EXPECT_EQ(frame->current().mContentOrder, c.order) << c.frame;
        EXPECT_EQ(frame->current().mContentScaleMode, c.contentMode) << c.frame;
    }
}

TEST_F(SuperFrameScene, FramesNamingEachOtherTerminate) {
    const std::string a = R"([{"name":"JW_Super_Frame","data":[3,"b","b",0,0,0,0,3,0,0,0,0,1]}])";
    const std::string b = R"([{"name":"JW_Super_Frame","data":[3,"a","a",0,0,0,0,3,0,0,0,0,1]}])";
    ASSERT_TRUE(load(64, 64, "[" + layer("a", "red", a) + "," + layer("b", "green", b) + "]",
                     "[" + solid("red", "#FFFF0000", 64, 64) + "," + solid("green", "#FF00FF00", 64, 64) + "]"));
    RenderEffect::SourceTimes times;
    mPlayer->generateSourceTime(TimeUnit(0LL, 25.0), times);
    const Image out = effectOutput("a");
    EXPECT_EQ(out.width(), 64);
}

// Each layer's frame names the next layer as both its frame and its content:
// a request for source times asks each layer once, not once for each of the
// 2^15 paths down the chain; and the first draws the second's picture.
TEST_F(SuperFrameScene, ChainsAskEachLayerOnceForSourceTimes) {
    constexpr int kChain = 16;
    std::filesystem::create_directories(mDir.file("assets"));
    Orvane::Test::writeTestImage(mDir.file("assets/frame.png"), Orvane::Test::TestImageFormat::PNG32, 48, 48,
                                 framePixel);
    std::string layers;
    for (int i = 0; i < kChain; ++i) {
        const std::string next = "f" + std::to_string(i + 1);
        layers += std::string(i == 0 ? "" : ",") +
                  layer("f" + std::to_string(i), "picture",
                        i + 1 < kChain ? R"([{"name":"JW_Super_Frame","data":)" + inlineData(3, next, next, 0, 3, 1) +
                                             "}]"
                                       : "");
    }
    ASSERT_TRUE(load(48, 48, "[" + layers + "]", R"([{"key":"picture","type":1,"name":"frame.png","size":[48,48]}])"));
    RenderEffect::SourceTimes times;
    mPlayer->generateSourceTime(TimeUnit(0LL, 25.0), times);
    ASSERT_EQ(times.size(), 1u);
    EXPECT_EQ(times.begin()->second.size(), static_cast<size_t>(kChain));
    const Image out = effectOutput("f0");
    ASSERT_EQ(out.width(), 48);
    EXPECT_LE(out.at(2, 2).maxDifference(kRed), 2) << out.at(2, 2);
    EXPECT_LE(out.at(30, 24).maxDifference(kMagenta), 2) << out.at(30, 24);
}

TEST(SuperFrame, StripGeometry) {
    const int32_t margin[4] = {8, 8, 8, 8};
    const std::vector<float> stretch =
        SuperFrame::calculateVertexAndTextureCoords(Rect(0, 0, 100, 60), 48, 48, margin, 3);
    ASSERT_EQ(stretch.size() % 6, 0u);
    // A frame smaller than its margins is stretched, not tiled.
    const std::vector<float> small =
        SuperFrame::calculateVertexAndTextureCoords(Rect(0, 0, 10, 10), 48, 48, margin, 6);
    EXPECT_EQ(small.size(), stretch.size());
    // Every vertex of the tiled strip lies inside the frame.
    const std::vector<float> tiled =
        SuperFrame::calculateVertexAndTextureCoords(Rect(0, 0, 96, 96), 48, 48, margin, 6);
    for (size_t n = 0; n < tiled.size(); n += 6) {
        EXPECT_GE(tiled[n], 0.0f);
        EXPECT_LE(tiled[n], 96.0f);
        EXPECT_GE(tiled[n + 3], 0.0f);
        EXPECT_LE(tiled[n + 3], 1.0f);
    }
}

TEST_F(SuperFrameScene, CloneDrawsAfterTheOriginalIsGone) {
    framed(100, 60, inlineData(3, "frame", "content", 8, 1, 1));
    RenderLayer* area = mPlayer->layer("area");
    std::unique_ptr<SuperFrame> copy(new SuperFrame(*effect()));
    area->removeEffect(effect(), true);
    EXPECT_EQ(copy->getContentLayerId(), "content");
    area->addEffect(copy.release());
    const Image out = effectOutput("area");
    EXPECT_LE(out.at(3, 3).maxDifference(kRed), 2);
    EXPECT_LE(out.at(50, 30).maxDifference(kBlue), 2);
}
