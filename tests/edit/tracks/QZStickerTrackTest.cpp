/*
 * Tests sticker tracks, which play a template folder as a small composition inside the edit. A new
 * sticker is built when it is set, but the swap happens at the next draw: until then the old
 * composition and its sources stay registered and on screen. Several tests therefore snapshot the
 * render manager's registered names before and after a change to see what came and what went.
 * Others check looping against drawn pixels, refused resources against error codes, replace
 * descriptions, cloning and reading back from JSON, and tracks that have no usable sticker.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../EditJson.h"
#include "composition/sources/AVSource.h"
#include "composition/tree/RenderComp.h"
#include "composition/tree/RenderManager.h"
#include "edit/model/JwEditRender.h"
#include "edit/model/QZEditManagerInternal.h"
#include "edit/tracks/EditPixelFixture.h"
#include "edit/tracks/QZStickerTrackImpl.h"
#include "StickerTemplate.h"
#include "support/LogCapture.h"

using namespace QZEdit;
using Orvane::Core::RenderManager;
using Orvane::Test::Rgba8;
using QZEdit::Test::solidSticker;
using QZEdit::Test::stickerConfig;

namespace {

// Drawn colours are compared with these through near(), with a tolerance of 3, since rendering may
// shift a channel slightly.
const Rgba8 kCanvasBlack(0, 0, 0, 255);
const Rgba8 kStickerBlue(0, 0, 255, 255);
const Rgba8 kImageRed(255, 0, 0, 255);
const Rgba8 kImageGreen(0, 255, 0, 255);

// A 64 x 64 edit at the stickers' 20 fps; sticker tracks sit at its centre.
class QZStickerTrackTest : public QZEdit::Test::EditPixelFixture {
protected:
    // The black background is what shows wherever a sticker is empty. The edit lasts 10 s, so a
    // time such as 3.1 s is past the track but still inside the edit.
    void SetUp() override {
        edit.reset(new QZJWEditManager(QZJWOptions(kSize, kSize, 20), false, 0, -1));
        edit->setBackgroundColor(QZJWColor{0.0f, 0.0f, 0.0f, 1.0f});
        edit->setDuration(10.0);
    }
    QZJWResource sticker(const std::string& name, const std::string& config) {
        return QZEdit::Test::stickerResource(dir, name, config);
    }
    // Creates a sticker track and puts it at time 0 in group 0, making that group the first time.
    // The error starts as FAILED so that the check proves creation writes NONE on success. Returns
    // null when creation fails, so callers assert on the result.
    QZStickerTrackImpl* placeSticker(const QZJWResource& resource, double duration) {
        QZJW_ERROR_CODE error = QZJW_ERROR_FAILED;
        auto* track = dynamic_cast<QZStickerTrackImpl*>(edit->createStickerTrack(resource, duration, &error));
        EXPECT_EQ(error, QZJW_ERROR_NONE);
        if (track != nullptr) {
            if (edit->groupAtIndex(0) == nullptr) {
                edit->addGroupAtIndex(-1);
            }
            edit->groupAtIndex(0)->addTrack(track, 0.0);
        }
        return track;
    }
    RenderManager* renderManager() { return edit->internal()->render(); }
    // Copies the keys of the sources now registered. Comparing two such sets shows which sources a
    // sticker added.
    std::set<std::string> sourceKeys() {
        std::set<std::string> keys;
        for (const auto& entry : renderManager()->allSources()) {
            keys.insert(entry.first);
        }
        return keys;
    }
    // Draws the edit at the given time first, so each call also carries out a pending swap of
    // stickers or a pending replacement. Checks that must see the state before the draw read
    // pixel() directly.
    void expectPixel(double seconds, int x, int y, Rgba8 expected) {
        drawAt(seconds);
        const Rgba8 got = pixel(x, y);
        EXPECT_TRUE(got.near(expected, 3)) << "at " << seconds << " s (" << x << "," << y << "): " << got;
    }
};

TEST_F(QZStickerTrackTest, TheTemplatePlaysOnTheTrackAndLoops) {
    QZStickerTrackImpl* track = placeSticker(sticker("blue", solidSticker("#0000FF")), 0.0);
    ASSERT_NE(track, nullptr);
    EXPECT_TRUE(track->loop());
    // With no duration given, the track gets 3 s and not the template's own 0.5 s, so it plays the
    // template six times over.
    EXPECT_DOUBLE_EQ(track->trackDuration(), 3.0);
    EXPECT_NEAR(track->trackSourceDuration(), 0.5, 1e-9);
    EXPECT_EQ(track->trackWidth(), 32);
    EXPECT_EQ(track->resource().resourceType(), QZJWResourceTypeSticker);

    expectPixel(0.1, 32, 32, kStickerBlue);
    expectPixel(0.1, 20, 20, kCanvasBlack); // inside the sticker, outside its solid
    // The solid has ended by 0.35 s, though the run lasts to 0.5 s. Time 0.6 is 0.1 into the
    // second run and blue again; 2.9 is 0.4 into the last run and black.
    expectPixel(0.35, 32, 32, kCanvasBlack);
    expectPixel(0.6, 32, 32, kStickerBlue); // the second run
    expectPixel(2.9, 32, 32, kCanvasBlack);
    expectPixel(3.1, 32, 32, kCanvasBlack); // past the track

    // Without loop the template stays on its last frame, which is empty.
    track->setLoop(false);
    expectPixel(0.1, 32, 32, kStickerBlue);
    expectPixel(0.6, 32, 32, kCanvasBlack);
    track->setLoop(true);
    // 0.65 is 0.15 into the second run. Going back to 0.6 must show blue as well, although the
    // same time was black while looping was off.
    expectPixel(0.65, 32, 32, kStickerBlue);
    expectPixel(0.6, 32, 32, kStickerBlue);

    QZJWTrack* longer = edit->createStickerTrack(sticker("long", solidSticker("#0000FF")), 5.0, nullptr);
    ASSERT_NE(longer, nullptr);
    // A duration that is given is kept as it is, beyond both the 3 s default and the template's
    // 0.5 s.
    EXPECT_DOUBLE_EQ(longer->trackDuration(), 5.0);
}

TEST_F(QZStickerTrackTest, ResourcesThatMakeNoStickerAreRefused) {
    const QZJWResource image = solid("red.png", 8, 8, kImageRed);
    const QZJWResource blue = sticker("blue", solidSticker("#0000FF"));
    // The main composition names nothing in "comps".
    const QZJWResource broken = sticker("broken", stickerConfig("", "", "elsewhere"));
    // The resource itself passes as valid, so its refusal below has to come from building the
    // template and not from the check of the path.
    ASSERT_TRUE(broken.isValid());
    struct Case {
        const char* what;
        QZJWResource resource;
        QZJW_ERROR_CODE code;
    };
    const Case cases[] = {
        {"media file", image, QZJW_ERROR_WRONG_RESOURCE_TYPE},
        {"no resource", QZJWResource(), QZJW_ERROR_INVALID_RESOURCE},
        {"missing folder", QZJWResource(QZJWResourceTypeSticker, dir.file("none")), QZJW_ERROR_INVALID_RESOURCE},
        {"no main composition", broken, QZJW_ERROR_INVALID_RESOURCE},
    };
    Orvane::Test::LogCapture log;
    for (const Case& c : cases) {
        QZJW_ERROR_CODE error = QZJW_ERROR_NONE;
        EXPECT_EQ(edit->createStickerTrack(c.resource, 1.0, &error), nullptr) << c.what;
        EXPECT_EQ(error, c.code) << c.what;
    }
    // A refused sticker must not leave a half-made track in the edit.
    EXPECT_TRUE(edit->tracks().empty());

    // A track keeps its sticker when handed one of these.
    QZStickerTrackImpl* track = placeSticker(blue, 2.0);
    ASSERT_NE(track, nullptr);
    const std::string before = track->resource().resourcePath();
    // The same cases go through setResource, which must give the same codes as creation did.
    for (const Case& c : cases) {
        QZJW_ERROR_CODE error = QZJW_ERROR_NONE;
        EXPECT_FALSE(track->setResource(c.resource, 1.0, &error)) << c.what;
        EXPECT_EQ(error, c.code) << c.what;
    }
    QZJW_ERROR_CODE error = QZJW_ERROR_NONE;
    // The sticker is good here and the duration is NaN, which is enough to refuse the whole call.
    EXPECT_FALSE(track->setResource(blue, std::nan(""), &error));
    EXPECT_EQ(error, QZJW_ERROR_INVALID_RESOURCE);
    const std::string text = log.stop();
    // The template without a main composition is reported in the log too, as the error code alone
    // does not tell it from a missing folder.
    EXPECT_NE(text.find("sticker template error"), std::string::npos) << text;
    EXPECT_EQ(track->resource().resourcePath(), before);
    EXPECT_DOUBLE_EQ(track->trackDuration(), 2.0);
    // The path and length could be intact while the composition was already gone, so the picture
    // is checked as well.
    expectPixel(0.1, 32, 32, kStickerBlue);
}

TEST_F(QZStickerTrackTest, ANewStickerShowsAtTheNextFrameAndTheOldOneGoes) {
    // Taken before the sticker exists, so that the keys found later can be put down to it.
    const std::set<std::string> before = sourceKeys();
    QZStickerTrackImpl* track = placeSticker(sticker("blue", solidSticker("#0000FF")), 2.0);
    ASSERT_NE(track, nullptr);
    // The template's asset and the source of its main composition.
    std::set<std::string> oldKeys;
    for (const std::string& key : sourceKeys()) {
        if (before.count(key) == 0) {
            oldKeys.insert(key);
        }
    }
    EXPECT_EQ(oldKeys.size(), 2u);
    expectPixel(0.1, 32, 32, kStickerBlue);
    Orvane::Core::RenderComp* oldMain = track->getCurrentRender();
    ASSERT_NE(oldMain, nullptr);
    // The name is copied because oldMain is removed at a later draw. After that the pointer is
    // good for nothing, and the name is what the lookup needs.
    const std::string oldName = oldMain->name();

    ASSERT_TRUE(track->setResource(sticker("red", solidSticker("#FF0000")), 2.0, nullptr));
    // Built, not yet shown: the old sticker is what the edit holds and shows.
    Orvane::Core::RenderComp* newMain = track->getCurrentRender();
    ASSERT_NE(newMain, nullptr);
    // getCurrentRender already gives the new composition, while the render manager still holds the
    // old one under its own name. The two need different names to be registered side by side.
    EXPECT_NE(newMain->name(), oldName);
    EXPECT_EQ(renderManager()->comp(oldName), oldMain);
    for (const std::string& key : oldKeys) {
        EXPECT_NE(renderManager()->source(key), nullptr) << key;
    }
    // No draw has happened since setResource, so this reads the frame drawn before it.
    EXPECT_TRUE(pixel(32, 32).near(kStickerBlue, 3)) << pixel(32, 32);

    expectPixel(0.1, 32, 32, kImageRed);
    // The draw that shows the new sticker also removes the old composition and both of its
    // sources; otherwise each change of sticker would leave them registered.
    EXPECT_EQ(renderManager()->comp(oldName), nullptr);
    EXPECT_EQ(renderManager()->comp(newMain->name()), newMain);
    for (const std::string& key : oldKeys) {
        EXPECT_EQ(renderManager()->source(key), nullptr) << key;
    }

    // Two stickers set before one frame: only the second is ever shown.
    ASSERT_TRUE(track->setResource(sticker("green1", solidSticker("#00FF00")), 2.0, nullptr));
    // The name is copied now because the next setResource discards this composition.
    const std::string skipped = track->getCurrentRender()->name();
    ASSERT_TRUE(track->setResource(sticker("blue2", solidSticker("#0000FF")), 2.0, nullptr));
    // The skipped sticker is gone without waiting for a draw. It was never on screen, so nothing
    // needed it any longer.
    EXPECT_EQ(renderManager()->comp(skipped), nullptr);
    expectPixel(0.1, 32, 32, kStickerBlue);
}

TEST_F(QZStickerTrackTest, AReplaceDescriptionIsAppliedOnceAndGoesWithItsSticker) {
    const std::string grey = image("grey.png", 16, 16, [](int, int) { return Rgba8(128, 128, 128, 255); })
                                 .resourcePath();
    // The template has one image layer, whose asset can be replaced under the key "slot_ui". The
    // grey placeholder is moved into the folder's assets below, before the track is created and
    // reads it.
    const std::string folder = Orvane::Test::writeTemplateFolder(
        dir, "slot",
        stickerConfig(R"({"type":1,"uuid":"spot","source":"slot","range":[0,10],)"
                      R"("transform":{"a":[0,0,0],"p":[8,8,0]}})",
                      R"({"key":"slot","type":1,"name":"grey.png","size":[16,16],"ui":{},"ui_key":"slot_ui"})"));
    ::mkdir((folder + "/assets").c_str(), 0755);
    ASSERT_EQ(std::rename(grey.c_str(), (folder + "/assets/grey.png").c_str()), 0);
    QZStickerTrackImpl* track = placeSticker(QZJWResource(QZJWResourceTypeSticker, folder), 2.0);
    ASSERT_NE(track, nullptr);
    const std::vector<std::string> assets = track->getReplaceableAssets();
    ASSERT_EQ(assets.size(), 1u);
    // The asset is offered under its "ui_key", which is the name a replace description uses in
    // "d_key".
    EXPECT_NE(assets[0].find("slot_ui"), std::string::npos) << assets[0];
    expectPixel(0.1, 32, 32, Rgba8(128, 128, 128, 255));

    // Builds a description that puts one image file in the slot. The path goes into the JSON as it
    // is, so it must not hold characters that need escaping.
    auto description = [](const std::string& file) {
        return R"([{"replaces":[{"type":1,"d_key":"slot_ui","file":")" + file + R"(","attr":{"adapt_type":3}}]}])";
    };
    // Sources, and the compositions that composition sources show.
    auto registered = [this](std::set<std::string>& keys, std::set<std::string>& comps) {
        // Gathers the source keys and, for sources that show a composition, its name. sourceComp()
        // gives null for the other sources, such as images.
        for (const auto& entry : renderManager()->allSources()) {
            keys.insert(entry.first);
            if (Orvane::Core::RenderComp* comp = entry.second->sourceComp()) {
                comps.insert(comp->name());
            }
        }
    };
    const std::string green = image("green.png", 8, 8, [](int, int) { return kImageGreen; }).resourcePath();
    const std::string red = image("red.png", 8, 8, [](int, int) { return kImageRed; }).resourcePath();
    std::set<std::string> keysBefore;
    std::set<std::string> compsBefore;
    registered(keysBefore, compsBefore);
    int calls = 0;
    // This description is replaced by the next one before a frame is drawn, so its callback must
    // not run. The counter shows that it did not.
    track->replaceWithJson(description(green), [&calls](const rapidjson::Value&) {
        ++calls;
        return std::make_pair(std::string(), false);
    });
    track->replaceWithJson(description(red), nullptr);
    expectPixel(0.1, 32, 32, kImageRed);
    // A second draw must not apply the description again, which would add another source and
    // another composition to the counts below.
    expectPixel(0.2, 32, 32, kImageRed);
    EXPECT_EQ(calls, 0);
    // Applied once: one red image, shown through one fit composition that
    // took the placeholder's key.
    std::set<std::string> keysAfter;
    std::set<std::string> compsAfter;
    registered(keysAfter, compsAfter);
    std::vector<std::string> added;
    std::vector<std::string> fits;
    // set_difference needs both ranges sorted, which std::set ensures. The result is what the
    // replacement registered beyond the template's own entries.
    std::set_difference(keysAfter.begin(), keysAfter.end(), keysBefore.begin(), keysBefore.end(),
                        std::back_inserter(added));
    std::set_difference(compsAfter.begin(), compsAfter.end(), compsBefore.begin(), compsBefore.end(),
                        std::back_inserter(fits));
    // A trace of the green image, or a second pass over the description, would make these more
    // than one. The sizes are asserted because the first elements are used later.
    ASSERT_EQ(added.size(), 1u);
    ASSERT_EQ(fits.size(), 1u);
    EXPECT_NE(renderManager()->comp(fits[0]), nullptr);
    // The description is the host's: the document does not keep it.
    EXPECT_EQ(QZEdit::Test::jsonOf(*track).find("replaces"), std::string::npos);

    // With the sticker they were made for, its replacements go.
    ASSERT_TRUE(track->setResource(sticker("blue", solidSticker("#0000FF")), 2.0, nullptr));
    expectPixel(0.1, 32, 32, kStickerBlue);
    // The source and the composition were added by the replacement and not by the template, so
    // they need removing together with it or they would outlive the sticker.
    EXPECT_EQ(renderManager()->source(added[0]), nullptr);
    EXPECT_EQ(renderManager()->comp(fits[0]), nullptr);
}

TEST_F(QZStickerTrackTest, ClonesLoopAndDocumentsReadBack) {
    QZStickerTrackImpl* track = placeSticker(sticker("blue", solidSticker("#0000FF")), 2.0);
    ASSERT_NE(track, nullptr);
    track->setLoop(false);
    track->setTrackPosition(20.0f, 20.0f);

    auto* copy = dynamic_cast<QZStickerTrackImpl*>(edit->cloneTrack(track->trackId()));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->trackId(), track->trackId());
    // The loop flag is not copied: the original was set not to loop, and its clone starts with
    // looping on. The 2 s duration is copied.
    EXPECT_TRUE(copy->loop());
    EXPECT_DOUBLE_EQ(copy->trackDuration(), 2.0);
    // The clone builds a composition of its own, so the two tracks can be at different points of
    // the same template.
    EXPECT_NE(copy->getCurrentRender(), track->getCurrentRender());
    copy->setTrackPosition(44.0f, 44.0f);
    // The copy takes group 0 and the original moves to a new group, both from time 0, so both are
    // on show at 0.6 s. The centres are 24 pixels apart both ways, which keeps each sampled point
    // clear of the other track's solid.
    edit->groupAtIndex(0)->removeTrack(track->trackId());
    edit->addGroupAtIndex(-1)->addTrack(track, 0.0);
    edit->groupAtIndex(0)->addTrack(copy, 0.0);
    // 0.6 s is past the template's 0.5 s: the looping copy is in its second run, while the
    // original rests on its empty last frame.
    drawAt(0.6);
    EXPECT_TRUE(pixel(44, 44).near(kStickerBlue, 3)) << pixel(44, 44); // the copy loops
    EXPECT_TRUE(pixel(20, 20).near(kCanvasBlack, 3)) << pixel(20, 20); // the original does not

    // Kind 1 in a document: the sticker, its loop flag and placing come back.
    const std::string first = edit->internal()->toJsonString();
    rapidjson::Document parsed = QZEdit::Test::parse(first);
    std::unique_ptr<QZEditManagerInternal> reread(
        new QZEditManagerInternal(QZJWOptions(kSize, kSize, 20), first, false, 0, -1));
    // Writing the edit that was read gives the same text, so nothing written is lost or changed on
    // the way through.
    EXPECT_EQ(reread->toJsonString(), first);
    // Track ids are kept in the document, so the ids of the first edit find their tracks in the
    // second.
    auto* back = dynamic_cast<QZStickerTrackImpl*>(reread->track(track->trackId()));
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->loop());
    EXPECT_EQ(back->resource().resourcePath(), track->resource().resourcePath());
    EXPECT_NE(back->getCurrentRender(), nullptr);
    ASSERT_NE(dynamic_cast<QZStickerTrackImpl*>(reread->track(copy->trackId())), nullptr);
    EXPECT_TRUE(reread->track(copy->trackId())->loop());
}

TEST_F(QZStickerTrackTest, TrackObjectsWithoutAUsableStickerReadTheirBaseAndAreDropped) {
    QZCompositeImpl* composite = edit->internal();
    // No "sticker" object: the base block is read all the same.
    rapidjson::Document plain = QZEdit::Test::parse(
        R"({"type":1,"base":{"id":"s1","loop":false,"t_sta":0,"t_off":0,"t_dur":2.5,"enable":true}})");
    Orvane::Test::LogCapture log;
    {
        // Built on the stack and in a scope of its own, so it is destroyed before the cases below.
        // Without a sticker it is invalid, but the queries must still answer with empty values and
        // not follow a null composition.
        QZStickerTrackImpl bare(composite, plain);
        EXPECT_FALSE(bare.isValid());
        EXPECT_FALSE(bare.loop());
        EXPECT_DOUBLE_EQ(bare.trackDuration(), 2.5);
        EXPECT_EQ(bare.getCurrentRender(), nullptr);
        EXPECT_TRUE(bare.getReplaceableAssets().empty());
        EXPECT_DOUBLE_EQ(bare.trackSourceDuration(), 0.0);
    }
    // The sticker is missing, then a number, then an object whose "pack" is a string, and last a
    // well-formed pack whose folder does not exist. The loader has to check the type of each level
    // before it reads into it.
    const char* objects[] = {
        R"({"type":1,"base":{"t_dur":1}})",
        R"({"type":1,"sticker":5})",
        R"({"type":1,"sticker":{"pack":"blue"}})",
        R"({"type":1,"sticker":{"pack":{"type":5,"path":"/nowhere"}}})",
    };
    for (const char* object : objects) {
        QZJW_ERROR_CODE error = QZJW_ERROR_NONE;
        rapidjson::Document value = QZEdit::Test::parse(object);
        // Reading a track from JSON reports FAILED for each of these, unlike createStickerTrack,
        // which tells a wrong type from an invalid resource.
        EXPECT_EQ(composite->createTrackFromJson(value, &error), nullptr) << object;
        EXPECT_EQ(error, QZJW_ERROR_FAILED) << object;
    }
    log.stop();
    EXPECT_TRUE(edit->tracks().empty());
    drawAt(0.1); // the dropped tracks go at this draw
}

TEST_F(QZStickerTrackTest, ATrackWhoseStickerNeverBuiltShowsNothing) {
    QZCompositeImpl* composite = edit->internal();
    Orvane::Test::LogCapture log;
    // The constructor is called directly because createStickerTrack refuses this template. That
    // leaves a track object that exists but has no composition.
    auto* empty = new QZStickerTrackImpl(composite, sticker("broken", stickerConfig("", "", "elsewhere")), 2.0);
    log.stop();
    EXPECT_FALSE(empty->isValid());
    EXPECT_EQ(empty->layerOriginSource(), nullptr);
    // The composite takes over the track made with new, so the test does not delete it. This comes
    // before the track is put in a group.
    composite->adoptTrack(empty);
    edit->addGroupAtIndex(-1)->addTrack(empty, 0.0);
    // With no sticker to apply it to, the description must do no harm, neither here nor at the
    // draw that follows.
    empty->replaceWithJson(R"([{"replaces":[]}])", nullptr);
    expectPixel(0.1, 32, 32, kCanvasBlack);
    // A sticker set later shows at the next frame.
    ASSERT_TRUE(empty->setResource(sticker("blue", solidSticker("#0000FF")), 2.0, nullptr));
    expectPixel(0.1, 32, 32, kStickerBlue);
}

} // namespace
