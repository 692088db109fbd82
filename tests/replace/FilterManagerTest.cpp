// Filters over a 64 x 36 white player: stretched over the frame, moved by an
// offset or a fraction of the frame, looped, removed at the next draw.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "composition/layers/RenderAVLayer.h"
#include "replace/FilterMainComp.h"
#include "replace/FilterManager.h"
#include "replace/OverlayTestSupport.h"

using namespace Orvane::Core;
using namespace Orvane::Test;

namespace {

// A filter template of w x h showing one solid of `color` at opacity 0.5
// over `frames` frames at 25 fps.
std::string filterTemplate(int w, int h, int frames = 25, const std::string& color = "#FF00FF00") {
    // The solid has the same size as its composition, with anchor and position at zero, so it
    // fills the composition exactly and tints evenly whatever part of the frame the filter covers.
    const std::string size = "[" + std::to_string(w) + "," + std::to_string(h) + "]";
    return R"({"type":4,"fps":25,"main":"f","comps":[
      {"name":"f","size":)" + size + R"(,"duration":)" + std::to_string(frames) + R"(,"layers":[
        {"type":1,"uuid":"g","source":"tint","range":[0,)" + std::to_string(frames) + R"(],
         "transform":{"a":[0,0],"p":[0,0],"t":0.5}}]}],
      "assets":[{"key":"tint","type":4,"name":")" + color + R"(","size":)" + size + "}]}";
}

// Green at opacity 0.5 over white: red and blue fall from 255 to 127.5, here 128, while green
// stays at 255. Comparisons allow a tolerance of 3 for rounding.
const Rgba8 kHalfGreen(128, 255, 128, 255);

// Both helpers go through the player, so a test has to call makePlayer() before using either of
// them.
class FilterManagerTest : public OverlayFixture {
protected:
    FilterManager* filters() { return FilterManager::of(player.get()); }

    // Cuts the half-open slice from range[0] to range[1] out of the player's layer list. The
    // result is a snapshot: call it again after an add or a draw, since either can change the
    // group.
    std::vector<RenderLayer*> filterLayers() {
        const std::vector<RenderLayer*> all = player->layers();
        const std::vector<int> range = player->groupRange(kLayerGroupFilter);
        return std::vector<RenderLayer*>(all.begin() + range[0], all.begin() + range[1]);
    }
};

TEST_F(FilterManagerTest, CoversTheWholeFrameAndMovesByAFractionOfIt) {
    makePlayer();
    ASSERT_NE(filters(), nullptr);
    const std::string id = filters()->addFilter(overlay(filterTemplate(20, 40)), 0.0f, 0.0f);
    ASSERT_FALSE(id.empty());
    Image covered = drawAndRead();
    // Two opposite corners and the centre. A 20 x 40 composition left at its own size could not
    // reach both x = 1 and x = 62.
    for (auto xy : {std::make_pair(1, 1), std::make_pair(32, 18), std::make_pair(62, 34)}) {
        EXPECT_TRUE(covered.at(xy.first, xy.second).near(kHalfGreen, 3))
            << xy.first << "," << xy.second << " " << covered.at(xy.first, xy.second);
    }
    EXPECT_TRUE(filters()->hasVisibleFilter());

    // Half a frame to the right: its left edge at x = 32.
    filters()->translateFilter(id, kFilterTranslateX, 0.5f);
    Image half = drawAndRead();
    EXPECT_TRUE(half.at(16, 18).near(kOverlayWhite, 3)) << half.at(16, 18);
    EXPECT_TRUE(half.at(48, 18).near(kHalfGreen, 3)) << half.at(48, 18);
    EXPECT_TRUE(filters()->hasVisibleFilter());

    // Fractions set the offset, they do not add up: after Y 1.0, Y -1.0 still expects false, where
    // a sum would be back at 0 and visible. At exactly 1.0 the filter starts at x = 64 or y = 36,
    // just past the frame, and counts as hidden. At X -0.9 it spans -57.6 to 6.4, so a strip is
    // left and it counts as visible.
    struct Case {
        FilterTranslateDirection direction;
        float fraction;
        bool visible;
    } cases[] = {{kFilterTranslateX, 1.0f, false}, {kFilterTranslateX, -0.9f, true}, {kFilterTranslateY, 1.0f, false},
                 {kFilterTranslateY, -1.0f, false}, {kFilterTranslateY, 0.5f, true}};
    for (const Case& c : cases) {
        filters()->translateFilter(id, c.direction, c.fraction);
        EXPECT_EQ(filters()->hasVisibleFilter(), c.visible) << c.direction << " " << c.fraction;
    }
    // Another direction changes nothing.
    filters()->translateFilter(id, static_cast<FilterTranslateDirection>(7), 0.0f);
    EXPECT_TRUE(filters()->hasVisibleFilter());

    // A disabled filter is never visible, wherever it is.
    filters()->translateFilter(id, 0.0f, 0.0f);
    // The offset is back at zero by now, so the disabled state is the only thing that can hide the
    // filter.
    filters()->setFilterEnable(id, false);
    EXPECT_FALSE(filters()->hasVisibleFilter());
    EXPECT_TRUE(drawAndRead().at(32, 18).near(kOverlayWhite, 3));
}

