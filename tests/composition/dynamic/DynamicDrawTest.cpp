// Drawing dynamic templates on llvmpipe: a still image is drawn into its
// source composition once per file, moving media every frame; and the user's
// files land in the slots of the segments in order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "composition/DynamicTemplateSupport.h"
#include "composition/dynamic/DynamicSegmentComp.h"
#include "composition/dynamic/DynamicSourceComp.h"
#include "composition/tree/RenderContext.h"
#include "support/gl/GLTestFixture.h"
#include "support/media/TestGif.h"
#include "support/media/TestVideo.h"

using namespace Orvane::Core;
using Orvane::Test::DynamicFolder;
using Orvane::Test::Image;
using Orvane::Test::Rgba8;

namespace {

// Counts how often it is drawn.
class SpyLayer : public RenderAVLayer {
public:
    explicit SpyLayer(RenderComp* parent) : RenderAVLayer(parent) {}
    // Counts the call and then draws as the base class does, so the slot still receives its
    // content.
    void drawSelf(GLTexture readTexture, const TimeUnit& time) override {
        ++draws;
        RenderAVLayer::drawSelf(readTexture, time);
    }
    int draws = 0;
};

class DynamicDrawTest : public Orvane::Test::GLTestFixture {
protected:
    // Moves the player to a frame at 25 fps, draws it and reads the pixels back. The read has to
    // sit between beginReadContent() and endReadContent(), and frames may be asked for in any
    // order.
    Image frameAt(RenderContext& player, long long frame, int width, int height) {
        player.setCurrentCompTime(TimeUnit(frame, 25.0));
        player.draw(GLTexture());
        player.beginReadContent();
        std::vector<Rgba8> rows = Orvane::Test::readFrameBuffer(0, 0, width, height);
        player.endReadContent();
        return Image(width, height, rows);
    }

    // Draws of a spy put into the slot of the single placed segment over
    // frames 0 to 4, then after the slot's destination was released.
    std::vector<int> spyDraws(const std::string& media) {
        // Declared before the player, so the folder and its files outlast it.
        DynamicFolder folder(Orvane::Test::fillTemplate(0));
        RenderContext player(folder.load({media}), context(), false, 0u, -1);
        EXPECT_EQ(player.placedSegments().size(), 1u);
        // A fatal check cannot be used in a function that returns a value. The empty result
        // matches none of the expected pairs, so the calling test fails as well instead of
        // indexing an empty list.
        if (player.placedSegments().empty()) {
            return {};
        }
        DynamicSourceComp* slot = player.placedSegments()[0]->getSources().at(0);
        RenderAVLayer* content = slot->getReplaceableLayer();
        // The spy takes its duration and source from the slot's replaceable layer, so it is drawn
        // for the same media and over the same time. Both are set before it joins the slot.
        auto* spy = new SpyLayer(slot);
        spy->setLayerDuration(content->layerDuration());
        spy->setSourceID(content->sourceID(), true);
        slot->addLayer(spy, false, kLayerGroupContent);
        spy->contentLoaded();
        std::vector<int> draws;
        // Frames 0 to 4 keep one destination: a still image needs one draw, moving media one for
        // each frame.
        for (long long frame = 0; frame < 5; ++frame) {
            frameAt(player, frame, 64, 64);
        }
        draws.push_back(spy->draws);
        // Releasing the destination loses the still's pixels, so it has to be drawn once more in
        // frames 5 and 6 together. The counter is never reset, so the second number includes the
        // first.
        slot->unprepare();
        frameAt(player, 5, 64, 64);
        frameAt(player, 6, 64, 64);
        draws.push_back(spy->draws);
        return draws;
    }
};

} // namespace

TEST_F(DynamicDrawTest, StillImageIsDrawnOncePerFile) {
    Orvane::Test::ScopedTempDir media{"orvane-dyn-media"};
    const std::string still = media.file("still.png");
    Orvane::Test::writeTestImage(still, Orvane::Test::TestImageFormat::PNG32, 32, 32,
                                 [](int, int) { return Rgba8(255, 0, 0, 255); });
    // One draw over frames 0 to 4 and one more after the release. The moving files below give 5,
    // then 5 + 2 = 7.
    EXPECT_EQ(spyDraws(still), (std::vector<int>{1, 2}));

    const std::string gif = media.file("moving.gif");
    Orvane::Test::TestGifParams params;
    params.width = params.height = 8;
    params.globalColors = {{255, 0, 0}, {0, 0, 255}};
    params.loopCount = 0;
    for (int i = 0; i < 10; ++i) {
        Orvane::Test::TestGifFrame frame;
        frame.fill = i % 2;
        // Four hundredths of a second is one frame at 25 fps, so each drawn frame meets a new GIF
        // frame, and ten of them outlast the seven drawn.
        frame.delayCs = 4;
        params.frames.push_back(frame);
    }
    ASSERT_TRUE(Orvane::Test::writeTestGif(gif, params));
    EXPECT_EQ(spyDraws(gif), (std::vector<int>{5, 7}));

    const std::string video = media.file("moving.mp4");
    // Ten frames at 25 fps likewise cover the seven drawn.
    ASSERT_TRUE(Orvane::Test::writeTestVideo(video, 16, 16, 25.0, 10));
    EXPECT_EQ(spyDraws(video), (std::vector<int>{5, 7}));
}

