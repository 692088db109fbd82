/*
 * Checks how TimeRemapper turns a composition time into a source time through its modes: identity,
 * speed curve, given table, and the three freezes. Tables reach it as vectors, as JSON with
 * "index" and "value", or are built from a speed curve; the tests then read getTable(),
 * getStartFrame(), getDuration() and map2Seconds(). Curve results are compared with a model kept
 * here: rampThroughChords() gives the speed samples and expectedTable() accumulates them. Each
 * update or freeze replaces the mode before it, which is why many tests reuse one remapper.
 */
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "composition/animation/TimeRemapper.h"
#include "shape/Path.h"
#include "support/LogCapture.h"
#include "support/media/ScopedTempDir.h"
#include "template/FileCodec.h"

using namespace Orvane::Core;

namespace {

// At 10 frames per second a table entry covers 0.1 s, so time 0.15 lies halfway between entries 1
// and 2.
constexpr double kRemapFps = 10.0;

rapidjson::Document parse(const std::string& json) {
    rapidjson::Document doc;
    doc.Parse(json.c_str());
    // EXPECT rather than ASSERT, because gtest's fatal checks need a function that returns void.
    EXPECT_FALSE(doc.HasParseError()) << json;
    return doc;
}

// A horizontal line: its y is the speed, the same at every x.
std::unique_ptr<Path> constantSpeed(float speed) {
    return std::unique_ptr<Path>(Path::line(Vec2(0.0f, speed), Vec2(1.0f, speed)));
}

float smoothstep(float c) {
    return c * c * (3.0f - 2.0f * c);
}

// y of the ramp y = 1 + x (a cubic whose x runs evenly with its parameter) as
// read through 50 straight chords, each followed with the smoothstep of its
// linear fraction.
double rampThroughChords(double x) {
    // For x = 0.105 the scaled value is 5.25: chord 5, fraction 0.25, smoothstep 0.15625, so the
    // result is 1 + 5.15625 / 50 = 1.103125.
    const double scaled = x * 50.0;
    double k = std::floor(scaled);
    double c = scaled - k;
    // x = 1 would start a 51st chord, so it is folded back to the end of the last one and gives
    // exactly 2.
    if (k >= 50.0) {
        k = 49.0;
        c = 1.0;
    }
    return 1.0 + (k + smoothstep(static_cast<float>(c))) / 50.0;
}

std::unique_ptr<Path> rampSpeed() {
    return std::unique_ptr<Path>(Path::bezier(Vec2(0.0f, 1.0f), Vec2(1.0f / 3.0f, 4.0f / 3.0f),
                                              Vec2(2.0f / 3.0f, 5.0f / 3.0f), Vec2(1.0f, 2.0f)));
}

// The table a speed curve sampled as `samples` gives: accumulate tempered
// speeds, scale to the source duration, offset and clamp.
std::vector<double> expectedTable(const std::vector<double>& samples, double strength, double duration,
                                  double start, double maxTime) {
    std::vector<double> table;
    double acc = 0.0;
    for (double s : samples) {
        // Stored before the frame's own advance is added, so entry 0 is 0 and acc ends as the
        // total that the scaling below divides by.
        table.push_back(acc);
        // Strength only pulls speeds above 1 towards 1; slower speeds pass unchanged. Speed 2 at
        // strength 0.5 counts as 1.5.
        acc += (s > 1.0 ? 1.0 + (s - 1.0) * strength : s) / kRemapFps;
    }
    for (double& e : table) {
        e = std::min(maxTime, e * duration / acc + start);
    }
    return table;
}

void expectTable(const TimeRemapper& r, const std::vector<double>& expected, double tolerance) {
    // Stops before the loop on a size mismatch, as indexing past the shorter table would be
    // undefined.
    ASSERT_EQ(r.getTable().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(r.getTable()[i], expected[i], tolerance) << "entry " << i;
    }
}

} // namespace

