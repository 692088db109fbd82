/*
 * Pins down the behaviour shared by effects: defaults, placement on a track, cycle length and
 * speed, template time, JSON and copying, followed by the transition effect built on the same
 * base. A small counting effect with a package of chosen length stands in for real ones, so no
 * template files are needed until the transition tests. Times exist in two forms, the host's and
 * the raw ones on the track's own timeline, and many checks compare the two. The track's offset,
 * length and speed decide how one becomes the other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <regex>
#include <string>

#include <rapidjson/document.h>

#include "edit/EditJson.h"
#include "edit/effects/QZEffectKind.h"
#include "edit/effects/QZTransitionEffectImpl.h"
#include "edit/model/QZEditManagerInternal.h"
#include "edit/resources/QZPackage.h"
#include "edit/tracks/EditPixelFixture.h"
#include "support/LogCapture.h"

using namespace QZEdit;
using Orvane::Test::LogCapture;
using Orvane::Test::Rgba8;
using QZEdit::Test::EditPixelFixture;
using QZEdit::Test::jsonOf;
using QZEdit::Test::parse;

namespace {

// A package of a given length; what the cycle operations read.
class LengthPackage : public QZPackage {
public:
    // Sets just the duration, which the cycle calculations divide by the speed. No files stand
    // behind it.
    explicit LengthPackage(double seconds) : QZPackage(QZJWResourceTypeTexture) { data().duration = seconds; }
    bool isValid() const override { return true; }
};

// A track animation kind that can hold a package and counts its timeline
// updates.
class CountingEffect : public QZEffectKind<QZJWTrackAnimationEffect, CountingEffect> {
public:
    explicit CountingEffect(QZRenderTrackImpl* track) : QZEffectKind(track) {}
    CountingEffect(QZRenderTrackImpl* track, const CountingEffect& other) : QZEffectKind(track, other) {}

    // Null until givePackage is called, which is what makes a new effect invalid.
    QZPackage* package() override { return mPackage.get(); }
    void updateTimeLine() override { ++updates; }
    // Replaces and frees any package given before.
    void givePackage(double seconds) { mPackage.reset(new LengthPackage(seconds)); }

    int updates = 0;

private:
    std::unique_ptr<QZPackage> mPackage;
};

class QZBaseEffectImplTest : public EditPixelFixture {
protected:
    // A media track whose local timeline runs from 0 for `seconds`.
    QZMediaTrackImpl* track(double seconds = 10.0) {
        return place(solid("still.png", 8, 8, Rgba8(255, 255, 255, 255)), seconds);
    }
};

// The id format: fifteen letters or digits, then two decimal numbers. Saved ids need not match it.
const std::regex kEffectId("effect_[0-9A-Za-z]{15}-\\d+-\\d+");

} // namespace

TEST_F(QZBaseEffectImplTest, ANewEffectHasTheDefaultsAndIsVisibleNowhere) {
    CountingEffect effect(track());
    EXPECT_EQ(effect.type(), QZJWEffectTypeTrackAnimation);
    EXPECT_FLOAT_EQ(effect.speed(), 1.0f);
    EXPECT_EQ(effect.startTime(), 0.0);
    EXPECT_EQ(effect.duration(), 0.0);
    EXPECT_EQ(effect.followType(), QZJWEffectTimeFollowTypeStart);
    EXPECT_EQ(effect.extendType(), QZJWEffectTimeExtendTypeStretch);
    EXPECT_FALSE(effect.isValid());
    EXPECT_EQ(effect.durationOfOneCycle(), 0.0);
    EXPECT_TRUE(std::regex_match(effect.uuid(), kEffectId)) << effect.uuid();
    // With duration 0 the half-open range is empty, so even the start itself is not visible.
    for (double t : {-1.0, 0.0, 0.5, 9.0}) {
        EXPECT_FALSE(effect.visibleAtTime(t)) << t;
    }
}

TEST_F(QZBaseEffectImplTest, FollowTypesPlaceTheEffectOnTheTrack) {
    QZMediaTrackImpl* t = track(10.0);
    // The offset separates the follow types: those tied to the track shift by 2, the absolute one
    // does not.
    t->setOffsetTime(2.0);
    ASSERT_DOUBLE_EQ(t->sourceOffset(), 2.0);
    const double len = t->localDuration();
    ASSERT_GT(len, 0.0);
    struct Case {
        int follow;
        double rawStart;
        double rawDuration;
        double hostStart;
        double hostDuration;
    };
    // Start 1 and duration 2 stored under every follow type.
    const Case cases[] = {
        {0, 1.0, 2.0, 1.0, 2.0},
        {1, 3.0, 2.0, 1.0, 2.0},
        {2, 2.0 + len - 3.0, 2.0, 1.0, 2.0},
        {3, 2.0, len, 0.0, t->trackDuration()},
        {4, 0.0, 0.0, 1.0, 2.0},
        {-1, 0.0, 0.0, 1.0, 2.0},
    };
    for (const Case& c : cases) {
        CountingEffect effect(t);
        effect.setStartTime(1.0);
        effect.setDuration(2.0);
        // Set after the times on purpose. The whole type and unknown types change what setDuration
        // stores, and these cases need the same stored 1 and 2.
        effect.setEffectFollowType(static_cast<QZJWEffectTimeFollowType>(c.follow));
        EXPECT_DOUBLE_EQ(effect.rawStartTime(), c.rawStart) << c.follow;
        EXPECT_DOUBLE_EQ(effect.rawDuration(), c.rawDuration) << c.follow;
        EXPECT_DOUBLE_EQ(effect.startTime(), c.hostStart) << c.follow;
        EXPECT_DOUBLE_EQ(effect.duration(), c.hostDuration) << c.follow;
    }
}

TEST_F(QZBaseEffectImplTest, FollowTwoIsVisibleOverItsHalfOpenRangeWithinTheTolerance) {
    CountingEffect effect(track(10.0));
    effect.setEffectFollowType(QZJWEffectTimeFollowTypeEnd);
    effect.setStartTime(1.0);
    effect.setDuration(2.0);
    // The start counts back from the end: 10 - (1 + 2) = 7, so the effect covers 7 to 9.
    EXPECT_DOUBLE_EQ(effect.rawStartTime(), 7.0);
    // Both ends move earlier by the tolerance, which lies between 5e-7 and 2e-6. A time just under
    // 7 already counts as started, and one just under 9 as over, so effects that meet at a point
    // neither overlap nor leave a gap.
    EXPECT_TRUE(effect.visibleAtTime(7.0 - 5e-7));
    EXPECT_TRUE(effect.visibleAtTime(8.0));
    EXPECT_FALSE(effect.visibleAtTime(9.0 - 5e-7));
    EXPECT_FALSE(effect.visibleAtTime(7.0 - 2e-6));
    EXPECT_TRUE(effect.visibleAtTime(9.0 - 2e-6));
}

TEST_F(QZBaseEffectImplTest, FollowThreeCoversTheTrackAndStoresItsLengthAsDuration) {
    QZMediaTrackImpl* t = track(10.0);
    CountingEffect effect(t);
    // Has to come before setDuration, which under this type stores the track's length in place of
    // the 5.0 it is given.
    effect.setEffectFollowType(QZJWEffectTimeFollowTypeWhole);
    effect.setStartTime(4.0);
    effect.setDuration(5.0);
    EXPECT_EQ(effect.startTime(), 0.0);
    EXPECT_DOUBLE_EQ(effect.duration(), t->trackDuration());
    const rapidjson::Document json = parse(jsonOf(effect));
    EXPECT_DOUBLE_EQ(json["base"]["dur"].GetDouble(), t->localDuration());
    // The start is stored as given, although the host reads 0 while the whole track is covered.
    EXPECT_DOUBLE_EQ(json["base"]["start"].GetDouble(), 4.0);
    // Under a follow type that places nowhere the stored length becomes 0.
    effect.setEffectFollowType(static_cast<QZJWEffectTimeFollowType>(9));
    effect.setDuration(5.0);
    EXPECT_EQ(parse(jsonOf(effect))["base"]["dur"].GetDouble(), 0.0);
}

TEST_F(QZBaseEffectImplTest, HostTimesAreOnTheSpeedTimelineOfAMediaTrack) {
    QZMediaTrackImpl* t = track(10.0);
    t->setSpeed(2.0);
    ASSERT_DOUBLE_EQ(t->averageSpeed(), 2.0);
    CountingEffect effect(t);
    effect.setStartTime(3.0);
    effect.setDuration(1.5);
    const rapidjson::Document json = parse(jsonOf(effect));
    // Stored times are the host's multiplied by the track's speed: 3 × 2 = 6 and 1.5 × 2 = 3. The
    // getters divide again.
    EXPECT_DOUBLE_EQ(json["base"]["start"].GetDouble(), 6.0);
    EXPECT_DOUBLE_EQ(json["base"]["dur"].GetDouble(), 3.0);
    EXPECT_DOUBLE_EQ(effect.startTime(), 3.0);
    EXPECT_DOUBLE_EQ(effect.duration(), 1.5);
}

TEST_F(QZBaseEffectImplTest, CycleLengthAndSpeedAreInverse) {
    CountingEffect effect(track());
    effect.setDurationOfOneCycle(2.0);
    EXPECT_FLOAT_EQ(effect.speed(), 1.0f) << "without a package nothing changes";
    effect.givePackage(4.0);
    ASSERT_TRUE(effect.isValid());
    const int before = effect.updates;
    effect.setDurationOfOneCycle(2.0);
    // Speed is the package's length over the wanted cycle: 4 / 2 = 2.
    EXPECT_FLOAT_EQ(effect.speed(), 2.0f);
    EXPECT_DOUBLE_EQ(effect.durationOfOneCycle(), 2.0);
    EXPECT_EQ(effect.updates, before + 1) << "the speed it sets updates the timeline";
    effect.setSpeed(0.5f);
    // The other way round, the cycle is the length over the speed: 4 / 0.5 = 8.
    EXPECT_DOUBLE_EQ(effect.durationOfOneCycle(), 8.0);
}

TEST_F(QZBaseEffectImplTest, EverySetterUpdatesTheTimeline) {
    CountingEffect effect(track());
    effect.setStartTime(1.0);
    effect.setDuration(1.0);
    effect.setEffectFollowType(QZJWEffectTimeFollowTypeAbsolute);
    effect.setEffectExtendType(QZJWEffectTimeExtendTypeLoop);
    effect.setSpeed(2.0f);
    // Five setters, one update each.
    EXPECT_EQ(effect.updates, 5);
}

TEST_F(QZBaseEffectImplTest, UnusableSpeedsCyclesAndTimesAreRefusedWithAWarning) {
    CountingEffect effect(track());
    effect.givePackage(4.0);
    effect.setStartTime(1.0);
    effect.setDuration(2.0);
    effect.setSpeed(1.5f);
    // Taken after the accepted calls, so any further update would have to come from a refused one.
    const int updates = effect.updates;
    const float inf = std::numeric_limits<float>::infinity();
    const double nan = std::nan("");
    LogCapture log;
    // Zero, negative, infinite and not-a-number each have to be refused; the speed divides the
    // cycle length and multiplies the loop time.
    for (float bad : {0.0f, -1.0f, inf, std::nanf("")}) {
        effect.setSpeed(bad);
    }
    for (double bad : {0.0, -2.0, nan, static_cast<double>(inf)}) {
        effect.setDurationOfOneCycle(bad);
    }
    effect.setStartTime(nan);
    effect.setDuration(static_cast<double>(inf));
    // Ends the capture before the expectations, which then search the text for the speed and cycle
    // warnings.
    const std::string text = log.stop();
    EXPECT_FLOAT_EQ(effect.speed(), 1.5f);
    EXPECT_DOUBLE_EQ(effect.startTime(), 1.0);
    EXPECT_DOUBLE_EQ(effect.duration(), 2.0);
    EXPECT_EQ(effect.updates, updates);
    EXPECT_NE(text.find("speed"), std::string::npos) << text;
    EXPECT_NE(text.find("cycle"), std::string::npos) << text;
    // The document stays writable and readable.
    EXPECT_FALSE(parse(jsonOf(effect)).HasParseError());
}

TEST_F(QZBaseEffectImplTest, TemplateTimeFollowsTheExtendType) {
    CountingEffect effect(track());
    effect.setDuration(4.0);
    effect.setSpeed(2.0f);
    struct Case {
        int extend;
        double t;
        double length;
        double expected;
    };
    // With speed 2 and an effect of 4 s: type 0 gives 1.5 × 2 = 3, wrapped at 2 to 1; type 1 wraps
    // 2.5 to 0.5 without the speed; type 2 gives 1 / 4 × 2 = 0.5; type 3 stops at the length and
    // ignores the speed too, since 1.0 stays 1.0. Lengths that are zero, negative or NaN give 0
    // and still count as success.
    const Case cases[] = {
        {0, 1.5, 2.0, 1.0},                      // 3 s of template time loops once
        {0, 1.0, 2.0, 0.0},                      // exactly one period
        {1, 2.5, 2.0, 0.5},                      // its own pace
        {2, 1.0, 2.0, 0.5},                      // a quarter of the effect's 4 s
        {3, 3.0, 2.0, 2.0},                      // holds at the end
        {3, 1.0, 2.0, 1.0},  {0, 1.0, 0.0, 0.0}, // a template without length stays at 0
        {1, 1.0, -1.0, 0.0}, {2, 1.0, std::nan(""), 0.0},
    };
    for (const Case& c : cases) {
        effect.setEffectExtendType(static_cast<QZJWEffectTimeExtendType>(c.extend));
        // Starting from -1, which no case expects, shows that the call really wrote a result.
        double out = -1.0;
        ASSERT_TRUE(effect.templateTime(c.t, c.length, out)) << c.extend << " " << c.t;
        EXPECT_NEAR(out, c.expected, 1e-9) << c.extend << " " << c.t << " " << c.length;
    }
    effect.setEffectExtendType(static_cast<QZJWEffectTimeExtendType>(7));
    double out = -1.0;
    EXPECT_FALSE(effect.templateTime(1.0, 2.0, out));
    // On failure the output keeps its old value, so callers have to look at the return value
    // first.
    EXPECT_EQ(out, -1.0);
}

TEST_F(QZBaseEffectImplTest, BaseJsonIsWrittenInOrderWithStoredValues) {
    CountingEffect effect(track());
    effect.setEffectFollowType(QZJWEffectTimeFollowTypeAbsolute);
    effect.setEffectExtendType(QZJWEffectTimeExtendTypeOnce);
    // These numbers are exact in binary, so the text comparison below does not depend on rounding.
    effect.setStartTime(1.25);
    effect.setDuration(2.5);
    effect.setSpeed(1.5f);
    // Compared as text, because the order of the members is part of the format.
    EXPECT_EQ(jsonOf(effect), "{\"base\":{\"uuid\":\"" + effect.uuid() +
                                  "\",\"type\":7,\"start\":1.25,\"dur\":2.5,\"fo_type\":0,\"ext_type\":3,"
                                  "\"speed\":1.5}}");
}

TEST_F(QZBaseEffectImplTest, ReadingTakesTheTypedMembersOfBaseAndIgnoresTheRest) {
    QZMediaTrackImpl* t = track();
    CountingEffect source(t);
    source.setEffectFollowType(QZJWEffectTimeFollowTypeEnd);
    source.setEffectExtendType(QZJWEffectTimeExtendTypeLoopBySpeed);
    source.setStartTime(0.5);
    source.setDuration(3.0);
    source.setSpeed(2.0f);
    CountingEffect read(t);
    read.loadFromJson(parse(jsonOf(source)));
    // Equal text covers the id as well: the loaded effect takes over the one in the document.
    EXPECT_EQ(jsonOf(read), jsonOf(source));
    EXPECT_EQ(read.updates, 0) << "reading does not update the timeline";

    struct Case {
        const char* json;
        float speed;
        QZJWEffectType type;
        double start;
    };
    // Each member is judged by itself. A wrong type leaves that default alone while its neighbours
    // are still read, as with the start of 2 beside the refused speed of 0. 1e300 is a valid
    // number but too large for a float, so it falls back to 1 as well.
    const Case cases[] = {
        {R"({"base":{"speed":1.5,"type":"x"}})", 1.5f, QZJWEffectTypeTrackAnimation, 0.0},
        {R"({"base":{"type":4,"start":"1","dur":null,"fo_type":1.5,"ext_type":"2"}})", 1.0f,
         QZJWEffectTypeFilter, 0.0},
        {R"({"base":{"speed":0,"start":2}})", 1.0f, QZJWEffectTypeTrackAnimation, 2.0},
        {R"({"base":{"speed":-3}})", 1.0f, QZJWEffectTypeTrackAnimation, 0.0},
        {R"({"base":{"speed":1e300}})", 1.0f, QZJWEffectTypeTrackAnimation, 0.0},
        {R"({"base":[1,2]})", 1.0f, QZJWEffectTypeTrackAnimation, 0.0},
        {R"({"other":{"speed":2}})", 1.0f, QZJWEffectTypeTrackAnimation, 0.0},
        {R"([1])", 1.0f, QZJWEffectTypeTrackAnimation, 0.0},
    };
    for (const Case& c : cases) {
        CountingEffect effect(t);
        // Noted before loading, to show that a document without an id leaves the generated one in
        // place.
        const std::string id = effect.uuid();
        LogCapture log;
        effect.loadFromJson(parse(c.json));
        log.stop();
        EXPECT_FLOAT_EQ(effect.speed(), c.speed) << c.json;
        EXPECT_EQ(effect.type(), c.type) << c.json;
        EXPECT_DOUBLE_EQ(effect.startTime(), c.start) << c.json;
        EXPECT_EQ(effect.followType(), QZJWEffectTimeFollowTypeStart) << c.json;
        EXPECT_EQ(effect.extendType(), QZJWEffectTimeExtendTypeStretch) << c.json;
        EXPECT_EQ(effect.uuid(), id) << c.json << ": no \"uuid\" keeps the generated one";
    }
}

TEST_F(QZBaseEffectImplTest, SavedIdsAreTakenUnlessTheDocumentKeepsNewOnes) {
    QZMediaTrackImpl* t = track();
    const rapidjson::Document json = parse(R"({"base":{"uuid":"effect_saved"}})");
    CountingEffect taken(t);
    taken.loadFromJson(json);
    EXPECT_EQ(taken.uuid(), "effect_saved");

    ASSERT_NE(t->editManager(), nullptr);
    // The flag belongs to the edit manager and is not tied to one load, so it is set back below
    // before anything else reads from JSON.
    t->editManager()->jsonLoadAttr().keepNewIds = true;
    CountingEffect fresh(t);
    const std::string id = fresh.uuid();
    fresh.loadFromJson(json);
    t->editManager()->jsonLoadAttr().keepNewIds = false;
    EXPECT_EQ(fresh.uuid(), id);
}

TEST_F(QZBaseEffectImplTest, CopiesTakeTheSettingsUnderANewId) {
    QZMediaTrackImpl* t = track();
    QZMediaTrackImpl* other = track(5.0);
    CountingEffect source(t);
    source.setEffectFollowType(QZJWEffectTimeFollowTypeAbsolute);
    source.setEffectExtendType(QZJWEffectTimeExtendTypeLoop);
    source.setStartTime(1.0);
    source.setDuration(2.0);
    source.setSpeed(3.0f);
    // The caller owns the copy, which belongs to the other track from the start.
    std::unique_ptr<QZBaseEffectImpl> copy(source.copyFor(other));
    EXPECT_EQ(copy->track(), other);
    EXPECT_NE(copy->uuid(), source.uuid());
    EXPECT_TRUE(std::regex_match(copy->uuid(), kEffectId)) << copy->uuid();
    rapidjson::Document a = parse(jsonOf(source));
    rapidjson::Document b = parse(jsonOf(*copy));
    // The ids differ by design, so they are taken out before the rest is compared.
    a["base"].RemoveMember("uuid");
    b["base"].RemoveMember("uuid");
    // RapidJSON compares objects by member name and value, not by order.
    EXPECT_TRUE(a == b);
    // Ids differ across many effects, copies included.
    EXPECT_NE(CountingEffect(t).uuid(), CountingEffect(t).uuid());
}

TEST_F(QZBaseEffectImplTest, ATransitionEndsAtItsTracksEnd) {
    QZMediaTrackImpl* t = track(10.0);
    QZTransitionEffectImpl made(t);
    EXPECT_EQ(made.type(), QZJWEffectTypeTransition);
    EXPECT_EQ(made.followType(), QZJWEffectTimeFollowTypeEnd);
    EXPECT_EQ(made.extendType(), QZJWEffectTimeExtendTypeStretch);
    made.setDuration(1.0);
    // Start is 0 here, so the raw start is the track's length less the duration, and the
    // transition finishes exactly with the track.
    EXPECT_DOUBLE_EQ(made.rawStartTime(), t->localDuration() - 1.0);
    EXPECT_EQ(parse(jsonOf(made))["tran"].ObjectEmpty(), true);

    // From JSON the base's defaults hold until the object says otherwise.
    QZTransitionEffectImpl read(t, parse(R"({"base":{"dur":0.5}})"));
    EXPECT_EQ(read.followType(), QZJWEffectTimeFollowTypeStart);
    EXPECT_DOUBLE_EQ(read.duration(), 0.5);
    EXPECT_FALSE(read.isValid());
}

TEST_F(QZBaseEffectImplTest, AnUnusablePackIsWrittenBackUnchanged) {
    QZMediaTrackImpl* t = track(10.0);
    // The path leads nowhere, and "ext" nests an array of mixed types to show that the pack is
    // kept whole.
    const char* pack = R"({"type":12,"w":64,"h":64,"path":"gone/wipe","ext":{"k":[1,"a"]}})";
    const std::string tran =
        std::string(R"({"base":{"uuid":"effect_t","dur":1.0,"fo_type":2},"tran":{"pack":)") + pack + "}}";
    LogCapture log;
    // False means that no usable transition came of it, yet the track holds on to the JSON for the
    // next save.
    EXPECT_FALSE(t->setTransitionFromJson(parse(tran)));
    log.stop();
    EXPECT_FALSE(t->hasTransition()) << "never drawn";

    rapidjson::StringBuffer buffer;
    QZJsonWriter writer(buffer);
    t->toJson(writer);
    const rapidjson::Document saved = parse(buffer.GetString());
    // Stops the test here, since RapidJSON must not be indexed with a member that is missing.
    ASSERT_TRUE(saved["media"].HasMember("tran")) << buffer.GetString();
    EXPECT_TRUE(saved["media"]["tran"]["tran"]["pack"] == parse(pack)) << buffer.GetString();
    EXPECT_EQ(std::string(saved["media"]["tran"]["base"]["uuid"].GetString()), "effect_t");

    // Removing the transition lets the pack go.
    t->removeTransition();
    // A second buffer and writer, because a RapidJSON buffer appends and a writer that has
    // finished one document needs a reset before the next.
    rapidjson::StringBuffer again;
    QZJsonWriter second(again);
    t->toJson(second);
    EXPECT_FALSE(parse(again.GetString())["media"].HasMember("tran"));
}
