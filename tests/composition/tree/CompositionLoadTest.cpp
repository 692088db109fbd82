/*
 * Builds small composition templates from inline JSON, loads them and checks which compositions,
 * layers, effects and camera values come out. The usual path is that withVersion wraps layer text
 * into a full template, a TemplateFolder loads it together with extra data files, and the test
 * queries its manager, which is itself the main composition. One test writes the configuration to
 * a temporary folder and starts a RenderContext on it instead. Malformed, truncated and far too
 * deeply nested input is mixed with good input, so the checks also show that one bad element
 * leaves its neighbours loaded. The camera tests share a fixture and call prepareForFrame before
 * they read values that depend on the frame or on a new composition size.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>

#include "composition/CompositionTestSupport.h"
#include "composition/TestEffects.h"
#include "composition/layers/RenderAdjustmentLayer.h"
#include "composition/layers/RenderCameraLayer.h"
#include "composition/tree/RenderContext.h"
#include "composition/layers/RenderNullLayer.h"
#include "composition/animation/TimeRemapper.h"
#include "support/LogCapture.h"

using namespace Orvane::Core;
using Orvane::Test::TemplateFolder;

namespace {

// The arguments are pasted into the JSON as they stand. mainLayers lands inside the brackets of
// the "layers" array, so it is a bare comma-separated list. extraComps follows the closing brace
// of the main composition, so it has to begin with a comma when it is not empty. fps is written
// without quotes and therefore reads as a number.
std::string withVersion(const std::string& version, const std::string& mainLayers, const std::string& extraComps = "",
                        const std::string& fps = "25") {
    return R"({"type":1,"version":")" + version + R"(","fps":)" + fps +
           R"(,"main":"main","comps":[{"name":"main","size":[1920,1080],"duration":100,"layers":[)" + mainLayers +
           "]}" + extraComps + "]}";
}

// A data file nested far deeper than any template needs; a recursive
// parser would run out of stack on it.
std::string deeplyNested(const std::string& before, const std::string& after) {
    // 2^20 is 1,048,576 opening brackets and as many closing ones, about 2 MB of text. The
    // brackets balance, so with a fitting before and after the document is well formed and depth
    // is the sole reason to refuse it.
    const size_t depth = size_t(1) << 20;
    return before + std::string(depth, '[') + std::string(depth, ']') + after;
}

TEST(CompositionLoad, RegistersPrecompositionsOnly) {
    // The first three extra entries are malformed in different ways: not an object, a name that is
    // no string, and no name at all. They stand ahead of the good ones, so a loader that stopped
    // at the first bad entry would miss pre1 and pre2.
    TemplateFolder t(withVersion("1.4.0", "",
                                 R"(,"garbage",{"name":5},{"size":[1,1]},
                                    {"name":"pre1","fps":29.97,"duration":30,"size":[10,10]},
                                    {"name":"pre2","size":[20,20],"duration":50})"));
    RenderComp* pre1 = t.comp("pre1");
    RenderComp* pre2 = t.comp("pre2");
    ASSERT_NE(pre1, nullptr);
    ASSERT_NE(pre2, nullptr);
    EXPECT_EQ(t.manager->comp(t.config->mainCompName()), nullptr); // the manager is the main comp
    EXPECT_FALSE(pre1->isMainComp());
    EXPECT_TRUE(t.manager->isMainComp());
    EXPECT_DOUBLE_EQ(pre1->frameRate(), 29.97);
    EXPECT_DOUBLE_EQ(pre2->frameRate(), 25.0); // none of its own: the main rate
    // The template gives durations in frames while duration() answers in seconds: 50 frames at the
    // inherited 25 per second make 2.0.
    EXPECT_DOUBLE_EQ(pre2->duration(), 2.0);
    EXPECT_EQ(pre2->width(false), 20);
    EXPECT_EQ(pre2->parentComp(), t.manager.get());
    EXPECT_EQ(pre2->manager(), t.manager.get());
}

// The template player's loader: malformed "comps" entries are skipped, later
// ones load, and a second composition of a taken name is dropped, not leaked.
class CountingContext : public RenderContext {
public:
    using RenderContext::RenderContext;
    // The size is read while the lock is held, and the guard releases it only after the return
    // value has been formed.
    size_t compCount() {
        std::lock_guard<std::mutex> lock(mCompsMutex);
        return mComps.size();
    }
};

TEST(CompositionLoad, TheLoaderRegistersExactlyThePrecompositions) {
    Orvane::Test::ScopedTempDir dir("orvane-load");
    ASSERT_TRUE(Orvane::Test::writeFileText(
        dir.file("config.json"),
        withVersion("1.4.0", R"({"type":1,"uuid":"m"})",
                    R"(,"garbage",{"name":5},{"size":[1,1]},{"name":"pre1","size":[10,10],"duration":30},
                       {"name":"pre2","size":[20,20],"duration":50},{"name":"pre1","size":[30,30]})")));
    // The folder, the configuration and the context are declared in this order so that they are
    // destroyed in reverse: the context holds a pointer to the configuration and must go first.
    // The file has to be written before this line.
    Config config(dir.path());
    // Capturing starts before the context is constructed, because the warning about the duplicate
    // name is logged during construction.
    testing::internal::CaptureStderr();
    CountingContext context(&config, false, 0u, -1);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(context.isValid());
    // Six extra entries, less three malformed ones and one repeated name, leave two. The main
    // composition is not counted.
    EXPECT_EQ(context.compCount(), 2u);
    // Compositions are looked up here by the configuration's prefix followed by the template name,
    // not by the bare name.
    ASSERT_NE(context.comp(config.prefix() + "pre2"), nullptr);
    ASSERT_NE(context.comp(config.prefix() + "pre1"), nullptr);
    EXPECT_EQ(context.comp(config.prefix() + "pre1")->width(false), 10); // the first stays
    EXPECT_NE(log.find("is taken"), std::string::npos);
    EXPECT_NE(context.layer("m"), nullptr);
}

// Ten elements go in and six layers come out. Dropped are a string, an object without a type, one
// whose type is the string "1", and one with the unknown type 8. The rest keep their template
// order.
TEST(CompositionLoad, LayerElementsAreCheckedOneByOne) {
    TemplateFolder t(withVersion("1.4.0", R"("x",{"uuid":"no_type"},{"type":"1","uuid":"str"},
        {"type":8,"uuid":"unknown"},{"type":1,"uuid":"av"},{"type":1028,"uuid":"nullcam"},
        {"type":512,"uuid":"adj"},{"type":4,"uuid":"cam"},{"type":65537,"uuid":"av3d"},
        {"type":1024,"uuid":"null"})"));
    std::vector<std::string> ids;
    for (RenderLayer* layer : t.manager->layers()) {
        ids.push_back(layer->layerID());
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"av", "nullcam", "adj", "cam", "av3d", "null"}));
    // 1028 is 1024 + 4, so the element carries both the null and the camera bit. The null bit
    // decides which class is created.
    EXPECT_NE(dynamic_cast<RenderNullLayer*>(t.manager->layer("nullcam")), nullptr);
    // A cast of a null pointer would also give null here, so this check has meaning only together
    // with the one above, which proves the layer exists.
    EXPECT_EQ(dynamic_cast<RenderCameraLayer*>(t.manager->layer("nullcam")), nullptr);
    EXPECT_NE(dynamic_cast<RenderAdjustmentLayer*>(t.manager->layer("adj")), nullptr);
    EXPECT_NE(dynamic_cast<RenderCameraLayer*>(t.manager->layer("cam")), nullptr);
    // The stored type word can hold more bits than the template gave: 65537 stays 0x10001, but 512
    // (0x200) becomes 0x201 and 4 becomes 0x404.
    EXPECT_EQ(t.manager->layer("av3d")->layerType(), 0x10001);
    EXPECT_EQ(t.manager->layer("adj")->layerType(), 0x201);
    EXPECT_EQ(t.manager->layer("cam")->layerType(), 0x404);
    EXPECT_FALSE(t.manager->layer("null")->layerHasContent());
    // Two of the layers have the camera bit in their template type, yet only one is listed as a
    // camera.
    ASSERT_EQ(t.manager->cameras().size(), 1u);
    EXPECT_EQ(t.manager->groupRange(kLayerGroupContent), (std::vector<int>{0, 6}));
}

TEST(CompositionLoad, OldTemplatesResetCameraScale) {
    const std::string layers = R"({"type":4,"uuid":"cam","transform":{"s":[2,2,2]}},
        {"type":1028,"uuid":"nullcam","transform":{"s":[3,3,3]}},
        {"type":1,"uuid":"av","transform":{"s":[2,2,2]}})";
    // 1.3.9 and 1.4.0 sit on either side of the change. Below it both layers with the camera bit
    // fall back to scale 1, while the plain layer keeps its 2 in every version.
    struct Case {
        const char* version;
        float camScale, nullCamScale;
    } cases[] = {{"1.3.9", 1.0f, 1.0f}, {"1.4.0", 2.0f, 3.0f}, {"2.0.0", 2.0f, 3.0f}};
    for (const Case& c : cases) {
        TemplateFolder t(withVersion(c.version, layers));
        SCOPED_TRACE(c.version);
        EXPECT_FLOAT_EQ(t.manager->layer("cam")->getScale(0).x, c.camScale);
        EXPECT_FLOAT_EQ(t.manager->layer("nullcam")->getScale(0).y, c.nullCamScale);
        EXPECT_FLOAT_EQ(t.manager->layer("av")->getScale(0).z, 2.0f);
    }
}

TEST(CompositionLoad, LayerKeys) {
    // Effects are matched by name while the template loads, so the test effects have to be
    // registered before the folder is built.
    Orvane::Test::registerTestEffects();
    TemplateFolder t(withVersion("1.4.0", R"(
        {"type":1,"uuid":"a","ui_key":"img","ui_extra":"x","range":[10,50],"enabled":false,"resample":2,
         "local":[1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0],
         "anchor_offset":[4,5],"transform":{"a":[10,10,0]},
         "effects":[{"name":"NoSuchEffect"},{"type":1},{"name":"OrvaneTest_Grow"},{"name":"OrvaneTest_Invalid"}]},
        {"type":1,"uuid":"b","range":[10,12,50],"remap":"remap.json",
         "local":[1,0,0,0, 0,1,0,0, 0,0,1,0, 7,8,0,1]},
        {"type":1,"uuid":"c","remap":"broken.json","range":[0,10,20,30,40],"parent":"a"},
        {"type":1,"uuid":"d","remap":"deep.json","range":[0,10,20]},
        {"type":1})"),
                     {{"remap.json", R"({"index":12,"value":[3.0,3.5,4.0]})"},
                      {"broken.json", R"({"index":12,"val)"},
                      {"deep.json", deeplyNested(R"({"index":0,"value":)", "}")}});
    RenderLayer* a = t.manager->layer("a");
    RenderLayer* b = t.manager->layer("b");
    RenderLayer* c = t.manager->layer("c");
    // A fatal check, since the pointers are dereferenced from here on.
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->uiKey(), "img");
    EXPECT_EQ(a->extraData(), "x");
    EXPECT_EQ(b->uiKey(), "");
    EXPECT_FALSE(a->enabled());
    EXPECT_EQ(a->resampleMode(), kLayerResampleBicubicTriangular);
    // With two range values the first serves as both start and in point: [10,50] gives start 10,
    // in 10, duration 50. With three, as in layer b, [10,12,50] gives start 10, in 12, duration
    // 50.
    EXPECT_EQ(a->layerStartTime().frame(), 10);
    EXPECT_EQ(a->layerInPoint().frame(), 10);
    EXPECT_EQ(a->layerDuration().frame(), 50);
    EXPECT_EQ(a->layerDuration().fps(), 25.0);
    EXPECT_EQ(b->layerInPoint().frame(), 12);
    EXPECT_EQ(c->layerStartTime().frame(), 0); // five values: start, in, duration
    EXPECT_EQ(c->layerInPoint().frame(), 10);
    EXPECT_EQ(c->linkedLayerID(), "a");

    // Anchor offset (4, 5, 0) taken off the anchor.
    const Vec3 anchor = a->getAnchor(0);
    EXPECT_FLOAT_EQ(anchor.x, 6.0f);
    EXPECT_FLOAT_EQ(anchor.y, 5.0f);
    // 15 numbers: ignored; 16: a translation in column order.
    EXPECT_TRUE(a->getLayerLocalAETransform() == Mat4());
    EXPECT_FLOAT_EQ(b->getLayerLocalAETransform().m[12], 7.0f);
    EXPECT_FLOAT_EQ(b->getLayerLocalAETransform().m[13], 8.0f);

    // Unknown names and elements without a name are skipped, the rest load in order.
    ASSERT_EQ(a->numEffects(), 2u);
    EXPECT_EQ(a->getEffectByIndex(0)->matchName(), "OrvaneTest_Grow");
    EXPECT_EQ(a->getEffectByIndex(1)->matchName(), "OrvaneTest_Invalid");
    // An effect that loads but is not valid still occupies its index; only the valid count leaves
    // it out.
    EXPECT_EQ(a->numValidEffects(), 1u);
    EXPECT_EQ(a->getEffectByName("NoSuchEffect"), nullptr);

    // Remap data file mapped onto the layer (in point frame 12 = its index).
    ASSERT_NE(b->getTimeRemapper(), nullptr);
    EXPECT_EQ(b->getTimeRemapper()->getTable().size(), 3u);
    // The table's first entry belongs to frame 12, so frame 13 takes the second one, 3.5. The
    // table values are source times in seconds.
    EXPECT_NEAR(b->parentTimeToSourceTime(TimeUnit(static_cast<long long>(13), 25.0)).seconds(), 3.5, 1e-6);
    EXPECT_EQ(c->getTimeRemapper(), nullptr); // truncated file: no remapping
    ASSERT_NE(t.manager->layer("d"), nullptr);
    EXPECT_EQ(t.manager->layer("d")->getTimeRemapper(), nullptr); // nested too deeply: refused

    // Layers without "uuid" in the template got one from the configuration;
    // a layer made in code gets "add_new_layer_<n>", n growing.
    RenderNullLayer first(t.manager.get());
    RenderNullLayer second(t.manager.get());
    const std::string prefix = "add_new_layer_";
    // Fatal, because the next line cuts off the prefix and parses what remains as a number.
    ASSERT_EQ(first.layerID().compare(0, prefix.size(), prefix), 0);
    // Compared as numbers, since as text "10" would sort before "9".
    EXPECT_LT(std::stoll(first.layerID().substr(prefix.size())), std::stoll(second.layerID().substr(prefix.size())));
}

// A value of a kind a known layer key does not take is not read, so it is
// named once with the layer: an inline array of per-frame transforms, say,
// would otherwise leave the layer untransformed without a word.
TEST(CompositionLoad, AValueOfAWrongKindIsNamedOnce) {
    const std::string prefix = "RenderLayer: layer L: ";
    const struct {
        std::string member;
        std::string warning; // after the prefix; empty: none
    } cases[] = {
        {R"("transform":[{"p":[5,5]},{"p":[6,6]}])",
         R"("transform" is an array, not an object, or the name of a file under datas/; ignored)"},
        {R"("transform":{"p":[5,5]})", ""},
        {R"("transform":"moves.json")", ""},
        {R"("range":"0,10")", R"("range" is a string, not an array of frames; ignored)"},
        {R"("enabled":1)", R"("enabled" is a number, not true or false; ignored)"},
        {R"("blend":2.5)", R"("blend" is a number, not an integer, 0 to 28; ignored)"},
        {R"("blend":3.0)", ""},
        {R"("matte":"alpha")", R"("matte" is a string, not an integer, 0 to 4; ignored)"},
        {R"("mask":5)", R"("mask" is a number, not an array of per-frame shapes, or the name of a file under )"
                        R"(datas/; ignored)"},
        {R"("parent":true)", R"("parent" is a boolean, not a layer's uuid; ignored)"},
        {R"("source":null)", R"("source" is null, not an asset's key; ignored)"},
        {R"("effects":{"name":"x"})", R"("effects" is an object, not an array of effect objects; ignored)"},
        {R"("remap":[1])", R"("remap" is an array, not the name of a file under datas/, or a number; ignored)"},
        {R"("remap":2)", ""},
        {R"("stretch":"2")", R"("stretch" is a string, not a number; ignored)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        // Capturing has to begin before the template is loaded, as the warnings are written during
        // the load.
        Orvane::Test::LogCapture log;
        // The member text is spliced into the layer object after its uuid. moves.json is supplied
        // in every case, though only the transform given by file name refers to it.
        TemplateFolder t(withVersion("2.0.0", R"({"type":1,"uuid":"L",)" + c.member + "}"),
                         {{"moves.json", R"([{"p":[1,1]},{"p":[2,2]}])"}});
        RenderLayer* layer = t.manager->layer("L");
        const std::string text = log.stop();
        ASSERT_NE(layer, nullptr);
        const size_t at = text.find(prefix);
        if (c.warning.empty()) {
            EXPECT_EQ(at, std::string::npos) << text;
            continue;
        }
        EXPECT_EQ(text.find(prefix + c.warning), at) << text;
        EXPECT_EQ(text.find(prefix, at + 1), std::string::npos) << "one line: " << text;
    }
}

// UI key lookups: exact and prefix matches, in this composition or down
// through the compositions its layers show.
TEST(CompositionLoad, UIKeyQueries) {
    // Near misses are part of the data: "im" is shorter than the searched "img", and "image"
    // shares only its first two letters, so neither may turn up in a prefix search.
    TemplateFolder t(withVersion("1.4.0", R"({"type":1,"uuid":"a","ui_key":"img"},{"type":1,"uuid":"b","ui_key":"img_1"},
        {"type":1,"uuid":"c","ui_key":"im"},{"type":1,"uuid":"d","ui_key":"image"},{"type":1,"uuid":"holder"},
        {"type":1024,"uuid":"e","ui_key":"img"})",
                                 R"(,{"name":"pre","size":[10,10],"duration":5,
                                     "layers":[{"type":1,"uuid":"n","ui_key":"img"}]})"));
    RenderComp* main = t.manager.get();
    RenderComp* pre = t.comp("pre");
    ASSERT_NE(pre, nullptr);
    // Makes the holder layer show the nested composition. Without this link the dig queries would
    // have no way down to layer n.
    static_cast<RenderAVLayer*>(main->layer("holder"))->setSourceID(t.manager->createCompSource(pre, "k", ""), true);
    // Turns layers into their uuids, so that a failed comparison prints readable names instead of
    // addresses.
    auto ids = [](const std::vector<RenderLayer*>& layers) {
        std::vector<std::string> out;
        for (RenderLayer* layer : layers) {
            out.push_back(layer->layerID());
        }
        return out;
    };

    // Layers a and e both have this key; the first in layer order is returned.
    EXPECT_EQ(main->getLayerByUIKey("img"), main->layer("a"));
    EXPECT_EQ(main->getLayerByUIKey(""), nullptr);
    EXPECT_EQ(main->getLayerByUIKey("nothing"), nullptr);
    std::vector<RenderLayer*> found;
    main->getLayersWithUIKeyStartWith("img", found);
    EXPECT_EQ(ids(found), (std::vector<std::string>{"a", "b", "e"}));
    found.clear();
    main->digLayersByUIKey("img", found);
    // Layer n appears where its holder stands, between a and e, so the search goes down into a
    // composition as it reaches the layer showing it.
    EXPECT_EQ(ids(found), (std::vector<std::string>{"a", "n", "e"}));
    found.clear();
    main->digLayersWithUIKeyStartWith("img", found);
    EXPECT_EQ(ids(found), (std::vector<std::string>{"a", "b", "n", "e"}));
    found.clear();
    main->getLayersWithUIKeyStartWith("", found);
    main->digLayersByUIKey("", found);
    EXPECT_TRUE(found.empty());

    pre->setUIKey("slot");
    std::vector<RenderComp*> comps;
    t.manager->getCompForUIKey("slot", comps);
    EXPECT_EQ(comps, (std::vector<RenderComp*>{pre}));
    // An empty key matches nothing and leaves the vector as it was, so pre from the previous query
    // is still the single entry.
    t.manager->getCompForUIKey("", comps);
    EXPECT_EQ(comps.size(), 1u);

    // A nested composition's dirty flag reaches the compositions showing it.
    main->markContentDirty(false);
    pre->markContentDirty(false);
    // Confirms a clean starting point, so the flags seen below can only come from disabling layer
    // n.
    EXPECT_FALSE(main->isContentDirty());
    pre->layer("n")->setEnabled(false);
    EXPECT_TRUE(pre->isContentDirty());
    EXPECT_TRUE(main->isContentDirty());
}

TEST(CompositionLoad, LayerTypeWord) {
    TemplateFolder t(withVersion("1.4.0", ""));
    RenderLayer layer(t.manager.get(), kLayerTypeAV, false);
    // With true the bits are added to the existing type, 0x1 and 0x10000 giving 0x10001. With
    // false, further down, the word is replaced and the earlier bits are gone.
    layer.setLayerType(0x10000, true);
    EXPECT_EQ(layer.layerType(), 0x10001);
    EXPECT_TRUE(layer.is3D());
    layer.setLayerType(0x4, false);
    EXPECT_EQ(layer.layerType(), 0x4);
}

// GoogleTest constructs a new fixture for each test, so every test loads its own template and may
// resize or rearrange it without affecting the others.
class CameraTest : public ::testing::Test {
protected:
    CameraTest()
        : t(withVersion("1.4.0", R"({"type":4,"uuid":"cam"},{"type":4,"uuid":"focal","focal":2666.6667},
              {"type":4,"uuid":"list","focal":"focal.json"},{"type":4,"uuid":"bad","focal":"nofile.json"},
              {"type":4,"uuid":"deep","focal":"deep.json"},{"type":512,"uuid":"adj"})",
                        R"(,{"name":"small","size":[1280,720],"duration":10}, {"name":"other","size":[300,200]})"),
            {{"focal.json", "[100,200,300,400,500,600,700,800,900,1000]"}, {"deep.json", deeplyNested("[7,", "]")}}) {}

    // The cast is unchecked, so the id must be that of a camera layer; "adj" from the same
    // template would not do.
    RenderCameraLayer* camera(const char* id) { return static_cast<RenderCameraLayer*>(t.manager->layer(id)); }

    TemplateFolder t;
};

TEST_F(CameraTest, DefaultsFollowTheComposition) {
    RenderCameraLayer* cam = camera("cam");
    EXPECT_EQ(cam->getFilmWidth(), 1920);
    EXPECT_EQ(cam->getFilmHeight(), 1080);
    EXPECT_FLOAT_EQ(cam->getAspect(), 1.7777778f);
    EXPECT_FLOAT_EQ(cam->getFov(), 45.0f);
    EXPECT_FLOAT_EQ(cam->getNear(), 1.0f);
    EXPECT_FLOAT_EQ(cam->getFar(), 200000.0f);
    // Frustum of a 45 degree vertical view: cot(22.5 deg) on the y axis.
    const float cot = 1.0f / std::tan(22.5f * static_cast<float>(M_PI) / 180.0f);
    EXPECT_NEAR(cam->getProjectionMatrix().m[5], cot, 1e-4f);
    // The horizontal entry is the vertical one divided by the aspect ratio: about 2.4142 / 1.7778
    // = 1.358.
    EXPECT_NEAR(cam->getProjectionMatrix().m[0], cot / 1.7777778f, 1e-4f);

    // The copy is compared without preparing a frame for it, so the type bits and the projection
    // must come from the copy itself.
    RenderCameraLayer copy(*cam);
    EXPECT_TRUE(copy.isCamera());
    EXPECT_EQ(copy.layerType() & 0x404, 0x404);
    EXPECT_TRUE(copy.getProjectionMatrix() == cam->getProjectionMatrix());
}

TEST_F(CameraTest, FocalLengthAndFieldOfView) {
    RenderCameraLayer* cam = camera("focal");
    cam->prepareForFrame(TimeUnit(static_cast<long long>(0), 25.0));
    // The focal length is in pixels against half the film height, 1080 / 2 = 540: 2 * atan(540 /
    // 2666.6667) is about 22.9 degrees.
    const double expected = 2.0 * std::atan(540.0 / 2666.6667) * 180.0 / M_PI;
    EXPECT_NEAR(cam->getFov(), expected, 1e-3);
    EXPECT_NEAR(cam->getFov(), 22.9, 0.05);
    EXPECT_NEAR(cam->getFocalLength(), 2666.6667f, 0.05f);

    RenderCameraLayer* list = camera("list");
    ASSERT_EQ(list->focalValues().size(), 10u);
    list->prepareForFrame(TimeUnit(static_cast<long long>(25), 25.0)); // past the end: the last value
    EXPECT_NEAR(list->getFocalLength(), 1000.0f, 0.01f);
    // Stepping back to an earlier frame works as well: values are indexed by frame from zero, so
    // frame 3 takes the fourth, 400.
    list->prepareForFrame(TimeUnit(static_cast<long long>(3), 25.0));
    EXPECT_NEAR(list->getFocalLength(), 400.0f, 0.01f);

    RenderCameraLayer* bad = camera("bad");
    EXPECT_TRUE(bad->focalValues().empty());
    EXPECT_TRUE(camera("deep")->focalValues().empty()); // nested too deeply: refused
    // With no focal values to apply, preparing a frame keeps the default field of view.
    bad->prepareForFrame(TimeUnit(static_cast<long long>(3), 25.0));
    EXPECT_FLOAT_EQ(bad->getFov(), 45.0f);
}

TEST_F(CameraTest, AspectFollowsAResize) {
    RenderCameraLayer* cam = camera("cam");
    t.manager->setCompSize(1080, 1920);
    EXPECT_EQ(cam->getFilmWidth(), 1920); // until the next prepared frame
    cam->prepareForFrame(TimeUnit(static_cast<long long>(1), 25.0));
    EXPECT_EQ(cam->getFilmWidth(), 1080);
    EXPECT_EQ(cam->getFilmHeight(), 1920);
    EXPECT_FLOAT_EQ(cam->getAspect(), 0.5625f);
}

TEST_F(CameraTest, AdjustmentLayersTakeTheCompositionSize) {
    RenderLayer* adj = t.manager->layer("adj");
    EXPECT_EQ(adj->width(false), 1920);
    EXPECT_EQ(adj->height(false), 1080);
    RenderComp* small = t.comp("small");
    // Once added to another composition, the layer reports that composition's size, 1280 by 720,
    // without being reloaded.
    small->addLayer(adj, false, kLayerGroupContent);
    EXPECT_EQ(adj->width(false), 1280);
    EXPECT_EQ(adj->height(false), 720);
    auto* fresh = new RenderAdjustmentLayer(small);
    small->addLayer(fresh, false, kLayerGroupContent);
    // This layer was made in code rather than loaded from a template, so the test makes the
    // content-loaded call itself, after the layer has joined its composition.
    fresh->contentLoaded();
    EXPECT_EQ(fresh->width(false), 1280);
    // A second move is followed as well, with no further contentLoaded call: the size becomes the
    // 300 by 200 of "other".
    t.comp("other")->addLayer(fresh, false, kLayerGroupContent);
    EXPECT_EQ(fresh->width(false), 300);
    EXPECT_EQ(fresh->height(false), 200);
}

} // namespace