TEST(TimeRemapper, GivenTableInterpolatesWithinFramesAndHoldsItsEnds) {
    TimeRemapper r(kRemapFps);
    EXPECT_EQ(r.getRemapType(), 0);
    EXPECT_EQ(r.map2Seconds(3.7), 3.7);

    std::vector<double> values = {0.0, 1.0, 2.0};
    struct Case {
        long long start;
        double t;
        double expected;
    } cases[] = {
        {0, 0.15, 1.5}, {0, 0.25, 2.0}, {0, 0.3, 2.0},  {0, 7.0, 2.0}, {0, 0.0, 0.0},
        {0, -1.0, 0.0}, {0, 0.05, 0.5}, {5, 0.55, 0.5}, {5, 0.4, 0.0}, {5, 0.65, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.t));
        // With start frame 5 the table begins at 0.5 s: 0.55 is half a frame in and gives 0.5,
        // while 0.4 comes before it and holds the first entry. With start 0, 0.25 lies past the
        // last entry and holds 2.0.
        r.updateAnimationData(values, c.start);
        EXPECT_EQ(r.getRemapType(), 2);
        EXPECT_NEAR(r.map2Seconds(c.t), c.expected, 1e-9);
    }
    // The last case left start frame 5 with three entries, and the duration counts from frame 0:
    // (5 + 3) / 10.
    EXPECT_DOUBLE_EQ(r.getDuration(), 0.8);
    r.updateAnimationData(values, 0);
    // The source time 1.5 s as a frame number at 10 fps.
    EXPECT_EQ(r.map2Frame(0.15), 15);

    // An empty table maps every time to itself.
    r.updateAnimationData(std::vector<double>(), 3);
    EXPECT_EQ(r.map2Seconds(1.25), 1.25);
}

TEST(TimeRemapper, FreezesHonourTheTolerance) {
    TimeRemapper r(kRemapFps);
    r.freezeBeginning(2.0);
    EXPECT_EQ(r.getRemapType(), 4);
    EXPECT_EQ(r.map2Seconds(1.0), 2.0);
    EXPECT_EQ(r.map2Seconds(3.0), 3.0);
    // Half a microsecond before the freeze point still counts as reaching it, so the time passes
    // through instead of snapping to 2.0.
    EXPECT_EQ(r.map2Seconds(1.9999995), 1.9999995);

    r.freezeEnd(2.0);
    EXPECT_EQ(r.getRemapType(), 5);
    EXPECT_EQ(r.map2Seconds(3.0), 2.0);
    // Freezing the end replaces the frozen beginning: 1.0 gave 2.0 above and now maps to itself.
    EXPECT_EQ(r.map2Seconds(1.0), 1.0);
    EXPECT_EQ(r.map2Seconds(2.0000005), 2.0000005);

    r.freezeFrame(1.5);
    EXPECT_EQ(r.getRemapType(), 3);
    for (double t : {-1.0, 0.0, 1.5, 100.0}) {
        EXPECT_EQ(r.map2Seconds(t), 1.5);
    }
    // Resetting drops the mapping but keeps the frame rate.
    r.resetRemap();
    EXPECT_EQ(r.getRemapType(), 0);
    EXPECT_EQ(r.getFps(), kRemapFps);
    EXPECT_EQ(r.map2Seconds(0.7), 0.7);
}

TEST(TimeRemapper, BakedTrackWithoutALayer) {
    TimeRemapper r(kRemapFps);
    rapidjson::Document doc = parse(R"({"index": 5, "value": [1.0, 1.5, 2.0]})");
    r.updateAnimationData(doc, nullptr);
    EXPECT_EQ(r.getRemapType(), 2);
    EXPECT_EQ(r.getStartFrame(), 5);
    EXPECT_EQ(r.getTable(), std::vector<double>({1.0, 1.5, 2.0}));
    EXPECT_DOUBLE_EQ(r.getDuration(), 0.8);
    // 0.55 s is frame 5.5, half a frame past the start, so it lies midway between 1.0 and 1.5.
    EXPECT_NEAR(r.map2Seconds(0.55), 1.25, 1e-9);

    // Wrong member types are skipped: a fractional "index" counts as 0,
    // non-numbers of "value" are left out, integers are numbers.
    doc = parse(R"({"index": 2.5, "value": [1, "x", 2.5, null, 3]})");
    r.updateAnimationData(doc, nullptr);
    EXPECT_EQ(r.getStartFrame(), 0);
    EXPECT_EQ(r.getTable(), std::vector<double>({1.0, 2.5, 3.0}));

    // Anything but an object leaves an empty table: the identity.
    for (const char* json : {"[1, 2]", "4.5", R"({"index": 3})", R"({"value": {"a": 1}})"}) {
        SCOPED_TRACE(json);
        // Starts each round from a frozen frame, so a mapping left over from before would show up
        // as 9.0.
        r.freezeFrame(9.0);
        doc = parse(json);
        r.updateAnimationData(doc, nullptr);
        EXPECT_EQ(r.getRemapType(), 2);
        EXPECT_TRUE(r.getTable().empty());
        EXPECT_EQ(r.map2Seconds(1.25), 1.25);
    }
    EXPECT_DOUBLE_EQ(r.getDuration(), 0.0);

    // The one-number form shows one source time at every time.
    r.updateAnimationData(std::vector<double>{2.5}, 0);
    for (double t : {0.0, 0.35, 10.0}) {
        EXPECT_EQ(r.map2Seconds(t), 2.5);
    }
}

