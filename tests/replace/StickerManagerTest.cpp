// Stickers over a 64 x 36 white player: placing, time, media, order and
// deferred deletion, drawn on llvmpipe where the picture is the point.

#include <gtest/gtest.h>

#include <string>

#include "composition/layers/RenderAVLayer.h"
#include "replace/OverlayTestSupport.h"
#include "replace/StickerMainComp.h"
#include "replace/StickerManager.h"
#include "support/media/TestImage.h"

using namespace Orvane::Core;
using namespace Orvane::Test;

namespace {

const char* kBottomCentre = R"({"absolute":false,"anchor":8,"position":[50.0,90.0],"loop":true})";

class StickerManagerTest : public OverlayFixture {
protected:
    StickerManager* stickers() { return StickerManager::of(player.get()); }

    // The composition frame a sticker shows for player frame `frame`.
    long long shown(const std::string& id, long long frame) {
        RenderComp* comp = player->comp(id);
        EXPECT_TRUE(stickers()->setStickerCurrentTime(comp, TimeUnit(frame, 25.0)));
        return comp->currentLocalTime().frame();
    }
};

TEST_F(StickerManagerTest, PlacesTheChosenAnchorPointAtThePercentPosition) {
    makePlayer();
    ASSERT_NE(stickers(), nullptr);
    const std::string id = stickers()->add(overlay(stickerTemplate(kBottomCentre)), 0, false);
    ASSERT_FALSE(id.empty());

    // Hidden until enabled.
    EXPECT_TRUE(drawAndRead().at(32, 28).near(kOverlayWhite, 3));
    stickers()->setEnable(id, true);
    // Anchor point (5, 8) at (32, 32.4): the sticker covers x 27..37, y 24.4..32.4.
    auto expectPlaced = [&]() {
        Image frame = drawAndRead();
        EXPECT_TRUE(frame.at(32, 28).near(kOverlayRed, 3)) << frame.at(32, 28);
        for (auto xy : {std::make_pair(32, 34), std::make_pair(25, 28), std::make_pair(38, 28)}) {
            EXPECT_TRUE(frame.at(xy.first, xy.second).near(kOverlayWhite, 3)) << xy.first << "," << xy.second;
        }
    };
    expectPlaced();
    for (int round = 0; round < 2; ++round) {
        stickers()->setTranslate(id, 5.0f, 5.0f);
        stickers()->setScale(id, 2.0f, 2.0f);
        stickers()->setRotation(id, 30.0f);
        EXPECT_NEAR(stickers()->rotation(id).z, 30.0f, 1e-4);
        stickers()->resetTransform(id);
        EXPECT_EQ(stickers()->scale(id), Vec3(1.0f, 1.0f, 1.0f));
        EXPECT_NEAR(stickers()->rotation(id).z, 0.0f, 1e-4);
        expectPlaced();
    }
    stickers()->moveToCenter(id);
    EXPECT_EQ(stickers()->position(id), Vec3(32.0f, 18.0f, 0.0f));
}

TEST_F(StickerManagerTest, AnchorTableAndPixelPositions) {
    // Layer position = (w / 2, h / 2) - anchor point + P for a 10 x 8 sticker.
    struct Case {
        int width, height;
        const char* sticker;
        Vec3 position;
    } cases[] = {
        {64, 36, R"({"absolute":false,"anchor":1,"position":[50,90]})", Vec3(37.0f, 36.4f, 0.0f)},
        {64, 36, R"({"absolute":false,"anchor":5,"position":[50,90]})", Vec3(32.0f, 32.4f, 0.0f)},
        {64, 36, R"({"absolute":false,"anchor":9,"position":[50,90]})", Vec3(27.0f, 28.4f, 0.0f)},
        {64, 36, R"({"absolute":true,"anchor":1,"position":[3,4]})", Vec3(8.0f, 8.0f, 0.0f)},
        // Point (640, 648): the bottom centre lies there.
        {1280, 720, kBottomCentre, Vec3(640.0f, 644.0f, 0.0f)},
        // Wrong types keep the defaults: absolute, centre, (0, 0).
        {64, 36, R"({"absolute":"no","anchor":"8","position":"50"})", Vec3(0.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        makePlayer(c.width, c.height);
        const std::string id = stickers()->add(overlay(stickerTemplate(c.sticker)), 0, false);
        const Vec3 p = stickers()->position(id);
        EXPECT_NEAR(p.x, c.position.x, 1e-3) << c.sticker;
        EXPECT_NEAR(p.y, c.position.y, 1e-3) << c.sticker;
        EXPECT_EQ(stickers()->anchor(id), Vec3(5.0f, 4.0f, 0.0f));
    }
}

TEST_F(StickerManagerTest, LoopTypeOneRepeatsWithTheIntervalThenRemovesItself) {
    makePlayer();
    const std::string id = stickers()->add(
        overlay(stickerTemplate(R"({"loop_type":1,"loop":false,"loop_num":2,"interval":10})")), 0, false);
    for (long long f = 0; f < 80; ++f) {
        ASSERT_EQ(shown(id, f), f % 40) << f;
    }
    shown(id, 80);
    // Removed: hidden, deleted at the next draw.
    ASSERT_NE(stickers()->layer(id), nullptr);
    drawAndRead();
    EXPECT_EQ(stickers()->layer(id), nullptr);
    EXPECT_EQ(player->comp(id), nullptr);

    const std::string once =
        stickers()->add(overlay(stickerTemplate(R"({"loop_type":1,"loop":false,"loop_num":0})")), 0, false);
    shown(once, 0);
    drawAndRead();
    EXPECT_EQ(stickers()->layer(once), nullptr);
}

TEST_F(StickerManagerTest, LoopTypeTwoPlaysLeadInLoopsAndLeadOut) {
    makePlayer();
    const std::string id = stickers()->add(
        overlay(stickerTemplate(
            R"({"loop_type":2,"loop":false,"start_time":10,"end_time":40,"interval":5,"loop_num":2})", 10, 8, 60)),
        0, false);
    const long long cases[][2] = {{0, 0},   {10, 10}, {11, 11}, {39, 39}, {40, 40}, {44, 40},
                                  {45, 10}, {74, 39}, {75, 40}, {76, 41}, {95, 60}, {96, 60}};
    for (const auto& c : cases) {
        EXPECT_EQ(shown(id, c[0]), c[1]) << "r " << c[0];
    }

    // The same frame twice changes nothing; nor does any frame while paused.
    auto* comp = static_cast<StickerMainComp*>(player->comp(id));
    shown(id, 20);
    comp->setStickerFrame(3);
    EXPECT_EQ(shown(id, 20), 3);
    stickers()->pause(id);
    EXPECT_TRUE(stickers()->paused(id));
    EXPECT_EQ(shown(id, 21), 3);
    stickers()->resume(id);
    EXPECT_EQ(shown(id, 21), 21);
    // Not a sticker's composition.
    EXPECT_FALSE(stickers()->setStickerCurrentTime(player.get(), TimeUnit(1LL, 25.0)));
    EXPECT_FALSE(stickers()->setStickerCurrentTime(nullptr, TimeUnit(1LL, 25.0)));
}

TEST_F(StickerManagerTest, ReplacedMediaFillsTheAssetAndItsCropTransformRoundTrips) {
    makePlayer();
    const std::string id = stickers()->add(overlay(stickerTemplate(kBottomCentre)), 0, false);
    stickers()->setEnable(id, true);
    const std::string blue = playerDir.file("blue.png");
    writeTestImage(blue, TestImageFormat::PNG32, 20, 20, [](int, int) { return Rgba8(0, 0, 255, 255); });
    const std::string broken = playerDir.file("broken.png");
    writeFileText(broken, "not an image");

    EXPECT_EQ(stickers()->getReplaceableAssetCount(id), 1);
    EXPECT_FALSE(stickers()->replaceSource(id, blue, 1, false));
    EXPECT_FALSE(stickers()->replaceSource("nobody", blue, 0, false));
    // An unreadable file leaves the sticker as it was.
    EXPECT_FALSE(stickers()->replaceSource(id, broken, 0, false));
    EXPECT_FALSE(stickers()->replaceSourceWithNoCrop(id, broken, 0));
    EXPECT_TRUE(drawAndRead().at(32, 28).near(kOverlayRed, 3));
    EXPECT_TRUE(stickers()->getReplacedSourcePaths(id).empty());

    ASSERT_TRUE(stickers()->replaceSource(id, blue, 0, true));
    EXPECT_TRUE(drawAndRead().at(32, 28).near(Rgba8(0, 0, 255, 255), 3));
    EXPECT_EQ(stickers()->getReplacedSourcePaths(id).at(0), blue);
    ASSERT_NE(stickers()->getCropLayer(id, 0), nullptr);

    Mat4 crop;
    Mat4 full;
    ASSERT_TRUE(stickers()->getCropLayerTransform(id, 0, crop, full));
    Mat4 moved;
    moved.translate(Vec3(2.0f, 1.0f, 0.0f));
    moved.rotateZ(0.5f);
    moved.scale(Vec3(1.5f, 1.5f, 1.0f));
    ASSERT_TRUE(stickers()->setCropLayerTransform(id, 0, moved));
    ASSERT_TRUE(stickers()->getCropLayerTransform(id, 0, crop, full));
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(crop.m[i], moved.m[i], 1e-4) << i;
    }
    EXPECT_FALSE(stickers()->getCropLayerTransform(id, 1, crop, full));
    EXPECT_FALSE(stickers()->setCropLayerTransform(id, 1, moved));

    // Without a fit composition the image is drawn at its own size.
    ASSERT_TRUE(stickers()->replaceSourceWithNoCrop(id, blue, 0));
    EXPECT_TRUE(drawAndRead().at(32, 28).near(Rgba8(0, 0, 255, 255), 3));
    // The unload list meets sources deleted with the sticker.
    stickers()->removeAll();
    drawAndRead();
    EXPECT_EQ(stickers()->layer(id), nullptr);
}

TEST_F(StickerManagerTest, OrderHitTestAndInsertOfAnExistingStickerMovesIt) {
    makePlayer();
    Config* a = overlay(stickerTemplate(R"({"anchor":1,"position":[0,0]})", 20, 20));
    Config* b = overlay(stickerTemplate(R"({"anchor":1,"position":[10,10]})", 20, 20));
    const std::string idA = stickers()->add(a, 0, false);
    const std::string idB = stickers()->add(b, 0, false);
    ASSERT_FALSE(idA.empty());
    ASSERT_FALSE(idB.empty());
    EXPECT_EQ(stickers()->getStickerAtPoint(15.0f, 15.0f), idB);
    EXPECT_EQ(stickers()->getStickerAtPoint(5.0f, 5.0f), idA);
    EXPECT_EQ(stickers()->getStickerAtPoint(50.0f, 30.0f), "");

    stickers()->swap(idA, idB);
    EXPECT_EQ(stickers()->getStickerAtPoint(15.0f, 15.0f), idA);

    EXPECT_EQ(stickers()->insertAbove(a, 0, "nobody"), "");
    EXPECT_EQ(stickers()->insertBelow(a, 0, "nobody"), "");
    // Moved, never listed twice.
    EXPECT_EQ(stickers()->insertAbove(b, 0, idA), idB);
    EXPECT_EQ(player->layerCount(), 2u);
    EXPECT_EQ(stickers()->getStickerAtPoint(15.0f, 15.0f), idB);
    EXPECT_EQ(stickers()->insertBelow(b, 0, idA), idB);
    EXPECT_EQ(stickers()->getStickerAtPoint(15.0f, 15.0f), idA);
    EXPECT_EQ(stickers()->insertAt(b, 0, 99), idB);
    EXPECT_EQ(stickers()->add(a, 0, false), idA);
    EXPECT_EQ(player->layerCount(), 2u);
    EXPECT_EQ(stickers()->getStickerAtPoint(15.0f, 15.0f), idA);
    // Placed relative to itself: it stays where it is, below B.
    stickers()->swap(idA, idB);
    EXPECT_EQ(stickers()->getStickerAtPoint(15.0f, 15.0f), idB);
    EXPECT_EQ(stickers()->insertAbove(a, 0, idA), idA);
    EXPECT_EQ(player->layerCount(), 2u);
    EXPECT_EQ(stickers()->getStickerAtPoint(15.0f, 15.0f), idB);
}

TEST_F(StickerManagerTest, RemovalIsDeferredToTheNextDraw) {
    makePlayer();
    const std::string id = stickers()->add(overlay(stickerTemplate(kBottomCentre)), 0, false);
    stickers()->setEnable(id, true);
    RenderAVLayer* layer = stickers()->layer(id);
    stickers()->remove(id);
    stickers()->remove(id);
    // Hidden at once, still there until the next draw.
    EXPECT_FALSE(layer->enabled());
    EXPECT_EQ(stickers()->layer(id), layer);
    EXPECT_EQ(player->layerCount(), 1u);
    EXPECT_TRUE(drawAndRead().at(32, 28).near(kOverlayWhite, 3));
    EXPECT_EQ(stickers()->layer(id), nullptr);
    EXPECT_EQ(player->layerCount(), 0u);
    // Operations on a removed id do nothing.
    stickers()->setEnable(id, true);
    EXPECT_EQ(stickers()->position(id), Vec3());
    EXPECT_FALSE(stickers()->paused(id));

    // Added again before the removal took effect: it stays.
    Config* kept = overlay(stickerTemplate(kBottomCentre));
    const std::string keptId = stickers()->add(kept, 0, false);
    stickers()->remove(keptId);
    EXPECT_EQ(stickers()->add(kept, 0, false), keptId);
    drawAndRead();
    EXPECT_NE(stickers()->layer(keptId), nullptr);

    // Removing itself while drawn (one 3-frame loop): deleted at the next draw.
    const std::string once = stickers()->add(
        overlay(stickerTemplate(R"({"anchor":1,"loop":false,"loop_num":1})", 10, 8, 3)), 0, false);
    stickers()->setEnable(once, true);
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_TRUE(drawAndRead().at(2, 2).near(kOverlayRed, 3)) << frame;
        player->stepForward();
    }
    drawAndRead();
    ASSERT_NE(stickers()->layer(once), nullptr);
    EXPECT_FALSE(stickers()->layer(once)->enabled());
    drawAndRead();
    EXPECT_EQ(stickers()->layer(once), nullptr);

    // A player destroyed with removals pending.
    const std::string again = stickers()->add(overlay(stickerTemplate(kBottomCentre)), 0, false);
    stickers()->remove(again);
    player.reset();
}

TEST_F(StickerManagerTest, BadConfigsMakeNoSticker) {
    makePlayer();
    EXPECT_EQ(stickers()->add(nullptr, 0, false), "");
    // Not a sticker template.
    EXPECT_EQ(stickers()->add(overlay(playerTemplate(10, 8)), 0, false), "");
    // No main composition, broken JSON, no comps.
    EXPECT_EQ(stickers()->add(overlay(R"({"type":128,"fps":25,"main":"s","comps":[{"name":"x","size":[4,4]}]})"), 0,
                              false),
              "");
    EXPECT_EQ(stickers()->add(overlay(R"({"type":128,"fps":25,"main":"s","comps":[)"), 0, false), "");
    EXPECT_EQ(stickers()->add(overlay(R"({"type":128,"fps":25,"main":"s","comps":7})"), 0, false), "");
    EXPECT_EQ(player->layerCount(), 0u);
    EXPECT_EQ(stickers()->getStickerAtPoint(1.0f, 1.0f), "");
    EXPECT_EQ(stickers()->getReplaceableAssetCount("s"), 0);

    // An asset leaving its folder is refused; the rest of the sticker plays.
    const std::string leaving = R"({"type":128,"fps":25,"main":"s","sticker":{"anchor":1},"comps":[
      {"name":"s","size":[10,8],"duration":30,"layers":[
        {"type":1,"uuid":"r","source":"fill","range":[0,30],"transform":{"a":[0,0],"p":[0,0]}},
        {"type":1,"uuid":"e","source":"escape","range":[0,30],"transform":{"a":[0,0],"p":[0,0]}}]}],
      "assets":[{"key":"fill","type":4,"name":"#FFFF0000","size":[10,8]},
                {"key":"escape","type":1,"name":"../../etc/passwd","size":[10,8]}]})";
    const std::string id = stickers()->add(overlay(leaving), 0, false);
    ASSERT_FALSE(id.empty());
    stickers()->setEnable(id, true);
    EXPECT_TRUE(drawAndRead().at(5, 4).near(kOverlayRed, 3));
}

} // namespace
