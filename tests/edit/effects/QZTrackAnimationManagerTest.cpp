/*
 * Checks how a track animation turns track time into template time, which of several animations
 * drives the track, how the list is edited, copied and written, and how a slide looks in drawn
 * pixels. The manager tests read no pixels: updateTrackAnimation() poses the layer behind
 * animateLayer(), and the layer's x position is turned back into a template time. That works
 * because the template's x grows linearly with time. The draw test takes the whole path instead,
 * from a project document through QZEditManagerInternal to one row of the picture.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../EditJson.h"
#include "../resources/TemplateFolder.h"
#include "../tracks/EditPixelFixture.h"
#include "edit/effects/QZTrackAnimationManager.h"
#include "edit/model/QZEditManagerInternal.h"
#include "gpu/Driver.h"

using namespace QZEdit;
using Orvane::Test::Rgba8;
using Orvane::Test::trackAnimationConfig;
using Orvane::Test::writeTemplateFolder;
using QZEdit::Test::jsonOf;
using QZEdit::Test::parse;

// A white 360 × 640 track of 10 s and a 2-second template (2 fps, frames 0
// to 4) whose x position is 20 per frame: on the track x = 40 × t − 180
// for template time t.
class QZTrackAnimationManagerTest : public QZEdit::Test::EditPixelFixture {
protected:
    QZMediaTrackImpl* track = nullptr;
    QZJWResource twoSeconds;

    void SetUp() override {
        EditPixelFixture::SetUp();
        track = place(solid("white.png", 360, 640, Rgba8(255, 255, 255, 255)), 10.0);
        ASSERT_NE(track, nullptr);
        const std::string value = R"([{"p":[0,0]},{"p":[20,0]},{"p":[40,0]},{"p":[60,0]},{"p":[80,0]}])";
        twoSeconds = QZJWResource(QZJWResourceTypeTrackAnimation,
                                  writeTemplateFolder(dir, "two", trackAnimationConfig(360, 640, 2, 4, 0, value)));
        ASSERT_TRUE(twoSeconds.isValid());
        // 4 frames at 2 fps. The expected times below wrap by this length or stop at it, so
        // another template length would change them.
        ASSERT_DOUBLE_EQ(twoSeconds.duration(), 2.0);
    }
    QZTrackAnimationEffectImpl* add(QZTrackAnimationManager& manager, double start, double duration,
                                    QZJWEffectTimeExtendType extend, int index = -1) {
        // The call takes a length and a position in the list, but no start time or extend type, so
        // those are set on the returned effect. An index of -1 appends.
        QZTrackAnimationEffectImpl* effect =
            manager.addTrackAnimation(twoSeconds, QZJWEffectTimeFollowTypeAbsolute, duration, index);
        EXPECT_NE(effect, nullptr);
        effect->setStartTime(start);
        effect->setEffectExtendType(extend);
        return effect;
    }
    // The template time the manager applies at `local`, or -1 when none.
    static double templateTimeAt(QZTrackAnimationManager& manager, double local) {
        // A false result means that no animation covers the time. It becomes -1, which can't be
        // mistaken for a template time, as those run from 0 to 2.
        if (!manager.updateTrackAnimation(local)) {
            return -1.0;
        }
        // Solves x = 40 × t − 180 for t: an x of −160 gives 20 / 40 = 0.5. The update above has to
        // come first, since it is what poses the layer.
        return (manager.animateLayer()->transformManager().position(0).x + 180.0) / 40.0;
    }
};

// The time since the effect's start is what gets mapped, so local 7.0 with start 1.0 is 6 s in,
// and "once" holds it at the template's last 2.0. The end is exclusive: with start 1 and length 2,
// local 3.0 is already outside.
TEST_F(QZTrackAnimationManagerTest, ExtendTypesMapTrackTimeIntoTheTemplate) {
    struct Case {
        QZJWEffectTimeExtendType extend;
        float speed;
        double start, duration, local, expected;
    };
    const Case cases[] = {
        {QZJWEffectTimeExtendTypeLoop, 1.0f, 1.0, 8.0, 3.5, 0.5},        // (3.5 − 1) mod 2
        {QZJWEffectTimeExtendTypeStretch, 1.0f, 1.0, 4.0, 2.0, 0.5},     // 1 s of 4 over 2
        {QZJWEffectTimeExtendTypeOnce, 1.0f, 1.0, 8.0, 7.0, 2.0},        // holds at 2
        {QZJWEffectTimeExtendTypeOnce, 1.0f, 1.0, 8.0, 1.5, 0.5},
        {QZJWEffectTimeExtendTypeLoopBySpeed, 2.0f, 1.0, 8.0, 1.75, 1.5}, // 0.75 × 2
        {QZJWEffectTimeExtendTypeLoop, 1.0f, 1.0, 2.0, 0.5, -1.0},       // before the start
        {QZJWEffectTimeExtendTypeLoop, 1.0f, 1.0, 2.0, 3.0, -1.0},       // at its end
    };
    for (const Case& c : cases) {
        // A manager for each row, so that an animation of an earlier row can't cover the time
        // under test.
        QZTrackAnimationManager manager(track);
        QZTrackAnimationEffectImpl* effect = add(manager, c.start, c.duration, c.extend);
        effect->setSpeed(c.speed);
        EXPECT_NEAR(templateTimeAt(manager, c.local), c.expected, 1e-4)
            << "extend " << c.extend << " at " << c.local;
    }
}

TEST_F(QZTrackAnimationManagerTest, TheLaterOfTwoCoveringAnimationsDrivesTheTrack) {
    QZTrackAnimationManager manager(track);
    add(manager, 0.0, 10.0, QZJWEffectTimeExtendTypeOnce);
    QZTrackAnimationEffectImpl* later = add(manager, 2.0, 2.0, QZJWEffectTimeExtendTypeOnce);
    EXPECT_NEAR(templateTimeAt(manager, 1.0), 1.0, 1e-4);
    EXPECT_NEAR(templateTimeAt(manager, 2.5), 0.5, 1e-4);
    EXPECT_NEAR(templateTimeAt(manager, 5.0), 2.0, 1e-4);
    // An effect without package never drives the track.
    manager.addTrackAnimationFromJson(parse(R"({"base":{"fo_type":3},"t_anim":{"pack":{"type":13,"path":"gone"}}})"), -1);
    EXPECT_NEAR(templateTimeAt(manager, 1.0), 1.0, 1e-4);
    EXPECT_TRUE(manager.removeTrackAnimation(later->uuid()));
    EXPECT_FALSE(manager.removeTrackAnimation("effect_none"));
    // With the later animation gone the first one answers at 2.5, held at its end.
    EXPECT_NEAR(templateTimeAt(manager, 2.5), 2.0, 1e-4);
}

TEST_F(QZTrackAnimationManagerTest, PositionsCopiesAndJson) {
    QZTrackAnimationManager manager(track);
    // An empty resource adds nothing: the order checked below starts without it.
    EXPECT_EQ(manager.addTrackAnimation(QZJWResource(), 1.0, 0), nullptr);
    QZTrackAnimationEffectImpl* a = add(manager, 0.0, 1.0, QZJWEffectTimeExtendTypeOnce);
    QZTrackAnimationEffectImpl* b = add(manager, 0.0, 1.0, QZJWEffectTimeExtendTypeOnce);
    // Inserting at 0 gives first, a, b, and then at 1 gives first, between, a, b. Index 5 is past
    // the end of those four and appends.
    QZTrackAnimationEffectImpl* first = add(manager, 0.0, 1.0, QZJWEffectTimeExtendTypeOnce, 0);
    QZTrackAnimationEffectImpl* between = add(manager, 0.0, 1.0, QZJWEffectTimeExtendTypeOnce, 1);
    QZTrackAnimationEffectImpl* past = add(manager, 0.0, 1.0, QZJWEffectTimeExtendTypeOnce, 5);
    std::vector<QZJWTrackAnimationEffect*> order;
    manager.getTrackAnimations(order);
    EXPECT_EQ(order, (std::vector<QZJWTrackAnimationEffect*>{first, between, a, b, past}));

    // One kept without package; the copy holds the valid ones, new ids.
    manager.addTrackAnimationFromJson(parse(R"({"t_anim":{"pack":{"type":13,"path":"gone"}}})"), -1);
    ASSERT_EQ(manager.numTrackAnimations(), 6u);
    QZTrackAnimationManager copy(track, manager);
    std::vector<QZJWTrackAnimationEffect*> copies;
    copy.getTrackAnimations(copies);
    ASSERT_EQ(copies.size(), 5u);
    // The effect without package was added last, so position i names the same animation in both
    // lists.
    for (size_t i = 0; i < copies.size(); ++i) {
        EXPECT_TRUE(copies[i]->isValid());
        EXPECT_NE(copies[i]->uuid(), order[i]->uuid());
    }
    EXPECT_EQ(copy.addTrackAnimationByCopy(nullptr, 0), nullptr);

    // Written and read back: the same list, the unusable pack as it was.
    const std::string text = jsonOf(manager);
    QZTrackAnimationManager read(track);
    read.loadFromJson(parse(text));
    EXPECT_EQ(read.numTrackAnimations(), 6u);
    // Comparing the whole text means that whatever is written has to survive the reading, in the
    // same order.
    EXPECT_EQ(jsonOf(read), text);
    QZTrackAnimationManager none(track);
    // An empty array and a value that is no array both leave the list empty.
    none.loadFromJson(parse(R"({"t_anims":[]})"));
    none.loadFromJson(parse(R"({"t_anims":{}})"));
    EXPECT_EQ(none.numTrackAnimations(), 0u);
}

// A project document read and drawn as a host would: 64 × 64 at 20 fps on
// black, a white 16 × 16 track at (32, 32) that "slide" moves right by 16
// pixels over its second, fading to half at its last frame.
TEST(QZTrackAnimationDrawTest, ASlideMovesAProjectTrack) {
    // Declared first and so destroyed last: the GL context is there for as long as the edit
    // managers below exist.
    Orvane::Test::ScopedGLContext gl;
    Orvane::Test::ScopedTempDir dir("orvane-edit-slide");
    const std::string white = dir.file("white.png");
    ASSERT_TRUE(Orvane::Test::writeTestImage(white, Orvane::Test::TestImageFormat::PNG32, 16, 16,
                                             [](int, int) { return Rgba8(255, 255, 255, 255); }));
    // Frames 0, 1 and 2 at 2 fps make 1 s, in which x goes from 32 to 96. Those 64 pixels are the
    // template's full width, and on the 16-pixel-wide track they become 64 × 16 / 64 = 16 pixels.
    writeTemplateFolder(dir, "slide",
                        trackAnimationConfig(64, 64, 2, 2, 0,
                                             R"([{"a":[32,32],"p":[32,32]},{"a":[32,32],"p":[64,32]},)"
                                             R"({"a":[32,32],"p":[96,32],"t":0.5}])"));
    // `scale` fills both scale entries of the track's "mat", so the same slide can be drawn on a
    // track of twice the size. The 40 frames of "dur_f" are the track's 2 s at 20 fps.
    auto project = [&](int scale) {
        return R"({"options":{"width":64,"height":64,"fps":20},"composite":[],
        "base":{"dur_f":40,"tracks":[{"type":0,
            "base":{"id":"track_white","t_sta":0.0,"t_off":0.0,"t_dur":2.0,"mat":[32,32,)" +
               std::to_string(scale) + "," + std::to_string(scale) + R"(,0,1],
                "ta_eff":{"t_anims":[{"base":{"type":7,"start":0.0,"dur":1.0,"fo_type":0,"ext_type":2,"speed":1.0},
                    "t_anim":{"pack":{"type":13,"w":64,"h":64,"path":")" +
               dir.file("slide") + R"(","ext":{}}}}]}},
            "media":{"pack":{"type":4,"w":16,"h":16,"path":")" +
               white + R"("}}}],
            "groups":[{"id":"g","tracks":["track_white"]}]}})";
    };
    // White x in [from, to) on row 32 at each frame, black elsewhere.
    struct Case {
        int frame, from, to, grey;
    };
    auto check = [](QZEditManagerInternal& edit, const Case& c) {
        edit.setCurrentFrame(c.frame);
        edit.draw();
        std::vector<Rgba8> row(64);
        edit.beginReadContent();
        // One row is enough for a sideways move. Row 31 lies within the track's rows 24 to 39 from
        // whichever end the rows are counted. The read has to stay between beginReadContent() and
        // endReadContent().
        Orvane::Core::Driver::GL()->glReadPixels(0, 31, 64, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
        edit.endReadContent();
        for (int x = 0; x < 64; ++x) {
            const int v = x >= c.from && x < c.to ? c.grey : 0;
            EXPECT_TRUE(row[x].near(Rgba8(v, v, v, 255), 3)) << "frame " << c.frame << ", x " << x << ": " << row[x];
        }
    };
    // The options are all 0; the frame rate checked next comes from the document.
    QZEditManagerInternal edit(QZJWOptions(0, 0, 0), project(1), false, 0u, -1);
    ASSERT_EQ(edit.fps(), 20);
    // Frame 5 is 0.25 s in, a quarter of the 16 pixels, so 24 becomes 28. Frame 15 is halfway
    // between the template's last two frames, where opacity is 0.75 and white turns to 191. At
    // frame 20 the animation is over and the track is back at its own place in full white.
    const Case cases[] = {{0, 24, 40, 255}, {5, 28, 44, 255}, {10, 32, 48, 255}, {15, 36, 52, 191}, {20, 24, 40, 255}};
    // Out of order too: each frame stands alone.
    for (int i : {0, 2, 4, 1, 3, 0}) {
        check(edit, cases[i]);
    }
    QZEditManagerInternal scaled(QZJWOptions(0, 0, 0), project(2), false, 0u, -1);
    // At scale 2 the track is 32 pixels wide, from 16 to 48, and the move doubles with it: halfway
    // it is 16 pixels instead of 8, which gives 32 to 64.
    check(scaled, Case{10, 32, 64, 255});
}
