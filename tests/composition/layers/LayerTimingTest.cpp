/*
 * Checks how a layer turns a time of its parent composition into its own local time and into a
 * time of its source, and how that decides what is visible or usable. The fixture holds one
 * configuration and one manager at 25 fps; the tests build layers against them, set start, in
 * point, duration and stretch, and compare seconds or frame numbers. The remapping tests fill a
 * TimeRemapper from numbers or JSON, sliced to a layer's span where a layer is given, before
 * handing it to the layer.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "composition/layers/RenderAVLayer.h"
#include "composition/layers/RenderLayer.h"
#include "composition/tree/RenderManager.h"
#include "composition/animation/TimeRemapper.h"
#include "template/Config.h"

using namespace Orvane::Core;

namespace {

constexpr double kTimingFps = 25.0;

class LayerTimingTest : public ::testing::Test {
protected:
    LayerTimingTest()
        : config(1920, 1080, kTimingFps, 250, "main", kTemplateTypeNormal), manager(&config, false, 0u, -1) {}

    // A layer of the main composition (not listed: timing needs no list).
    std::unique_ptr<RenderLayer> makeLayer(const std::string& json) {
        auto layer = std::make_unique<RenderLayer>(&manager, kLayerTypeAV, false);
        rapidjson::Document doc;
        doc.Parse(json.c_str());
        layer->loadFromJson(doc, &config);
        return layer;
    }

    static TimeUnit at(double seconds) { return TimeUnit(seconds, kTimingFps); }

    // The manager is built with this object's address, so the configuration has to be declared
    // first: members are built in declaration order and destroyed in reverse, which keeps it alive
    // for as long as the manager.
    Config config;
    RenderManager manager;
};

TEST_F(LayerTimingTest, ConversionsFollowStartAndStretch) {
    // Local time is the distance from the start, counted backwards when the stretch is negative,
    // and source time is local time divided by the stretch's magnitude. With start 5 and stretch
    // -1, parent 3 is local 5 - 3 = 2; with start 0 and stretch -2, parent -4 is local 4 and
    // source 4 / 2 = 2.
    struct Case {
        double start, stretch;         // of the layer
        double parent, local, source;  // one time in its three forms
    } cases[] = {
        {5.0, -1.0, 3.0, 2.0, 2.0},
        {0.0, 2.0, 4.0, 4.0, 2.0},
        {0.0, -2.0, -4.0, 4.0, 2.0},
        {1.0, 1.0, 2.5, 1.5, 1.5},
    };
    for (const Case& c : cases) {
        auto layer = makeLayer("{}");
        layer->setLayerStartTime(at(c.start));
        layer->setStretch(c.stretch);
        SCOPED_TRACE(c.stretch);
        EXPECT_NEAR(layer->parentTimeToLocalTime(at(c.parent)).seconds(), c.local, 1e-9);
        EXPECT_NEAR(layer->localTimeToParentTime(at(c.local)).seconds(), c.parent, 1e-9);
        EXPECT_NEAR(layer->localTimeToSourceTime(at(c.local)).seconds(), c.source, 1e-9);
        EXPECT_EQ(layer->parentTimeToSourceTime(at(c.parent)).fps(), kTimingFps);
    }
}

// Once a remapper is set, the table gives the source time and the magnitude 2 no longer divides
// anything. The negative sign still counts: local time runs backwards from the start, 5 - 4.96 =
// 0.04 s, and 0.04 * 25 is frame 1 of the table.
TEST_F(LayerTimingTest, RemapperReplacesStretchMagnitudeButNotItsSign) {
    auto layer = makeLayer("{}");
    layer->setLayerStartTime(at(5.0));
    layer->setStretch(-2.0);
    TimeRemapper remapper(kTimingFps);
    remapper.updateAnimationData(std::vector<double>{0.0, 1.0, 2.0}, 0);
    layer->setTimeReMapper(&remapper);
    layer->setTimeReMapper(&remapper); // replaced: one owned copy
    ASSERT_NE(layer->getTimeRemapper(), nullptr);
    // The layer holds a copy of its own, so the remapper on this stack frame may go away without
    // harming the layer.
    EXPECT_NE(layer->getTimeRemapper(), &remapper);
    // Parent 4.96 s is local 0.04 s (one frame): table entry 1, not 0.02.
    EXPECT_NEAR(layer->parentTimeToSourceTime(at(4.96)).seconds(), 1.0, 1e-6);
    layer->setTimeReMapper(nullptr);
    EXPECT_EQ(layer->getTimeRemapper(), nullptr);
}

TEST_F(LayerTimingTest, VisibilityWithTolerance) {
    // The span includes its in point and excludes its out point, and a time half a microsecond
    // short of either already counts as having reached it: 0.9999995 is visible, 2.9999995 is not.
    // A negative duration reaches back from the in point, so in 2 with duration -1 covers 1 up to
    // but not including 2. A stretch of magnitude 5e-7 hides the layer, whatever its sign.
    struct Case {
        double in, duration, stretch, t;
        bool visible;
    } cases[] = {
        {1.0, 2.0, 1.0, 0.9999995, true},
        {1.0, 2.0, 1.0, 1.0, true},
        {1.0, 2.0, 1.0, 2.9999995, false},
        {1.0, 2.0, 1.0, 3.0, false},
        {2.0, -1.0, 1.0, 1.0, true},
        {2.0, -1.0, 1.0, 1.5, true},
        {2.0, -1.0, 1.0, 2.0, false},
        {2.0, -1.0, 1.0, 0.99, false},
        {0.0, 10.0, 5e-7, 1.0, false},
        {0.0, 10.0, -5e-7, 1.0, false},
        {0.0, 10.0, 2.0, 1.0, true},
        {0.0, 10.0, -2.0, 1.0, true},
    };
    for (const Case& c : cases) {
        auto layer = makeLayer("{}");
        layer->setLayerInPoint(at(c.in));
        layer->setLayerDuration(at(c.duration));
        layer->setStretch(c.stretch);
        EXPECT_EQ(layer->visibleAt(at(c.t)), c.visible) << c.in << " " << c.duration << " " << c.stretch << " " << c.t;
    }
}

// The three range numbers are start, in point and duration in frames, so the out point is 12 + 50
// = 62. An offset of 1 s adds 25 frames to start and in point and leaves the duration alone.
TEST_F(LayerTimingTest, SettersKeepRateAndOffsetMovesStartAndIn) {
    auto layer = makeLayer(R"({"range":[10,12,50]})");
    EXPECT_EQ(layer->layerStartTime().frame(), 10);
    EXPECT_EQ(layer->layerInPoint().frame(), 12);
    EXPECT_EQ(layer->layerDuration().frame(), 50);
    EXPECT_NEAR(layer->layerOutPoint().seconds(), 62.0 / kTimingFps, 1e-9);

    layer->offsetLayerTime(at(1.0));
    EXPECT_EQ(layer->layerStartTime().frame(), 35);
    EXPECT_EQ(layer->layerInPoint().frame(), 37);
    EXPECT_EQ(layer->layerDuration().frame(), 50);

    // The cast selects the TimeUnit constructor that takes a frame count; a double would be read
    // as seconds. The setter then converts by time, so 60 frames at 30 fps become 50 at 25 fps.
    layer->setLayerStartTime(TimeUnit(static_cast<long long>(60), 30.0)); // 2 s at 30 fps
    EXPECT_EQ(layer->layerStartTime().fps(), kTimingFps);
    EXPECT_EQ(layer->layerStartTime().frame(), 50);
}

TEST_F(LayerTimingTest, CurrentTimeFollowsTheComposition) {
    // Start and in point lie at 1 s and the layer lasts 1 s, so composition time 1.5 s is local
    // 0.5 s and 2.0 s is already the excluded out point.
    auto layer = makeLayer(R"({"range":[25,25,25]})");
    manager.setCurrentCompTime(at(1.5));
    EXPECT_NEAR(layer->currentLocalTime().seconds(), 0.5, 1e-9);
    EXPECT_TRUE(layer->visibleAtCurrentTime());
    manager.setCurrentCompTime(at(2.0));
    EXPECT_FALSE(layer->visibleAtCurrentTime());
}

// Remap data mapped onto a layer's span keeps both ends, so the last visible
// frame shows its own source time.
TEST_F(LayerTimingTest, RemapSlicingKeepsBothEnds) {
    auto values = [](int n) {
        std::string json = R"({"index":0,"value":[)";
        for (int i = 0; i < n; ++i) {
            json += (i ? "," : "") + std::to_string(i * 0.1);
        }
        return json + "]}";
    };
    // The JSON values are indexed by parent frame but the table by local frame, which matters once
    // the layer runs backwards. In the third case parent frame 1 is local frame 100 - 1 = 99, and
    // the reversed table holds 10.0 - 99 * 0.1 = 0.1 there, which is the value the JSON gave for
    // parent frame 1.
    struct Case {
        const char* layer;
        int count;
        long long startFrame;
        size_t size;
        double first, last;
        double probeParent, probeSource;
    } cases[] = {
        // In 0, out 100: frames 0..100, nothing dropped.
        {R"({"range":[0,100]})", 101, 0, 101, 0.0, 10.0, 99.0 / kTimingFps, 9.9},
        // 100 values end at the last visible frame, which keeps its value.
        {R"({"range":[0,100]})", 100, 0, 100, 0.0, 9.9, 99.0 / kTimingFps, 9.9},
        // Played backwards from parent frame 100: the table runs down to the
        // first value.
        {R"({"range":[100,0,100],"stretch":-1})", 101, 0, 101, 10.0, 0.0, 1.0 / kTimingFps, 0.1},
        // No values: an empty table.
        {R"({"range":[0,100]})", 0, 0, 0, 0.0, 0.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        auto layer = makeLayer(c.layer);
        rapidjson::Document doc;
        doc.Parse(values(c.count).c_str());
        TimeRemapper remapper(kTimingFps);
        remapper.updateAnimationData(doc, layer.get());
        SCOPED_TRACE(c.layer);
        EXPECT_EQ(remapper.getRemapType(), TimeRemapper::RemapTypeValues);
        EXPECT_EQ(remapper.getStartFrame(), c.startFrame);
        ASSERT_EQ(remapper.getTable().size(), c.size);
        // An empty table has no front or back to look at, so the checks below must not run for it.
        if (c.size == 0) {
            continue;
        }
        EXPECT_NEAR(remapper.getTable().front(), c.first, 1e-9);
        EXPECT_NEAR(remapper.getTable().back(), c.last, 1e-9);
        layer->setTimeReMapper(&remapper);
        EXPECT_NEAR(layer->parentTimeToSourceTime(at(c.probeParent)).seconds(), c.probeSource, 1e-6);
    }
}

// With a layer, only the part of the data that overlaps its span is kept; index 50 lies beyond a
// range of 10 frames, so nothing remains and seconds pass through unchanged. Without a layer there
// is nothing to slice against, and both values stay at index 50.
TEST_F(LayerTimingTest, RemapOutsideTheSpanAndWithoutLayer) {
    auto layer = makeLayer(R"({"range":[0,10]})");
    rapidjson::Document doc;
    doc.Parse(R"({"index":50,"value":[1.0,2.0]})");
    TimeRemapper remapper(kTimingFps);
    remapper.updateAnimationData(doc, layer.get());
    EXPECT_TRUE(remapper.getTable().empty()); // no overlap: identity
    EXPECT_NEAR(remapper.map2Seconds(0.3), 0.3, 1e-12);

    remapper.updateAnimationData(doc, nullptr);
    EXPECT_EQ(remapper.getStartFrame(), 50);
    EXPECT_EQ(remapper.getTable().size(), 2u);

    // A single overlapping frame.
    doc.Parse(R"({"index":9,"value":[7.0,8.0]})");
    remapper.updateAnimationData(doc, layer.get());
    ASSERT_EQ(remapper.getTable().size(), 2u); // frames 9 and 10 (the out point)
    EXPECT_EQ(remapper.getStartFrame(), 9);
}

// A single number as remap data pins the source to that second at all three times tried, and the
// stretch of 3 has no influence on it.
TEST_F(LayerTimingTest, RemapNumberFreezesTheSource) {
    auto layer = makeLayer(R"({"range":[0,100],"remap":2.5,"stretch":3})");
    for (double t : {0.0, 1.0, 3.7}) {
        EXPECT_NEAR(layer->parentTimeToSourceTime(at(t)).seconds(), 2.5, 1e-9);
    }
}

// Whether the source has material: bounded by the source's duration from the
// start time (backwards for a time-inverse layer), for compositions and
// media; always for solids, layers without a source and layers without
// content.
TEST_F(LayerTimingTest, UsableWhileTheSourceHasMaterial) {
    // A composition of 2 s, shown from 1 s.
    ASSERT_EQ(manager.createCompSource(manager.comp(manager.createPreComp(8, 8, 50, kTimingFps, "pre")),
                                       "pre_source", ""),
              "pre_source");
    ASSERT_EQ(manager.createSolidSource(Color(), 8, 8, "solid", ""), "solid");
    // The 50 frames last 2 s at 25 fps, so playing forwards from 1 s the source has material from
    // 1 up to but not including 3, and stretch 4 does not move that end. With stretch -1 the span
    // lies on the other side of the start, from -1 up to but not including 1. An empty key leaves
    // the layer without a source.
    struct Case {
        const char* key;
        double stretch;
        double t;
        bool usable;
    } cases[] = {
        {"pre_source", 1.0, 0.9999995, true}, {"pre_source", 1.0, 2.9, true},
        {"pre_source", 1.0, 3.0, false},      {"pre_source", 1.0, 0.5, false},
        {"pre_source", 4.0, 3.5, false}, // the stretch does not lengthen it
        {"pre_source", -1.0, -0.5, true},     {"pre_source", -1.0, 1.0, false},
        {"solid", 1.0, 100.0, true},          {"", 1.0, 100.0, true},
    };
    for (const Case& c : cases) {
        RenderAVLayer layer(&manager);
        layer.setLayerStartTime(at(1.0));
        layer.setStretch(c.stretch);
        if (*c.key != '\0') {
            layer.setSourceID(c.key, true);
            ASSERT_NE(layer.layerSource(), nullptr);
        }
        EXPECT_EQ(layer.usableAt(at(c.t)), c.usable) << c.key << " " << c.stretch << " " << c.t;
    }
    RenderLayer nullLayer(&manager, kLayerTypeNull, false);
    EXPECT_TRUE(nullLayer.usableAt(at(-5.0)));
}

// The copy must carry a remapper of its own, not share the original's pointer, since each layer
// owns the one it holds.
TEST_F(LayerTimingTest, CopyKeepsStretchAndRemapper) {
    auto layer = makeLayer(R"({"range":[3,4,50],"remap":1.25,"stretch":-1})");
    RenderLayer copy(*layer);
    EXPECT_EQ(copy.stretch(), -1.0);
    ASSERT_NE(copy.getTimeRemapper(), nullptr);
    EXPECT_NE(copy.getTimeRemapper(), layer->getTimeRemapper());
    EXPECT_NEAR(copy.parentTimeToSourceTime(at(1.0)).seconds(), 1.25, 1e-9);
    EXPECT_EQ(copy.layerStartTime().frame(), 3);
    EXPECT_EQ(copy.layerInPoint().frame(), 4);
    EXPECT_EQ(copy.layerDuration().frame(), 50);
}

} // namespace