TEST_F(FilterManagerTest, StretchesAPortraitFilterOverALandscapeFrame) {
    makePlayer(1280, 720);
    filters()->addFilter(overlay(filterTemplate(720, 1280)), 0.0f, 0.0f);
    // An assertion rather than an expectation, because front() on an empty vector is undefined.
    ASSERT_EQ(filterLayers().size(), 1u);
    RenderLayer* layer = filterLayers().front();
    // The centre of the 720 x 1280 composition is pinned to the centre of the 1280 x 720 frame.
    // Each axis then scales on its own, 1280 / 720 = 1.7778 and 720 / 1280 = 0.5625, so the aspect
    // ratio is not kept.
    EXPECT_EQ(layer->getAnchor(0), Vec3(360.0f, 640.0f, 0.0f));
    EXPECT_EQ(layer->getPosition(0), Vec3(640.0f, 360.0f, 0.0f));
    EXPECT_NEAR(layer->getScale(0).x, 1.7778f, 1e-4);
    EXPECT_NEAR(layer->getScale(0).y, 0.5625f, 1e-4);
    EXPECT_TRUE(layer->isCollapse());
}

TEST_F(FilterManagerTest, AConfigAddedTwiceIsOneFilterFirstInItsGroup) {
    makePlayer();
    Config* a = overlay(filterTemplate(20, 40));
    Config* b = overlay(filterTemplate(20, 40, 25, "#FFFF0000"));
    const std::string idA = filters()->addFilter(a, 0.0f, 0.0f);
    const std::string idB = filters()->addFilter(b, 0.0f, 0.0f);
    // Both templates name their main composition "f", yet the ids must differ, or the second
    // filter would be taken for the first.
    ASSERT_NE(idA, idB);
    RenderLayer* layerA = filterLayers().front();
    EXPECT_EQ(filterLayers().back()->parentComp(), player.get());
    // Adding a config again returns its existing id and applies the new offset to the layer
    // already there: x goes from the centre, 32, to 32 + 3 = 35. That position also proves that
    // layerA belongs to a.
    EXPECT_EQ(filters()->addFilter(a, 3.0f, 0.0f), idA);
    ASSERT_EQ(filterLayers().size(), 2u);
    EXPECT_EQ(filterLayers().front(), layerA);
    EXPECT_EQ(layerA->getPosition(0), Vec3(35.0f, 18.0f, 0.0f));
}

TEST_F(FilterManagerTest, LoopsOverItsOwnDuration) {
    makePlayer();
    const std::string id = filters()->addFilter(overlay(filterTemplate(20, 40, 50)), 0.0f, 0.0f);
    // The id returned by addFilter is also the name under which the player finds the filter's
    // composition.
    RenderComp* comp = player->comp(id);
    ASSERT_NE(dynamic_cast<FilterMainComp*>(comp), nullptr);
    // 50 frames at 25 fps last 2 s, so the shown time is the given time modulo 2: 5.0 gives 1.0,
    // and 2.0 wraps to 0 rather than resting on the end. 3.99 s lies between two frames and must
    // come out as 1.99, not rounded to a frame. The times also run backwards, so the result cannot
    // depend on the previous one.
    struct Case {
        double at, shows;
    } cases[] = {{5.0, 1.0}, {2.0, 0.0}, {1.5, 1.5}, {3.99, 1.99}};
    for (const Case& c : cases) {
        EXPECT_TRUE(comp->setCurrentCompTime(TimeUnit(c.at, 25.0)));
        EXPECT_NEAR(comp->currentLocalTime().seconds(), c.shows, 1e-6) << c.at;
    }
}

