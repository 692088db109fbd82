/*
 * Exercises puppet points that spring home after a drag or wobble with their layer's motion, and
 * the set-up and animation loading around them. A test fills the fixture's folder, mostly through
 * setUp, before it asks for the manager or the puppet layer. It then moves composition time with
 * frame, which updates the points, and reads their locations back. The first test needs no fixture
 * and fixes the rest frames 53, 104 and 208 of three springs; the same numbers return later as the
 * settling frames of point kinds 0, 1 and 2.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>

#include <rapidjson/document.h>

#include "composition/CompositionTestSupport.h"
#include "composition/layers/RenderAVLayer.h"
#include "effects/puppet/DampedSpring.h"
#include "effects/puppet/PuppetMesh.h"
#include "effects/puppet/RubberEffect.h"
#include "effects/puppet/RubberPoint.h"
#include "effects/puppet/RubberizeEngine.h"
#include "support/LogCapture.h"
#include "support/gl/GLTestFixture.h"
#include "support/media/ScopedTempDir.h"

using namespace Orvane::Core;
using Orvane::Test::TemplateFolder;

namespace {

// A 30 fps main composition with a "puppet" layer and, optionally, a
// "background" layer; `transform` is the puppet layer's transform table.
std::string rubberTemplate(const std::string& transform, bool withPuppet = true) {
    // The background layer comes first, so the optional puppet object brings its own leading comma
    // and the list stays valid JSON without it.
    std::string layers = R"({"type":1,"uuid":"bg","ui_key":"background"})";
    if (withPuppet) {
        layers += R"(,{"type":1,"uuid":"puppet","ui_key":"puppet","transform":)" + transform + "}";
    }
    return R"({"type":1,"version":"1.4.0","fps":30,"main":"main","comps":[{"name":"main","size":[400,300],)"
           R"("duration":400,"layers":[)" +
           layers + "]}]}";
}

// Position 100 + 10 min(f, 10) along x, anchor (50, 50).
std::string movingTransform() {
    // Writes eleven entries, for frames 0 to 10, with x running from 100 to 200. Frames 13 and 40
    // of the wobble test lie beyond the table, where the layer has stopped.
    std::string out = "[";
    for (int f = 0; f <= 10; ++f) {
        out += std::string(f > 0 ? "," : "") + R"({"a":[50,50,0],"p":[)" + std::to_string(100 + 10 * f) +
               ",100,0]}";
    }
    return out + "]";
}

// An object rather than an array, so setUp loads it inline. The anchor (50, 50) stays at (100,
// 100) on every frame, which leaves no motion to wobble from.
const std::string kStatic = R"({"a":[50,50,0],"p":[100,100,0]})";

} // namespace

TEST(DampedSpring, ClosedFormAndRest) {
    // With stiffness 140, damping 8 and unit mass the ratio is 8 / (2 sqrt(140)) = 0.338. That is
    // below 1, so the spring swings through zero while it decays.
    DampedSpring kind0(1.0, 0.0, 140.0, 8.0, 1.0);
    EXPECT_EQ(kind0.value(), 1.0);
    kind0.advance(0.1);
    EXPECT_NEAR(kind0.value(), 0.511981, 1e-6);
    EXPECT_NEAR(kind0.dampingRatio(), 0.338, 1e-3);

    // Frames of 1/30 s after which each kind's envelope is at rest.
    struct Case {
        double stiffness, damping, zeta;
        // The envelope falls as exp(-damping / 2 * t). For damping 8 it is about 0.00104 of the
        // start at frame 52 and 0.00091 at frame 53, so it passes 0.001 between them.
        int restFrame;
    } cases[] = {{140, 8, 0.338, 53}, {200, 4, 0.141, 104}, {250, 2, 0.063, 208}};
    for (const Case& c : cases) {
        DampedSpring spring(1.0, 0.0, c.stiffness, c.damping, 1.0);
        EXPECT_NEAR(spring.dampingRatio(), c.zeta, 1e-3);
        // The argument of advance is the time since the start, not a step, so these two calls land
        // on neighbouring frames instead of adding up.
        spring.advance((c.restFrame - 1) / 30.0);
        EXPECT_FALSE(spring.hasConverged()) << c.restFrame;
        spring.advance(c.restFrame / 30.0);
        EXPECT_TRUE(spring.hasConverged()) << c.restFrame;
        EXPECT_LT(std::fabs(spring.value()), 1e-3);
    }

    // Critical and heavy damping fall to rest without crossing zero; the
    // numerical derivative of the value is the reported velocity.
    for (double damping : {2.0 * std::sqrt(140.0), 60.0}) {
        // 2 sqrt(140), about 23.66, gives a ratio of 1, and 60 gives about 2.54. Neither motion
        // swings, so the value must stay positive and never rise.
        DampedSpring spring(1.0, 0.0, 140.0, damping, 1.0);
        double last = 1.0;
        bool rested = false;
        // The bound of 300 frames ends the loop even if the spring does not rest; rested then
        // stays false and the check below the loop fails.
        for (int f = 1; f < 300 && !rested; ++f) {
            spring.advance(f / 30.0);
            EXPECT_GT(spring.value(), 0.0);
            EXPECT_LE(spring.value(), last);
            last = spring.value();
            rested = spring.hasConverged();
        }
        EXPECT_TRUE(rested) << damping;
        DampedSpring probe(1.0, 0.0, 140.0, damping, 1.0);
        probe.advance(0.2);
        const double a = probe.value();
        const double v = probe.velocity();
        // Again an absolute time, one microsecond after the first, so the difference quotient is
        // close enough to the true slope for the 1e-3 tolerance.
        probe.advance(0.2 + 1e-6);
        EXPECT_NEAR((probe.value() - a) / 1e-6, v, 1e-3);
    }
}

// The helper setUp is not the gtest hook SetUp: it does not run by itself, and each test calls it
// with its own transform and points.
class RubberEffectTest : public Orvane::Test::GLTestFixture {
protected:
    RubberEffectTest() : GLTestFixture(8, 8) {}

    void TearDown() override {
        // The folder holds the render manager, so it is released before the base fixture takes
        // down what the manager may still rely on.
        folder.reset();
        GLTestFixture::TearDown();
    }

    // Builds the template, attaches the effect and returns it; callers check it for null. The
    // points are a flat list of kind, x, y triples, so {0, 50, 50, 1, 30, 40} makes two points.
    RubberEffect* setUp(const std::string& transform, const std::vector<float>& points) {
        // Transform tables reach a template as data files; the object form
        // loads inline, the table is applied as a host would.
        const bool table = !transform.empty() && transform[0] == '[';
        // A table cannot go inline, so the layer starts from the static transform and receives the
        // table right after loading.
        folder = std::make_unique<TemplateFolder>(rubberTemplate(table ? kStatic : transform));
        if (table) {
            rapidjson::Document document;
            document.Parse(transform.c_str());
            manager()->getLayerByUIKey("puppet")->applyNewTransform(document, false);
        }
        float outline[] = {10, 10, 90, 10, 90, 90, 10, 90};
        std::vector<float> values = points;
        Orvane::Test::LogCapture log;
        RubberEffect* effect = RubberEffect::SetupRubberEffect(manager(), "/nonexistent/puppet.png", outline, 8,
                                                               values.data(), static_cast<int>(values.size()));
        // The picture path does not exist, so the log must name the puppet image. The effect is
        // still made, which lets these tests run without a picture.
        EXPECT_NE(log.stop().find("puppet image"), std::string::npos);
        return effect;
    }

    RenderManager* manager() { return folder->manager.get(); }
    RenderLayer* puppet() { return manager()->getLayerByUIKey("puppet"); }

    // Prepares composition frame f for the effect's points.
    void frame(RubberEffect* effect, long long f) {
        // The time is set before the updates because springs and wobble depend on the current
        // composition time. Tests may jump over frames, as from F + 3 to F + 52.
        manager()->setCurrentCompTime(TimeUnit(f, 30.0));
        for (size_t i = 0; i < effect->rubberPointCount(); ++i) {
            effect->rubberPoint(i)->update();
        }
    }

    std::unique_ptr<TemplateFolder> folder;
};

TEST_F(RubberEffectTest, SetupAttachesEffectAndImageSource) {
    RubberEffect* effect = setUp(kStatic, {0, 50, 50, 1, 30, 40});
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->matchName(), "JW_RUBBER_EFFECT");
    EXPECT_EQ(puppet()->getEffectByName("JW_RUBBER_EFFECT"), effect);
    auto* av = dynamic_cast<RenderAVLayer*>(puppet());
    ASSERT_NE(av, nullptr);
    EXPECT_EQ(av->sourceID(), "puppet image");
    EXPECT_NE(manager()->source("puppet image"), nullptr);
    ASSERT_EQ(effect->rubberPointCount(), 2u);
    EXPECT_EQ(effect->getControlPointCount(0), 2u);
    EXPECT_EQ(effect->getRubberPointLocation(1), Vec2(30, 40));
    EXPECT_GT(effect->mesh(0)->mesh().GetNumTriangles(), 0u);

    // A second set-up replaces the picture instead of keeping the old one.
    AVSource* first = manager()->source("puppet image");
    // The ninth number has no partner, yet set-up still succeeds. A null point list with count 0
    // gives an effect without points.
    float outline[] = {10, 10, 90, 10, 90, 90, 10, 90, 5};
    Orvane::Test::LogCapture quiet;
    RubberEffect* second = RubberEffect::SetupRubberEffect(manager(), "/nonexistent/other.png", outline, 9, nullptr, 0);
    quiet.stop();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->rubberPointCount(), 0u);
    EXPECT_NE(manager()->source("puppet image"), nullptr);
    EXPECT_EQ(av->sourceID(), "puppet image");
    (void)first;

    // True although the file does not exist: the result says that the layer was given a source,
    // not that a picture was read.
    EXPECT_TRUE(RubberEffect::SetBackgroundFile(manager(), "/nonexistent/bg.png"));
    auto* bg = dynamic_cast<RenderAVLayer*>(manager()->getLayerByUIKey("background"));
    ASSERT_NE(bg, nullptr);
    EXPECT_NE(bg->sourceID(), "");
}

TEST_F(RubberEffectTest, WithoutPuppetLayer) {
    // Bypasses setUp, whose template always contains the puppet layer.
    folder = std::make_unique<TemplateFolder>(rubberTemplate("", false));
    Orvane::Test::LogCapture quiet;
    // Without the puppet layer the first two calls fail, one with null and one with false. The
    // background call fails because its manager is null.
    EXPECT_EQ(RubberEffect::SetupRubberEffect(manager(), "x.png", nullptr, 0, nullptr, 0), nullptr);
    EXPECT_FALSE(RubberEffect::SetNewAnimationData(manager(), nullptr, "x.json"));
    EXPECT_FALSE(RubberEffect::SetBackgroundFile(nullptr, "x.png"));
}

TEST_F(RubberEffectTest, ReleasedPointSpringsHome) {
    RubberEffect* effect = setUp(kStatic, {0, 50, 50});
    ASSERT_NE(effect, nullptr);
    const long long F = 5;
    frame(effect, F);
    effect->startDrag(0);
    effect->updateRubberPoint(0, Vec2(150, 50));
    // While the drag lasts, an update keeps the point where it was put instead of pulling it home.
    frame(effect, F);
    EXPECT_EQ(effect->getRubberPointLocation(0), Vec2(150, 50));
    // The spring starts at the release, at frame F and 100 units from home, so the frames below
    // are counted from F.
    effect->endDrag(0);
    RubberPoint* point = effect->rubberPoint(0);
    EXPECT_TRUE(point->isSpringing());

    frame(effect, F + 3);
    // Three frames are 0.1 s, where the unit spring stands at 0.511981, so x is 50 + 100 *
    // 0.511981 = 101.198.
    EXPECT_NEAR(effect->getRubberPointLocation(0).x, 101.198f, 0.05f);
    EXPECT_NEAR(effect->getRubberPointLocation(0).y, 50.0f, 0.05f);
    frame(effect, F + 52);
    EXPECT_NEAR(effect->getRubberPointLocation(0).x, 50.103f, 0.05f);
    EXPECT_TRUE(point->isSpringing());
    frame(effect, F + 53);
    // At frame 53 the spring is at rest and the point lands exactly on home, hence the exact
    // comparison. The drag of 100 units rests at the same frame as the unit spring, so rest does
    // not depend on the distance.
    EXPECT_EQ(effect->getRubberPointLocation(0), Vec2(50, 50));
    EXPECT_FALSE(point->isSpringing());
    frame(effect, F + 54);
    EXPECT_EQ(effect->getRubberPointLocation(0), Vec2(50, 50));

    // Released without a move: no spring.
    effect->startDrag(0);
    effect->endDrag(0);
    EXPECT_FALSE(point->isSpringing());
    // Out-of-range points are ignored.
    effect->startDrag(-1);
    effect->endDrag(9);
    effect->updateRubberPoint(9, Vec2(1, 1));
}

TEST_F(RubberEffectTest, KindsSettleAtTheirOwnFrames) {
    // Kinds 1, 2 and 5. The static layer matters, since an idle kind-1 point would otherwise
    // wobble and not equal its home after settling.
    RubberEffect* effect = setUp(kStatic, {1, 40, 50, 2, 60, 50, 5, 50, 30});
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->rubberPointCount(), 3u);
    frame(effect, 0);
    for (int i = 0; i < 3; ++i) {
        effect->startDrag(i);
        effect->updateRubberPoint(i, effect->rubberPoint(i)->home() + Vec2(0, 20));
        effect->endDrag(i);
    }
    struct Case {
        int point;
        long long home;
    } cases[] = {{0, 104}, {1, 208}};
    for (const Case& c : cases) {
        // Both sides of the boundary are checked, so a spring that rests one frame early or late
        // fails. The frames rise through 103, 104, 207 and 208, and time never runs backwards.
        frame(effect, c.home - 1);
        EXPECT_TRUE(effect->rubberPoint(c.point)->isSpringing()) << c.point;
        frame(effect, c.home);
        EXPECT_FALSE(effect->rubberPoint(c.point)->isSpringing()) << c.point;
        EXPECT_EQ(effect->getRubberPointLocation(c.point), effect->rubberPoint(c.point)->home()) << c.point;
    }
    // A kind without a spring stays where it was left, home unchanged.
    EXPECT_EQ(effect->getRubberPointLocation(2), Vec2(50, 50));
    EXPECT_EQ(effect->rubberPoint(2)->home(), Vec2(50, 30));
    effect->forceResetRubberPoints();
    EXPECT_EQ(effect->getRubberPointLocation(2), Vec2(50, 30));
    EXPECT_FALSE(effect->isPosing());
}

TEST_F(RubberEffectTest, PointListsAndEngineLimits) {
    // Seven numbers are not a whole number of triples. The entire list is dropped, not just the
    // odd number, but the effect is still returned.
    RubberEffect* effect = setUp(kStatic, {0, 50, 50, 1, 40, 40, 2});
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->rubberPointCount(), 0u);
    RubberizeEngine engine(puppet());
    EXPECT_EQ(engine.frequency(), 6.0f);
    EXPECT_EQ(engine.decay(), 5.0f);
    EXPECT_EQ(engine.amplitude(), 2.5f);
    // A frequency of 20 is held to 9 and a decay of 0.1 is raised to 0.5, while an amplitude of 3
    // is kept as given.
    engine.setFrequency(20);
    engine.setDecay(0.1f);
    engine.setAmplitude(3);
    EXPECT_EQ(engine.frequency(), 9.0f);
    EXPECT_EQ(engine.decay(), 0.5f);
    EXPECT_EQ(engine.amplitude(), 3.0f);
}

TEST_F(RubberEffectTest, WobbleFollowsTheLayersMotion) {
    RubberEffect* effect = setUp(movingTransform(), {1, 50, 20});
    ASSERT_NE(effect, nullptr);
    RubberizeEngine engine(puppet());
    struct Case {
        // Frame 5 lies within the motion, frame 13 three frames after it stops, and by frame 40
        // the wobble has died away.
        long long frame;
        float x, y;
    } cases[] = {{5, 50.908f, 0.008f}, {13, 48.935f, 0.011f}, {40, 50.0f, 0.0f}};
    for (const Case& c : cases) {
        manager()->setCurrentCompTime(TimeUnit(c.frame, 30.0));
        const Vec2 p = engine.rubberize(50, 0);
        EXPECT_NEAR(p.x, c.x, 0.01f) << c.frame;
        EXPECT_NEAR(p.y, c.y, 0.01f) << c.frame;
    }
    // A quarter turn about the anchor.
    manager()->setCurrentCompTime(TimeUnit(static_cast<long long>(40), 30.0));
    // Frame 40 has no wobble left, so only the turn shows. The offset (0, -50) from the anchor
    // becomes (50, 0), giving (100, 50); the sign is opposite to that of Affine::setRotate.
    const Vec2 turned = engine.rubberize(Vec2(50, 0), -1.5707963f);
    EXPECT_NEAR(turned.x, 100.0f, 1e-3f);
    EXPECT_NEAR(turned.y, 50.0f, 1e-3f);

    // An idle kind-1 point wobbles, unless the effect is posing.
    frame(effect, 5);
    EXPECT_NE(effect->getRubberPointLocation(0), Vec2(50, 20));
    effect->startPosing();
    EXPECT_TRUE(effect->isPosing());
    // The same frame again, so posing is the only difference, and it holds the point exactly at
    // home.
    frame(effect, 5);
    EXPECT_EQ(effect->getRubberPointLocation(0), Vec2(50, 20));
    effect->endPosing();
    EXPECT_FALSE(effect->isPosing());
}

TEST_F(RubberEffectTest, StaticLayerDoesNotWobble) {
    setUp(kStatic, {});
    RubberizeEngine engine(puppet());
    for (long long f : {0LL, 7LL, 30LL}) {
        manager()->setCurrentCompTime(TimeUnit(f, 30.0));
        // Exact equality: with no motion the engine must return its input unchanged, without
        // rounding noise.
        EXPECT_EQ(engine.rubberize(50, 0), Vec2(50, 0));
        EXPECT_EQ(engine.rubberize(12.5f, 77), Vec2(12.5f, 77));
    }
}

TEST_F(RubberEffectTest, NewAnimationData) {
    RubberEffect* effect = setUp(kStatic, {0, 50, 50});
    ASSERT_NE(effect, nullptr);
    Orvane::Test::ScopedTempDir dir("orvane-rubber");
    auto write = [&dir](const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the path is returned.
        std::ofstream(dir.file(name), std::ios::binary) << text;
        return dir.file(name);
    };
    const std::string bad = write("bad.json", "[{\"p\": [1, 2");
    // Valid JSON, but an object. The template loader takes this form inline, while
    // SetNewAnimationData accepts only an array here.
    const std::string object = write("object.json", R"({"p":[300,300,0]})");
    const std::string good = write("good.json", R"([{"a":[50,50,0],"p":[250,120,0]}])");
    Orvane::Test::LogCapture quiet;
    for (const std::string& path : {dir.file("missing.json"), bad, object}) {
        EXPECT_FALSE(RubberEffect::SetNewAnimationData(manager(), effect, path.c_str())) << path;
        // A rejected file must leave the old transform in place, so x is still 100.
        EXPECT_FLOAT_EQ(puppet()->getPosition(0).x, 100.0f) << path;
    }
    // Time is moved off zero first; otherwise the return to frame 0 after a successful load could
    // not be seen.
    manager()->setCurrentCompTime(TimeUnit(static_cast<long long>(9), 30.0));
    EXPECT_TRUE(RubberEffect::SetNewAnimationData(manager(), effect, good.c_str()));
    EXPECT_FLOAT_EQ(puppet()->getPosition(0).x, 250.0f);
    EXPECT_EQ(manager()->currentLocalTime().frame(), 0);
}