// An "index" further from frame 0 than a composition runs reaches no frame,
// and its sum with the table's length overflowed: it is refused with one
// line and the mapping stays the identity. Within the limit, a whole number
// written as a float is that frame.
TEST(TimeRemapper, IndexesPastTheFrameLimitAreRefused) {
    TimeRemapper r(kRemapFps);
    for (const char* json : {R"({"index": 9223372036854775807, "value": [1.0, 2.0]})",
                             R"({"index": -9223372036854775808, "value": [1.0]})",
                             R"({"index": 2147483648.0, "value": [1.0]})"}) {
        SCOPED_TRACE(json);
        Orvane::Test::LogCapture log;
        r.updateAnimationData(parse(json), nullptr);
        // The capture begins before the update, so the one line it logs is in the text stop()
        // returns.
        EXPECT_NE(log.stop().find("past the limit of +-2147483647 frames; no remapping"), std::string::npos);
        EXPECT_TRUE(r.getTable().empty());
        EXPECT_DOUBLE_EQ(r.getDuration(), 0.0);
        EXPECT_EQ(r.map2Seconds(1.25), 1.25);
    }
    // The limit itself is still accepted, and the float form is read as a whole frame.
    r.updateAnimationData(parse(R"({"index": -2147483647.0, "value": [1.0, 2.0]})"), nullptr);
    EXPECT_EQ(r.getStartFrame(), -2147483647LL);
    EXPECT_EQ(r.getTable().size(), 2u);
}

TEST(TimeRemapper, BakedTrackReadFromATemplateDataFile) {
    Orvane::Test::ScopedTempDir dir("orvane-remap");
    ASSERT_FALSE(dir.path().empty());
    const std::string path = dir.file("remap.json");
    ASSERT_TRUE(Orvane::Test::writeFileText(path, R"({"index": 2, "value": [0.5, 0.6, 0.7, 0.8]})"));

    FileCodec codec(FileCodec::getFileCodecVersion(path));
    ASSERT_TRUE(codec.decodePack(path));
    rapidjson::Document doc;
    // The length is passed along, so parsing does not depend on a terminator in the decoded
    // content.
    doc.Parse(codec.mContent.c_str(), codec.mLength);
    ASSERT_FALSE(doc.HasParseError());

    TimeRemapper r(kRemapFps);
    r.updateAnimationData(doc, nullptr);
    EXPECT_EQ(r.getStartFrame(), 2);
    // 0.35 s is 1.5 frames past frame 2, midway between 0.6 and 0.7.
    EXPECT_NEAR(r.map2Seconds(0.35), 0.65, 1e-9);
}