TEST_F(FilterManagerTest, RemovalWaitsForTheNextDraw) {
    makePlayer();
    const std::string id = filters()->addFilter(overlay(filterTemplate(20, 40)), 0.0f, 0.0f);
    filters()->removeFilter(id);
    // Removing an id that is already pending, or one that was never added, must be harmless.
    filters()->removeFilter(id);
    filters()->removeFilter("nobody");
    // Still shown until the next draw's clean-up, which comes before drawing.
    EXPECT_EQ(filterLayers().size(), 1u);
    EXPECT_TRUE(drawAndRead().at(32, 18).near(kOverlayWhite, 3));
    EXPECT_TRUE(filterLayers().empty());
    // The clean-up has to take the composition and the source registered under the id as well as
    // the layer.
    EXPECT_EQ(player->comp(id), nullptr);
    EXPECT_EQ(player->source(id), nullptr);
    EXPECT_FALSE(filters()->hasVisibleFilter());

    // Added again before the removal took effect: it stays.
    Config* kept = overlay(filterTemplate(20, 40));
    const std::string keptId = filters()->addFilter(kept, 0.0f, 0.0f);
    filters()->removeFilter(keptId);
    // The second add cancels the pending removal and keeps the id, so the next draw's clean-up
    // must leave this filter alone.
    EXPECT_EQ(filters()->addFilter(kept, 0.0f, 0.0f), keptId);
    EXPECT_TRUE(drawAndRead().at(32, 18).near(kHalfGreen, 3));
    EXPECT_EQ(filterLayers().size(), 1u);
    filters()->removeFilter(keptId);

    // removeAll, and a player destroyed with removals pending.
    filters()->addFilter(overlay(filterTemplate(20, 40)), 0.0f, 0.0f);
    filters()->addFilter(overlay(filterTemplate(20, 40)), 0.0f, 0.0f);
    // Three filters are in play here: the kept one, whose removal is already pending, and the two
    // just added. One draw must clear them all.
    filters()->removeAll();
    drawAndRead();
    EXPECT_TRUE(filterLayers().empty());
    filters()->addFilter(overlay(filterTemplate(20, 40)), 0.0f, 0.0f);
    filters()->removeAll();
    // No draw comes between removeAll and this reset, so the player is destroyed with the removal
    // still waiting. The configs live in the fixture and outlast it.
    player.reset();
}

TEST_F(FilterManagerTest, BadConfigs) {
    makePlayer();
    EXPECT_EQ(filters()->addFilter(nullptr, 0.0f, 0.0f), "");
    // A template of type 1 is a player's, not a filter's. Like a null config it yields an empty id
    // and adds no layer.
    EXPECT_EQ(filters()->addFilter(overlay(playerTemplate(10, 10)), 0.0f, 0.0f), "");
    EXPECT_TRUE(filterLayers().empty());
    // A template without its main composition is no valid template.
    EXPECT_EQ(filters()->addFilter(
                  overlay(R"({"type":4,"fps":25,"main":"f","comps":[{"name":"x","size":[4,4],"duration":5}]})"),
                  0.0f, 0.0f),
              "");
    EXPECT_TRUE(filterLayers().empty());
    // A main composition whose name the player holds already is not made:
    // the filter gets an empty layer that draws nothing.
    Config* taken = overlay(filterTemplate(20, 40));
    // Takes the name before addFilter can use it for the filter's own composition.
    new RenderComp(player.get(), taken->mainCompName());
    // Unlike the failures above, this one still returns the id and adds a layer to the group.
    EXPECT_EQ(filters()->addFilter(taken, 0.0f, 0.0f), taken->mainCompName());
    EXPECT_EQ(filterLayers().size(), 1u);
    EXPECT_TRUE(drawAndRead().at(32, 18).near(kOverlayWhite, 3));
    // The JSON breaks off inside the comps array. Only the draws that follow show that the add did
    // no harm.
    filters()->addFilter(overlay(R"({"type":4,"fps":25,"main":"f","comps":[)"), 0.0f, 0.0f);
    // An asset leaving its folder is refused; the rest of the filter plays.
    const std::string leaving = R"({"type":4,"fps":25,"main":"f","comps":[
      {"name":"f","size":[20,40],"duration":25,"layers":[
        {"type":1,"uuid":"g","source":"tint","range":[0,25],"transform":{"a":[0,0],"p":[0,0],"t":0.5}},
        {"type":1,"uuid":"e","source":"escape","range":[0,25],"transform":{"a":[0,0],"p":[0,0]}}]}],
      "assets":[{"key":"tint","type":4,"name":"#FF00FF00","size":[20,40]},
                {"key":"escape","type":1,"name":"/etc/passwd","size":[20,40]}]})";
    filters()->addFilter(overlay(leaving), 0.0f, 0.0f);
    // Exactly one tint may reach the pixel: a second one at 0.5 would take red from 128 to about
    // 64, far outside the tolerance.
    EXPECT_TRUE(drawAndRead().at(32, 18).near(kHalfGreen, 3)) << drawAndRead().at(32, 18);
    // Operations on unknown ids do nothing.
    filters()->setFilterEnable("nobody", false);
    filters()->translateFilter("nobody", 1.0f, 1.0f);
}

} // namespace
