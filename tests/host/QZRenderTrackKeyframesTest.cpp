// The render track's keyframes: host values to engine variants and curves,
// the reported dictionaries, and refusals that leave the keys as they were.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <variant>

#include "QZRenderTrackFixture.h"

namespace Orvane {
namespace Test {
namespace {

using QZRenderTrackKeyframesTest = QZRenderTrackFixture;

// Runs a wrapped picture track's keyframe calls against a live engine and reads the keys back in
// two forms: by time for one type, or by time with a list over the types. Opacity and rotation
// keys carry a float, position and scale keys a point, and easing is reported either as an options
// number or as a curve. The helpers compare values and curves that may have been rounded to single
// precision on the way. Every test checks its wrapper for null before the first call, since all
// later steps go through it.
constexpr unsigned int kOpacity = 0;
constexpr unsigned int kPosition = 1;
constexpr unsigned int kScale = 2;
constexpr unsigned int kRotation = 3;

// An S-shaped easing curve from (0, 0) to (1, 1).
QZBezierPath easingCurve() {
    QZBezierPath path;
    path.moveToPoint(QZPoint{0, 0});
    // The end point comes first, then the two control points: (0.42, 0) keeps the start flat and
    // (0.58, 1) the end, which gives the S shape.
    path.addCurveToPoint(QZPoint{1, 1}, QZPoint{0.42, 0}, QZPoint{0.58, 1});
    return path;
}

// Both values equal within `tolerance`: numbers as floats, points per axis.
::testing::AssertionResult near(const QZValue& a, const QZValue& b, double tolerance) {
    // The std::get calls below throw when the variant holds another alternative, so the forms must
    // match first. An int 1 and a float 1 count as different here.
    if (a.index() != b.index()) {
        return ::testing::AssertionFailure() << "values of different forms";
    }
    if (const float* fa = std::get_if<float>(&a)) {
        const float fb = std::get<float>(b);
        // A NaN on either side makes this comparison false, so it is reported as a mismatch.
        if (std::fabs(*fa - fb) <= tolerance) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << *fa << " vs " << fb;
    }
    if (const QZPoint* pa = std::get_if<QZPoint>(&a)) {
        const QZPoint pb = std::get<QZPoint>(b);
        if (std::fabs(pa->x - pb.x) <= tolerance && std::fabs(pa->y - pb.y) <= tolerance) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "(" << pa->x << ", " << pa->y << ") vs (" << pb.x << ", " << pb.y
                                             << ")";
    }
    // Forms other than float and point must be exactly equal; the tolerance plays no part.
    return a == b ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "unequal";
}

// The curve's elements: kinds and points within `tolerance`.
::testing::AssertionResult samePath(const QZBezierPath& a, const QZBezierPath& b, double tolerance) {
    std::vector<QZBezierPath::Element> ea;
    std::vector<QZBezierPath::Element> eb;
    // A path gives its elements only through a callback, so both are gathered into vectors that
    // can be compared index by index.
    a.apply([&ea](const QZBezierPath::Element& e) { ea.push_back(e); });
    b.apply([&eb](const QZBezierPath::Element& e) { eb.push_back(e); });
    if (ea.size() != eb.size()) {
        return ::testing::AssertionFailure() << ea.size() << " elements vs " << eb.size();
    }
    for (size_t i = 0; i < ea.size(); ++i) {
        // Equal kinds also mean equal point counts, so the count taken from `ea` below fits `eb`
        // too.
        if (ea[i].type != eb[i].type) {
            return ::testing::AssertionFailure() << "element " << i << " differs in kind";
        }
        // Only the points this kind of element uses are compared; any further slots say nothing
        // about the curve.
        for (int p = 0; p < QZBezierPath::pointCount(ea[i].type); ++p) {
            if (!near(ea[i].points[p], eb[i].points[p], tolerance)) {
                return ::testing::AssertionFailure() << "element " << i << " point " << p << " differs";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

TEST_F(QZRenderTrackKeyframesTest, ReportsEachKeyWithItsEasing) {
    std::shared_ptr<QZRenderTrack> track = media();
    ASSERT_NE(track, nullptr);
    // The last argument selects the easing form: a number is reported back in `options`, a curve
    // in `path`.
    ASSERT_TRUE(track->addKeyframeData(kPosition, 1000, QZPoint{10.5, 20.25}, 1u));
    ASSERT_TRUE(track->addKeyframeData(kScale, 500, QZPoint{2, 3}, easingCurve()));

    const auto positions = track->keyframesWithType(kPosition);
    ASSERT_TRUE(positions.has_value());
    // The size is asserted before at(1000), which would throw if the key were missing.
    ASSERT_EQ(positions->size(), 1u);
    const QZKeyframeInfo& position = positions->at(1000);
    EXPECT_EQ(position.type, kPosition);
    // 10.5 and 20.25 have exact binary forms, so they survive single precision and can be compared
    // without a tolerance.
    EXPECT_EQ(std::get<QZPoint>(position.value), (QZPoint{10.5, 20.25}));
    EXPECT_EQ(position.options, 1);
    EXPECT_FALSE(position.path.has_value());

    // The curve form keys the property it names and reports the curve only.
    const auto scales = track->keyframesWithType(kScale);
    ASSERT_TRUE(scales.has_value());
    ASSERT_EQ(scales->count(500), 1u);
    const QZKeyframeInfo& scale = scales->at(500);
    EXPECT_EQ(scale.type, kScale);
    EXPECT_EQ(std::get<QZPoint>(scale.value), (QZPoint{2, 3}));
    EXPECT_FALSE(scale.options.has_value());
    ASSERT_TRUE(scale.path.has_value());
    // 0.42 and 0.58 have no exact binary form, so the curve needs a small tolerance.
    EXPECT_TRUE(samePath(*scale.path, easingCurve(), 1e-6));

    // A key where one is replaces it; no curve eases by an empty one.
    ASSERT_TRUE(track->addKeyframeData(kScale, 500, QZPoint{4, 4}, std::nullopt));
    // Still one entry: the second add at 500 took the place of the curve key instead of standing
    // beside it.
    ASSERT_EQ(track->keyframesWithType(kScale)->size(), 1u);
    EXPECT_EQ(std::get<QZPoint>(track->keyframesWithType(kScale)->at(500).value), (QZPoint{4, 4}));
    // On a live track a type without keys, even the unknown type 7, gives an empty map and not an
    // empty optional.
    EXPECT_TRUE(track->keyframesWithType(kOpacity)->empty());
    EXPECT_TRUE(track->keyframesWithType(7)->empty());
}

TEST_F(QZRenderTrackKeyframesTest, GroupsKeysByTimeInTypeOrder) {
    std::shared_ptr<QZRenderTrack> track = media();
    ASSERT_NE(track, nullptr);
    // Rotation (3) goes in before opacity (0) at the same time, so the order checked below can
    // only come from the type numbers. The int 90 is read back as the float 90.
    ASSERT_TRUE(track->addKeyframeData(kRotation, 0, 90, 1u));
    ASSERT_TRUE(track->addKeyframeData(kOpacity, 0, 0.5f, 0u));
    ASSERT_TRUE(track->addKeyframeData(kOpacity, 400, 1.0f, 1u));

    const auto byTime = track->keyframes();
    ASSERT_EQ(byTime.size(), 2u);
    ASSERT_EQ(byTime.at(0).size(), 2u);
    EXPECT_EQ(byTime.at(0)[0].type, kOpacity);
    EXPECT_EQ(std::get<float>(byTime.at(0)[0].value), 0.5f);
    EXPECT_EQ(byTime.at(0)[0].options, 0);
    EXPECT_EQ(byTime.at(0)[1].type, kRotation);
    EXPECT_EQ(std::get<float>(byTime.at(0)[1].value), 90.0f);
    ASSERT_EQ(byTime.at(400).size(), 1u);

    // This is the only key at 400, so the time itself must vanish from the map. The call after it
    // names an unknown type and must leave both keys at 0 alone.
    track->removeKeyframeData(kOpacity, 400);
    track->removeKeyframeData(7, 0);
    EXPECT_EQ(track->keyframes().count(400), 0u);
    // Clearing drops the keys of one type only: the opacity key at the same time 0 stays.
    track->clearKeyFrames(kRotation);
    ASSERT_EQ(track->keyframes().at(0).size(), 1u);
    EXPECT_EQ(track->keyframes().at(0)[0].type, kOpacity);
}

TEST_F(QZRenderTrackKeyframesTest, RefusesWrongTypesAndValuesAndMissingKeys) {
    std::shared_ptr<QZRenderTrack> track = media();
    ASSERT_NE(track, nullptr);
    // The one key that must come through every refusal below with its value 1.0.
    ASSERT_TRUE(track->addKeyframeData(kOpacity, 0, 1.0f, 1u));
    struct Case {
        const char* what;
        unsigned int type;
        QZValue value;
    } cases[] = {
        {"type 7", 7, 1.0f},
        {"a point for opacity", kOpacity, QZPoint{1, 1}},
        {"a number for position", kPosition, 1.0f},
        {"a text for rotation", kRotation, std::string("90")},
        {"not a number", kOpacity, std::nanf("")},
    };
    // Both adds aim at the free time 100 and both sets at time 0. For the opacity cases a key does
    // exist at 0, so there the value alone brings the refusal; the other types hold no key at that
    // time.
    for (const Case& c : cases) {
        EXPECT_FALSE(track->addKeyframeData(c.type, 100, c.value, 1u)) << c.what;
        EXPECT_FALSE(track->addKeyframeData(c.type, 100, c.value, easingCurve())) << c.what;
        EXPECT_FALSE(track->setKeyframeData(c.type, 0, c.value)) << c.what;
        EXPECT_FALSE(track->setKeyframeData(c.type, 0, 100, c.value)) << c.what;
    }
    // A set changes an existing key only; the custom kind needs a curve.
    EXPECT_FALSE(track->setKeyframeData(kOpacity, 500, 0.5f));
    EXPECT_FALSE(track->addKeyframeData(kOpacity, 500, 0.5f, 32u));
    EXPECT_FALSE(track->setKeyframeData(kRotation, 0, 100, 45.0f));
    EXPECT_FALSE(track->keyframeInterpolateRatio(7, 0).has_value());

    const auto byTime = track->keyframes();
    // No time but 0 may appear: a key at 100 or 500 would mean that a refused call had stored
    // something.
    ASSERT_EQ(byTime.size(), 1u);
    ASSERT_EQ(byTime.at(0).size(), 1u);
    EXPECT_EQ(std::get<float>(byTime.at(0)[0].value), 1.0f);

    // The same key takes a valid value, so the refusals came from the arguments and not from a
    // track that accepts no sets.
    EXPECT_TRUE(track->setKeyframeData(kOpacity, 0, 0.25f));
    EXPECT_EQ(std::get<float>(track->keyframesWithType(kOpacity)->at(0).value), 0.25f);
}

TEST_F(QZRenderTrackKeyframesTest, InterpolatesAndSolvesForAWantedValue) {
    std::shared_ptr<QZRenderTrack> track = media();
    ASSERT_NE(track, nullptr);
    // With no opacity keys there is nothing to interpolate between, so no ratio is given.
    EXPECT_FALSE(track->keyframeInterpolateRatio(kOpacity, 250).has_value());
    ASSERT_TRUE(track->addKeyframeData(kOpacity, 0, 0.0f, 1u));
    ASSERT_TRUE(track->addKeyframeData(kOpacity, 1000, 1, 1u));

    const auto ratio = track->keyframeInterpolateRatio(kOpacity, 250);
    ASSERT_TRUE(ratio.has_value());
    // 250 of the 1000 ms between the keys is 0.25 under linear easing; `a` and `b` are the values
    // of the keys on either side.
    EXPECT_NEAR(ratio->ratio, 0.25, 1e-6);
    EXPECT_EQ(std::get<float>(ratio->a), 0.0f);
    EXPECT_EQ(std::get<float>(ratio->b), 1.0f);

    // Linear easing leaves ratio 0 at a key: the key takes the wanted value.
    ASSERT_TRUE(track->addKeyframeData(kPosition, 0, QZPoint{0, 0}, 1u));
    ASSERT_TRUE(track->addKeyframeData(kPosition, 1000, QZPoint{10, 10}, 1u));
    // The second argument names the key to change, the third the time the value is wanted at. The
    // key takes (4, 6) as it is, not the (8, 12) that would put (4, 6) halfway from (0, 0).
    EXPECT_TRUE(track->setKeyframeData(kPosition, 1000, 500, QZPoint{4, 6}));
    EXPECT_EQ(std::get<QZPoint>(track->keyframesWithType(kPosition)->at(1000).value), (QZPoint{4, 6}));
    // The same holds for the earlier key of a pair, with the wanted time after it.
    EXPECT_TRUE(track->setKeyframeData(kOpacity, 0, 500, 0.75f));
    EXPECT_EQ(std::get<float>(track->keyframesWithType(kOpacity)->at(0).value), 0.75f);
}

TEST_F(QZRenderTrackKeyframesTest, KeyTimesFollowTheTrackSpeed) {
    std::shared_ptr<QZRenderTrack> track = media();
    ASSERT_NE(track, nullptr);
    // The test sets the speed on the engine's own track, which the wrapper's id leads to.
    auto* engineTrack = dynamic_cast<QZEdit::QZJWMediaTrack*>(engine()->track(track->trackId()));
    ASSERT_NE(engineTrack, nullptr);
    engineTrack->setSpeed(2.0);
    // Times go in as track time but are reported as content time: at speed 2, 500 ms on the track
    // is 500 × 2 = 1000 ms of content.
    ASSERT_TRUE(track->addKeyframeData(kRotation, 500, 45.0f, 1u));
    const auto keys = track->keyframesWithType(kRotation);
    ASSERT_TRUE(keys.has_value());
    ASSERT_EQ(keys->size(), 1u);
    EXPECT_EQ(keys->count(1000), 1u);
    // Sets and removes convert the same way.
    EXPECT_TRUE(track->setKeyframeData(kRotation, 500, 30.0f));
    track->removeKeyframeData(kRotation, 500);
    // An empty result shows that the remove at 500 found the key reported at 1000.
    EXPECT_TRUE(track->keyframes().empty());
}

TEST_F(QZRenderTrackKeyframesTest, KeysReadFromOneTrackAddToAnotherUnchanged) {
    std::shared_ptr<QZRenderTrack> from = media("track_0");
    std::shared_ptr<QZRenderTrack> to = media("track_1");
    ASSERT_NE(from, nullptr);
    ASSERT_NE(to, nullptr);
    // The keys cover all four types, options 0, 1, 2 and 7 and one curve. Opacity and position
    // share time 0, so one list holds two entries.
    ASSERT_TRUE(from->addKeyframeData(kOpacity, 0, 0.125f, 0u));
    ASSERT_TRUE(from->addKeyframeData(kOpacity, 640, 0.8f, 7u));
    ASSERT_TRUE(from->addKeyframeData(kPosition, 0, QZPoint{1.5, -2.25}, easingCurve()));
    ASSERT_TRUE(from->addKeyframeData(kScale, 320, QZPoint{0.3, 0.7}, 1u));
    ASSERT_TRUE(from->addKeyframeData(kRotation, 960, -33.3f, 2u));

    // Both tracks run at speed 1, so a reported time can be passed back as it is. At speed 2 a key
    // read at 1000 would be stored at 2000.
    const auto keys = from->keyframes();
    for (const auto& entry : keys) {
        for (const QZKeyframeInfo& key : entry.second) {
            // A key carries a curve or an options number, so `options` is read only when there is
            // no curve. The cast selects the overload that takes a number.
            const bool added = key.path ? to->addKeyframeData(key.type, entry.first, key.value, key.path)
                                        : to->addKeyframeData(key.type, entry.first, key.value,
                                                              static_cast<unsigned int>(*key.options));
            ASSERT_TRUE(added) << "type " << key.type << " at " << entry.first;
        }
    }
    const auto copied = to->keyframes();
    // Equal sizes together with each source time being found below mean that both maps hold
    // exactly the same times.
    ASSERT_EQ(copied.size(), keys.size());
    for (const auto& entry : keys) {
        ASSERT_EQ(copied.count(entry.first), 1u) << entry.first;
        const std::vector<QZKeyframeInfo>& got = copied.at(entry.first);
        ASSERT_EQ(got.size(), entry.second.size()) << entry.first;
        // Comparing by index works because both lists are in type order, whatever order the keys
        // were added in.
        for (size_t i = 0; i < got.size(); ++i) {
            const QZKeyframeInfo& want = entry.second[i];
            EXPECT_EQ(got[i].type, want.type);
            // Near -33.3 neighbouring floats lie about 4e-6 apart, so 1e-6 asks for the very same
            // float there.
            EXPECT_TRUE(near(got[i].value, want.value, 1e-6)) << "type " << want.type;
            EXPECT_EQ(got[i].options, want.options);
            // Asserted, not just expected, because the curve comparison below dereferences both
            // paths.
            ASSERT_EQ(got[i].path.has_value(), want.path.has_value());
            if (want.path) {
                EXPECT_TRUE(samePath(*got[i].path, *want.path, 1e-6));
            }
        }
    }
}

} // namespace
} // namespace Test
} // namespace Orvane