TEST_F(DynamicDrawTest, FilesLandInTheSlotsInOrder) {
    // Segments of 2 and 3 slots (96 x 32; 20 and 30 frames) and seven files
    // of distinct colours: 0-1 in the first copy, 2-4 in the second, 5-6 in
    // a second copy of the first.
    const char* json = R"({"type":2,"fps":25,"size":[96,32],"bg":"#FF000000",
      "sources":[{"name":"a","size":[32,32],"duration":30,"fps":25},
                 {"name":"b","size":[32,32],"duration":30,"fps":25},
                 {"name":"c","size":[32,32],"duration":30,"fps":25}],
      "segments":[
        {"name":"two","size":[96,32],"duration":20,"fps":25,"layers":[
          {"type":1,"uuid":"x0","source":"ka","range":[0,0,20],"transform":{"a":[0,0],"p":[0,0]}},
          {"type":1,"uuid":"x1","source":"kb","range":[0,0,20],"transform":{"a":[0,0],"p":[32,0]}}]},
        {"name":"three","size":[96,32],"duration":30,"fps":25,"layers":[
          {"type":1,"uuid":"y0","source":"ka","range":[0,0,30],"transform":{"a":[0,0],"p":[0,0]}},
          {"type":1,"uuid":"y1","source":"kb","range":[0,0,30],"transform":{"a":[0,0],"p":[32,0]}},
          {"type":1,"uuid":"y2","source":"kc","range":[0,0,30],"transform":{"a":[0,0],"p":[64,0]}}]}],
      "assets":[{"key":"ka","type":3,"name":"a"},{"key":"kb","type":3,"name":"b"},{"key":"kc","type":3,"name":"c"}]})";
    // Indexed by file number; the distinct colours tell which file a column shows.
    const Rgba8 colours[] = {Rgba8(255, 0, 0, 255),   Rgba8(0, 255, 0, 255),   Rgba8(0, 0, 255, 255),
                             Rgba8(255, 255, 0, 255), Rgba8(0, 255, 255, 255), Rgba8(255, 0, 255, 255),
                             Rgba8(255, 255, 255, 255)};
    DynamicFolder folder(json);
    std::vector<std::string> files;
    for (int i = 0; i < 7; ++i) {
        const Rgba8 colour = colours[i];
        // Each file is exactly as large as its slot and has one colour, so scaling cannot change
        // what is read back.
        files.push_back(folder.image(std::to_string(i) + ".png", 32, 32, [colour](int, int) { return colour; }));
    }
    RenderContext player(folder.load(files), context(), false, 0u, -1);
    // The segments placed are two, three and two again: 20 + 30 + 20 frames, holding 2 + 3 + 2 = 7
    // files.
    ASSERT_EQ(player.durationFrame(), 70u);
    const struct {
        long long frame;
        std::vector<int> files; // per 32-pixel column; -1 black
    } expected[] = {{10, {0, 1, -1}}, {30, {2, 3, 4}}, {60, {5, 6, -1}}, {35, {2, 3, 4}}, {5, {0, 1, -1}}};
    // The first copy covers frames 0 to 19, the second 20 to 49 and the third 50 to 69. After 60
    // the list goes back to 35 and 5, so returning to an earlier segment has to show its own files
    // again.
    for (const auto& e : expected) {
        const Image frame = frameAt(player, e.frame, 96, 32);
        for (int column = 0; column < 3; ++column) {
            // The two-slot segment leaves the third column empty, where the opaque black
            // background shows.
            const Rgba8 want = e.files[column] < 0 ? Rgba8(0, 0, 0, 255) : colours[e.files[column]];
            // Reads the middle of each column, x 16, 48 and 80, away from the borders between
            // slots, and allows 3 steps per channel for rounding.
            EXPECT_TRUE(frame.at(column * 32 + 16, 16).near(want, 3))
                << "frame " << e.frame << " column " << column << " " << frame.at(column * 32 + 16, 16);
        }
    }
}