TEST(TimeRemapper, ConstantSpeedCurve) {
    auto curve = constantSpeed(2.0f);
    TimeRemapper r(kRemapFps);
    // The numbers are strength, source duration, start offset and latest source time, in the order
    // expectedTable() takes them. The duration read back below is the 2 source seconds, although
    // the sped-up clip fills just 10 frames.
    r.updateTimeStretchCurve(*curve, 1.0, 2.0, 0.0, 10.0);
    EXPECT_EQ(r.getRemapType(), 1);
    EXPECT_DOUBLE_EQ(r.getDuration(), 2.0);
    ASSERT_NE(r.getSpeedCurve(), nullptr);
    // The remapper keeps its own copy of the curve, not the caller's pointer.
    EXPECT_NE(r.getSpeedCurve(), curve.get());
    EXPECT_EQ(r.getStartFrame(), 0);
    expectTable(r, {0.0, 0.2, 0.4, 0.6, 0.8, 1.0, 1.2, 1.4, 1.6, 1.8}, 1e-9);
    EXPECT_NEAR(r.map2Seconds(0.45), 0.9, 1e-9);

    // Strength 0.5 tempers speed 2 to 1.5: the clip plays 2 / 1.5 s, 13 whole
    // frames, stretched back to cover the 2 source seconds.
    EXPECT_NEAR(TimeRemapper::MapDurationWithStretchCurve(curve.get(), 0.5, 2.0, kRemapFps), 2.0 / 1.5, 1e-9);
    r.updateTimeStretchCurve(*curve, 0.5, 2.0, 0.0, 10.0);
    expectTable(r, expectedTable(std::vector<double>(13, 2.0), 0.5, 2.0, 0.0, 10.0), 1e-9);
    EXPECT_NEAR(r.getTable()[1], 0.15 * 2.0 / 1.95, 1e-9);
}

TEST(TimeRemapper, SpeedCurveStartsAtItsOffsetAndStopsAtMaxTime) {
    auto curve = constantSpeed(1.0f);
    TimeRemapper r(kRemapFps);
    r.updateTimeStretchCurve(*curve, 1.0, 2.0, 3.0, 4.0);
    // The offset of 3 s becomes frame 30, and the entries count from there.
    EXPECT_EQ(r.getStartFrame(), 30);
    ASSERT_EQ(r.getTable().size(), 20u);
    for (size_t i = 0; i < 20; ++i) {
        EXPECT_NEAR(r.getTable()[i], std::min(4.0, 3.0 + 0.1 * static_cast<double>(i)), 1e-9);
    }
    EXPECT_NEAR(r.map2Seconds(3.05), 3.05, 1e-9);
    // Entries from the tenth on reach the maximum of 4.0, so 4.9 s stays there instead of giving
    // 4.9.
    EXPECT_EQ(r.map2Seconds(4.9), 4.0);
}

TEST(TimeRemapper, CurvedSpeedCurveIsSampledThroughItsChords) {
    auto curve = rampSpeed();
    std::vector<double> samples;
    // The samples lie at i / 20 and leave out the curve's end. At these points the chord fraction
    // is 0 or 0.5, where smoothstep equals the straight line; the frame samples below hit other
    // fractions.
    const std::vector<float> got = TimeRemapper::computeYForPath(curve.get(), 20);
    ASSERT_EQ(got.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        samples.push_back(rampThroughChords(i / 20.0));
        EXPECT_NEAR(got[static_cast<size_t>(i)], samples.back(), 1e-5) << i;
    }

    for (double strength : {1.0, 0.5}) {
        SCOPED_TRACE(strength);
        double out = 0.0;
        for (double s : samples) {
            // A source frame of 0.1 s played at speed v lasts 0.1 / v, and 2 s at 10 fps are the
            // 20 samples. At full strength this adds up to about 1.41 s.
            out += 0.1 / (1.0 + (s - 1.0) * strength);
        }
        EXPECT_NEAR(TimeRemapper::MapDurationWithStretchCurve(curve.get(), strength, 2.0, kRemapFps), out, 1e-5);

        // Whole frames only: 1.41 s gives 14. The 0.001 keeps a product that rounding left just
        // under a whole number from losing a frame.
        const long long n = static_cast<long long>(std::floor(out * kRemapFps + 0.001));
        std::vector<double> frameSamples;
        for (long long i = 0; i < n; ++i) {
            frameSamples.push_back(rampThroughChords(static_cast<double>(i) / static_cast<double>(n)));
        }
        TimeRemapper r(kRemapFps);
        r.updateTimeStretchCurve(*curve, strength, 2.0, 0.0, 10.0);
        expectTable(r, expectedTable(frameSamples, strength, 2.0, 0.0, 10.0), 1e-5);
        // Faster towards the end: the source advances more per frame.
        const std::vector<double>& t = r.getTable();
        EXPECT_GT(t[n - 1] - t[n - 2], t[1] - t[0]);
    }
}

