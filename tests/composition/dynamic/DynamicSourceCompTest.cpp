// The dynamic compositions without drawing: where a user file goes inside a
// source composition, how a segment hands out its files, and that copies
// keep their kind.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "composition/DynamicTemplateSupport.h"
#include "composition/dynamic/DynamicEntranceComp.h"
#include "composition/dynamic/DynamicExitComp.h"
#include "composition/dynamic/DynamicSegmentComp.h"
#include "composition/dynamic/DynamicSourceComp.h"
#include "composition/sources/AVSource.h"
#include "composition/tree/RenderContext.h"

using namespace Orvane::Core;
using Orvane::Test::DynamicFolder;
using Orvane::Test::Rgba8;

namespace {

// Source compositions of every marker case, segments over them, an entrance
// and an exit; no user files, so nothing is placed.
const char* kBlocks = R"({"type":2,"fps":25,"size":[64,64],"expand":1,
  "sources":[
    {"name":"mark","size":[64,64],"duration":10,"fps":25,"layers":[
        {"type":1,"uuid":"ph","ui_key":"_source_img_","source":"pimg","range":[0,0,10],
         "transform":{"a":[1,2],"p":[3,4],"s":[0.25,0.25]}}]},
    {"name":"nosrc","size":[64,64],"duration":10,"fps":25,"layers":[
        {"type":1,"uuid":"ph","ui_key":"_source_img_","range":[0,0,10]}]},
    {"name":"nonav","size":[64,64],"duration":10,"fps":25,"layers":[
        {"type":1024,"uuid":"n","ui_key":"_source_img_","range":[0,0,10]},
        {"type":1,"uuid":"first","source":"solid","range":[0,0,10]},
        {"type":1,"uuid":"d","ui_key":"_dynamic_img_","source":"solid","range":[0,0,10]}]},
    {"name":"empty","size":[64,64],"duration":12,"fps":25},
    {"name":"shareA","size":[64,64],"duration":10,"fps":25,"layers":[
        {"type":1,"uuid":"x","source":"shared","range":[0,0,10]}]},
    {"name":"shareB","size":[64,64],"duration":10,"fps":25,"layers":[
        {"type":1,"uuid":"x","source":"shared","range":[0,0,10]}]}],
  "others":[{"name":"wrap","size":[64,64],"duration":10,"layers":[
        {"type":1,"uuid":"w","source":"kB","range":[0,0,10]}]}],
  "segments":[
    {"name":"three","size":[64,64],"duration":10,"fps":25,"layers":[
        {"type":1,"uuid":"l1","source":"kA","range":[0,0,10]},
        {"type":1,"uuid":"l2","source":"kWrap","range":[0,0,10]},
        {"type":1,"uuid":"l3","source":"kE","range":[0,0,10]}]},
    {"name":"twice","size":[64,64],"duration":10,"fps":25,"layers":[
        {"type":1,"uuid":"first","source":"kA","range":[0,0,10]},
        {"type":1,"uuid":"second","source":"kA2","range":[0,0,10]}]}],
  "entrance":{"name":"in","size":[64,64],"duration":10,"fps":25,"layers":[
        {"type":1,"uuid":"e","source":"kA","range":[0,0,10]}]},
  "exit":{"name":"out","size":[64,64],"duration":10,"fps":25},
  "offsets":{"in":{"time":-4,"style":1}},
  "assets":[{"key":"pimg","type":1,"name":"p.png","size":[32,32]},
            {"key":"shared","type":1,"name":"p.png","size":[32,32]},
            {"key":"solid","type":4,"name":"#FF00FF00","size":[64,64]},
            {"key":"kA","type":3,"name":"shareA"},{"key":"kA2","type":3,"name":"shareA"},
            {"key":"kB","type":3,"name":"shareB"},{"key":"kE","type":3,"name":"empty"},
            {"key":"kWrap","type":3,"name":"wrap"}]})";

