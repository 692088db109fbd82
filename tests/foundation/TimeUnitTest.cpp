/*
 * Checks time helpers that compare seconds with a small tolerance, convert them to milliseconds
 * and frames, and wrap them in TimeUnit, TimeData and TimeDuration. Tables cover both sides of the
 * tolerance and of rounding points, with and without tolerance. The TimeUnit tests follow a time
 * through frame rates and arithmetic, where the seconds stay exact and the frame number is rounded
 * from them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "foundation/TimeData.h"
#include "foundation/TimeDuration.h"
#include "foundation/TimeUnit.h"

using namespace Orvane::Core;

namespace {

TEST(TimeUnitTest, ToleranceIsSinglePrecisionMicro) {
    // This is 1e-6f widened to double, which lies slightly below 1e-6. A gap of a full microsecond
    // therefore already counts as different.
    EXPECT_EQ(kSecondsTolerance, 9.999999974752427e-7);
}

TEST(TimeUnitTest, SecondsComparisons) {
    struct Case {
        double a, b;
        bool tolerant;
        bool equal, greater, gequal, less, lequal;
        int compare; // JwSecondsCompare is always tolerant
    };
    // A gap of 9e-7 is inside the tolerance, so 1.0 and 1.0000009 are equal when tolerant and
    // ordered when not. The gap in 1.000001 is just outside, so both modes call it less. In the
    // row with 1.0000005 and false, greater holds while compare still gives 0.
    const Case cases[] = {
        {1.0, 1.0000009, true, true, false, true, false, true, 0},
        {1.0, 1.0000009, false, false, false, false, true, true, 0},
        {1.0, 1.000001, true, false, false, false, true, true, -1},
        {1.0, 1.000001, false, false, false, false, true, true, -1},
        {1.0000005, 1.0, true, true, false, true, false, true, 0},
        {1.0000005, 1.0, false, false, true, true, false, false, 0},
        {2.0, 2.0000001, true, true, false, true, false, true, 0},
        {2.0, 3.0, true, false, false, false, true, true, -1},
        {3.0, 2.0, false, false, true, true, false, false, 1},
        // Exact equality: the non-tolerant inclusive forms are >= and <=.
        {2.5, 2.5, false, true, false, true, false, true, 0},
        {2.5, 2.5, true, true, false, true, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b << " tolerant " << c.tolerant);
        EXPECT_EQ(JwSecondsEqual(c.a, c.b, c.tolerant), c.equal);
        EXPECT_EQ(JwSecondsGreaterThan(c.a, c.b, c.tolerant), c.greater);
        EXPECT_EQ(JwSecondsGEqualThan(c.a, c.b, c.tolerant), c.gequal);
        EXPECT_EQ(JwSecondsLessThan(c.a, c.b, c.tolerant), c.less);
        EXPECT_EQ(JwSecondsLEqualThan(c.a, c.b, c.tolerant), c.lequal);
        EXPECT_EQ(JwSecondsCompare(c.a, c.b), c.compare);
    }
}

TEST(TimeUnitTest, TolerantOrderingPartitionsTheLine) {
    const double base = 10.0;
    // The offsets sit inside, outside and right at the tolerance on both sides, where rounding in
    // base + offset could make two relations overlap or leave a hole.
    const double offsets[] = {-2e-6, -kSecondsTolerance, -9e-7, 0.0, 9e-7, kSecondsTolerance, 2e-6};
    for (double offset : offsets) {
        const double a = base + offset;
        const int cases = int(JwSecondsLessThan(a, base, true)) + int(JwSecondsEqual(a, base, true)) +
                          int(JwSecondsGreaterThan(a, base, true));
        // Exactly one of less, equal and greater may hold, so the three flags add up to 1.
        EXPECT_EQ(cases, 1) << offset;
        EXPECT_EQ(JwSecondsGEqualThan(a, base, true),
                  JwSecondsGreaterThan(a, base, true) || JwSecondsEqual(a, base, true));
        EXPECT_EQ(JwSecondsLEqualThan(a, base, true),
                  JwSecondsLessThan(a, base, true) || JwSecondsEqual(a, base, true));
    }
}

TEST(TimeUnitTest, SecondsHelpers) {
    EXPECT_TRUE(JwSecondsIsZero(5e-7, true));
    EXPECT_FALSE(JwSecondsIsZero(5e-7, false));
    EXPECT_TRUE(JwSecondsIsZero(0.0, false));
    EXPECT_TRUE(JwSecondsIsMax(std::numeric_limits<double>::max()));
    // The largest double is about 1.8e308, so 1e308 is big but not the maximum.
    EXPECT_FALSE(JwSecondsIsMax(1e308));
    EXPECT_TRUE(JwSecondsIsMin(std::numeric_limits<double>::lowest()));
    // For floating types min() is the smallest positive normal value; the most negative one is
    // lowest().
    EXPECT_FALSE(JwSecondsIsMin(std::numeric_limits<double>::min()));
    EXPECT_FALSE(JwSecondsIsValid(std::nan("")));
    // Valid means not NaN, so infinity passes.
    EXPECT_TRUE(JwSecondsIsValid(std::numeric_limits<double>::infinity()));

    EXPECT_EQ(JwSecondsGetMax(1.0, 2.0), 2.0);
    EXPECT_EQ(JwSecondsGetMin(1.0, 2.0), 1.0);
    EXPECT_EQ(JwSecondsClamp(5.0, 0.0, 3.0), 3.0);
    EXPECT_EQ(JwSecondsClamp(-1.0, 0.0, 3.0), 0.0);
    EXPECT_EQ(JwSecondsClamp(1.5, 0.0, 3.0), 1.5);
    // With crossed bounds the upper one wins: values below, between and above 3 and 4 come back as
    // 3.
    for (double v : {-10.0, 3.5, 10.0}) {
        EXPECT_EQ(JwSecondsClamp(v, 4.0, 3.0), 3.0) << v;
    }
}

TEST(TimeUnitTest, Modulo) {
    struct Case {
        double a, p;
        bool tolerant;
        double expected;
    };
    // The tolerant form wraps into the period, so -1.5 gives 0.5, while the plain form keeps the
    // sign and gives -0.5. Tolerant results close to a multiple snap to zero: 2.9999995 gives 0,
    // not 0.9999995, but 0.9999 is too far from 1 and stays.
    const Case cases[] = {
        {-1.5, 1.0, true, 0.5},        {-1.5, 1.0, false, -0.5},     {2.9999995, 1.0, true, 0.0},
        {3.0000005, 1.0, true, 0.0},   {2.25, 1.0, true, 0.25},      {2.25, 1.0, false, 0.25},
        {-2.0, 1.0, true, 0.0},        {0.9999, 1.0, true, 0.9999},  {7.5, 2.5, true, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(JwSecondsMod(c.a, c.p, c.tolerant), c.expected, 1e-12)
            << c.a << " mod " << c.p << " tolerant " << c.tolerant;
    }
    // A zero period gives NaN in both modes, so callers have to check the result.
    EXPECT_FALSE(JwSecondsIsValid(JwSecondsMod(1.0, 0.0, true)));
    EXPECT_FALSE(JwSecondsIsValid(JwSecondsMod(1.0, 0.0, false)));
}

TEST(TimeUnitTest, MilliAndFrameConversions) {
    struct MilliCase {
        double seconds;
        long long milli;
    };
    // Halves round away from zero: 1000.5 becomes 1001 and -1000.5 becomes -1001.
    const MilliCase milli[] = {{1.0005, 1001}, {-1.0005, -1001}, {1.0004, 1000}, {0.0, 0}, {2.5, 2500}};
    for (const MilliCase& c : milli) {
        EXPECT_EQ(JwSeconds2Milli(c.seconds), c.milli) << c.seconds;
    }
    EXPECT_EQ(JwSecondsFromMilli(1500), 1.5);
    EXPECT_EQ(JwSecondsFromMilli(-250), -0.25);

    struct FrameCase {
        double seconds, fps;
        long long floorFrame, ceilFrame;
    };
    // 1.02 s at 25 fps is 25.5 frames, so floor and ceiling differ. 0.99998 s is 24.9995 frames,
    // yet floor gives 25 because a small slack absorbs such shortfalls. For -0.5 frames floor goes
    // down to -1 and ceiling up to 0.
    const FrameCase frames[] = {
        {1.0, 25.0, 25, 25},     {1.02, 25.0, 25, 26},  {0.99998, 25.0, 25, 25},
        {0.0, 30.0, 0, 0},       {-0.02, 25.0, -1, 0},  {1.0 / 3.0, 30.0, 10, 10},
    };
    for (const FrameCase& c : frames) {
        SCOPED_TRACE(testing::Message() << c.seconds << " s at " << c.fps);
        EXPECT_EQ(JwSeconds2Frames(c.seconds, c.fps, false), c.floorFrame);
        EXPECT_EQ(JwSeconds2Frames(c.seconds, c.fps, true), c.ceilFrame);
    }
    EXPECT_EQ(JwSecondsFromFrames(10, 25.0), 0.4);
    // Non-finite products still give a defined frame.
    JwSeconds2Frames(std::numeric_limits<double>::infinity(), 0.0, false);
    // The product exceeds the range of double and becomes infinity. The result is not compared;
    // the call only has to return.
    JwSeconds2Frames(1e300, 1e10, true);
}

TEST(TimeUnitTest, TimeUnitRepresentations) {
    const TimeUnit zero;
    EXPECT_EQ(zero.frame(false), 0);
    EXPECT_EQ(zero.fps(), 6000.0);
    EXPECT_EQ(zero.seconds(), 0.0);
    EXPECT_TRUE(zero.isZero());

    // 0.0004 s is 0.01 of a frame, so the frame is 0 and isZero holds, although the time is far
    // above the seconds tolerance.
    const TimeUnit tiny(0.0004, 25.0);
    EXPECT_EQ(tiny.frame(false), 0);
    EXPECT_EQ(tiny.seconds(), 0.0004);
    EXPECT_TRUE(tiny.isZero());

    const TimeUnit t(1.02, 25.0);
    EXPECT_EQ(t.frame(false), 25);
    EXPECT_EQ(t.frame(true), 26);
    // Computed from the kept 1.02 s, giving 51; going through frame 25 would give 50.
    EXPECT_EQ(t.convertFrameByFps(50.0), 51);
    EXPECT_EQ(t.seconds(), 1.02);
    EXPECT_FALSE(t.isZero());

    // The LL suffix picks the constructor that takes a frame count; a double there would mean
    // seconds.
    TimeUnit f(10LL, 25.0);
    EXPECT_EQ(f.seconds(), 0.4);
    EXPECT_EQ(f.frame(), 10);
    // Ten frames at zero fps have no finite length, and isZero must still answer true.
    f.set(10, 0.0);
    EXPECT_FALSE(std::isfinite(f.seconds()));
    EXPECT_TRUE(f.isZero());

    TimeUnit s(0LL, 30.0);
    s.setTime(2.0);
    EXPECT_EQ(s.frame(), 60);
    EXPECT_EQ(s.fps(), 30.0);
}

TEST(TimeUnitTest, ArithmeticKeepsOwnRate) {
    TimeUnit a(25LL, 25.0);      // 1 s
    const TimeUnit b(15LL, 30.0); // 0.5 s
    a += b;
    EXPECT_EQ(a.fps(), 25.0);
    EXPECT_DOUBLE_EQ(a.seconds(), 1.5);
    EXPECT_EQ(a.frame(), 37); // floor(37.5 + 0.001)

    // Works on the exact 1.5 s. Had the floored frame 37 been carried on, 37 / 25 - 0.5 = 0.98 s
    // would give frame 24 instead of 25.
    a -= b;
    EXPECT_DOUBLE_EQ(a.seconds(), 1.0);
    EXPECT_EQ(a.frame(), 25);

    // The left operand sets the rate: 1.5 s at 30 fps is frame 45.
    const TimeUnit sum = b + a;
    EXPECT_EQ(sum.fps(), 30.0);
    EXPECT_EQ(sum.frame(), 45);
    const TimeUnit diff = a - b;
    EXPECT_EQ(diff.fps(), 25.0);
    EXPECT_DOUBLE_EQ(diff.seconds(), 0.5);
    // 0.5 s at 25 fps is 12.5 frames, floored to 12.
    EXPECT_EQ(diff.frame(), 12);
}

TEST(TimeUnitTest, TimeDataEqualityWithinTolerance) {
    TimeData a(1.0, 5.0, 0.5);
    // -1 is what both clip fields hold when the constructor is given no clip range.
    EXPECT_EQ(a.clipStart, -1.0);
    EXPECT_EQ(a.clipEnd, -1.0);
    EXPECT_FALSE(a.loop);
    EXPECT_EQ(a.volume, 1.0f);

    TimeData b(1.0 + 5e-7, 5.0, 0.5);
    EXPECT_TRUE(a == b);
    // Each copy below differs from a in a single field, so a field left out of the comparison
    // would show up.
    TimeData c = a;
    c.loop = true;
    EXPECT_FALSE(a == c);
    TimeData d = a;
    d.volume = 0.5f;
    EXPECT_FALSE(a == d);
    TimeData e = a;
    e.clipEnd = 3.0;
    EXPECT_TRUE(a != e);
}

TEST(TimeUnitTest, DurationTruncatesToWholeUnits) {
    TimeDuration watch;
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    const long long micro = watch.getMicroDuration();
    EXPECT_GE(micro, 3000);
    const long long milli = watch.getMillDuration();
    EXPECT_GE(milli, 3);
    // The milliseconds were read first. The later microsecond reading can only be larger, so the
    // bound holds even if a millisecond passes in between.
    EXPECT_LE(milli, watch.getMicroDuration() / 1000);
    watch.restart();
    EXPECT_LT(watch.getMicroDuration(), micro + 1000000);
    const long long before = TimeDuration::getMillNow();
    // The millisecond time is taken first for the same reason; the reverse order could fail at a
    // boundary.
    EXPECT_GE(TimeDuration::getMicroNow() / 1000, before);
}

} // namespace
