/*
 * Exercises RenderManager's two registries, one of sources and one of compositions, both looked up
 * by string, together with its clock. The fixture loads a template with the compositions main and
 * pre; a test then creates sources, hands their keys to layers with setSourceID and checks both
 * ends of the link, the layer's source and the source's list of users. A source can itself render
 * a composition, so removing, clearing and copying have to follow chains from layer to source to
 * composition and on to its layers. Several tests also rely on the manager's destructor at their
 * end to show a wrong owner.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "composition/CompositionTestSupport.h"
#include "composition/DynamicTemplateSupport.h"
#include "composition/animation/TimeRemapper.h"
#include "composition/layers/RenderAVLayer.h"
#include "composition/layers/RenderNullLayer.h"
#include "composition/sources/AVSource.h"
#include "composition/sources/SourceManager.h"
#include "support/gl/RecordingGLSuite.h"
#include "support/media/TestImage.h"

using namespace Orvane::Core;
using Orvane::Test::DynamicFolder;
using Orvane::Test::ScopedGLRecording;
using Orvane::Test::TemplateFolder;

namespace {

// The default rate is the fixture's, so frameTime(25) is one second and frameTime(50) two.
TimeUnit frameTime(long long f, double fps = 25.0) {
    return TimeUnit(f, fps);
}

// An invalid manager must answer rather than crash: creating and copying give an empty key,
// lookups give null, and stepping is refused.
TEST(RenderManagerInvalid, AnswersEmptyEverywhere) {
    for (double fps : {0.0, 25.0}) {
        // Each pass breaks one value only: rate 0 comes with a width of 1920, and rate 25 with a
        // width of 0.
        const int width = fps > 0.0 ? 0 : 1920; // a zero size or a zero rate
        Config config(width, 1080, fps, 100, "main", kTemplateTypeNormal);
        RenderManager manager(&config, false, 0u, -1);
        SCOPED_TRACE(fps);
        EXPECT_FALSE(manager.isValid());
        EXPECT_TRUE(manager.isComeToEnd());
        EXPECT_FALSE(manager.stepForward());
        EXPECT_FALSE(manager.stepBackward());
        EXPECT_EQ(manager.createSolidSource(Color(), 4, 4, "k", "{}"), "");
        EXPECT_EQ(manager.createAVFileSource("/nothing.mp4", "k2", "{}", 0.0), "");
        EXPECT_EQ(manager.source("k"), nullptr);
        EXPECT_EQ(manager.duplicateSource("k"), "");
        EXPECT_EQ(manager.createPreComp(10, 10, 10, 25.0, "pre"), "");
        EXPECT_EQ(manager.duplicateComp("pre"), "");
        std::map<std::string, std::string> idMap;
        EXPECT_EQ(manager.duplicateCompWithReusedSource(&manager, idMap), "");
        EXPECT_EQ(manager.createImageSequenceSource({"/a.png"}, "k3", "{}", 0.0), "");
        EXPECT_EQ(manager.createTextureSource(GLTexture(5, false), ColorFormatRGBA, 4, 4, "k4"), "");
        // The manager is itself a composition, so it can be passed where a RenderComp is expected.
        EXPECT_EQ(manager.createCompSource(&manager, "k5", "{}"), "");
        EXPECT_EQ(manager.createImageSourceFromMemory("x", 1, "k6", "{}"), "");
        EXPECT_TRUE(manager.allSources().empty());

        auto* stray = new RenderComp(&manager, "stray"); // not registered: ours to delete
        EXPECT_EQ(manager.comp("stray"), nullptr);
        delete stray;

        // Recording starts right before draw(), so a total of 0 says that draw() made no GL call
        // at all.
        ScopedGLRecording rec(nullptr);
        manager.draw(GLTexture(7, false));
        EXPECT_EQ(rec->total(), 0u);
        // Asking for the preloader explicitly does not help either: an invalid manager stays
        // without one.
        manager.createSourceManager();
        EXPECT_EQ(manager.sourceManager(), nullptr);
    }
}

// Three frames are numbered 0 to 2, so two steps reach the end. A refused step, backward at 0 or
// forward at 2, leaves the time where it was.
TEST(RenderManagerTime, SteppingAndClamping) {
    Config config(64, 32, 25.0, 3, "main", kTemplateTypeNormal);
    RenderManager manager(&config, false, 0u, -1);
    ASSERT_TRUE(manager.isValid());
    EXPECT_EQ(manager.manager(), &manager);
    EXPECT_EQ(manager.width(true), 64);
    EXPECT_FALSE(manager.stepBackward());
    EXPECT_EQ(manager.currentLocalTime().frame(), 0);
    EXPECT_TRUE(manager.stepForward());
    EXPECT_TRUE(manager.stepForward());
    EXPECT_TRUE(manager.isComeToEnd());
    EXPECT_FALSE(manager.stepForward());
    EXPECT_EQ(manager.currentLocalTime().frame(), 2);

    struct Case {
        double seconds;
        bool inside;
        long long frame;
    } cases[] = {{-0.5, false, 0}, {0.05, true, 1}, {0.12, false, 2}, {5.0, false, 2}};
    // The time is clamped to the frames that exist and the result tells whether it lay inside. At
    // 25 fps, 0.05 s is 1.25 frames and lands on frame 1; 0.12 s is exactly frame 3, one past the
    // last, so it is outside and becomes 2. The times come in at 30 fps, but the manager keeps its
    // own rate.
    for (const Case& c : cases) {
        EXPECT_EQ(manager.setCurrentCompTime(TimeUnit(c.seconds, 30.0)), c.inside) << c.seconds;
        EXPECT_EQ(manager.currentLocalTime().frame(), c.frame) << c.seconds;
        EXPECT_EQ(manager.currentLocalTime().fps(), 25.0);
    }
    // A composition without frames stays at frame 0.
    RenderComp empty(&manager, 10, 10, 0, "empty");
    // The constructor registered this local object. It has to be taken out without deleting, or
    // the manager would later delete something that lives on the stack.
    manager.removeComp("empty", false);
    // Even time 0 counts as outside here, because there is no frame 0 to show.
    EXPECT_FALSE(empty.setCurrentCompTime(TimeUnit(0.0, 25.0)));
    EXPECT_EQ(empty.currentLocalTime().frame(), 0);
}

// Gives each test a fresh manager with main (layers m1 and m2) and pre (p1, pn and p2). The layers
// start without sources, so a test decides what is used and by whom. Both compositions last 250
// frames at 25 fps, which is 10 s.
class RenderManagerTest : public ::testing::Test {
protected:
    RenderManagerTest()
        : t(R"({"type":1,"fps":25,"main":"main","comps":[
              {"name":"main","size":[100,50],"duration":250,"layers":[
                {"type":1,"uuid":"m1","range":[0,250]},{"type":1,"uuid":"m2","range":[0,250]}]},
              {"name":"pre","size":[40,30],"duration":250,"layers":[
                {"type":1,"uuid":"p1","range":[0,250]},{"type":1024,"uuid":"pn"},
                {"type":1,"uuid":"p2","range":[0,250]}]}]})") {}

    // The cast is unchecked: id must name a RenderAVLayer in comp. The tests use it for m1, m2, p1
    // and p2, not for pn, which has another type.
    RenderAVLayer* av(RenderComp* comp, const char* id) { return static_cast<RenderAVLayer*>(comp->layer(id)); }
    RenderManager& m() { return *t.manager; }

    // A solid source with a volume attribute.
    std::string solid(const std::string& key, float volume = 1.0f) {
        // Creation answers with the key even if it is taken, so calling this twice with one key
        // would change the volume of the first source instead of making a second. Use a new key
        // for each call.
        const std::string created = m().createSolidSource(Color(), 8, 8, key, "{}");
        JwReplaceableAssetInfo info;
        info.volume = volume;
        m().source(created)->setSourceExtraAttribute(info);
        return created;
    }

    TemplateFolder t;
};

// A taken name never replaces what is registered. The two kinds of creation report it differently:
// createSolidSource still returns the key, which then leads to the first source, while
// createPreComp returns an empty string.
TEST_F(RenderManagerTest, RegistrationsUnderTakenNamesAreRefused) {
    const std::string key = solid("s");
    AVSource* first = m().source(key);
    testing::internal::CaptureStderr();
    EXPECT_EQ(m().createSolidSource(Color(), 2, 2, key, "{}"), key); // names the first
    EXPECT_NE(testing::internal::GetCapturedStderr().find("source key s is taken"), std::string::npos);
    EXPECT_EQ(m().source(key), first);
    // Still 8 wide: the refused 2 by 2 request changed nothing in the first source.
    EXPECT_EQ(first->width(false), 8);

    RenderComp* pre = t.comp("pre");
    // The constructor tries to register the new composition itself. Since the name is taken, the
    // manager does not own this object and the test has to delete it.
    auto* clash = new RenderComp(m().manager(), t.name("pre"));
    EXPECT_EQ(m().comp(t.name("pre")), pre);
    delete clash;
    EXPECT_EQ(m().createPreComp(4, 4, 4, 25.0, t.name("pre")), "");

    // The arguments are width, height, duration in frames and rate. The composition keeps its own
    // 30 fps although the manager runs at 25.
    const std::string made = m().createPreComp(4, 4, 8, 30.0, "made");
    ASSERT_EQ(made, "made");
    EXPECT_DOUBLE_EQ(m().comp("made")->frameRate(), 30.0);
    EXPECT_EQ(m().comp("made")->durationFrame(), 8u);
}

// The registries own what they took in and nothing else: a source or a
// composition refused under a taken name stays its maker's, and one taken
// out without deleting is the caller's. The manager's destructor frees the
// rest once (a double or missing free shows under the address sanitizer).
TEST_F(RenderManagerTest, TheRegistriesOwnOnlyWhatTheyTookIn) {
    const std::string key = solid("s");
    AVSource* registered = m().source(key);
    testing::internal::CaptureStderr();
    // Building the source directly takes the same route as the constructor of a composition: it
    // tries to register under its key and is refused. Deleting it afterwards must not disturb the
    // registered source of the same key.
    auto* refused = new AVSource(key, m().manager(), Color(), 2, 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("source key s is taken"), std::string::npos);
    EXPECT_EQ(m().source(key), registered);
    delete refused;

    const std::string kept = solid("kept");
    AVSource* keptSource = m().source(kept);
    // With false the source leaves the registry but is not deleted, so the pointer fetched before
    // stays usable and the caller has to free it.
    m().removeSource(kept, false);
    EXPECT_EQ(m().source(kept), nullptr);
    EXPECT_EQ(keptSource->key(), kept); // still whole: not deleted
    delete keptSource;

    ASSERT_EQ(m().createPreComp(4, 4, 8, 30.0, "taken out"), "taken out");
    RenderComp* takenOut = m().comp("taken out");
    // The pointer has to be fetched before this call, since the name finds nothing afterwards.
    m().removeComp("taken out", false);
    EXPECT_EQ(m().comp("taken out"), nullptr);
    EXPECT_EQ(takenOut->durationFrame(), 8u);
    delete takenOut;

    // Left registered for the manager to delete.
    ASSERT_EQ(m().createPreComp(4, 4, 8, 30.0, "left"), "left");
    // Just s is left: the refused source never got in and kept was taken out. The compositions are
    // not counted as sources.
    EXPECT_EQ(m().allSources().size(), 1u);
}

// Each way of making a source or a composition that its registry refuses
// answers as before and keeps nothing (the address sanitizer's leak check
// sees a refused one that was not deleted; a registry left holding a deleted
// one shows as a use after free when its manager goes).
TEST_F(RenderManagerTest, WhatNoRegistryTookInIsNotKept) {
    // A second manager whose compositions bear the same plain names, used to offer this manager a
    // composition it does not own.
    TemplateFolder other(R"({"type":1,"fps":25,"main":"main","comps":[
        {"name":"main","size":[100,50],"duration":250},{"name":"pre","size":[40,30],"duration":250}]})");
    RenderComp* othersPre = other.comp("pre");
    const std::string key = solid("s");

    // The work is held in a function so that it runs inside the loop, after the capture of stderr
    // has begun; run while the table is built, its log lines would be missed.
    struct Row {
        const char* what;
        std::function<std::string()> make;
        std::string expected;
        const char* logLine; // "" when the refusal logs nothing
    } rows[] = {
        {"the manager's own composition, whose copy has no manager to register with",
         [&] { return m().duplicateComp(*m().manager()); }, "",
         "copy of a composition could not be registered"},
        {"another manager's composition", [&] { return m().duplicateComp(*othersPre); }, "",
         "belongs to another manager, not copied"},
        {"another manager's composition, reusing sources",
         [&] {
             std::map<std::string, std::string> keyMap;
             return m().duplicateCompWithReusedSource(othersPre, keyMap);
         },
         "", "belongs to another manager, not copied"},
        {"a source registered by hand, whose copy names no manager",
         [&] {
             // Made with a null manager, the source registers nowhere by itself. release() gives
             // up ownership because addSource() hands it to the manager, which then deletes it.
             auto loose = std::make_unique<AVSource>("loose", nullptr, Color(), 2, 2);
             m().addSource(loose.release());
             return m().duplicateSource("loose");
         },
         "", "copy of source loose could not be registered"},
        {"a template's compositions loaded into an invalid manager",
         [&] {
             // A width of 0 makes the manager invalid while the template being loaded is sound, so
             // what is refused here is the registration and not the parsing.
             Config invalidConfig(0, 32, 25.0, 10, "main", kTemplateTypeNormal);
             RenderManager invalid(&invalidConfig, false, 0u, -1);
             RenderContext::loadCompositions(&invalid, t.config.get());
             return std::string(invalid.comp(t.name("pre")) == nullptr ? "none" : "kept");
         },
         "none", ""},
        {"a dynamic template's blocks under one name: the first stays",
         [&] {
             // Three blocks share the name o, with widths 16, 24 and 8. The first one registers;
             // the second and the entrance are refused, so the lookup gives 16 and the player has
             // no entrance composition.
             DynamicFolder folder(R"({"type":2,"fps":25,"size":[32,32],
                 "others":[{"name":"o","size":[16,16],"duration":20,"fps":25},
                           {"name":"o","size":[24,24],"duration":20,"fps":25}],
                 "entrance":{"name":"o","size":[8,8],"duration":20,"fps":25}})");
             RenderContext player(folder.load({}), false, 0u, -1);
             RenderComp* o = player.comp(folder.name("o"));
             return std::to_string(o != nullptr ? o->width(false) : 0) +
                    (player.entranceComp() == nullptr ? " without entrance" : " with entrance");
         },
         "16 without entrance", "is taken, the new composition is not registered"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // One capture per row: GoogleTest allows a single stderr capture at a time, so it has to
        // be closed before the next row opens its own.
        testing::internal::CaptureStderr();
        EXPECT_EQ(row.make(), row.expected);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(row.logLine), std::string::npos) << log;
    }
    // What the registries held stays.
    EXPECT_EQ(other.comp("pre"), othersPre);
    // The refusals must not have damaged the source and the composition that were there first, so
    // their sizes are read again.
    EXPECT_EQ(m().source(key)->width(false), 8);
    EXPECT_EQ(m().comp(t.name("pre"))->width(false), 40);
}

TEST_F(RenderManagerTest, RemovingASourceDetachesItsLayers) {
    const std::string key = solid("s");
    RenderAVLayer* layer = av(m().manager(), "m1");
    // Setting the key links both sides: the layer finds its source and takes over its width and
    // its solid type flag, and the source lists the layer as a user.
    layer->setSourceID(key, true);
    EXPECT_EQ(layer->layerSource(), m().source(key));
    EXPECT_EQ(layer->width(false), 8);
    EXPECT_NE(layer->layerType() & kLayerTypeSolidSource, 0);
    EXPECT_EQ(m().source(key)->passesUseThisSource().size(), 1u);
    // Removal has to clear the layer's pointer and its stored id. Otherwise the layer would point
    // at a deleted source, or ask for a key that no longer exists.
    m().removeSource(key, true);
    EXPECT_EQ(layer->layerSource(), nullptr);
    EXPECT_EQ(layer->sourceID(), "");
}

// Path, key, configuration string, rate: in this order.
TEST_F(RenderManagerTest, FileSourcesTakePathKeyConfigAndRate) {
    // No file needs to exist at the path for the source to be registered; it answers with the
    // path, configuration and rate it was given.
    ASSERT_EQ(m().createAVFileSource("/no/such/clip.mp4", "video", R"({"v":1})", 30.0), "video");
    AVSource* video = m().source("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->mainFile(), "/no/such/clip.mp4");
    EXPECT_EQ(video->getConfigJson(), R"({"v":1})");
    EXPECT_DOUBLE_EQ(video->frameRate(), 30.0);

    // The list has to come back in the same order, since the vectors are compared element by
    // element.
    const std::vector<std::string> files{"/no/a.png", "/no/b.png"};
    ASSERT_EQ(m().createImageSequenceSource(files, "seq", R"({"s":2})", 12.0), "seq");
    AVSource* seq = m().source("seq");
    ASSERT_NE(seq, nullptr);
    EXPECT_EQ(seq->imageSequenceFiles(), files);
    EXPECT_EQ(seq->getConfigJson(), R"({"s":2})");
    EXPECT_DOUBLE_EQ(seq->frameRate(), 12.0);
}

TEST_F(RenderManagerTest, ReplacingASourceKeepsTheKeyForItsLayers) {
    const std::string oldKey = solid("old");
    const std::string newKey = solid("new");
    AVSource* oldSource = m().source(oldKey);
    AVSource* newSource = m().source(newKey);
    RenderAVLayer* layer = av(m().manager(), "m1");
    layer->setSourceID(oldKey, true);

    // The new source moves to the old key, so the id stored in the layer stays right without being
    // set again, and its own former key becomes free. oldSource is not touched after this call.
    m().replaceAVSource(oldSource, newSource, nullptr);
    EXPECT_EQ(newSource->key(), oldKey);
    EXPECT_EQ(m().source(oldKey), newSource);
    EXPECT_EQ(m().source(newKey), nullptr); // the old source is gone
    EXPECT_EQ(m().allSources().size(), 1u);
    EXPECT_EQ(layer->layerSource(), newSource);
    EXPECT_EQ(layer->sourceID(), oldKey);
    // The layer has been moved over to the new source's list of users, not just redirected by
    // pointer.
    EXPECT_EQ(newSource->passesUseThisSource().size(), 1u);
}

// Without the flag, use is judged by layers alone. No layer shows preSource, so it goes together
// with unused, but pre itself stays and its layer p1 still counts as a user of inPre.
TEST_F(RenderManagerTest, ClearUnusedSourceWithCompositions) {
    RenderComp* pre = t.comp("pre");
    const std::string preKey = m().createCompSource(pre, "preSource", "");
    const std::string onlyInPre = solid("inPre");
    const std::string inMain = solid("inMain");
    const std::string unused = solid("unused");
    av(pre, "p1")->setSourceID(onlyInPre, true);
    av(m().manager(), "m1")->setSourceID(inMain, true);

    m().clearUnusedSource(false);
    EXPECT_EQ(m().source(unused), nullptr);
    EXPECT_EQ(m().source(preKey), nullptr);
    EXPECT_EQ(m().comp(t.name("pre")), pre); // compositions stay without the flag
    EXPECT_NE(m().source(onlyInPre), nullptr);
    EXPECT_NE(m().source(inMain), nullptr);
}

// With the flag, removal cascades: preSource has no user and goes, pre goes with it, and the
// deletion of p1 leaves inPre without a user, so that is removed in the same call. The setup
// equals the previous test except for the unused source.
TEST_F(RenderManagerTest, ClearUnusedSourceAlsoRemovesCompositions) {
    RenderComp* pre = t.comp("pre");
    const std::string preKey = m().createCompSource(pre, "preSource", "");
    const std::string onlyInPre = solid("inPre");
    const std::string inMain = solid("inMain");
    av(pre, "p1")->setSourceID(onlyInPre, true);
    av(m().manager(), "m1")->setSourceID(inMain, true);

    m().clearUnusedSource(true);
    EXPECT_EQ(m().source(preKey), nullptr);
    // Looked up by name because the pointer pre is no longer valid once the composition has been
    // deleted.
    EXPECT_EQ(m().comp(t.name("pre")), nullptr);
    EXPECT_EQ(m().source(onlyInPre), nullptr); // left without a user by the composition
    EXPECT_NE(m().source(inMain), nullptr);
}

// A composition that a used source still shows stays, although an unused
// source rendered it too.
TEST_F(RenderManagerTest, ClearUnusedSourceKeepsCompositionsStillShown) {
    RenderComp* pre = t.comp("pre");
    const std::string shown = m().createCompSource(pre, "shown", "");
    const std::string spare = m().createCompSource(pre, "spare", "");
    // shown gets a user while spare has none, although both render pre. Deleting pre along with
    // spare would leave shown, and through it m1, with nothing to draw.
    av(m().manager(), "m1")->setSourceID(shown, true);

    m().clearUnusedSource(true);
    EXPECT_EQ(m().source(spare), nullptr);
    EXPECT_EQ(m().comp(t.name("pre")), pre);
    ASSERT_NE(m().source(shown), nullptr);
    EXPECT_EQ(m().source(shown)->sourceComp(), pre);
    // The layers p1, pn and p2 are all still there, so pre was not emptied either.
    EXPECT_EQ(pre->layerCount(), 3u);
}

// A deleted composition leaves the sources that render it registered and
// empty; nothing reaches it any more.
TEST_F(RenderManagerTest, RemovingACompositionEmptiesItsSources) {
    RenderComp* pre = t.comp("pre");
    const std::string key = m().createCompSource(pre, "preSource", "");
    RenderAVLayer* layer = av(m().manager(), "m1");
    layer->setSourceID(key, true);
    AVSource* source = m().source(key);
    // 250 frames at 25 fps give 10 s; the value is checked first so that the change after the
    // removal is visible.
    EXPECT_DOUBLE_EQ(source->sourceDuration().seconds(), 10.0);

    // The source outlives the composition it rendered, so its pointer to it has to be cleared. The
    // source stays registered because m1 still refers to it by key.
    m().removeComp(t.name("pre"), true);
    EXPECT_EQ(m().comp(t.name("pre")), nullptr);
    ASSERT_EQ(m().source(key), source);
    EXPECT_EQ(layer->layerSource(), source);
    EXPECT_EQ(source->sourceComp(), nullptr);
    EXPECT_FALSE(source->hasAnimatedSource());
    // Without a composition the source falls back to the length of a single frame, 1/25 s, instead
    // of zero.
    EXPECT_DOUBLE_EQ(source->sourceDuration().seconds(), 1.0 / 25.0);
    source->update(layer, frameTime(3), true); // nothing to draw
    m().clearUnusedSource(true);
    // Being empty does not make a source unused: m1 still shows it, so clearing leaves it alone.
    EXPECT_EQ(m().source(key), source); // still used
}

// A composition does not keep a deleted layer as the one it is drawn for,
// neither after a removal nor while the manager tears everything down.
TEST_F(RenderManagerTest, CompositionsForgetDeletedLayersThatDrewThem) {
    RenderComp* pre = t.comp("pre");
    const std::string key = m().createCompSource(pre, "preSource", "");
    auto* holder = new RenderAVLayer(m().manager());
    m().addLayer(holder, false, kLayerGroupContent);
    holder->setSourceID(key, true);
    // Updating the source for a layer makes that layer the current owner of the composition behind
    // it, which is the pointer that could be left dangling.
    m().source(key)->update(holder, frameTime(2), false);
    ASSERT_EQ(pre->currentOwner(), holder);
    // removeLayer() takes the layer out without deleting it, so the test frees it. After both
    // steps pre must no longer name it as its owner.
    m().removeLayer(holder);
    delete holder;
    EXPECT_EQ(pre->currentOwner(), nullptr);

    // Torn down in name order: the nested composition goes before the layer
    // that drew it.
    RenderComp* nested = m().comp(m().createPreComp(10, 10, 25, 25.0, "a_nested"));
    RenderComp* outer = m().comp(m().createPreComp(10, 10, 25, 25.0, "b_outer"));
    ASSERT_TRUE(nested && outer);
    const std::string nestedKey = m().createCompSource(nested, "nestedSource", "");
    auto* drawing = new RenderAVLayer(outer);
    outer->addLayer(drawing, false, kLayerGroupContent);
    drawing->setSourceID(nestedKey, true);
    // This leaves nested with a live owner on purpose. The rest of the check is the manager's
    // destructor: a_nested is deleted first, and the later deletion of b_outer and its layer must
    // not reach back into it.
    m().source(nestedKey)->update(drawing, frameTime(1), false);
    EXPECT_EQ(nested->currentOwner(), drawing);
}

TEST_F(RenderManagerTest, CopiesOfCompositions) {
    RenderComp* pre = t.comp("pre");
    const std::string shared = solid("shared");
    // Both layers share one source, which is what tells the two kinds of copy apart below.
    av(pre, "p1")->setSourceID(shared, true);
    av(pre, "p2")->setSourceID(shared, true);
    RenderLayer* overlay = new RenderNullLayer(pre);
    pre->addLayer(overlay, false, kLayerGroupOverlay);

    // Plain copy: every layer duplicates its source; groups collapse to 3.
    const std::string plainName = m().duplicateComp(t.name("pre"));
    RenderComp* plain = m().comp(plainName);
    ASSERT_NE(plain, nullptr);
    EXPECT_NE(plainName, t.name("pre"));
    ASSERT_EQ(plain->layerCount(), 4u);
    EXPECT_EQ(plain->groupRange(kLayerGroupContent), (std::vector<int>{0, 4}));
    std::vector<std::string> ids;
    // Layer ids are carried over unchanged, so an id is unique within one composition and not
    // across the manager. The parent has to be the copy, or the new layers would still belong to
    // pre.
    for (RenderLayer* layer : plain->layers()) {
        ids.push_back(layer->layerID());
        EXPECT_EQ(layer->parentComp(), plain);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"p1", "pn", "p2", overlay->layerID()}));
    // A plain copy duplicates once per layer, so the source shared by p1 and p2 turns into two
    // separate ones.
    const std::string k1 = av(plain, "p1")->sourceID();
    const std::string k2 = av(plain, "p2")->sourceID();
    EXPECT_NE(k1, shared);
    EXPECT_NE(k1, k2);
    EXPECT_EQ(plain->width(false), 40);
    EXPECT_EQ(plain->durationFrame(), 250u);

    // Id-map copy: one duplicated source for both layers.
    std::map<std::string, std::string> idMap;
    // The map goes from an original key to the key of its copy. The first layer using a source
    // adds an entry and the next one finds it, so p1 and p2 end up sharing one new source, as they
    // did in pre.
    const std::string reusedName = m().duplicateCompWithReusedSource(t.name("pre"), idMap);
    RenderComp* reused = m().comp(reusedName);
    ASSERT_NE(reused, nullptr);
    ASSERT_EQ(idMap.size(), 1u);
    EXPECT_EQ(av(reused, "p1")->sourceID(), idMap[shared]);
    EXPECT_EQ(av(reused, "p2")->sourceID(), idMap[shared]);
    EXPECT_NE(idMap[shared], shared);
    EXPECT_EQ(m().source(idMap[shared])->passesUseThisSource().size(), 2u);
    EXPECT_EQ(m().duplicateComp("no such comp"), "");
}

// The chain is outer, its layer holder, preSource, pre, p1 and leaf. A copy must be new at each of
// these links, otherwise changing the copy would also change the original.
TEST_F(RenderManagerTest, IdMapCopyDuplicatesNestedCompositions) {
    RenderComp* pre = t.comp("pre");
    const std::string preKey = m().createCompSource(pre, "preSource", "");
    const std::string leaf = solid("leaf");
    av(pre, "p1")->setSourceID(leaf, true);
    const std::string outerName = m().createPreComp(100, 50, 250, 25.0, "outer");
    RenderComp* outer = m().comp(outerName);
    auto* holder = new RenderAVLayer(outer);
    outer->addLayer(holder, false, kLayerGroupContent);
    holder->setSourceID(preKey, true);

    std::map<std::string, std::string> idMap;
    RenderComp* copy = m().comp(m().duplicateCompWithReusedSource(outer, idMap));
    ASSERT_NE(copy, nullptr);
    // One map serves all levels of the copy, so the sources met inside the nested composition are
    // recorded next to the outer one.
    EXPECT_EQ(idMap.size(), 2u); // the nested composition's source and its leaf
    // holder is the only layer of outer, so the front layer of the copy is its counterpart and the
    // cast to RenderAVLayer holds.
    AVSource* nestedSource = static_cast<RenderAVLayer*>(copy->layers().front())->layerSource();
    ASSERT_NE(nestedSource, nullptr);
    ASSERT_NE(nestedSource->sourceComp(), nullptr);
    EXPECT_NE(nestedSource->sourceComp(), pre);
    // Found through the map: the nested copy's p1 uses the duplicate of leaf, not leaf itself.
    EXPECT_EQ(av(nestedSource->sourceComp(), "p1")->sourceID(), idMap[leaf]);
}

// Collects, for each source key, the spans in which it is heard or seen on the manager's timeline.
// The four solid sources start with volume 0.8, so a volume of 0 in the result can come only from
// how the layer plays them.
TEST_F(RenderManagerTest, SourceTimeRange) {
    RenderComp* pre = t.comp("pre");
    const std::string plain = solid("plain", 0.8f);
    const std::string stretched = solid("stretched", 0.8f);
    const std::string remapped = solid("remapped", 0.8f);
    const std::string nested = solid("nested", 0.8f);
    const std::string preKey = m().createCompSource(pre, "preSource", "");

    RenderAVLayer* m1 = av(m().manager(), "m1");
    m1->setSourceID(plain, true);
    auto* s = new RenderAVLayer(m().manager());
    s->setSourceID(stretched, true);
    s->setLayerDuration(frameTime(50));
    // A stretched layer does not play at normal speed; its use is still reported, but with volume
    // 0.
    s->setStretch(2.0);
    m().addLayer(s, false, kLayerGroupContent);
    auto* r = new RenderAVLayer(m().manager());
    r->setSourceID(remapped, true);
    r->setLayerDuration(frameTime(50));
    TimeRemapper freeze(25.0);
    // Freezing is a time remapping, and a remapped layer is reported with volume 0 in the same
    // way.
    freeze.freezeFrame(1.0);
    r->setTimeReMapper(&freeze);
    m().addLayer(r, false, kLayerGroupContent);
    // m2 shows pre from 1 s for 2 s; pre's p1 starts at 0 with in point 0.5 s.
    RenderAVLayer* m2 = av(m().manager(), "m2");
    m2->setSourceID(preKey, true);
    m2->setLayerStartTime(frameTime(25));
    m2->setLayerInPoint(frameTime(25));
    m2->setLayerDuration(frameTime(50));
    RenderAVLayer* p1 = av(pre, "p1");
    p1->setSourceID(nested, true);
    // 12 frames are 0.48 s, and the added 0.02 s makes the in point 0.5 s, which is not on a frame
    // boundary. The result has to keep that exact value instead of rounding to a frame.
    p1->setLayerInPoint(frameTime(12) + TimeUnit(0.02, 25.0));

    std::map<std::string, std::vector<TimeData>> ranges;
    m().sourceTimeRange(ranges, TimeData(0.0, 10.0, 0.0));
    // operator[] adds an empty list for a missing key, so the size has to be asserted before
    // element 0 is read.
    ASSERT_EQ(ranges[plain].size(), 1u);
    EXPECT_NEAR(ranges[plain][0].outPoint, 10.0, 1e-9);
    EXPECT_FLOAT_EQ(ranges[plain][0].volume, 0.8f);
    ASSERT_EQ(ranges[stretched].size(), 1u);
    EXPECT_FLOAT_EQ(ranges[stretched][0].volume, 0.0f);
    ASSERT_EQ(ranges[remapped].size(), 1u);
    EXPECT_FLOAT_EQ(ranges[remapped][0].volume, 0.0f);
    ASSERT_EQ(ranges[preKey].size(), 1u);
    EXPECT_NEAR(ranges[preKey][0].inPoint, 1.0, 1e-9);
    EXPECT_NEAR(ranges[preKey][0].outPoint, 3.0, 1e-9);
    // Start time and in point of m2 are both 1 s, so its source is entered at its beginning.
    EXPECT_NEAR(ranges[preKey][0].sourceOffset, 0.0, 1e-9);
    ASSERT_EQ(ranges[nested].size(), 1u);
    // Inside pre, p1 begins at 0.5 s; m2 starts at 1 s, which gives 1.5 s on the main timeline.
    // The end is cut at 3 s, where m2 stops, and the offset of 0.5 s is the part of the source
    // skipped before the in point.
    EXPECT_NEAR(ranges[nested][0].inPoint, 1.5, 1e-9); // shifted by the window
    EXPECT_NEAR(ranges[nested][0].outPoint, 3.0, 1e-9);
    EXPECT_NEAR(ranges[nested][0].sourceOffset, 0.5, 1e-9);

    // A use shorter than 0.01 s is dropped.
    std::map<std::string, std::vector<TimeData>> shortRanges;
    // The asked window of 0.005 s cuts each use below the limit. No key may appear either, so the
    // map stays empty instead of holding empty lists.
    m().sourceTimeRange(shortRanges, TimeData(0.0, 0.005, 0.0));
    EXPECT_TRUE(shortRanges.empty());
}

// A removed source leaves its layers and the preloader before it goes.
TEST(RenderManagerSources, RemovedSourcesLeaveThePreloader) {
    Orvane::Test::ScopedTempDir dir("orvane-rm");
    const std::string png = dir.file("one.png");
    ASSERT_TRUE(Orvane::Test::writeTestImage(png, Orvane::Test::TestImageFormat::PNG32, 2, 2,
                                             [](int, int) { return Orvane::Test::Rgba8(9, 8, 7, 255); }));
    const std::string bytes = Orvane::Test::readFileBytes(png);
    Config config(64, 32, 25.0, 50, "main", kTemplateTypeNormal);
    // The switch is set before the preloader is created, since createSourceManager() is what the
    // test relies on to make one.
    config.getSettings()->enableSourceCache(true);
    RenderManager manager(&config, false, 0u, -1);
    manager.createSourceManager();
    ASSERT_NE(manager.sourceManager(), nullptr);

    const std::string key = manager.createImageSourceFromMemory(bytes.data(), bytes.size(), "img", "");
    ASSERT_EQ(key, "img");
    // An image handed over as bytes gets a preloader record too, although it has no file path.
    EXPECT_NE(manager.sourceManager()->sourceDataForKey(key), nullptr);
    auto* layer = new RenderAVLayer(&manager);
    manager.addLayer(layer, false, kLayerGroupContent);
    layer->setSourceID(key, true);
    ASSERT_EQ(layer->layerSource(), manager.source(key));

    // Three places know the source: the registry, the preloader and the layer. Each must have let
    // go of it when the call returns, because the source is deleted.
    manager.removeSource(key, true);
    EXPECT_EQ(manager.source(key), nullptr);
    EXPECT_EQ(manager.sourceManager()->sourceDataForKey(key), nullptr);
    EXPECT_EQ(layer->layerSource(), nullptr);
}

// A source made under a key another one holds is refused; while it exists
// and when it goes it leaves the registered source's medium record alone.
TEST(RenderManagerSources, ARefusedSourceLeavesTheRegisteredOnesRecord) {
    Orvane::Test::ScopedTempDir dir("orvane-rm");
    const std::string first = dir.file("first.png");
    const std::string second = dir.file("second.png");
    for (const std::string& path : {first, second}) {
        ASSERT_TRUE(Orvane::Test::writeTestImage(path, Orvane::Test::TestImageFormat::PNG32, 2, 2,
                                                 [](int, int) { return Orvane::Test::Rgba8(9, 8, 7, 255); }));
    }
    Config config(64, 32, 25.0, 50, "main", kTemplateTypeNormal);
    config.getSettings()->enableSourceCache(true);
    RenderManager manager(&config, false, 0u, -1);
    manager.createSourceManager();
    SourceManager* cache = manager.sourceManager();
    ASSERT_NE(cache, nullptr);
    ASSERT_EQ(manager.createAVFileSource(first, "img", "", 0.0), "img");
    AVSource* registered = manager.source("img");
    // The record's address is kept so that the later checks can tell the same record from a new
    // one made under the same key.
    SourceData* record = cache->sourceDataForKey("img");
    ASSERT_NE(record, nullptr);

    {
        testing::internal::CaptureStderr();
        // A local object with the taken key but another file. As it is refused, the manager holds
        // no pointer to it, and the end of the block destroys it while the manager is still alive.
        AVSource refused("img", &manager, second, 0.0);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("source key img is taken"), std::string::npos) << log;
        EXPECT_EQ(manager.source("img"), registered);
        EXPECT_EQ(cache->sourceDataForKey("img"), record);
        // The key still leads to the first file; had the refused source reached the preloader, the
        // second path would show up here.
        EXPECT_EQ(cache->pathKeyOf("img"), first);
    }
    // Checked again after the refused source is gone: its destructor knows the key img as well,
    // and must not drop the record that belongs to the registered source.
    EXPECT_EQ(manager.source("img"), registered);
    EXPECT_EQ(cache->sourceDataForKey("img"), record);
    EXPECT_EQ(record->mKeys.count("img"), 1u);
}

} // namespace