// gtest builds a fresh fixture for each test, so a file placed in one test can't show up in
// another. Members are destroyed in reverse order, so player goes first, while the folder that
// holds its files still exists.
class DynamicSourceCompTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This is the picture that the assets pimg and shared name. It is written before the
        // template is loaded, so it is there whenever a source opens it.
        placeholder = folder.image("assets/p.png", 32, 32, [](int, int) { return Rgba8(0, 255, 0, 255); });
        wide = folder.wide();
        tall = folder.tall();
        // The empty list stands for no user files: the source compositions start unfilled and the
        // tests place files themselves.
        player = std::make_unique<RenderContext>(folder.load({}), false, 0u, -1);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use player
        // unchecked.
        ASSERT_TRUE(player->isTemplateLoaded());
    }
    // Tests use the plain names of kBlocks; folder.name() turns them into the names the loaded
    // template is searched by.
    DynamicSourceComp* source(const std::string& plain) { return player->dynamicSourceComp(folder.name(plain)); }
    // comp() hands back a general composition. The cast gives null for a wrong kind, so a null
    // check in a test covers both presence and kind.
    DynamicSegmentComp* segment(const std::string& plain) {
        return dynamic_cast<DynamicSegmentComp*>(player->comp(folder.name(plain)));
    }
    // Fills in the path alone; the other fields keep their defaults.
    static JwReplaceableAssetInfo file(const std::string& path) {
        JwReplaceableAssetInfo info;
        info.path = path;
        return info;
    }

    DynamicFolder folder{kBlocks};
    std::string placeholder, wide, tall;
    std::unique_ptr<RenderContext> player;
};

} // namespace

// Layer "ph" carries the _source_img_ key, so its media is swapped in place and its authored look
// has to survive.
TEST_F(DynamicSourceCompTest, PlaceholderOnlyChangesItsMedia) {
    DynamicSourceComp* mark = source("mark");
    ASSERT_NE(mark, nullptr);
    // The blurred fill is in force, so the single layer counted further down shows that this kind
    // of placeholder ignores it.
    EXPECT_EQ(mark->fillType(), kFillContainBlurred);
    RenderAVLayer* layer = mark->setNewSourceFile(file(wide), TimeUnit());
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->layerID(), "ph");
    EXPECT_EQ(layer->layerSource()->mainFile(), wide);
    // 128 is the width of the wide picture. The asset declared 32, so the source must take its
    // size from the new file.
    EXPECT_EQ(layer->layerSource()->width(false), 128);
    EXPECT_EQ(mark->sourceFile(), wide);
    // The authored transform stays and no blurred copy comes, though "expand" is 1.
    EXPECT_FLOAT_EQ(layer->getScale(0).x, 0.25f);
    // Anchor 1 and position 4 come from "a" and "p" in kBlocks. A fill would have centred the
    // layer instead, with the anchor at 128 / 2 = 64.
    EXPECT_FLOAT_EQ(layer->getAnchor(0).x, 1.0f);
    EXPECT_FLOAT_EQ(layer->getPosition(0).y, 4.0f);
    EXPECT_EQ(mark->layers().size(), 1u);
    EXPECT_EQ(mark->getReplaceableLayer(), layer);
    EXPECT_FALSE(mark->isAnimated());
}

// Here "ph" names no asset, so there is no source to redirect and setNewSourceFile() has to give
// the layer a new one.
TEST_F(DynamicSourceCompTest, PlaceholderWithoutSourceGetsAFileSource) {
    DynamicSourceComp* nosrc = source("nosrc");
    ASSERT_NE(nosrc, nullptr);
    RenderAVLayer* layer = nosrc->setNewSourceFile(file(tall), TimeUnit());
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(layer->layerSource(), nullptr);
    EXPECT_EQ(layer->layerSource()->sourceType(), kAVSourceTypeFile);
    EXPECT_EQ(layer->layerSource()->mainFile(), tall);
}

