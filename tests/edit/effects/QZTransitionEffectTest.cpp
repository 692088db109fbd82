/*
 * Covers a transition between two overlapping clips: the pixels it draws, the source times it asks
 * for, the template's life in the render manager, refused resources, and JSON. The fixture places
 * a red clip, and join() sets the transition on it before placing and arranging the blue one, so
 * the overlap follows the transition's length. Progress p is the time since the overlap began,
 * divided by that length. In the template the outgoing clip fills the lower layer and the incoming
 * clip the upper one, whose opacity is p. Expected colours are therefore blends of the two.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "../EditJson.h"
#include "../tracks/EditPixelFixture.h"
#include "TransitionTemplate.h"
#include "composition/tree/RenderComp.h"
#include "composition/tree/RenderManager.h"
#include "edit/effects/QZTransitionEffectImpl.h"
#include "edit/model/JwEditRender.h"
#include "edit/model/QZEditManagerInternal.h"
#include "support/LogCapture.h"

using namespace QZEdit;
using Orvane::Core::TimeUnit;
using Orvane::Test::Rgba8;
using QZEdit::Test::jsonOf;
using QZEdit::Test::transitionConfig;
using QZEdit::Test::transitionResource;

namespace {

const Rgba8 kOutgoingRed(255, 0, 0, 255);
const Rgba8 kIncomingBlue(0, 0, 255, 255);

using SourceTimes = std::map<std::string, std::vector<double>>;

// Whether a source whose key ends in `suffix` was asked for.
bool asked(const SourceTimes& times, const std::string& suffix) {
    for (const auto& entry : times) {
        const std::string& key = entry.first;
        // The size check comes first because the subtraction is unsigned and would wrap for a key
        // shorter than the suffix.
        if (key.size() >= suffix.size() && key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0) {
            return true;
        }
    }
    return false;
}

// Red from 0 to 2 s, then blue from 1 s to 3 s: a 1 s transition ends at
// the red clip's out point.
class QZTransitionEffectTest : public QZEdit::Test::EditPixelFixture {
protected:
    QZMediaTrackImpl* red = nullptr;
    // Null until join() or the test itself places it; some tests work with the red clip alone.
    QZMediaTrackImpl* blue = nullptr;

    void SetUp() override {
        EditPixelFixture::SetUp();
        red = place(solid("red.png", 64, 64, kOutgoingRed), 2.0);
        ASSERT_NE(red, nullptr);
    }

    // Sets the transition and puts the blue clip after the red one.
    void join(const QZJWResource& resource, double length = 1.0) {
        // Starts as a failure, so that the check for NONE shows that the call wrote its result.
        QZJW_ERROR_CODE error = QZJW_ERROR_FAILED;
        ASSERT_TRUE(red->setTransition(resource, length, &error));
        EXPECT_EQ(error, QZJW_ERROR_NONE);
        blue = place(solid("blue.png", 64, 64, kIncomingBlue), 2.0);
        ASSERT_NE(blue, nullptr);
        // Arranging pulls the blue clip back by the transition's length: 2 − 1 puts it at 1 s. It
        // needs both clips and the transition in place.
        edit->groupAtIndex(0)->arrangeTracks(true);
    }

    Orvane::Core::RenderManager* manager() { return edit->internal()->render(); }
};

TEST_F(QZTransitionEffectTest, TheTemplateRunsOverTheTransitionWithBothClips) {
    join(transitionResource(dir, "fade", transitionConfig(64, 64)));
    ASSERT_NEAR(blue->trackDisplayTime(), 1.0, 1e-9);
    // The template's upper layer (the blue clip) at opacity p.
    const struct {
        double t;
        Rgba8 expected;
    } frames[] = {
        {0.5, kOutgoingRed}, {0.9, kOutgoingRed}, {1.2, Rgba8(204, 0, 51, 255)}, {1.5, Rgba8(128, 0, 128, 255)},
        {1.8, Rgba8(51, 0, 204, 255)}, {2.0, kIncomingBlue}, {2.5, kIncomingBlue},
    };
    for (const auto& f : frames) {
        // At 1.2 s p is 0.2, so red is 255 × 0.8 = 204 and blue 255 × 0.2 = 51. Times before 1 s
        // and from 2 s on show one clip by itself. The second point, near a corner, shows that the
        // template fills the frame.
        drawAt(f.t);
        EXPECT_TRUE(pixel(32, 32).near(f.expected, 3)) << f.t << ": " << pixel(32, 32);
        EXPECT_TRUE(pixel(1, 62).near(f.expected, 3)) << f.t << ": " << pixel(1, 62);
    }
}

// A template twice the composite's size is fitted to it.
TEST_F(QZTransitionEffectTest, ATemplateOfAnotherSizeIsFittedToTheComposite) {
    join(transitionResource(dir, "big", transitionConfig(128, 96)));
    // 128 × 96 is wider in shape than the square composite. Shrunk to fit whole it would be 64 ×
    // 48 and leave rows 0 to 7 and 56 to 63 bare, so the points at rows 1, 5 and 62 show that the
    // template covers the full height.
    drawAt(1.5);
    for (const auto& at : {std::make_pair(1, 1), std::make_pair(62, 62), std::make_pair(32, 5)}) {
        EXPECT_TRUE(pixel(at.first, at.second).near(Rgba8(128, 0, 128, 255), 3))
            << at.first << "," << at.second << ": " << pixel(at.first, at.second);
    }
}

// A layer whose placeholder setting is missing or names nothing keeps its
// own asset: white below, green above.
TEST_F(QZTransitionEffectTest, APlaceholderLeftOutKeepsItsAsset) {
    // The colours are the two layers at half and half. With no second, red lies under the
    // template's own green: (128, 128, 0). When both name "b", the upper layer shows red over the
    // untouched white, so the outgoing clip wins the shared asset.
    const struct {
        const char* what;
        std::string transition;
        Rgba8 expected;
    } cases[] = {
        {"no second", R"({"first":"a"})", Rgba8(128, 128, 0, 255)},
        {"second names no asset", R"({"first":"a","second":"none"})", Rgba8(128, 128, 0, 255)},
        {"first not a string", R"({"first":7,"second":"b"})", Rgba8(128, 128, 255, 255)},
        {"no placeholders", "", Rgba8(128, 255, 128, 255)},
        {"both the same asset", R"({"first":"b","second":"b"})", Rgba8(255, 128, 128, 255)},
    };
    join(transitionResource(dir, "fade", transitionConfig(64, 64)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            Orvane::Test::LogCapture quiet;
            // Replaces the template of the transition already there. The length stays 1 s, so the
            // clips needn't be arranged again.
            ASSERT_TRUE(red->setTransition(
                transitionResource(dir, c.what, transitionConfig(64, 64, 60, c.transition)), 1.0, nullptr));
            drawAt(1.5);
        }
        EXPECT_TRUE(pixel(32, 32).near(c.expected, 3)) << pixel(32, 32);
    }
}

// The sources asked for have to match the progress that drawing uses. With the overlap from 1 s to
// 2 s, 1.4 s is p = 0.4 and still wants "early", while 1.6 s is p = 0.6 and wants "late".
TEST_F(QZTransitionEffectTest, SourceTimesFollowTheSameProgress) {
    join(transitionResource(dir, "fade", transitionConfig(64, 64)));
    QZTransitionEffectImpl* effect = red->transitionEffect();
    const struct {
        double t;
        bool early;
        bool late;
    } cases[] = {{1.2, true, false}, {1.4, true, false}, {1.6, false, true}, {1.8, false, true}};
    for (const auto& c : cases) {
        SourceTimes times;
        effect->generateSourceTime(TimeUnit(c.t, 30.0), times);
        EXPECT_EQ(asked(times, "early"), c.early) << c.t;
        EXPECT_EQ(asked(times, "late"), c.late) << c.t;
    }
    // The track asks for them after its own.
    SourceTimes times;
    red->generateSourceTime(TimeUnit(1.8, 30.0), times);
    EXPECT_TRUE(asked(times, "late"));

    // Progress divides by the length: without one, no times and no drawing.
    for (double length : {1.0, 0.0, -1.0}) {
        // Set on the effect itself, so the clips keep their places and 1.8 s stays inside their
        // overlap; the length is the one thing that changes.
        effect->setDuration(length);
        const bool drawn = length > 0.0;
        SourceTimes some;
        effect->generateSourceTime(TimeUnit(1.8, 30.0), some);
        EXPECT_EQ(asked(some, "late"), drawn) << length;
        // Registered with the render manager, which deletes it.
        auto* comp = new Orvane::Core::RenderComp(manager(), 64, 64, 60, "probe");
        effect->draw(TimeUnit(1.8, 30.0), comp);
        // An id of 0 means that nothing was drawn into the composition.
        EXPECT_EQ(comp->readTexture().id != 0, drawn) << length;
        // Drawing must leave no layer behind in the composition it was given.
        EXPECT_TRUE(comp->layers().empty());
        // The next pass registers a composition under the same name.
        manager()->removeComp("probe", true);
    }
}

TEST_F(QZTransitionEffectTest, RemovingTheResourceTakesTheTemplateAway) {
    // Takes a snapshot of the source keys. The difference between two snapshots is what a template
    // added, without the test having to know how keys are formed.
    const auto keys = [this]() {
        std::set<std::string> all;
        for (const auto& entry : manager()->allSources()) {
            all.insert(entry.first);
        }
        return all;
    };
    const std::set<std::string> before = keys();
    QZTransitionEffectImpl* effect = red->transitionEffect();
    // Set on the effect and not through setTransition(), so the length has to be given separately
    // before the clips are arranged.
    ASSERT_TRUE(effect->setResource(transitionResource(dir, "fade", transitionConfig(64, 64)), nullptr));
    std::set<std::string> made;
    for (const std::string& key : keys()) {
        if (before.count(key) == 0) {
            made.insert(key);
        }
    }
    // Four assets and the main composition's source.
    EXPECT_EQ(made.size(), 5u);
    effect->setDuration(1.0);
    blue = place(solid("blue.png", 64, 64, kIncomingBlue), 2.0);
    ASSERT_NE(blue, nullptr);
    edit->groupAtIndex(0)->arrangeTracks(true);
    ASSERT_NE(effect->getCurrentRender(), nullptr);
    // The name is kept, not the pointer, because the composition is gone by the time it is looked
    // up again.
    const std::string main = effect->getCurrentRender()->name();
    drawAt(1.5);
    EXPECT_NE(manager()->comp(main), nullptr);

    red->removeTransition();
    // Removing clears the effect's length and package at once, but the effect object itself stays
    // with the track and is used again below.
    EXPECT_DOUBLE_EQ(effect->duration(), 0.0);
    EXPECT_EQ(effect->package(), nullptr);
    EXPECT_FALSE(red->hasTransition());
    // The template's composition and sources are looked for after prepare(), the step that follows
    // a removal before the next draw.
    effect->prepare();
    EXPECT_EQ(effect->getCurrentRender(), nullptr);
    EXPECT_EQ(manager()->comp(main), nullptr);
    for (const std::string& key : made) {
        EXPECT_EQ(manager()->source(key), nullptr) << key;
    }
    // Plainly, the later track above.
    drawAt(1.5);
    EXPECT_TRUE(pixel(32, 32).near(kIncomingBlue, 2)) << pixel(32, 32);

    // Usable again with a new resource.
    ASSERT_TRUE(red->setTransition(transitionResource(dir, "again", transitionConfig(64, 64)), 1.0, nullptr));
    drawAt(1.5);
    EXPECT_TRUE(pixel(32, 32).near(Rgba8(128, 0, 128, 255), 3)) << pixel(32, 32);
}

// A refused resource must change neither the template nor the length. The third case points at the
// folder that the second one writes, which works because the entries of a braced list are
// evaluated in order.
TEST_F(QZTransitionEffectTest, RefusedResourcesLeaveTheTemplateInUse) {
    join(transitionResource(dir, "fade", transitionConfig(64, 64)));
    QZTransitionEffectImpl* effect = red->transitionEffect();
    const std::string path = effect->resource().resourcePath();
    const struct {
        const char* what;
        QZJWResource resource;
        QZJW_ERROR_CODE code;
    } cases[] = {
        {"empty", QZJWResource(), QZJW_ERROR_INVALID_RESOURCE},
        {"another type",
         QZJWResource(QZJWResourceTypeFilter,
                      Orvane::Test::writeTemplateFolder(dir, "filter", Orvane::Test::templateConfig(2))),
         QZJW_ERROR_WRONG_RESOURCE_TYPE},
        {"another module type", QZJWResource(QZJWResourceTypeTransition, dir.file("filter")),
         QZJW_ERROR_INVALID_RESOURCE},
        {"no main composition",
         QZJWResource(QZJWResourceTypeTransition,
                      Orvane::Test::writeTemplateFolder(
                          dir, "nomain", R"({"type":1,"mod_type":1,"main":"main","fps":30,"size":[64,64],)"
                                         R"("comps":[{"name":"other","size":[64,64],"duration":30,"layers":[]}]})")),
         QZJW_ERROR_INVALID_RESOURCE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Orvane::Test::LogCapture log;
        QZJW_ERROR_CODE error = QZJW_ERROR_NONE;
        // Asks for 0.5 s, so the length of 1.0 checked below shows that a refusal doesn't take
        // over the length either.
        const bool set = red->setTransition(c.resource, 0.5, &error);
        const std::string logged = log.stop();
        EXPECT_FALSE(set);
        EXPECT_EQ(error, c.code);
        // The message is expected where the resource is valid and its template is not. The empty
        // resource returns the same code but is left out here.
        if (c.code == QZJW_ERROR_INVALID_RESOURCE && c.resource.isValid()) {
            EXPECT_NE(logged.find("transition template error"), std::string::npos) << logged;
        }
        EXPECT_EQ(effect->resource().resourcePath(), path);
        EXPECT_DOUBLE_EQ(red->transitionDuration(), 1.0);
    }
    drawAt(1.5);
    EXPECT_TRUE(pixel(32, 32).near(Rgba8(128, 0, 128, 255), 3)) << pixel(32, 32);
}

// A new transition follows the end of its clip, while one read from a document without "fo_type"
// follows the start. A copy keeps the length, the follow type and the resource path.
TEST_F(QZTransitionEffectTest, TimingOfNewCopiedAndReadTransitions) {
    QZTransitionEffectImpl made(red);
    EXPECT_EQ(made.followType(), QZJWEffectTimeFollowTypeEnd);
    EXPECT_EQ(made.extendType(), QZJWEffectTimeExtendTypeStretch);
    EXPECT_FALSE(made.isValid());

    QZTransitionEffectImpl read(red, QZEdit::Test::parse(R"({"base":{"dur":0.5},"tran":{}})"));
    EXPECT_EQ(read.followType(), QZJWEffectTimeFollowTypeStart);
    EXPECT_EQ(read.extendType(), QZJWEffectTimeExtendTypeStretch);
    EXPECT_DOUBLE_EQ(read.duration(), 0.5);

    ASSERT_TRUE(made.setResource(transitionResource(dir, "fade", transitionConfig(64, 64)), nullptr));
    made.setDuration(0.75);
    // copyFor() hands over an effect that the caller has to delete.
    std::unique_ptr<QZBaseEffectImpl> copy(made.copyFor(red));
    auto* transition = dynamic_cast<QZTransitionEffectImpl*>(copy.get());
    ASSERT_NE(transition, nullptr);
    EXPECT_DOUBLE_EQ(transition->duration(), 0.75);
    EXPECT_EQ(transition->followType(), QZJWEffectTimeFollowTypeEnd);
    EXPECT_EQ(transition->resource().resourcePath(), made.resource().resourcePath());
    // Each effect has a composition of its own, so the copy doesn't depend on the life of the
    // original's.
    EXPECT_NE(transition->getCurrentRender(), made.getCurrentRender());
}

TEST_F(QZTransitionEffectTest, JsonCarriesThePackOrKeepsOneItCannotUse) {
    QZTransitionEffectImpl bare(red);
    const rapidjson::Document empty = QZEdit::Test::parse(jsonOf(bare));
    ASSERT_TRUE(empty.IsObject());
    EXPECT_EQ(empty.MemberCount(), 2u);
    EXPECT_EQ(empty["base"]["type"].GetInt(), QZJWEffectTypeTransition);
    ASSERT_TRUE(empty["tran"].IsObject());
    // Without a resource "tran" is still written, as an empty object with no "pack".
    EXPECT_EQ(empty["tran"].MemberCount(), 0u);

    const QZJWResource resource = transitionResource(dir, "fade", transitionConfig(64, 64));
    ASSERT_TRUE(bare.setResource(resource, nullptr));
    bare.setDuration(0.5);
    const std::string text = jsonOf(bare);
    const rapidjson::Document written = QZEdit::Test::parse(text);
    EXPECT_EQ(written["tran"]["pack"]["type"].GetInt(), QZJWResourceTypeTransition);
    // Reading the written form loads the template again from the pack's path and brings back the
    // follow type End, unlike the document without "fo_type" in the test above.
    QZTransitionEffectImpl back(red, written);
    ASSERT_TRUE(back.isValid());
    EXPECT_EQ(back.resource().resourcePath(), resource.resourcePath());
    EXPECT_EQ(back.followType(), QZJWEffectTimeFollowTypeEnd);
    EXPECT_DOUBLE_EQ(back.duration(), 0.5);

    // A filter's pack in "tran": refused, kept and written back as read; the
    // clips are drawn plainly.
    const std::string filterPack =
        R"({"type":9,"w":64,"h":64,"path":")" +
        Orvane::Test::writeTemplateFolder(dir, "filter", Orvane::Test::templateConfig(2)) + R"(","ext":{}})";
    Orvane::Test::LogCapture quiet;
    EXPECT_FALSE(red->setTransitionFromJson(
        QZEdit::Test::parse(R"({"base":{"dur":1.0,"fo_type":2},"tran":{"pack":)" + filterPack + "}}")));
    EXPECT_FALSE(red->hasTransition());
    const rapidjson::Document kept = QZEdit::Test::parse(jsonOf(*red->transitionEffect()));
    // Compared as JSON values, so the order of the members doesn't matter.
    EXPECT_EQ(kept["tran"]["pack"], QZEdit::Test::parse(filterPack));
    // No blue clip is placed in this test, so the plain picture at 1.5 s is red.
    drawAt(1.5);
    EXPECT_TRUE(pixel(32, 32).near(kOutgoingRed, 2)) << pixel(32, 32);
}

} // namespace
