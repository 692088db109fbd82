// Every host wrapper once its engine object is gone: one table of calls and
// the neutral answers they must give, run after each way an object can go
// (a deleted track after a draw, a deleted group, a deleted sub-composite,
// a stopped edit, a destroyed manager). Setters must change nothing and no
// call may touch freed memory (the sanitizer run checks that).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EditManagerFixture.h"
#include "host/QZAudioTrack.h"
#include "host/QZComposite.h"
#include "host/QZGenericEffect.h"
#include "host/QZMediaTrack.h"
#include "host/QZTextTrack.h"
#include "host/QZTrackGroup.h"
#include "support/media/TestAudio.h"
#include "support/media/TestImage.h"

namespace Orvane {
namespace Test {
namespace {

// What a project holds, each in the main composite and a sub-composite.
struct Objects {
    // These shared pointers keep the wrappers alive after their engine objects are gone, which is
    // what lets the checks call them. `composite` stays null for objects made in the main
    // composite, so a check that reads it may run only on sub-composite objects.
    std::shared_ptr<QZComposite> composite;
    std::shared_ptr<QZTrackGroup> group;
    std::shared_ptr<QZMediaTrack> media;
    std::shared_ptr<QZTextTrack> text;
    std::shared_ptr<QZAudioTrack> audio;
    std::shared_ptr<QZGenericEffect> effect;
};

// The two names only label a failure; `neutral` makes the call and compares. Holding the call as a
// function of `Objects` lets one table run against different sets of objects.
struct Check {
    const char* object;
    const char* call;
    std::function<bool(const Objects&)> neutral;
};

// Default-constructed, and compared with what `transform()` answers once the media track is gone.
const QZAffineTransform kIdentity;

// The table: a row per call, true when the answer is the neutral one.
std::vector<Check> trackChecks() {
    // Neutral does not always mean zero, and it differs between wrappers: a gone media track has
    // speed 1.0 but a gone audio track has speed 0.0, and a gone media track counts as a static
    // image. Most lists answer with no value at all, while `keyframes` answers with an empty
    // container. Keep these differences when adding a row.
    return {
        {"media", "isValid", [](const Objects& o) { return !o.media->isValid(); }},
        {"media", "duration", [](const Objects& o) { return o.media->duration() == 0.0; }},
        {"media", "groupId", [](const Objects& o) { return !o.media->groupId().has_value(); }},
        {"media", "type", [](const Objects& o) { return o.media->type() == 0u; }},
        {"media", "opacity", [](const Objects& o) { return o.media->opacity() == 1.0f; }},
        {"media", "transform", [](const Objects& o) { return o.media->transform() == kIdentity; }},
        {"media", "getFilters", [](const Objects& o) { return !o.media->getFilters().has_value(); }},
        {"media", "getGenericEffects", [](const Objects& o) { return !o.media->getGenericEffects().has_value(); }},
        {"media", "getTrackAnimations", [](const Objects& o) { return !o.media->getTrackAnimations().has_value(); }},
        {"media", "keyframes", [](const Objects& o) { return o.media->keyframes().empty(); }},
        {"media", "speed", [](const Objects& o) { return o.media->speed() == 1.0; }},
        {"media", "speedCurveRatio", [](const Objects& o) { return o.media->speedCurveRatio() == 1.0; }},
        {"media", "isStaticImage", [](const Objects& o) { return o.media->isStaticImage(); }},
        {"media", "freezeTime", [](const Objects& o) { return o.media->freezeTime() == 0.0; }},
        {"text", "isValid", [](const Objects& o) { return !o.text->isValid(); }},
        {"text", "type", [](const Objects& o) { return o.text->type() == 0u; }},
        {"text", "strokeStyle", [](const Objects& o) { return o.text->strokeStyle() == 1u; }},
        {"text", "content", [](const Objects& o) { return !o.text->content().has_value(); }},
        {"text", "getTextAnimations", [](const Objects& o) { return !o.text->getTextAnimations().has_value(); }},
        {"audio", "isValid", [](const Objects& o) { return !o.audio->isValid(); }},
        {"audio", "speed", [](const Objects& o) { return o.audio->speed() == 0.0f; }},
        {"audio", "duration", [](const Objects& o) { return o.audio->duration() == 0.0; }},
        {"effect", "type", [](const Objects& o) { return o.effect->type() == 0u; }},
        {"effect", "followType", [](const Objects& o) { return o.effect->followType() == 1u; }},
        {"effect", "extendType", [](const Objects& o) { return o.effect->extendType() == 2u; }},
        {"effect", "speed", [](const Objects& o) { return o.effect->speed() == 1.0; }},
        {"effect", "durationOfOneCycle", [](const Objects& o) { return o.effect->durationOfOneCycle() == 1.0; }},
        {"effect", "duration", [](const Objects& o) { return o.effect->duration() == 0.0; }},
        {"effect", "genericEffectType", [](const Objects& o) { return o.effect->genericEffectType() == 4u; }},
        {"effect", "getAttributes", [](const Objects& o) { return !o.effect->getAttributes().has_value(); }},
    };
}

// Kept apart from the track rows because a group can still be live when its tracks are gone, as in
// the middle of `DeletedTracksAndGroup`. The `addTrack` row passes the text track, which is gone
// too wherever this table is run.
std::vector<Check> groupChecks() {
    return {
        {"group", "tracks", [](const Objects& o) { return !o.group->tracks().has_value(); }},
        {"group", "duration", [](const Objects& o) { return o.group->duration() == 0.0; }},
        {"group", "addTrack", [](const Objects& o) { return !o.group->addTrack(o.text, 0.0); }},
    };
}

// These rows dereference `composite`, so they need objects from `make(true)`. The neutral frame
// rate is 1, unlike the width and frame count, which are 0.
std::vector<Check> compositeChecks() {
    return {
        {"composite", "width", [](const Objects& o) { return o.composite->width() == 0; }},
        {"composite", "fps", [](const Objects& o) { return o.composite->fps() == 1; }},
        {"composite", "frames", [](const Objects& o) { return o.composite->frames() == 0; }},
        {"composite", "groups", [](const Objects& o) { return !o.composite->groups().has_value(); }},
        {"composite", "createTextTrack", [](const Objects& o) { return o.composite->createTextTrack(1.0) == nullptr; }},
    };
}

// `EXPECT_TRUE` lets the loop go on after a failure, so one run reports every wrong row. A message
// reads, for example, "media.opacity after deleteTrack".
void expectNeutral(const Objects& objects, const std::vector<Check>& checks, const char* after) {
    for (const Check& check : checks) {
        EXPECT_TRUE(check.neutral(objects)) << check.object << "." << check.call << " after " << after;
    }
}

// Setters on gone objects: nothing changes and nothing crashes.
void setEverything(const Objects& o) {
    // The values differ from the neutral answers on purpose: opacity 0.25 against 1.0, media speed
    // 3.0 against 1.0, audio speed 2.0 against 0.0, effect speed 4.0 against 1.0. A setter that
    // still stored something would therefore show up in the table, provided this runs before
    // `expectNeutral`.
    o.media->setDuration(9.0);
    o.media->setOpacity(0.25f);
    o.media->setSpeed(3.0);
    o.media->addKeyframeData(0, 0, QZValue(0.5f), 1u);
    o.text->setContent("gone");
    o.audio->setSpeed(2.0f);
    o.effect->setSpeed(4.0);
    o.effect->setAttributeFloat("brightness", 0.5f);
}

// Writes the image and sound files that the tracks are made from, and builds the live objects that
// each test then takes away in its own way.
class QZNeutralValuesTest : public EditManagerFixture {
protected:
    void SetUp() override {
        EditManagerFixture::SetUp();
        openRgb();
        image = dir.file("still.png");
        // A fatal failure here ends the set-up, and GoogleTest then skips the test body, so no
        // test runs without its source files.
        ASSERT_TRUE(writeTestImage(image, TestImageFormat::PNG32, 32, 16,
                                   [](int, int) { return Rgba8(10, 200, 30, 255); }));
        sound = dir.file("tone.wav");
        ASSERT_TRUE(writeIndexWav(sound, 44100));
    }

