/*
 * Checks the easing curves and the interpolator that reads its easing from a Path. The kinds are
 * created by number through make(), and kKinds gives the expected name and class for each number.
 * Curve values are compared with closed formulas at chosen points, with exact comparison kept for
 * special cases such as the ends of some kinds. The path tests cover the smoothstep inside a
 * straight segment, the rescaling of curve units to the unit square, deep copies and a curve
 * without height.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>

#include <gtest/gtest.h>

#include "composition/animation/PathValueInterpolator.h"
#include "composition/animation/ProgressInterpolator.h"
#include "shape/Path.h"

using namespace Orvane::Core;

namespace {

using Easing = std::unique_ptr<ProgressInterpolator>;

// Takes a plain int so that numbers outside the enumeration can be passed too; for those the
// result holds null. The caller owns the interpolator.
Easing make(int type) {
    return Easing(ProgressInterpolator::create(static_cast<ProgressInterpolatorType>(type)));
}

// Keeping a reference is fine, because type_info objects live until the program ends.
struct KindCase {
    const char* name;
    const std::type_info& cls;
};

// The position in this table is the kind's number, so the order must match
// ProgressInterpolatorType. The names are compared letter for letter with typeName(). Linear is
// the base class itself, not a subclass.
const KindCase kKinds[32] = {
    {"Hold", typeid(HoldInterpolator)},
    {"Linear", typeid(ProgressInterpolator)},
    {"QuadraticEaseIn", typeid(QuadraticEaseInInterpolator)},
    {"QuadraticEaseOut", typeid(QuadraticEaseOutInterpolator)},
    {"QuadraticEaseInOut", typeid(QuadraticEaseInOutInterpolator)},
    {"CubicIn", typeid(CubicInInterpolator)},
    {"CubicOut", typeid(CubicOutInterpolator)},
    {"CubicInOut", typeid(CubicInOutInterpolator)},
    {"QuarticIn", typeid(QuarticInInterpolator)},
    {"QuarticOut", typeid(QuarticOutInterpolator)},
    {"QuarticInOut", typeid(QuarticInOutInterpolator)},
    {"QuinticIn", typeid(QuinticInInterpolator)},
    {"QuinticOut", typeid(QuinticOutInterpolator)},
    {"QuinticInOut", typeid(QuinticInOutInterpolator)},
    {"SineIn", typeid(SineInInterpolator)},
    {"SineOut", typeid(SineOutInterpolator)},
    {"SineInOut", typeid(SineInOutInterpolator)},
    {"CircualIn", typeid(CircualInInterpolator)},
    {"CircualOut", typeid(CircualOutInterpolator)},
    {"CircualInOut", typeid(CircualInOutInterpolator)},
    {"ExponentialIn", typeid(ExponentialInInterpolator)},
    {"ExponentialOut", typeid(ExponentialOutInterpolator)},
    {"ExponentialInOut", typeid(ExponentialInOutInterpolator)},
    {"ElasticIn", typeid(ElasticInInterpolator)},
    {"ElasticOut", typeid(ElasticOutInterpolator)},
    {"ElasticInOut", typeid(ElasticInOutInterpolator)},
    {"BackEaseIn", typeid(BackEaseInInterpolator)},
    {"BackEaseOut", typeid(BackEaseOutInterpolator)},
    {"BackEaseInOut", typeid(BackEaseInOutInterpolator)},
    {"BounceIn", typeid(BounceInInterpolator)},
    {"BounceOut", typeid(BounceOutInterpolator)},
    {"BounceInOut", typeid(BounceInOutInterpolator)},
};

} // namespace

TEST(ProgressInterpolator, EveryKindHasItsNameClassAndEnds) {
    for (int type = 0; type < 32; ++type) {
        SCOPED_TRACE(type);
        const KindCase& c = kKinds[type];
        EXPECT_EQ(ProgressInterpolator::typeName(static_cast<ProgressInterpolatorType>(type)), c.name);
        Easing e = make(type);
        // Must stop the test on null, since typeid(*e) on a null pointer throws std::bad_typeid.
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(typeid(*e) == c.cls);
        // The ends are checked with a small tolerance, as curves built on sines and powers need
        // not hit 0 and 1 exactly in single precision.
        EXPECT_NEAR(e->interpolate(0.0f), 0.0f, 2e-6f);
        EXPECT_NEAR(e->interpolate(1.0f), 1.0f, 2e-6f);
    }
}

TEST(ProgressInterpolator, NumbersOutsideTheKindsGiveNothing) {
    // 32 is the first number past the table and -1 lies below it.
    for (int type : {32, 33, 1000, -1}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(make(type), nullptr);
        EXPECT_EQ(ProgressInterpolator::typeName(static_cast<ProgressInterpolatorType>(type)), "");
    }
}

// Values worked out by hand from the textbook curves (pi exact); the
// single-precision constants shift them only in the last bits.
TEST(ProgressInterpolator, MidCurveValues) {
    // sqrt(0.5) is the sine and cosine of 45 degrees, which the sine and elastic kinds reach at
    // these points. sqrt(0.75) is sqrt(1 - 0.5²), the circular kinds' height at the middle.
    const double s45 = std::sqrt(0.5);
    const double s75 = std::sqrt(0.75);
    const double bounceIn02 = 1.70158 * (1.0 - (7.5625 * std::pow(0.8 - 9.0 / 11.0, 2) + 0.9375));
    struct Case {
        int type;
        float x;
        double expected;
    } cases[] = {
        {0, 0.5f, 0.0},          {0, 0.999f, 0.0},        {1, 0.3f, 0.3},
        {2, 0.5f, 0.25},         {3, 0.5f, 0.75},         {4, 0.25f, 0.125},
        {4, 0.75f, 0.875},       {5, 0.5f, 0.125},        {6, 0.5f, 0.875},
        {7, 0.25f, 0.0625},      {7, 0.75f, 0.9375},      {8, 0.5f, 0.0625},
        {9, 0.5f, 0.9375},       {10, 0.25f, 0.03125},    {10, 0.75f, 0.96875},
        {11, 0.5f, 0.03125},     {12, 0.5f, 0.96875},     {13, 0.25f, 0.015625},
        {13, 0.75f, 0.984375},   {14, 0.5f, 1.0 - s45},   {15, 0.5f, s45},
        {16, 0.25f, 0.5 * (1.0 - s45)},                   {17, 0.5f, 1.0 - s75},
        {18, 0.5f, s75},         {19, 0.25f, 0.5 * (1.0 - s75)},
        {19, 0.75f, 0.5 * (s75 + 1.0)},                   {20, 0.5f, 0.03125},
        {21, 0.5f, 0.96875},     {22, 0.25f, 0.015625},   {22, 0.75f, 0.984375},
        {23, 0.5f, -s45 / 32.0}, {24, 0.5f, 1.0 + s45 / 32.0},
        {25, 0.25f, -s45 / 64.0},                         {25, 0.75f, 1.0 + s45 / 64.0},
        {26, 0.5f, -0.375},      {27, 0.5f, 1.375},       {28, 0.25f, -0.1875},
        {28, 0.75f, 1.1875},     {29, 0.8f, 0.6975},      {30, 0.2f, 0.3025},
        {31, 0.1f, bounceIn02 / 2.0},                     {31, 0.6f, 0.65125},
    };
    // For example, kind 26 at 0.5 is 0.5³ - 0.5 * sin(pi/2) = -0.375. An in-out kind plays the in
    // curve at double speed and half height first, so kind 28 at 0.25 gives -0.375 / 2 = -0.1875.
    // Its second half does the same with the out curve: kind 31 at 0.6 is 0.5 + 7.5625 * 0.2² / 2
    // = 0.65125.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(ProgressInterpolator::typeName(static_cast<ProgressInterpolatorType>(c.type))) +
                     " at " + std::to_string(c.x));
        EXPECT_NEAR(make(c.type)->interpolate(c.x), c.expected, 2e-5);
    }
}

TEST(ProgressInterpolator, SingleSpecialValues) {
    // One ulp below the float nearest pi/2.
    const float h = 1.57079625f;
    uint32_t bits = 0;
    // Copying the bytes reads the bit pattern without breaking the aliasing rules a pointer cast
    // would.
    std::memcpy(&bits, &h, sizeof(bits));
    EXPECT_EQ(bits, 0x3FC90FDAu);

    // The first bounce dips to 1 - a/4 at 6/11.
    EXPECT_NEAR(make(30)->interpolate(6.0f / 11.0f), 0.574605f, 1e-6f);
    // These ends are compared exactly, with no tolerance. For kind 0 it is a jump: the table above
    // still expects 0 at 0.999.
    EXPECT_EQ(make(30)->interpolate(1.0f), 1.0f);
    EXPECT_EQ(make(31)->interpolate(1.0f), 1.0f);
    EXPECT_EQ(make(0)->interpolate(1.0f), 1.0f);
    // Progress is not clamped.
    EXPECT_FLOAT_EQ(make(2)->interpolate(2.0f), 4.0f);
    EXPECT_FLOAT_EQ(make(1)->interpolate(-0.5f), -0.5f);
}

TEST(ProgressInterpolator, BackKindsOvershoot) {
    Easing in = make(26);
    Easing out = make(27);
    // Each start value lies on the wrong side of its extreme, so samples of the curve replace it.
    float minValue = 1.0f, minAt = 0.0f, maxValue = 0.0f, maxAt = 0.0f;
    for (int i = 0; i <= 10000; ++i) {
        const float x = static_cast<float>(i) / 10000.0f;
        const float a = in->interpolate(x);
        const float b = out->interpolate(x);
        if (a < minValue) {
            minValue = a;
            minAt = x;
        }
        if (b > maxValue) {
            maxValue = b;
            maxAt = x;
        }
    }
    // The in curve x³ - x * sin(pi * x) is lowest near 0.53, where it is about 0.149 - 0.528 =
    // -0.379. The out curve is its mirror image, 1 - in(1 - x), so its peak is 1 + 0.379 at 1 -
    // 0.53 = 0.47.
    EXPECT_NEAR(minValue, -0.379f, 1e-3f);
    EXPECT_NEAR(minAt, 0.53f, 0.01f);
    EXPECT_NEAR(maxValue, 1.379f, 1e-3f);
    EXPECT_NEAR(maxAt, 0.47f, 0.01f);
}

TEST(PathValueInterpolator, StraightPathFollowsTheSegmentSmoothstep) {
    std::unique_ptr<Path> line(Path::line(Vec2(0.0f, 0.0f), Vec2(1.0f, 1.0f)));
    PathValueInterpolator e(*line);
    // 0.25² · (3 − 2 · 0.25), not the linear 0.25.
    EXPECT_FLOAT_EQ(e.interpolate(0.25f), 0.15625f);
    EXPECT_FLOAT_EQ(e.interpolate(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(e.interpolate(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(e.interpolate(1.0f), 1.0f);
    // Past the curve no segment answers.
    EXPECT_EQ(e.interpolate(1.5f), 0.0f);
    EXPECT_EQ(e.interpolate(-0.5f), 0.0f);
}

TEST(PathValueInterpolator, CurveUnitsAreRescaledAndCopiesAreDeep) {
    std::unique_ptr<Path> line(Path::line(Vec2(10.0f, 100.0f), Vec2(20.0f, 300.0f)));
    auto original = std::make_unique<PathValueInterpolator>(*line);
    // The path goes before the interpolator is used, and the original before its copy is read, so
    // each must hold a curve of its own.
    line.reset();
    PathValueInterpolator copy(*original);
    original.reset();
    // The line runs over x 10 to 20 and y 100 to 300, yet the result matches the unit line, so
    // both axes are scaled to 0 to 1. At 0.75 the smoothstep is 0.5625 * (3 - 1.5) = 0.84375.
    EXPECT_NEAR(copy.interpolate(0.25f), 0.15625f, 1e-6f);
    EXPECT_NEAR(copy.interpolate(0.75f), 0.84375f, 1e-6f);

    // A symmetric cubic ease is read through its curve: 0.5 at the middle,
    // slow at the start.
    std::unique_ptr<Path> ease(
        Path::bezier(Vec2(0.0f, 0.0f), Vec2(0.42f, 0.0f), Vec2(0.58f, 1.0f), Vec2(1.0f, 1.0f)));
    PathValueInterpolator curved(*ease);
    EXPECT_NEAR(curved.interpolate(0.5f), 0.5f, 1e-3f);
    EXPECT_LT(curved.interpolate(0.1f), 0.05f);
    EXPECT_GT(curved.interpolate(0.9f), 0.95f);
}

TEST(PathValueInterpolator, FlatCurveGivesZeroInsteadOfDividingByZero) {
    std::unique_ptr<Path> flat(Path::line(Vec2(0.0f, 0.5f), Vec2(1.0f, 0.5f)));
    // Both end points have y 0.5, so there is no height to scale by, and every progress gives 0,
    // even the end.
    PathValueInterpolator e(*flat);
    for (float x : {0.0f, 0.3f, 1.0f}) {
        EXPECT_EQ(e.interpolate(x), 0.0f);
    }
}