// Layer "n" has the _source_img_ key but type 1024, so it can't take a file. The choice falls on
// "d" by its _dynamic_img_ key, ahead of the plain AV layer "first" that stands before it.
TEST_F(DynamicSourceCompTest, NonAVPlaceholderIsPassedOver) {
    DynamicSourceComp* nonav = source("nonav");
    ASSERT_NE(nonav, nullptr);
    EXPECT_EQ(nonav->getReplaceableLayer(), nonav->layer("d"));
    RenderAVLayer* layer = nonav->setNewSourceFile(file(wide), TimeUnit());
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->layerID(), "d");
    EXPECT_EQ(layer->layerSource()->mainFile(), wide);
    // Contained (0.5) over a covering copy that shares the file.
    EXPECT_FLOAT_EQ(layer->getScale(0).x, 0.5f);
    // The fill centres the picture: the anchor is half the file's width, 128 / 2 = 64, and the
    // position half the composition's, 64 / 2 = 32. The contain scale is 64 / 128 = 0.5.
    EXPECT_FLOAT_EQ(layer->getAnchor(0).x, 64.0f);
    EXPECT_FLOAT_EQ(layer->getPosition(0).x, 32.0f);
    // Three authored layers plus the backing copy, which sits at the front of the list.
    ASSERT_EQ(nonav->layers().size(), 4u);
    auto* back = static_cast<RenderAVLayer*>(nonav->layers().front());
    EXPECT_EQ(back->layerSource(), layer->layerSource());
    // The copy covers the frame: max(64 / 128, 64 / 64) = 1.
    EXPECT_FLOAT_EQ(back->getScale(0).x, 1.0f);

    // A second file replaces the copy instead of stacking another.
    layer = nonav->setNewSourceFile(file(tall), TimeUnit());
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(nonav->layers().size(), 4u);
    // The copy has to follow the layer to the new source, or the old picture would stay visible
    // around the new one.
    EXPECT_EQ(static_cast<RenderAVLayer*>(nonav->layers().front())->layerSource(), layer->layerSource());
    EXPECT_EQ(layer->layerSource()->mainFile(), tall);
}