    // A composite (the main one when `sub` is false), a group and one of
    // each kind, live.
    Objects make(bool sub) {
        // Starts with every pointer null; only the sub-composite case fills `composite`.
        Objects o;
        if (sub) {
            o.composite = manager->createCompositeWidth(kSize, kSize, 20);
        }
        // The casts give both branches one type, so the same creation calls below work on either
        // the sub-composite or the manager.
        QZTrackDataDelegate& data = sub ? static_cast<QZTrackDataDelegate&>(*o.composite)
                                        : static_cast<QZTrackDataDelegate&>(*manager);
        o.group = data.addNewGroup();
        o.media = data.createMediaTrack(image);
        o.text = data.createTextTrack(1.0);
        o.audio = data.createAudioTrack(sound);
        // The `ASSERT` macros cannot be used in a function that returns a value, so a failure is
        // recorded and the half-built objects go back with `effect` still null. That is why each
        // test checks `effect` before it goes on.
        if (o.group == nullptr || o.media == nullptr || o.text == nullptr || o.audio == nullptr) {
            ADD_FAILURE() << "could not build the objects";
            return o;
        }
        // Only the media and text tracks join the group; the audio track stays outside it.
        EXPECT_TRUE(o.group->addTrack(o.media, 0.0));
        EXPECT_TRUE(o.group->addTrack(o.text, 0.0));
        o.text->setContent("live");
        o.effect = o.media->addGenericEffect(0, -1);
        EXPECT_NE(o.effect, nullptr);
        EXPECT_TRUE(o.media->isValid());
        // A live effect answers 0 here and a gone one 4, so the later table check proves a real
        // change of state. `isValid` above serves the same purpose for the media track.
        EXPECT_EQ(o.effect->genericEffectType(), 0u);
        return o;
    }