TEST(TimeRemapper, StraightPiecesAreReadWithTheirSmoothstep) {
    std::unique_ptr<Path> ramp(Path::line(Vec2(0.0f, 1.0f), Vec2(1.0f, 3.0f)));
    // The line rises by 2, so at a quarter it gives 1 + 2 * 0.15625 = 1.3125 instead of the
    // straight 1.5.
    EXPECT_EQ(TimeRemapper::computeYForPath(ramp.get(), 4), std::vector<float>({1.0f, 1.3125f, 2.0f, 2.6875f}));

    // Two segments: the walk goes on to the second once x passes the first.
    std::unique_ptr<Path> strip(Path::lineStrip({Vec2(0.0f, 1.0f), Vec2(1.0f, 1.0f), Vec2(2.0f, 3.0f)}));
    // The strip is 2 wide, so the samples fall at x 0, 0.5, 1 and 1.5. The last is halfway up the
    // second piece, from 1 to 3.
    EXPECT_EQ(TimeRemapper::computeYForPath(strip.get(), 4), std::vector<float>({1.0f, 1.0f, 1.0f, 2.0f}));

    // A vertical piece gives no parameter: its start answers, and the walk
    // still ends.
    std::unique_ptr<Path> step(Path::lineStrip({Vec2(0.0f, 1.0f), Vec2(0.0f, 2.0f), Vec2(1.0f, 2.0f)}));
    EXPECT_EQ(TimeRemapper::computeYForPath(step.get(), 2), std::vector<float>({1.0f, 2.0f}));

    EXPECT_TRUE(TimeRemapper::computeYForPath(ramp.get(), 0).empty());
    EXPECT_TRUE(TimeRemapper::computeYForPath(nullptr, 4).empty());
}

TEST(TimeRemapper, UnitSpeedKeepsTheDurationWithinAFrame) {
    auto curve = constantSpeed(1.0f);
    for (double d : {1.0, 1.234, 3.05}) {
        for (double fps : {10.0, 30.0}) {
            // Lengths that are no whole number of frames may be off by less than one frame, hence
            // the tolerance of 1 / fps.
            EXPECT_NEAR(TimeRemapper::MapDurationWithStretchCurve(curve.get(), 1.0, d, fps), d, 1.0 / fps);
            EXPECT_NEAR(TimeRemapper::MapDurationWithStretchCurve(curve.get(), d, fps), d, 1.0 / fps);
        }
    }
}

TEST(TimeRemapper, SimpleSpeedCurveBuild) {
    auto curve = constantSpeed(2.0f);
    EXPECT_NEAR(TimeRemapper::MapDurationWithStretchCurve(curve.get(), 2.0, kRemapFps), 1.0, 1e-9);
    TimeRemapper r(kRemapFps);
    r.updateTimeStretchCurve(*curve, 2.0);
    EXPECT_EQ(r.getRemapType(), 1);
    EXPECT_EQ(r.getStartFrame(), 0);
    expectTable(r, {0.0, 0.2, 0.4, 0.6, 0.8, 1.0, 1.2, 1.4, 1.6, 1.8}, 1e-6);
}

TEST(TimeRemapper, CurveWithoutSegmentsChangesNothing) {
    Path empty;
    TimeRemapper r(kRemapFps);
    // A freeze set beforehand makes it visible that neither form touches the mode or the mapping.
    r.freezeFrame(1.5);
    r.updateTimeStretchCurve(empty, 1.0, 2.0, 0.0, 10.0);
    r.updateTimeStretchCurve(empty, 2.0);
    EXPECT_EQ(r.getRemapType(), 3);
    EXPECT_EQ(r.getSpeedCurve(), nullptr);
    EXPECT_EQ(r.map2Seconds(4.0), 1.5);
}

