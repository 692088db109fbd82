/*
 * Checks how a track animation effect turns the frames of a template into transforms for its
 * track. Loading a package builds a table in track coordinates, keyed by frame number, and
 * processTransformData looks up or interpolates that table for a time and writes the result to
 * entry 0 of a TransformManager. The tests follow this path from coordinates through timing, then
 * check which resources are refused, what a copy carries, and what JSON keeps when the package
 * cannot be used.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../EditJson.h"
#include "../resources/TemplateFolder.h"
#include "../tracks/EditPixelFixture.h"
#include "edit/effects/QZTrackAnimationEffectImpl.h"
#include "support/LogCapture.h"
#include "template/TransformManager.h"

using namespace QZEdit;
using Orvane::Core::TransformManager;
using Orvane::Core::Vec3;
using Orvane::Test::Rgba8;
using Orvane::Test::templateConfig;
using Orvane::Test::trackAnimationConfig;
using Orvane::Test::writeTemplateFolder;
using QZEdit::Test::jsonOf;
using QZEdit::Test::parse;

namespace {

// `count` frames whose x position is 10 per frame and whose rotation is
// `rotation(frame)`.
std::string steps(int count, float (*rotation)(int) = [](int) { return 0.0f; }) {
    // Builds the JSON text by hand: steps(2) gives
    // [{"p":[0,0],"r":0.000000},{"p":[10,0],"r":0.000000}]. The comma goes before every entry but
    // the first, as JSON allows none at the end.
    std::string value = "[";
    for (int f = 0; f < count; ++f) {
        value += (f > 0 ? "," : "") + std::string("{\"p\":[") + std::to_string(f * 10) + ",0],\"r\":" +
                 std::to_string(rotation(f)) + "}";
    }
    return value + "]";
}

} // namespace

// A white 360 × 640 track of 10 s; templates are written beside it.
class QZTrackAnimationEffectTest : public QZEdit::Test::EditPixelFixture {
protected:
    QZMediaTrackImpl* track = nullptr;

    void SetUp() override {
        EditPixelFixture::SetUp();
        // The width of 360 is the base of the expected numbers: a 720 wide template is scaled by
        // 360 / 720 = 0.5, a 360 wide one by 1.
        track = place(solid("white.png", 360, 640, Rgba8(255, 255, 255, 255)), 10.0);
        ASSERT_NE(track, nullptr);
    }
    QZJWResource animation(const std::string& name, const std::string& config) {
        return QZJWResource(QZJWResourceTypeTrackAnimation, writeTemplateFolder(dir, name, config));
    }
    // The x position the effect writes for `seconds` of its template.
    static float xAt(QZTrackAnimationEffectImpl& effect, double seconds) {
        // A new target for each call keeps a value from an earlier time from passing as this
        // one's.
        TransformManager target;
        effect.processTransformData(seconds, &target);
        return target.position(0).x;
    }
};

// A point is moved by half the template size and then scaled. With 720 x 1280 the centre is (360,
// 640), so position (360, 640) becomes (0, 0), and (0, 0) gets x = (0 - 360) × 0.5 = -180.
TEST_F(QZTrackAnimationEffectTest, TemplateCoordinatesAreCentredAndScaledToTheTrackWidth) {
    const std::string value = R"([{"a":[150,150],"p":[360,640],"s":[2,3,5],"r":[10,20,30],"t":0.5},
                                  {"a":[0,0],"p":[0,0]}])";
    QZTrackAnimationEffectImpl plain(track, animation("plain", trackAnimationConfig(720, 1280, 25, 2, 0, value)), 1.0);
    ASSERT_TRUE(plain.isValid());
    TransformManager::TransformMap& frames = plain.rescaleTransform().transforms();
    ASSERT_EQ(frames.size(), 2u);
    const TransformManager::TransformData& first = *frames.at(0);
    EXPECT_FLOAT_EQ(first.position().x, 0.0f); // (360 - 360) × 0.5
    EXPECT_FLOAT_EQ(first.position().y, 0.0f);
    EXPECT_FLOAT_EQ(first.anchor().x, -105.0f); // (150 - 360) × 0.5
    EXPECT_FLOAT_EQ(first.scale().x, 2.0f);
    EXPECT_FLOAT_EQ(first.scale().y, 3.0f);
    // The template's third scale value, 5, is not taken over: depth stays at 1.
    EXPECT_FLOAT_EQ(first.scale().z, 1.0f);
    // Of the three rotation values, 10, 20 and 30, only the last is used, as the turn about z.
    EXPECT_NEAR(first.rotation().x, 0.0f, 1e-4);
    EXPECT_NEAR(first.rotation().y, 0.0f, 1e-4);
    EXPECT_NEAR(first.rotation().z, 30.0f, 1e-4);
    EXPECT_FLOAT_EQ(first.alpha(), 0.5f);
    EXPECT_FLOAT_EQ(frames.at(1)->position().x, -180.0f);

    // With an asset size the anchor is centred on the asset.
    QZTrackAnimationEffectImpl asset(
        track,
        animation("asset", trackAnimationConfig(720, 1280, 25, 2, 0, value, R"("trackanim":{"asset_size":[300,300]})")),
        1.0);
    EXPECT_FLOAT_EQ(asset.rescaleTransform().transforms().at(0)->anchor().x, 0.0f);  // (150 - 150) × 0.5
    EXPECT_FLOAT_EQ(asset.rescaleTransform().transforms().at(1)->anchor().y, -75.0f); // (0 - 150) × 0.5
    // The asset size moves the origin of the anchor only. The position is still centred on the
    // template; centred on the asset it would be (360 - 150) × 0.5 = 105.
    EXPECT_FLOAT_EQ(asset.rescaleTransform().transforms().at(0)->position().x, 0.0f);

    // A template without width gives no scale: nothing moves.
    QZTrackAnimationEffectImpl flat(track, animation("flat", trackAnimationConfig(0, 64, 25, 2, 0, value)), 1.0);
    // The effect remains valid with an empty table, and processing it must leave the target
    // without entries rather than write a default transform.
    EXPECT_TRUE(flat.isValid());
    EXPECT_TRUE(flat.rescaleTransform().transforms().empty());
    TransformManager target;
    flat.processTransformData(0.0, &target);
    EXPECT_TRUE(target.transforms().empty());
}

TEST_F(QZTrackAnimationEffectTest, AnimationTimeFindsOrInterpolatesTemplateFrames) {
    // 25 fps on a 360-wide template: x = 10 × frame − 180 on the track.
    QZTrackAnimationEffectImpl effect(track, animation("steps", trackAnimationConfig(360, 640, 25, 40, 0, steps(40))), 1.0);
    struct Case {
        double seconds;
        float x;
    };
    // The key is seconds × 25. Times outside the table hold its ends: -1 s gives frame 0, and 100
    // s gives frame 39, so 390 - 180 = 210. Interpolation at key 24.995 would give 69.95, which
    // the tolerance of 0.001 tells from the expected 70.
    const Case cases[] = {
        {1.0, 70.0f},            // key 25
        {1.02, 75.0f},           // key 25.5: half way to 26
        {24.995 / 25.0, 70.0f},  // within a hundredth below 25: frame 25 as it is
        {25.005 / 25.0, 70.05f}, // just above: ratio 0.005 towards 26
        {-1.0, -180.0f},         // before the first frame
        {100.0, 210.0f},         // past the last frame
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(xAt(effect, c.seconds), c.x, 1e-3) << c.seconds;
    }

    // A table starting at frame 5: time 0 lies before it.
    QZTrackAnimationEffectImpl late(track, animation("late", trackAnimationConfig(360, 640, 25, 40, 5, steps(10))), 1.0);
    EXPECT_NEAR(xAt(late, 0.0), -180.0f, 1e-3);
    // Key 6 is the second entry of a table that starts at 5, so x = 10 - 180 = -170.
    EXPECT_NEAR(xAt(late, 6.0 / 25.0), -170.0f, 1e-3);

    // Rotations further apart than 0.1° go through quaternions; closer ones
    // take the later frame's.
    QZTrackAnimationEffectImpl turn(
        track, animation("turn", trackAnimationConfig(360, 640, 2, 2, 0, steps(2, [](int f) { return 10.0f + 30.0f * f; }))),
        1.0);
    QZTrackAnimationEffectImpl nudge(
        track, animation("nudge", trackAnimationConfig(360, 640, 2, 2, 0, steps(2, [](int f) { return 10.0f + 0.05f * f; }))),
        1.0);
    // Both templates run at 2 fps, so 0.25 s is key 0.5, half way between their two frames.
    TransformManager target;
    turn.processTransformData(0.25, &target);
    // Half way from 10° to 40° is 25°.
    EXPECT_NEAR(target.rotation(0).z, 25.0f, 1e-3);
    nudge.processTransformData(0.25, &target);
    // The frames are at 10° and 10.05°. Interpolation would give 10.025°, so the tight tolerance
    // proves that the later frame's value was taken.
    EXPECT_NEAR(target.rotation(0).z, 10.05f, 1e-4);
}

// A refused setResource gives a distinct error for a wrong type and for an invalid resource, and
// leaves package, table and duration as they were.
TEST_F(QZTrackAnimationEffectTest, ResourcesOfOtherKindsAreRefusedAndTheOldPackageStays) {
    const QZJWResource slide = animation("slide", trackAnimationConfig(360, 640, 25, 40, 0, steps(40)));
    QZTrackAnimationEffectImpl effect(track, slide, 2.0);
    ASSERT_TRUE(effect.isValid());
    QZJW_ERROR_CODE error = QZJW_ERROR_NONE;
    const QZJWResource filter(QZJWResourceTypeFilter, writeTemplateFolder(dir, "filter", templateConfig(2)));
    // The filter must be valid in itself, otherwise the refusal below could come from validity and
    // not from its type.
    ASSERT_TRUE(filter.isValid());
    EXPECT_FALSE(effect.setResource(filter, &error));
    EXPECT_EQ(error, QZJW_ERROR_WRONG_RESOURCE_TYPE);
    EXPECT_FALSE(effect.setResource(QZJWResource(), &error));
    EXPECT_EQ(error, QZJW_ERROR_INVALID_RESOURCE);
    ASSERT_NE(effect.resource(), nullptr);
    EXPECT_EQ(effect.resource()->resourcePath(), slide.resourcePath());
    // Still the 40 frames of the first template, so the table was not cleared before the new
    // resource was checked.
    EXPECT_EQ(effect.rescaleTransform().transforms().size(), 40u);
    EXPECT_DOUBLE_EQ(effect.duration(), 2.0);
    EXPECT_EQ(effect.type(), QZJWEffectTypeTrackAnimation);

    // A copy has the package, a new id and the timing.
    std::unique_ptr<QZBaseEffectImpl> copy(effect.copyFor(track));
    // copyFor returns the base type and the unique_ptr takes ownership; the cast relies on the
    // copy being of the same class as its source.
    auto* animationCopy = static_cast<QZTrackAnimationEffectImpl*>(copy.get());
    EXPECT_TRUE(animationCopy->isValid());
    EXPECT_NE(animationCopy->uuid(), effect.uuid());
    EXPECT_DOUBLE_EQ(animationCopy->duration(), 2.0);
    EXPECT_EQ(animationCopy->rescaleTransform().transforms().size(), 40u);

    // No usable "transform": valid, but nothing to play; a non-integer
    // "index" is ignored.
    struct Odd {
        const char* name;
        const char* extra;
        size_t frames;
        long long start;
    };
    // The last two columns are the expected table size and start index. A start of 3 is kept even
    // without frames, while "2" and 1.5 fall back to 0. An entry whose "p" is no list still counts
    // as a frame, so the numbering of later frames does not shift.
    const Odd odd[] = {{"none", "", 0, 0},
                       {"array", R"("transform":[1,2])", 0, 0},
                       {"novalue", R"("transform":{"index":3})", 0, 3},
                       {"objectvalue", R"("transform":{"value":{"p":[1,2]}})", 0, 0},
                       {"badindex", R"("transform":{"index":"2","value":[{"p":[1,2]},{"p":[3,4]}]})", 2, 0},
                       {"realindex", R"("transform":{"index":1.5,"value":[{"p":[1,2]},{"p":"x"}]})", 2, 0}};
    for (const Odd& o : odd) {
        SCOPED_TRACE(o.name);
        QZTrackAnimationEffectImpl still(track, animation(o.name, templateConfig(5, o.extra)), 1.0);
        EXPECT_TRUE(still.isValid());
        EXPECT_EQ(still.rescaleTransform().transforms().size(), o.frames);
        EXPECT_EQ(still.rescaleTransform().startIndex(), o.start);
        TransformManager target;
        still.processTransformData(0.5, &target);
    }
}

// Saving has to be lossless in both directions: a usable effect writes back the text it was read
// from, and an unusable one keeps its pack so that loading and saving again does not drop it.
TEST_F(QZTrackAnimationEffectTest, JsonRoundTripsAndKeepsAPackItCannotUse) {
    writeTemplateFolder(dir, "slide", trackAnimationConfig(360, 640, 25, 40, 0, steps(40)));
    QZTrackAnimationEffectImpl none(track, QZJWResource(), 1.0);
    EXPECT_FALSE(none.isValid());
    const rapidjson::Document empty = parse(jsonOf(none));
    EXPECT_TRUE(empty["t_anim"].IsObject());
    // Without a resource "t_anim" is written as an empty object, with no "pack" member.
    EXPECT_EQ(empty["t_anim"].MemberCount(), 0u);

    const std::string slide = dir.file("slide");
    const std::string text = R"({"base":{"uuid":"effect_a","type":7,"start":0.5,"dur":1.5,"fo_type":0,"ext_type":3,"speed":1.0},)"
                             R"("t_anim":{"pack":{"type":13,"w":360,"h":640,"path":")" + slide + R"(","ext":{}}}})";
    QZTrackAnimationEffectImpl read(track, parse(text));
    EXPECT_TRUE(read.isValid());
    EXPECT_EQ(read.uuid(), "effect_a");
    EXPECT_EQ(read.extendType(), QZJWEffectTimeExtendTypeOnce);
    // The whole text is compared, so the order of members and the form of numbers such as 1.0 are
    // part of what must stay the same.
    EXPECT_EQ(jsonOf(read), text);

    // A filter folder, wrong-typed "base" members, a missing folder: the
    // effect keeps its defaults and the pack as it was written.
    const std::string filter = writeTemplateFolder(dir, "filter", templateConfig(2));
    // The first pack names a folder that exists but holds another kind of template, the second a
    // folder that does not exist. Both must come back unchanged, including the "ext" entry.
    for (const std::string& pack : {R"({"type":13,"w":64,"h":64,"path":")" + filter + R"(","ext":{}})",
                                    std::string(R"({"type":13,"w":64,"h":64,"path":"gone","ext":{"k":"1"}})")}) {
        SCOPED_TRACE(pack);
        const std::string odd = R"({"base":{"start":"1","dur":[2],"fo_type":1.5,"speed":"x"},"t_anim":{"pack":)" + pack + "}}";
        Orvane::Test::LogCapture log;
        QZTrackAnimationEffectImpl kept(track, parse(odd));
        log.stop();
        EXPECT_FALSE(kept.isValid());
        EXPECT_DOUBLE_EQ(kept.startTime(), 0.0);
        EXPECT_FLOAT_EQ(kept.speed(), 1.0f);
        const rapidjson::Document written = parse(jsonOf(kept));
        rapidjson::StringBuffer buffer;
        QZJsonWriter writer(buffer);
        // Only the pack is written out for the comparison, because the rest of the document holds
        // defaults in place of the wrong-typed members.
        written["t_anim"]["pack"].Accept(writer);
        EXPECT_EQ(std::string(buffer.GetString()), pack);
    }
}