    // Seeking to the start is how these tests get a draw, which pending track deletions wait for.
    bool draw() { return manager->seek(0.0f); }

    std::string image;
    std::string sound;
};

TEST_F(QZNeutralValuesTest, DeletedTracksAndGroup) {
    Objects o = make(false);
    ASSERT_NE(o.effect, nullptr);
    // The ids are read while the tracks are still live, and the wrappers stay in `o` for the
    // checks after the draw.
    manager->deleteTrack(o.media->trackId());
    manager->deleteTrack(o.text->trackId());
    manager->deleteTrack(o.audio->trackId());
    ASSERT_TRUE(draw()); // deletions take effect at the next draw
    setEverything(o);
    std::vector<Check> checks = trackChecks();
    expectNeutral(o, checks, "deleteTrack");
    // The group was live until here, so its rows could not run with the track rows. No draw
    // follows: the group must answer neutrally straight after this call.
    manager->deleteGroup(o.group->groupId());
    expectNeutral(o, groupChecks(), "deleteGroup");
}

TEST_F(QZNeutralValuesTest, DeletedSubComposite) {
    Objects o = make(true);
    ASSERT_NE(o.effect, nullptr);
    // Only the composite is deleted by name. Its group, tracks and effect must go with it, so all
    // three tables are checked.
    manager->deleteComposite(o.composite->compositeId());
    ASSERT_TRUE(draw());
    setEverything(o);
    for (const auto& checks : {trackChecks(), groupChecks(), compositeChecks()}) {
        expectNeutral(o, checks, "deleteComposite");
    }
}

TEST_F(QZNeutralValuesTest, StoppedAndDestroyedManager) {
    // Both sets are built before the stop, so the main composite and a sub-composite are seen
    // going away together.
    Objects main = make(false);
    Objects sub = make(true);
    ASSERT_NE(main.effect, nullptr);
    ASSERT_NE(sub.effect, nullptr);
    ASSERT_TRUE(manager->stop());
    // The first pass checks the stopped manager and ends by destroying it; the second repeats the
    // same checks with no manager left.
    for (const char* after : {"stop", "destruction"}) {
        for (const Objects* o : {&main, &sub}) {
            setEverything(*o);
            for (const auto& checks : {trackChecks(), groupChecks()}) {
                expectNeutral(*o, checks, after);
            }
        }
        // Only `sub` has a composite; `main.composite` is null and would be dereferenced by these
        // rows.
        expectNeutral(sub, compositeChecks(), after);
        // True in the first pass only. A stopped manager must itself give neutral answers and
        // refuse to create tracks.
        if (manager != nullptr) {
            EXPECT_FALSE(manager->groups().has_value());
            EXPECT_EQ(manager->fps(), 1);
            EXPECT_EQ(manager->width(), 0);
            EXPECT_EQ(manager->createTextTrack(1.0), nullptr);
        }
        // In the second pass the pointer is already null and this does nothing.
        manager.reset(); // the wrappers outlive their manager
    }
}

} // namespace
} // namespace Test
} // namespace Orvane