TEST(TimeRemapper, ZeroSpeedLeavesAnEmptyTableInsteadOfRunningForever) {
    auto curve = constantSpeed(0.0f);
    TimeRemapper r(kRemapFps);
    // At speed 0 a source frame would take endless time. The mode still switches to 1, but with no
    // entries the mapping is the identity.
    r.updateTimeStretchCurve(*curve, 1.0, 2.0, 0.0, 10.0);
    EXPECT_EQ(r.getRemapType(), 1);
    EXPECT_TRUE(r.getTable().empty());
    EXPECT_EQ(r.map2Seconds(0.5), 0.5);
    r.updateTimeStretchCurve(*curve, 2.0);
    EXPECT_TRUE(r.getTable().empty());
}

TEST(TimeRemapper, SetDurationFitsTheTable) {
    TimeRemapper r(kRemapFps);
    r.updateAnimationData(std::vector<double>{0.0, 1.0, 2.0}, 0);
    r.setDuration(0.5);
    // 0.5 s needs 5 entries, so the last value is repeated twice.
    EXPECT_EQ(r.getTable(), std::vector<double>({0.0, 1.0, 2.0, 2.0, 2.0}));
    EXPECT_DOUBLE_EQ(r.getDuration(), 0.3); // not changed in this mode

    r.updateAnimationData(std::vector<double>{4.0, 5.0}, 5);
    r.setDuration(0.3);
    // 0.3 s covers frames 0 to 2, all before start frame 5, where the first entry is held. One
    // entry of 4.0 from frame 0 shows the same.
    EXPECT_EQ(r.getTable(), std::vector<double>({4.0}));
    EXPECT_EQ(r.getStartFrame(), 0);

    // A speed-curve table is built again by the simpler form.
    auto curve = constantSpeed(2.0f);
    r.updateTimeStretchCurve(*curve, 1.0, 2.0, 0.0, 10.0);
    r.setDuration(4.0);
    EXPECT_EQ(r.getRemapType(), 1);
    EXPECT_DOUBLE_EQ(r.getDuration(), 4.0);
    ASSERT_NE(r.getSpeedCurve(), nullptr);
    ASSERT_EQ(r.getTable().size(), 20u);
    // 4 s at speed 2 fill 20 frames that advance 0.2 each, so entry 19 is 3.8.
    EXPECT_NEAR(r.getTable()[19], 3.8, 1e-6);

    // Freezes are not affected.
    r.freezeFrame(1.0);
    r.setDuration(9.0);
    EXPECT_EQ(r.map2Seconds(5.0), 1.0);
}

TEST(TimeRemapper, CopiesOwnTheirCurve) {
    auto curve = constantSpeed(2.0f);
    auto withCurve = std::make_unique<TimeRemapper>(kRemapFps);
    withCurve->updateTimeStretchCurve(*curve, 1.0, 2.0, 0.0, 10.0);

    TimeRemapper copy(*withCurve);
    ASSERT_NE(copy.getSpeedCurve(), nullptr);
    EXPECT_NE(copy.getSpeedCurve(), withCurve->getSpeedCurve());
    EXPECT_EQ(copy.getTable(), withCurve->getTable());

    // Starts with another frame rate, so the check below shows that assignment takes that over
    // too.
    TimeRemapper assigned(25.0);
    assigned = *withCurve;
    TimeRemapper& alias = assigned;
    // Releasing the old curve before cloning the source would lose it here, where both are the
    // same object.
    assigned = alias; // self-assignment keeps everything
    // Destroys the source before the assigned remapper is read, so a shared curve pointer would
    // dangle.
    withCurve.reset();
    EXPECT_EQ(assigned.getFps(), kRemapFps);
    ASSERT_NE(assigned.getSpeedCurve(), nullptr);
    EXPECT_EQ(assigned.getSpeedCurve()->getNumOfSegments(), 1u);
    EXPECT_NEAR(assigned.map2Seconds(0.45), 0.9, 1e-9);

    // A remapper without a curve assigned over one with a curve.
    assigned = TimeRemapper(kRemapFps);
    EXPECT_EQ(assigned.getSpeedCurve(), nullptr);
    EXPECT_EQ(assigned.getRemapType(), 0);
}