// Without any layer to fill, setNewSourceFile() adds a content layer that spans the whole
// composition.
TEST_F(DynamicSourceCompTest, EmptyCompositionGetsASpanningLayer) {
    DynamicSourceComp* empty = source("empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getReplaceableLayer(), nullptr);
    // The fill type is set before the file is placed, and the scale checked below follows from it.
    empty->setFillType(kFillCover);
    RenderAVLayer* layer = empty->setNewSourceFile(file(wide), TimeUnit());
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(empty->layerGroup(layer->layerID()), kLayerGroupContent);
    EXPECT_EQ(layer->layerStartTime().frame(), 0);
    // A default TimeUnit gives a start of frame 0 at the composition's own 25 fps; the length is
    // its full 12 frames.
    EXPECT_DOUBLE_EQ(layer->layerStartTime().fps(), 25.0);
    EXPECT_EQ(layer->layerDuration().convertFrameByFps(25.0), 12);
    EXPECT_FLOAT_EQ(layer->getScale(0).x, 1.0f); // cover: max(0.5, 1)
    // The added layer counts as the replaceable one from now on, where the same call gave null
    // before.
    EXPECT_EQ(empty->getReplaceableLayer(), layer);
}

TEST_F(DynamicSourceCompTest, StartTimeOtherThanTheDefaultIsKept) {
    DynamicSourceComp* empty = source("empty");
    // Frame 0 at another rate is not the default: still frame 0.
    RenderAVLayer* layer = empty->setNewSourceFile(file(wide), TimeUnit(0LL, 30.0));
    ASSERT_NE(layer, nullptr);
    EXPECT_DOUBLE_EQ(layer->layerStartTime().seconds(), 0.0);
    // Frame 5 at 25 fps is 5 / 25 = 0.2 s.
    layer = empty->setNewSourceFile(file(wide), TimeUnit(5LL, 25.0));
    EXPECT_DOUBLE_EQ(layer->layerStartTime().seconds(), 0.2);
}

// A file that can't be opened gives null and leaves the layers as they were, yet the composition
// still remembers the requested path.
TEST_F(DynamicSourceCompTest, MissingMediaGivesNull) {
    DynamicSourceComp* nonav = source("nonav");
    const float scaleBefore = static_cast<RenderAVLayer*>(nonav->layer("d"))->getScale(0).x;
    EXPECT_EQ(nonav->setNewSourceFile(file(folder.dir.file("missing.png")), TimeUnit()), nullptr);
    EXPECT_EQ(nonav->sourceFile(), folder.dir.file("missing.png"));
    EXPECT_FLOAT_EQ(static_cast<RenderAVLayer*>(nonav->layer("d"))->getScale(0).x, scaleBefore);
    // Still the three authored layers: no backing copy was added for the failed file.
    EXPECT_EQ(nonav->layers().size(), 3u);
}

// Both compositions show the asset "shared". If the file were changed inside that common source,
// the second call would put the tall picture into shareA as well.
TEST_F(DynamicSourceCompTest, SharedFileSourceIsNotChangedUnderAnotherSlot) {
    DynamicSourceComp* a = source("shareA");
    DynamicSourceComp* b = source("shareB");
    RenderAVLayer* inA = a->setNewSourceFile(file(wide), TimeUnit());
    RenderAVLayer* inB = b->setNewSourceFile(file(tall), TimeUnit());
    ASSERT_NE(inA, nullptr);
    ASSERT_NE(inB, nullptr);
    EXPECT_NE(inA->layerSource(), inB->layerSource());
    EXPECT_EQ(inA->layerSource()->mainFile(), wide);
    EXPECT_EQ(inB->layerSource()->mainFile(), tall);
}

// Segment "three" reaches shareA through kA, shareB through kWrap and the layer in "wrap", and
// "empty" through kE, which makes 3. In "twice", kA and kA2 both lead to shareA, which counts
// once.
TEST_F(DynamicSourceCompTest, SegmentFindsItsSourcesOncePerComposition) {
    DynamicSegmentComp* three = segment("three");
    DynamicSegmentComp* twice = segment("twice");
    ASSERT_NE(three, nullptr);
    ASSERT_NE(twice, nullptr);
    three->loadSourceComps();
    twice->loadSourceComps();
    // Through "wrap" the second source composition is found too.
    ASSERT_EQ(three->replaceableSourceCount(), 3u);
    EXPECT_EQ(three->getSources()[1], source("shareB"));
    ASSERT_EQ(twice->replaceableSourceCount(), 1u);

    std::vector<RenderAVLayer*> layers;
    // Two files for three slots: nothing is placed, and the result holds one null per file given.
    three->setReplaceableFiles({file(wide), file(tall)}, &layers);
    EXPECT_EQ(layers, std::vector<RenderAVLayer*>(2, nullptr));
    EXPECT_EQ(three->getSourceForFile(wide), nullptr);

    // Four files for three slots: the first three are placed in order and the surplus one gets
    // null.
    three->setReplaceableFiles({file(wide), file(tall), file(placeholder), file(wide)}, &layers);
    ASSERT_EQ(layers.size(), 4u);
    EXPECT_EQ(layers[0], three->layer("l1"));
    EXPECT_NE(layers[2], nullptr);
    EXPECT_EQ(layers[3], nullptr);
    EXPECT_EQ(three->getSourceForFile(tall), source("shareB"));
    EXPECT_EQ(three->getLayerForFile(wide), three->layer("l1"));
    EXPECT_EQ(three->getSourceForFile(""), nullptr);
    std::vector<DynamicSourceComp*> found;
    // The wide file was passed twice, but its second entry had no slot, so one composition
    // matches.
    three->getSourcesForFile(wide, found);
    EXPECT_EQ(found.size(), 1u);
    // Every layer showing the source of the matching slot: l1 here, "first"
    // of "twice" and the entrance's layer, which use the same source.
    std::vector<RenderAVLayer*> users;
    three->getLayerForFile(wide, users);
    // Layer "second" isn't among them: it shows the same composition through kA2, which is a
    // different source.
    EXPECT_EQ(users.size(), 3u);

    // One slot shown by two layers reports the first of them.
    twice->setReplaceableFiles({file(tall)}, &layers);
    EXPECT_EQ(layers, std::vector<RenderAVLayer*>{static_cast<RenderAVLayer*>(twice->layer("first"))});
}

TEST_F(DynamicSourceCompTest, CopiesKeepTheirKind) {
    DynamicSourceComp* mark = source("mark");
    // A file is placed before copying, so the copies' bare sourceFile() shows that a copy starts
    // unfilled.
    mark->setNewSourceFile(file(wide), TimeUnit());
    std::map<std::string, std::string> keys;
    // Both copies are made before the loop body first runs, since the list is built first. The
    // second one goes through the key map.
    for (const std::string& name :
         {player->duplicateComp(mark->name()), player->duplicateCompWithReusedSource(mark->name(), keys)}) {
        auto* copy = dynamic_cast<DynamicSourceComp*>(player->comp(name));
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, mark);
        EXPECT_EQ(copy->sourceFile(), "");
        EXPECT_EQ(copy->fillType(), kFillContainBlurred);
        EXPECT_EQ(copy->dynamicElement(), kDynamicElementSource);
    }

    DynamicSegmentComp* three = segment("three");
    three->loadSourceComps();
    // Cleared so that the segment's copy starts from an empty map rather than with entries left
    // from "mark".
    keys.clear();
    auto* copy = dynamic_cast<DynamicSegmentComp*>(player->comp(player->duplicateCompWithReusedSource(three, keys)));
    ASSERT_NE(copy, nullptr);
    // The copy already knows its sources; loadSourceComps() was called on the original alone.
    ASSERT_EQ(copy->replaceableSourceCount(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // Each source composition was copied along with the segment, so filling the copy can't
        // alter the original.
        EXPECT_NE(copy->getSources()[i], three->getSources()[i]) << i;
        EXPECT_NE(dynamic_cast<DynamicSourceComp*>(copy->getSources()[i]), nullptr);
    }

    DynamicEntranceComp* entrance = player->entranceComp();
    ASSERT_NE(entrance, nullptr);
    EXPECT_EQ(entrance->dynamicElement(), kDynamicElementEntrance);
    EXPECT_TRUE(entrance->isDynamic());
    // The -4 comes from the "in" entry of "offsets", as does the style 1 that the copies report as
    // kDynamicStyleBeneath.
    EXPECT_EQ(entrance->entranceDuration(), -4);
    for (const std::string& name : {player->duplicateComp(entrance->name()),
                                    player->duplicateCompWithReusedSource(entrance->name(), keys)}) {
        auto* entranceCopy = dynamic_cast<DynamicEntranceComp*>(player->comp(name));
        ASSERT_NE(entranceCopy, nullptr);
        EXPECT_EQ(entranceCopy->dynamicElement(), kDynamicElementEntrance);
        EXPECT_EQ(entranceCopy->entranceDuration(), -4);
        EXPECT_EQ(entranceCopy->getDynamicStyle(), kDynamicStyleBeneath);
        EXPECT_EQ(entranceCopy->replaceableSourceCount(), 1u);
    }
    auto* exitCopy = dynamic_cast<DynamicExitComp*>(player->comp(player->duplicateComp(player->exitComp()->name())));
    ASSERT_NE(exitCopy, nullptr);
    EXPECT_EQ(exitCopy->dynamicElement(), kDynamicElementExit);
}

TEST_F(DynamicSourceCompTest, ManagerCreatesSourceCompositions) {
    // The arguments are width, height, length in frames, fill type and name: 5 comes back as
    // kFillHeight. The frame rate isn't passed and is the template's 25.
    const std::string name = player->createDynamicSourceComp(32, 16, 8, 5, "made");
    auto* made = dynamic_cast<DynamicSourceComp*>(player->comp(name));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->width(false), 32);
    EXPECT_EQ(made->height(false), 16);
    EXPECT_EQ(made->durationFrame(), 8u);
    EXPECT_EQ(made->fillType(), kFillHeight);
    EXPECT_DOUBLE_EQ(made->frameRate(), 25.0);
    EXPECT_EQ(player->createDynamicSourceComp(32, 16, 8, 0, "made"), ""); // taken

    // A length given as time is converted to the template's rate: 2 s give 2 x 25 = 50 frames, not
    // the 100 they would be at 50 fps.
    const std::string timed = player->createDynamicSourceComp(32, 16, TimeUnit(2.0, 50.0), 0, "timed");
    ASSERT_NE(player->comp(timed), nullptr);
    EXPECT_EQ(player->comp(timed)->durationFrame(), 50u); // 2 s at 25 fps

    // With a frame rate of 0 the manager refuses to create a composition.
    Config broken(64, 64, 0.0, 10, "m", kTemplateTypeNormal);
    RenderManager invalid(&broken, false, 0u, -1);
    EXPECT_EQ(invalid.createDynamicSourceComp(8, 8, 8, 0, "x"), "");
}
