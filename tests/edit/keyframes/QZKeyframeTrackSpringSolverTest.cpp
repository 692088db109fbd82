/*
 * Checks a damped spring that drives keyframed values, from the bare integrator up to pixels drawn
 * from a project document. Expected positions come from fresh(), which runs an independent
 * integrator once from rest, so a result here must not depend on which times were solved before
 * it. The spring's position starts at 1 and swings down around 0, and a keyframe store uses it as
 * the weight of its last key against its first. The later tests attach a spring to such a store,
 * write and read it as JSON, and finally draw with it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <rapidjson/document.h>

#include "edit/EditJson.h"
#include "edit/keyframes/QZKeyframeManagerImpl.h"
#include "edit/keyframes/QZKeyframeTrackSpringSolver.h"
#include "edit/model/QZEditManagerInternal.h"
#include "gpu/Driver.h"
#include "support/LogCapture.h"
#include "support/gl/GLTestContext.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestImage.h"

using namespace QZEdit;
using Orvane::Test::LogCapture;
using Orvane::Test::Rgba8;
using QZEdit::Test::jsonOf;
using QZEdit::Test::parse;
using Spring = QZKeyframeTrackSpringSolver::SpringSolver;

namespace {

// The spring written out independently: RK4 in 1 ms steps, the leftover
// blended between the last two steps, and the blended state kept for the
// next call. A single call from rest is the reference value.
class ReferenceSpring {
public:
    // Takes stiffness, damping and mass as given, with no lower limits, and divides by m, so m
    // must not be zero. Position, speed, time and leftover start from the member initialisers
    // below.
    ReferenceSpring(double k, double c, double m) : k(k), c(c), m(m) {}

    double solve(double t) {
        // Time can't run backwards here, so an earlier time starts again from rest with the same
        // constants. After the assignment last is 0, and the whole span up to t is integrated
        // below.
        if (t < last) {
            *this = ReferenceSpring(k, c, m);
        }
        // A repeated time returns the stored position untouched. This also makes solve(0) on a new
        // spring return exactly 1, since last starts at 0.
        if (t == last) {
            return x;
        }
        accumulator += t - last;
        last = t;
        // px and cx both start at the stored state, so a call too short for a whole step blends
        // two equal values. From rest, t = 0.0005 takes no step and returns 1.
        double px = x, pv = v, cx = x, cv = v;
        while (accumulator >= 0.001) {
            // The state before the step is saved first, because the blend after the loop needs the
            // last two steps and not just the newest one.
            px = cx;
            pv = cv;
            step(cx, cv, 0.001);
            accumulator -= 0.001;
        }
        // The result trails the requested time by one step. For t = 0.0105, ten steps leave
        // 0.0005, alpha is 0.5, and the answer lies halfway between the states at 9 and 10 ms. For
        // t = 0.001, one step leaves 0, so the answer is still the rest value 1.
        const double alpha = accumulator / 0.001;
        x = (1 - alpha) * px + alpha * cx;
        v = (1 - alpha) * pv + alpha * cv;
        return x;
    }

private:
    // Acceleration from spring pull and damping. At the start, with k 200, c 4, m 1, position 1
    // and speed 0, it is -200.
    double a(double px, double pv) const { return -(k / m) * px - (c / m) * pv; }
    // One Runge-Kutta step that advances position and speed together. Both are changed in place,
    // so the four slopes are worked out before either is written.
    void step(double& px, double& pv, double dt) const {
        const double k1x = pv, k1v = a(px, pv);
        const double k2x = pv + k1v * dt / 2, k2v = a(px + k1x * dt / 2, pv + k1v * dt / 2);
        const double k3x = pv + k2v * dt / 2, k3v = a(px + k2x * dt / 2, pv + k2v * dt / 2);
        const double k4x = pv + k3v * dt, k4v = a(px + k3x * dt, pv + k3v * dt);
        px += dt * (k1x + 2 * (k2x + k3x) + k4x) / 6;
        pv += dt * (k1v + 2 * (k2v + k3v) + k4v) / 6;
    }

    // These are set by the constructor and carried over when solve() starts again.
    double k, c, m;
    // The rest state: displaced by 1 and not moving. The accumulator holds time that was asked for
    // but not yet stepped, always less than one step once solve() has returned.
    double x = 1.0, v = 0.0, last = 0.0, accumulator = 0.0;
};

// Builds a new spring for one call, so the result depends on t and the constants alone. The
// default constants are the ones a newly attached spring has, which the JSON test below confirms.
double fresh(double t, double k = 200, double c = 4, double m = 1) {
    return ReferenceSpring(k, c, m).solve(t);
}

// Opacity keyed 0 at 0 ms and 1 at 1000 ms, on a default spring.
struct SpringStore {
    SpringStore() {
        // The two keys differ by exactly 1 and start at 0, so the value read from the store equals
        // the spring's position.
        store.addKeyframe(0, QZJWVariant(0.0f), QZJWProgressInterpolatorTypeLinear);
        store.addKeyframe(1000, QZJWVariant(1.0f), QZJWProgressInterpolatorTypeLinear);
        store.attachSpringSolver();
    }
    QZKeyframeManagerImpl store{nullptr};
};

} // namespace

TEST(QZKeyframeTrackSpringSolverTest, ConstructionRaisesParametersToTheirLimitsButSetTakesThemAsTheyAre) {
    // All three arguments lie below the limits, so the spring behaves as stiffness 1, damping 1
    // and mass 0.1. The times rise on one object, while each expected value is a single call from
    // rest.
    Spring low(0.5, 0.0, 0.01, 1.0, 0.0);
    for (double t : {0.05, 0.3, 1.2}) {
        EXPECT_NEAR(low.solve(t), fresh(t, 1, 1, 0.1), 1e-12) << t;
    }
    QZKeyframeTrackSpringSolver solver(nullptr);
    EXPECT_TRUE(solver.set(0.5, 0.0, 0.01));
    EXPECT_EQ(solver.stiffness(), 0.5);
    EXPECT_EQ(solver.damping(), 0.0);
    EXPECT_EQ(solver.mass(), 0.01);
    // The stored numbers reach the spring unraised: it moves as 0.5, 0 and 0.01, not as the raised
    // values above.
    for (double t : {0.05, 0.3}) {
        EXPECT_NEAR(solver.spring().solve(t), fresh(t, 0.5, 0.0, 0.01), 1e-12) << t;
    }
}

TEST(QZKeyframeTrackSpringSolverTest, SolveMatchesTheReferenceAndRepeatsWithoutIntegrating) {
    Spring spring(200, 4, 1, 1.0, 0.0);
    EXPECT_EQ(spring.solve(0.0), 1.0);
    // A fixed figure next to the reference, so that an error shared by both integrators would
    // still show. It is the midpoint of the states after 9 and 10 steps.
    EXPECT_NEAR(spring.solve(0.0105), 0.9910777535, 1e-10);
    EXPECT_NEAR(spring.solve(0.0105), fresh(0.0105), 1e-12);
    EXPECT_EQ(spring.solve(0.0105), spring.solve(0.0105));
    // The times cover less than one step, exactly one step, just short of a whole step, and long
    // runs.
    for (double t : {0.0005, 0.001, 0.0999, 0.25, 0.5, 1.0, 2.5}) {
        EXPECT_NEAR(Spring(200, 4, 1, 1.0, 0.0).solve(t), fresh(t), 1e-12) << t;
    }
    EXPECT_NEAR(fresh(0.5), 0.3153, 5e-5);
}

TEST(QZKeyframeTrackSpringSolverTest, AnEarlierTimeReplaysFromRest) {
    Spring spring(200, 4, 1, 1.0, 0.0);
    // Moves the spring past the times asked for next. Without a replay, 0.2 would be answered from
    // the state reached at 0.5.
    spring.solve(0.5);
    EXPECT_NEAR(spring.solve(0.2), fresh(0.2), 1e-12);
    EXPECT_NEAR(spring.solve(0.0), 1.0, 1e-12);
}

// Frames between whole milliseconds used to lag a step more with every
// call; a run of calls now ends where a single call does.
TEST(QZKeyframeTrackSpringSolverTest, SequentialCallsEndWhereASingleCallDoes) {
    ReferenceSpring drifting(200, 4, 1);
    Spring spring(200, 4, 1, 1.0, 0.0);
    for (int k = 0; k <= 15; ++k) {
        // At 30 fps the first frame is 33.33 ms: 33 steps, a state kept at 32.33 ms and 0.33 ms
        // left over. The second frame again takes 33 steps and ends at 65.0 ms, where a single
        // call gives 65.67 ms. The gap grows over further frames.
        drifting.solve(k / 30.0);
        spring.solve(k / 30.0);
    }
    // The loop's last time, 15 / 30.0, is exactly 0.5, so this call returns the stored position
    // without stepping. A single call gives 0.3153 instead.
    EXPECT_NEAR(drifting.solve(0.5), 0.3316, 5e-5) << "the fault the reference shows";
    EXPECT_NEAR(spring.solve(0.5), fresh(0.5), 1e-12);
    // Rates with whole-millisecond frames (25 fps, 40 ms) are mixed with rates that leave a
    // remainder, such as 24 fps at 41.67 ms.
    for (double fps : {24.0, 25.0, 29.97, 60.0, 7.0}) {
        Spring run(200, 4, 1, 1.0, 0.0);
        for (int k = 0; k <= static_cast<int>(fps * 1.3); ++k) {
            const double t = k / fps;
            EXPECT_NEAR(run.solve(t), fresh(t), 1e-12) << fps << " @" << k;
        }
    }
}

TEST(QZKeyframeTrackSpringSolverTest, ItConvergesOnlyOnceSolvedToRest) {
    Spring spring(200, 4, 1, 1.0, 0.0);
    EXPECT_FALSE(spring.hasConverged());
    spring.solve(0.1);
    EXPECT_FALSE(spring.hasConverged());
    // With damping 4 and mass 1 the swing shrinks as exp(-2t), so after 12 s it is about 4e-11 of
    // its start.
    spring.solve(12.0);
    EXPECT_TRUE(spring.hasConverged());
    spring.reset();
    EXPECT_FALSE(spring.hasConverged());
}

TEST(QZKeyframeTrackSpringSolverTest, UnusableParametersAreRefusedWithAWarning) {
    QZKeyframeTrackSpringSolver solver(nullptr);
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double s, d, m;
    };
    const Case cases[] = {{200, 4, 0}, {200, 4, -1}, {std::nan(""), 4, 1}, {200, inf, 1}, {200, 4, inf}};
    // One solver goes through the whole table, so a refused set() must leave the earlier settings
    // whole. In the infinite damping case the stiffness is usable and still must not be taken
    // alone.
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_FALSE(solver.set(c.s, c.d, c.m));
        EXPECT_NE(log.stop().find("Spring refused"), std::string::npos);
        EXPECT_EQ(solver.stiffness(), 200.0);
        EXPECT_EQ(solver.damping(), 4.0);
        EXPECT_EQ(solver.mass(), 1.0);
    }
    // Non-finite parameters reaching the spring itself take its limits.
    Spring spring(std::nan(""), inf, -inf, 1.0, 0.0);
    // Even the positive infinite damping drops to the lower limit of 1 and isn't treated as a very
    // large value.
    EXPECT_NEAR(spring.solve(0.3), fresh(0.3, 1, 1, 0.1), 1e-12);
}

TEST(QZKeyframeTrackSpringSolverTest, TimeIsHeldToAnHour) {
    Spring spring(200, 4, 1, 1.0, 0.0);
    const auto begun = std::chrono::steady_clock::now();
    const double far = spring.solve(1e12);
    // Both times are held to 3600 s, so the second call repeats the first and the results match
    // bit for bit.
    EXPECT_EQ(spring.solve(3600.0), far);
    // A time that isn't a number counts as the start, where the spring is at 1.
    EXPECT_EQ(Spring(200, 4, 1, 1.0, 0.0).solve(std::nan("")), 1.0);
    // An hour is 3.6 million steps of 1 ms, while 1e12 seconds stepped in full would not finish.
    // The generous bound tells these two apart without depending on the machine's speed.
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(20));

    QZKeyframeManagerImpl store(nullptr);
    // The distance between these two key times doesn't fit in int64_t, so the time since the first
    // key can't come from a plain signed subtraction.
    store.addKeyframe(std::numeric_limits<int64_t>::min(), QZJWVariant(0.0f),
                      QZJWProgressInterpolatorTypeLinear);
    store.addKeyframe(std::numeric_limits<int64_t>::max(), QZJWVariant(1.0f),
                      QZJWProgressInterpolatorTypeLinear);
    store.attachSpringSolver();
    EXPECT_TRUE(std::isfinite(store.getValue(std::numeric_limits<int64_t>::max()).getFloat()));
}

TEST(QZKeyframeTrackSpringSolverTest, ReadRunsFromTheLastValueToTheFirst) {
    SpringStore s;
    struct Case {
        int64_t ms;
        double seconds;
    };
    // Spring time runs in seconds from the first key. Before that key it is held at 0, and past
    // the last key it keeps running, so 3000 ms reads the spring at 3 s.
    const Case cases[] = {{-500, 0.0}, {0, 0.0}, {50, 0.05}, {500, 0.5}, {1000, 1.0}, {3000, 3.0}};
    for (const Case& c : cases) {
        const float x = static_cast<float>(fresh(c.seconds));
        // The first key's value has weight 1 - x and the last key's has weight x, so the value
        // starts at the last key and settles on the first.
        EXPECT_NEAR(s.store.getValue(c.ms).getFloat(), 0.0f * (1 - x) + 1.0f * x, 1e-6) << c.ms;
    }
    EXPECT_FLOAT_EQ(s.store.getValue(0).getFloat(), 1.0f) << "at the first key: the last key's value";
    // Vec2 values interpolate per component.
    QZKeyframeManagerImpl moves(nullptr);
    // The first key is at 100 ms, so the read at 300 ms is 0.2 s of spring time. The position
    // there is about -0.60, past the rest point, which gives roughly x = -11.9 and y = -1.9,
    // outside the range of the keys.
    moves.addKeyframe(100, QZJWVariant(QZJWVec2{0.0f, 10.0f}), QZJWProgressInterpolatorTypeLinear);
    moves.addKeyframe(900, QZJWVariant(QZJWVec2{20.0f, 30.0f}), QZJWProgressInterpolatorTypeLinear);
    moves.attachSpringSolver();
    const float x = static_cast<float>(fresh(0.2));
    const QZJWVec2 at = moves.getValue(300).getVec2();
    EXPECT_NEAR(at.x, 20.0f * x, 1e-5);
    EXPECT_NEAR(at.y, 10.0f + 20.0f * x, 1e-5);
}

TEST(QZKeyframeTrackSpringSolverTest, OneKeyframeOrNoneIgnoresTheSpring) {
    QZKeyframeManagerImpl store(nullptr);
    QZKeyframeTrackSpringSolver* spring = store.attachSpringSolver();
    EXPECT_EQ(store.attachSpringSolver(), spring) << "a store holds one spring";
    // The spring is already attached, yet a store without keys still gives a null value.
    EXPECT_TRUE(store.getValue(10).isNull());
    EXPECT_FALSE(spring->supportCurrentTrack());
    store.addKeyframe(100, QZJWVariant(0.25f), QZJWProgressInterpolatorTypeLinear);
    EXPECT_FLOAT_EQ(store.getValue(500).getFloat(), 0.25f);
    // With a second key there are two values to run between, and the spring takes over.
    store.addKeyframe(200, QZJWVariant(0.75f), QZJWProgressInterpolatorTypeLinear);
    EXPECT_TRUE(spring->supportCurrentTrack());
    store.removeSpringSolver();
    EXPECT_EQ(store.springSolver(), nullptr);
    EXPECT_FLOAT_EQ(store.getValue(150).getFloat(), 0.5f) << "the easing again";
}

TEST(QZKeyframeTrackSpringSolverTest, TheSpringIsWrittenAfterTheMapAndReadBack) {
    SpringStore s;
    // The values here are plain floats, so the first closing bracket ends the map and the rest of
    // the text is the spring. The last three braces close v, the spring and the store.
    EXPECT_EQ(jsonOf(s.store).substr(jsonOf(s.store).find("]") + 1),
              R"(,"spring":{"d":"Spring Solver","v":{"s":200.0,"d":4.0,"m":1.0}}})");
    // Settings other than the defaults, so a reader that dropped them and fell back to 200, 4 and
    // 1 would be noticed.
    s.store.springSolver()->set(150, 6, 2);
    QZKeyframeManagerImpl read(nullptr, parse(jsonOf(s.store)));
    ASSERT_NE(read.springSolver(), nullptr);
    EXPECT_EQ(jsonOf(read), jsonOf(s.store));
    EXPECT_NEAR(read.getValue(400).getFloat(), static_cast<float>(fresh(0.4, 150, 6, 2)), 1e-6);
    // A copied store keeps its own spring at the same settings.
    QZKeyframeManagerImpl copy(nullptr, s.store);
    ASSERT_NE(copy.springSolver(), nullptr);
    EXPECT_NE(copy.springSolver(), s.store.springSolver());
    EXPECT_EQ(jsonOf(copy), jsonOf(s.store));
    // Without "spring" a store has none; reading replaces what was there.
    QZKeyframeManagerImpl plain(nullptr);
    plain.addKeyframe(0, QZJWVariant(1.0f), QZJWProgressInterpolatorTypeLinear);
    EXPECT_EQ(jsonOf(plain).find("spring"), std::string::npos);
    // This store had a spring from the earlier read, so loading has to remove it as well as
    // replace the keys.
    read.loadFromJson(parse(jsonOf(plain)));
    EXPECT_EQ(read.springSolver(), nullptr);
}

TEST(QZKeyframeTrackSpringSolverTest, MissingOrBadSpringMembersKeepTheDefaults) {
    // Each value is itself JSON text inside a string, hence the escaped quotes.
    const std::string map = R"("map":[{"time":0,"value":"{\"f\":0}"},{"time":1000,"value":"{\"f\":1}"}])";
    struct Case {
        const char* spring;
        bool present;
        double s, d, m;
    };
    // Members are taken one by one: a missing or non-numeric one keeps its default while the
    // others apply. An unusable mass refuses the whole set, so 50 and 2 are dropped along with it.
    // A spring that isn't an object attaches none.
    const Case cases[] = {
        {R"({})", true, 200, 4, 1},
        {R"({"d":"Spring Solver"})", true, 200, 4, 1},
        {R"({"v":[]})", true, 200, 4, 1},
        {R"({"v":{"s":80}})", true, 80, 4, 1},
        {R"({"v":{"d":"x","m":3}})", true, 200, 4, 3},
        {R"({"v":{"s":50,"d":2,"m":0}})", true, 200, 4, 1},
        {R"({"v":{"s":50,"d":2,"m":-2}})", true, 200, 4, 1},
        {R"(3)", false, 0, 0, 0},
        {R"([{"v":{}}])", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        LogCapture log;
        QZKeyframeManagerImpl store(nullptr, parse("{" + map + ",\"spring\":" + c.spring + "}"));
        log.stop();
        // Whatever the spring's text holds, both keys must still load.
        EXPECT_EQ(store.keyframeSize(), 2u) << c.spring;
        QZKeyframeTrackSpringSolver* spring = store.springSolver();
        ASSERT_EQ(spring != nullptr, c.present) << c.spring;
        if (spring != nullptr) {
            EXPECT_EQ(spring->stiffness(), c.s) << c.spring;
            EXPECT_EQ(spring->damping(), c.d) << c.spring;
            EXPECT_EQ(spring->mass(), c.m) << c.spring;
        }
    }
}

// A project document read and drawn as a host would: 64 x 64 at 20 fps on
// black, a red track whose opacity is keyed 0 at 0 ms and 1 at 1000 ms on a
// default spring. The red runs from 1 down towards 0 as the spring settles.
TEST(QZKeyframeTrackSpringSolverTest, ASpringDrivesAProjectTracksOpacity) {
    Orvane::Test::ScopedGLContext gl;
    Orvane::Test::ScopedTempDir dir("orvane-edit-spring");
    const std::string red = dir.file("red.png");
    ASSERT_TRUE(Orvane::Test::writeTestImage(red, Orvane::Test::TestImageFormat::PNG32, 64, 64,
                                             [](int, int) { return Rgba8(255, 0, 0, 255); }));
    const std::string project = R"({"options":{"width":64,"height":64,"fps":20},"composite":[],
        "base":{"dur_f":40,"tracks":[{"type":0,
            "base":{"id":"track_red","t_sta":0.0,"t_off":0.0,"t_dur":2.0,"mat":[32,32,1,1,0,1],
                "keyframe":[{"map":[{"time":0,"type":1,"value":"{\"type\":2,\"value\":0.0}"},
                                    {"time":1000,"type":1,"value":"{\"type\":2,\"value\":1.0}"}],
                             "spring":{"d":"Spring Solver","v":{}}},null,null,null]},
            "media":{"pack":{"type":4,"w":64,"h":64,"path":")" +
                                red + R"("}}}],
            "groups":[{"id":"g","tracks":["track_red"]}]}})";
    // The options are all zero, so size and frame rate come from the document, as the next two
    // checks confirm.
    QZEditManagerInternal edit(QZJWOptions(0, 0, 0), project, false, 0u, -1);
    ASSERT_EQ(edit.width(), 64);
    ASSERT_EQ(edit.fps(), 20);
    struct Case {
        int frame;
        int red;
    };
    // The issue's figures: x 1, 0.7836, 0.3153, 0.0396.
    const Case cases[] = {{0, 255}, {1, 200}, {10, 80}, {20, 10}};
    for (const Case& c : cases) {
        const double x = fresh(c.frame / 20.0);
        // Checks the table against the reference before drawing, so a wrong table isn't mistaken
        // for a drawing error. Frame 1 is 50 ms: 0.7836 * 255 is about 200.
        ASSERT_NEAR(x * 255.0, c.red, 1.0) << c.frame;
        edit.setCurrentFrame(c.frame);
        edit.draw();
        Rgba8 p;
        edit.beginReadContent();
        Orvane::Core::Driver::GL()->glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &p);
        // Opaque red over black leaves red equal to the opacity times 255. The tolerance of 3
        // allows for rounding while drawing.
        edit.endReadContent();
        EXPECT_TRUE(p.near(Rgba8(static_cast<int>(std::lround(x * 255.0)), 0, 0, 255), 3))
            << "frame " << c.frame << ": " << p;
    }
    // Saving keeps the spring.
    const rapidjson::Document saved = parse(edit.toJsonString());
    const rapidjson::Value& opacity = saved["base"]["tracks"][0]["base"]["keyframe"][0];
    ASSERT_TRUE(opacity.IsObject());
    EXPECT_EQ(std::string(opacity["spring"]["d"].GetString()), "Spring Solver");
    // The document gave an empty v, so the saved stiffness shows that defaults are written out in
    // full.
    EXPECT_EQ(opacity["spring"]["v"]["s"].GetDouble(), 200.0);
}
