// Camera templates over a 64 x 36 white player, with the synthetic capture
// backend behind the camera provider: the camera layer, templates swapped at
// the next draw, camera placeholders fitted and timed, chroma key and beauty.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "composition/layers/RenderAVLayer.h"
#include "composition/sources/AVSource.h"
#include "effects/ChromaKeyEffect.h"
#include "effects/FaceTouch.h"
#include "effects/GaussianBlurEffect.h"
#include "media/CameraSourceProvider.h"
#include "platform/SyntheticCaptureBackend.h"
#include "replace/CameraTemplateManager.h"
#include "replace/LayerColorKeySetting.h"
#include "replace/OverlayTestSupport.h"
#include "support/LogCapture.h"
#include "template/CameraTemplateData.h"

using namespace Orvane::Core;
using namespace Orvane::Test;

namespace {

// A camera template of 64 x 36 whose one layer is a blue placeholder keyed
// "cam"; `camera` is its "camera" block (none when empty).
std::string cameraTemplate(const std::string& camera, const std::string& comp = "c", int frames = 30) {
    // An empty argument leaves the whole "camera" member out instead of writing an empty object,
    // which is a separate case: the placeholder then keeps its own picture.
    const std::string block = camera.empty() ? std::string() : R"("camera":)" + camera + ",";
    return R"({"type":256,"fps":25,"main":")" + comp + R"(",)" + block + R"("comps":[
      {"name":")" + comp + R"(","size":[64,36],"duration":)" + std::to_string(frames) + R"(,"layers":[
        {"type":1,"uuid":"cam","source":"cam","range":[0,)" + std::to_string(frames) + R"(],
         "transform":{"a":[0,0],"p":[0,0]}}]}],
      "assets":[{"key":"cam","type":4,"name":"#FF0000FF","size":[64,36]}]})";
}

// The placeholder's colour, written alpha first as #FF0000FF in the template. Seeing it in a drawn
// image means that the camera did not take its place.
const Rgba8 kBlue(0, 0, 255, 255);

class CameraTemplateManagerTest : public OverlayFixture {
protected:
    // The player goes first because its manager was handed a bare pointer to the provider. It
    // belongs to the base class, so without the explicit reset it would outlive `camera`, a member
    // of this one.
    ~CameraTemplateManagerTest() override {
        player.reset();
        if (camera != nullptr) {
            camera->stop();
        }
    }

    // Looked up on every call rather than stored, since a test may call makePlayer again and get
    // another manager.
    CameraTemplateManager* cameras() { return CameraTemplateManager::of(player.get()); }

    // A running back camera of 480 x 640; its frames come when `deliver`
    // is called.
    CameraSourceProvider* makeCamera() {
        auto backend = std::make_unique<Orvane::Platform::SyntheticCaptureBackend>();
        // Read before the move; the provider owns the backend from then on.
        device = backend.get();
        // Assigning destroys the provider made before. A test that still needs the earlier one has
        // to move it out of `camera` first.
        camera = std::make_unique<CameraSourceProvider>(std::move(backend), nullptr, 25, 0, true);
        camera->start();
        return camera.get();
    }

    std::vector<RenderLayer*> groupLayers(LayerGroupType group) {
        const std::vector<RenderLayer*> all = player->layers();
        // A half-open range into the player's layer list, lowest layer first: [2, 4) stands for
        // layers 2 and 3.
        const std::vector<int> range = player->groupRange(group);
        return std::vector<RenderLayer*>(all.begin() + range[0], all.begin() + range[1]);
    }

    // Two steps, with a camera frame between them: the second shows it.
    Image drawWithCameraFrame() {
        // This draw also installs a template that is still pending, so setTemplate can be followed
        // directly by this helper.
        drawAndRead();
        player->stepForward();
        device->deliverFrame();
        player->stepForward();
        return drawAndRead();
    }

    std::vector<RenderAVLayer*> currentCameraLayers() {
        const auto all = cameras()->cameraLayers();
        // The first entry is enough for tests that install one template at a time; with none
        // installed the result is empty. The pointers belong to that template, so fetch them again
        // after a swap.
        return all.empty() ? std::vector<RenderAVLayer*>() : all.begin()->second;
    }

    std::unique_ptr<CameraSourceProvider> camera;
    // Borrowed from the provider made last, and valid only as long as that one lives.
    Orvane::Platform::SyntheticCaptureBackend* device = nullptr;
};

TEST_F(CameraTemplateManagerTest, CameraLayerCoversTheFrame) {
    makePlayer(1080, 1920);
    ASSERT_NE(cameras(), nullptr);
    CameraSourceProvider* provider = makeCamera();
    // Overrides the synthetic camera's 480 x 640 before the provider is set, so that the first fit
    // already uses a landscape picture.
    provider->getMetadata().mWidth = 1920;
    provider->getMetadata().mHeight = 1080;
    cameras()->setProvider(provider, true);
    RenderAVLayer* layer = cameras()->cameraLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(groupLayers(kLayerGroupCameraTemplate), std::vector<RenderLayer*>{layer});
    // Covering 1080 x 1920 with 1920 x 1080 takes the larger of 1080 / 1920 and 1920 / 1080, which
    // is 1.7778. The anchor is the middle of the picture and the position the middle of the
    // player, so the excess width is cropped equally on both sides.
    EXPECT_NEAR(layer->getScale(0).x, 1.7778f, 1e-4f);
    EXPECT_NEAR(layer->getScale(0).y, 1.7778f, 1e-4f);
    EXPECT_EQ(layer->getPosition(0), Vec3(540.0f, 960.0f, 0.0f));
    EXPECT_EQ(layer->getAnchor(0), Vec3(960.0f, 540.0f, 0.0f));
}

TEST_F(CameraTemplateManagerTest, WithoutProviderNothingIsAccepted) {
    makePlayer();
    int called = 0;
    LogCapture log;
    EXPECT_FALSE(cameras()->setTemplate(overlay(cameraTemplate(R"({"camera_Key":"cam"})")), [&] { ++called; }));
    EXPECT_NE(log.stop().find("no camera provider"), std::string::npos);
    // The draw shows that the refused template was not kept pending either: no layer appears and
    // the callback stays uncalled.
    drawAndRead();
    EXPECT_EQ(cameras()->templateLayer(), nullptr);
    EXPECT_EQ(called, 0);
}

TEST_F(CameraTemplateManagerTest, PlaceholdersShowTheCameraByTheirFillType) {
    // The back camera's frame: dark left half, red right half, 480 x 640.
    // Cover (0) scales by 64 / 480 and hides the white; contain (2) by
    // 36 / 640: a 27 x 36 picture centred, white beside it.
    struct Case {
        int filling;
        float scale;
        Rgba8 left;
        Rgba8 right;
    };
    // For cover, 64 / 480 makes the picture about 85 high and fills the width, so x = 4 and x = 60
    // lie inside it. For contain, the 27 wide picture spans 18.5 to 45.5, so both points fall on
    // the white player. x = 26 and x = 38 lie on either side of the middle in both cases.
    for (const Case& c : {Case{0, 64.0f / 480.0f, Rgba8(0, 0, 2, 255), kOverlayRed},
                          Case{2, 36.0f / 640.0f, kOverlayWhite, kOverlayWhite}}) {
        SCOPED_TRACE(c.filling);
        makePlayer();
        cameras()->setProvider(makeCamera(), false);
        ASSERT_TRUE(cameras()->setTemplate(
            overlay(cameraTemplate(R"({"camera_Key":"cam","filling":)" + std::to_string(c.filling) + "}")),
            nullptr));
        const Image image = drawWithCameraFrame();
        const std::vector<RenderAVLayer*> layers = currentCameraLayers();
        ASSERT_EQ(layers.size(), 1u);
        EXPECT_EQ(layers[0]->sourceID(), cameras()->cameraSourceKey());
        EXPECT_NEAR(layers[0]->getScale(0).x, c.scale, 1e-5f);
        EXPECT_TRUE(image.at(4, 18).near(c.left, 3)) << image.at(4, 18);
        EXPECT_TRUE(image.at(60, 18).near(c.right, 3)) << image.at(60, 18);
        EXPECT_TRUE(image.at(26, 18).near(Rgba8(0, 0, 2, 255), 3)) << image.at(26, 18);
        EXPECT_TRUE(image.at(38, 18).near(kOverlayRed, 3)) << image.at(38, 18);
        // The next round assigns a new provider over this one, so it is stopped while it still
        // exists.
        camera->stop();
    }
}

TEST_F(CameraTemplateManagerTest, TemplateFrameFollowsTheLoopSettings) {
    // Only the interval is changed; the loop type keeps its default of 1.
    CameraTemplateData loopType1;
    loopType1.mInterval = 10;
    // Frames 10 to 40 are played again twice, so one cycle lasts 60 + 2 * 30 = 120 frames. Frame
    // 40 jumps back to 10, frame 101 is past the repeats and gives 101 - 60 = 41, and frame 120
    // starts over at 0. Frame 100, where the last repeat ends, still gives 10.
    CameraTemplateData bounded;
    bounded.mLoopType = 0;
    bounded.mStartTime = 10;
    bounded.mEndTime = 40;
    bounded.mLoopNum = 2;
    // Never leaves the section: after frame 10 a cycle is 30 frames plus an interval of 5. Frames
    // 40 to 44 hold at 40, and frame 45 is back at 10.
    CameraTemplateData looping = bounded;
    looping.mLoop = true;
    looping.mInterval = 5;
    struct Case {
        const CameraTemplateData* settings;
        long long duration;
        long long frame;
        long long expected;
    };
    // Without settings the frame wraps at the duration: 31 gives 1. With loop type 1 the last
    // frame is held for the interval, making a cycle of 30 + 10 = 40: frames 30 to 39 give 29, 40
    // gives 0, and 75 is 35 into its cycle, which is again 29.
    const Case cases[] = {
        {nullptr, 30, 31, 1},         {&loopType1, 30, 29, 29},   {&loopType1, 30, 30, 29},
        {&loopType1, 30, 39, 29},     {&loopType1, 30, 40, 0},    {&loopType1, 30, 75, 29},
        {&bounded, 60, 5, 5},         {&bounded, 60, 39, 39},     {&bounded, 60, 40, 10},
        {&bounded, 60, 100, 10},      {&bounded, 60, 101, 41},    {&bounded, 60, 119, 59},
        {&bounded, 60, 120, 0},       {&looping, 60, 10, 10},     {&looping, 60, 40, 40},
        {&looping, 60, 41, 40},       {&looping, 60, 44, 40},     {&looping, 60, 45, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CameraTemplateManager::templateFrame(c.settings, c.frame, c.duration), c.expected)
            << "D " << c.duration << " F " << c.frame;
    }
    CameraTemplateData zero;
    zero.mLoopType = 0;
    // Zero divisors leave the value as it was instead of dividing by zero.
    EXPECT_EQ(CameraTemplateManager::templateFrame(nullptr, 7, 0), 7);
    EXPECT_EQ(CameraTemplateManager::templateFrame(&zero, 7, 0), 7);
}

// A composition of more frames than the loop timing can add and multiply
// in 64 bits (here with the farthest loop settings an int holds) is held to
// the bound when read, and the template is drawn and timed from it.
TEST_F(CameraTemplateManagerTest, AnOverlongCompositionIsHeldToTheFrameBound) {
    struct Case {
        // Kept as text and pasted into the JSON, so the reader meets the digits exactly as
        // written, up to the largest unsigned 64-bit value.
        const char* duration;
        unsigned long expected;
        // The bound itself is accepted silently; one frame more is already held to it and logged.
        bool logged;
    } cases[] = {{"2147483647", 2147483647UL, false},
                 {"2147483648", 2147483647UL, true},
                 {"18446744073709551615", 2147483647UL, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration);
        makePlayer();
        cameras()->setProvider(makeCamera(), false);
        std::string json = cameraTemplate(
            R"({"camera_Key":"cam","loop_type":0,"start_time":-2147483648,"end_time":2147483647,)"
            R"("interval":2147483647,"loop_num":2147483647})");
        const std::string from = R"("duration":30)";
        // Replaces the composition's own length and leaves the layer's range at 30 frames. If the
        // helper's text ever changes so that the search fails, replace throws instead of testing
        // an unchanged template.
        json.replace(json.find(from), from.size(), std::string(R"("duration":)") + c.duration);
        // Started before the template is parsed, since the bound is applied and logged during
        // reading.
        LogCapture log;
        ASSERT_TRUE(cameras()->setTemplate(overlay(json), nullptr));
        const Image image = drawWithCameraFrame();
        const std::string text = log.stop();
        ASSERT_NE(cameras()->templateLayer(), nullptr);
        AVSource* source = cameras()->templateLayer()->layerSource();
        ASSERT_NE(source, nullptr);
        ASSERT_NE(source->sourceComp(), nullptr);
        EXPECT_EQ(source->sourceComp()->durationFrame(), c.expected);
        EXPECT_EQ(text.find(std::string(R"("duration" )") + c.duration + " held to 2147483647 frames") !=
                      std::string::npos,
                  c.logged)
            << text;
        // The template's frame stays the player's: the camera shows, fitted
        // whole (the default fill) in the middle of the picture.
        EXPECT_TRUE(image.at(26, 18).near(Rgba8(0, 0, 2, 255), 3)) << image.at(26, 18);
        EXPECT_TRUE(image.at(38, 18).near(kOverlayRed, 3)) << image.at(38, 18);
        camera->stop();
    }
}

TEST_F(CameraTemplateManagerTest, TemplatesSwapAtTheNextDraw) {
    makePlayer();
    cameras()->setProvider(makeCamera(), true);
    int first = 0;
    int second = 0;
    Config* one = overlay(cameraTemplate(R"({"camera_Key":"cam"})", "one"));
    Config* two = overlay(cameraTemplate(R"({"camera_Key":"cam"})", "two"));
    const std::string oneName = one->mainCompName();
    const std::string twoName = two->mainCompName();
    ASSERT_TRUE(cameras()->setTemplate(one, [&] { ++first; }));
    // Two templates before any draw: the later one takes the pending place, so the first is never
    // installed and its callback never runs.
    ASSERT_TRUE(cameras()->setTemplate(two, [&] { ++second; }));
    EXPECT_EQ(cameras()->templateLayer(), nullptr);
    drawAndRead();
    // A second draw with nothing pending must neither install again nor repeat the callback.
    drawAndRead();
    ASSERT_NE(cameras()->templateLayer(), nullptr);
    EXPECT_EQ(cameras()->templateLayer()->sourceID(), twoName);
    EXPECT_NE(player->comp(twoName), nullptr);
    EXPECT_EQ(player->comp(oneName), nullptr);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    // The camera layer is hidden under the template, which lies just above it.
    EXPECT_FALSE(cameras()->cameraLayer()->enabled());
    EXPECT_EQ(groupLayers(kLayerGroupCameraTemplate),
              (std::vector<RenderLayer*>{cameras()->cameraLayer(), cameras()->templateLayer()}));

    int removed = 0;
    // Null asks for removal. It returns false and its callback is not run, yet the request does
    // take effect at the next draw, so the return value is not a sign that nothing will happen.
    EXPECT_FALSE(cameras()->setTemplate(nullptr, [&] { ++removed; }));
    EXPECT_NE(cameras()->templateLayer(), nullptr);  // until the next draw
    drawAndRead();
    EXPECT_EQ(cameras()->templateLayer(), nullptr);
    EXPECT_EQ(player->comp(twoName), nullptr);
    // Both the composition and the source registered under its name have to go; either one left
    // behind would pile up with each swap.
    EXPECT_EQ(player->source(twoName), nullptr);
    EXPECT_TRUE(cameras()->cameraLayer()->enabled());
    EXPECT_TRUE(cameras()->cameraLayers().empty());
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(groupLayers(kLayerGroupCameraTemplate), std::vector<RenderLayer*>{cameras()->cameraLayer()});
}

TEST_F(CameraTemplateManagerTest, ChromaKeyIsOneEffectFirstInEachCameraLayer) {
    makePlayer();
    cameras()->setProvider(makeCamera(), true);
    EXPECT_EQ(cameras()->getChromaKeyEffect(0), nullptr);  // no template
    // There is no camera layer yet, so just the switch is remembered and applied when a template
    // arrives.
    cameras()->enableChromaKey();
    ASSERT_TRUE(cameras()->setTemplate(overlay(cameraTemplate(R"({"camera_Key":"cam"})")), nullptr));
    drawAndRead();  // the switch reaches the new template's layers
    // Enabling twice must not stack a second effect, which the count of one below confirms.
    cameras()->enableChromaKey();
    const std::vector<RenderAVLayer*> layers = currentCameraLayers();
    ASSERT_EQ(layers.size(), 1u);
    LayerColorKeySetting* setting = cameras()->getChromaKeyEffect(0);
    ASSERT_NE(setting, nullptr);
    ASSERT_NE(setting->getChromaEffect(), nullptr);
    EXPECT_EQ(layers[0]->numEffects(), 1u);
    EXPECT_EQ(layers[0]->getEffectByIndex(0), setting->getChromaEffect());
    // Indices outside the list of camera layers give null on both sides.
    EXPECT_EQ(cameras()->getChromaKeyEffect(-1), nullptr);
    EXPECT_EQ(cameras()->getChromaKeyEffect(1), nullptr);

    // Below the lower limit, so it is raised to 1. The 5000 on the next line is cut to 1000, while
    // a smoothness of 300 is within range and passes unchanged.
    cameras()->setSimilarity(0.5f);
    cameras()->setSpillReduce(5000.0f);
    cameras()->setSmoothness(300.0f);
    cameras()->setKeyColor(Color(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_FLOAT_EQ(cameras()->getSimilarity(), 1.0f);
    EXPECT_FLOAT_EQ(cameras()->getSpillReduce(), 1000.0f);
    ChromaKeyEffect* effect = setting->getChromaEffect();
    // The limited values must reach the effect itself, not just the manager's getters.
    EXPECT_FLOAT_EQ(effect->similarity(), 1.0f);
    EXPECT_FLOAT_EQ(effect->smoothness(), 300.0f);
    EXPECT_FLOAT_EQ(effect->spillReduce(), 1000.0f);
    EXPECT_FLOAT_EQ(effect->keyColor().b(), 1.0f);

    cameras()->disableChromaKey();
    // Switching off acts on the layer at once, without waiting for a draw.
    EXPECT_EQ(layers[0]->numEffects(), 0u);
    drawAndRead();
    EXPECT_EQ(layers[0]->numEffects(), 0u);  // stays off across draws
    cameras()->enableChromaKey();
    EXPECT_EQ(layers[0]->numEffects(), 1u);
    // The same object comes back, so settings made earlier survive switching off and on.
    EXPECT_EQ(layers[0]->getEffectByIndex(0), effect);
}

// A key hidden when its template or the manager goes is in no layer's list:
// its setting frees it, once (the sanitizer build sees one left behind or
// freed twice).
TEST_F(CameraTemplateManagerTest, HiddenChromaKeyIsFreedWithItsTemplate) {
    makePlayer();
    cameras()->setProvider(makeCamera(), true);
    cameras()->enableChromaKey();
    ASSERT_TRUE(cameras()->setTemplate(overlay(cameraTemplate(R"({"camera_Key":"cam"})")), nullptr));
    drawAndRead();
    cameras()->enableChromaKey();
    // Takes the effect out of the layer's list; from here on its setting is the one thing that can
    // free it when the template is replaced.
    cameras()->disableChromaKey();
    ASSERT_TRUE(cameras()->setTemplate(overlay(cameraTemplate(R"({"camera_Key":"cam"})")), nullptr));
    drawAndRead();
    cameras()->enableChromaKey();
    const std::vector<RenderAVLayer*> layers = currentCameraLayers();
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0]->numEffects(), 1u);
    // Hidden once more and left that way, so the fixture's teardown covers the other path, where
    // the manager goes while a key is hidden.
    cameras()->disableChromaKey();
    EXPECT_EQ(layers[0]->numEffects(), 0u);
}

TEST_F(CameraTemplateManagerTest, BeautyLayerIsLastOfTheCameraGroup) {
    makePlayer();
    cameras()->setProvider(makeCamera(), true);
    ASSERT_TRUE(cameras()->setTemplate(overlay(cameraTemplate(R"({"camera_Key":"cam"})")), nullptr));
    // Asked for while the template is still pending; the beauty layer must end up above the
    // template all the same.
    cameras()->enableBeauty();
    drawAndRead();
    const std::vector<RenderLayer*> group = groupLayers(kLayerGroupCameraTemplate);
    ASSERT_EQ(group.size(), 3u);
    EXPECT_EQ(group[0], cameras()->cameraLayer());
    EXPECT_EQ(group[1], cameras()->templateLayer());
    FaceTouch* beauty = cameras()->getBeautyFilter();
    ASSERT_NE(beauty, nullptr);
    EXPECT_EQ(group[2]->getEffectByIndex(0), beauty);
    // The default amounts, since the test sets none.
    EXPECT_FLOAT_EQ(beauty->getBlurAmount(), 5.0f);
    EXPECT_FLOAT_EQ(beauty->getWhiten(), 30.0f);
    EXPECT_FLOAT_EQ(beauty->getRedden(), 40.0f);
    EXPECT_FLOAT_EQ(beauty->getPinking(), 40.0f);
    EXPECT_FLOAT_EQ(beauty->getSkinColorRange(), 10.0f);
    cameras()->disableBeauty();
    // Switching off hides the layer and keeps it in the group, which is why the pointers in
    // `group` stay usable and enabling again adds no fourth layer.
    EXPECT_FALSE(group[2]->enabled());
    cameras()->enableBeauty();
    EXPECT_TRUE(group[2]->enabled());
    EXPECT_EQ(groupLayers(kLayerGroupCameraTemplate).size(), 3u);
}

TEST_F(CameraTemplateManagerTest, SecondProviderReplacesSourceAndLayer) {
    makePlayer();
    CameraSourceProvider* firstCamera = makeCamera();
    cameras()->setProvider(firstCamera, true);
    ASSERT_TRUE(cameras()->setTemplate(overlay(cameraTemplate(R"({"camera_Key":"cam","filling":1})")), nullptr));
    drawAndRead();
    // Moved out so that making the second camera does not destroy a provider the manager still
    // refers to. It lives until the test ends, by which time the second has taken over.
    std::unique_ptr<CameraSourceProvider> old = std::move(camera);
    old->stop();
    CameraSourceProvider* secondCamera = makeCamera();
    // The size is turned from 480 x 640 to 640 x 480, so a scale left over from the first camera
    // would be noticed.
    secondCamera->getMetadata().mWidth = 640;
    secondCamera->getMetadata().mHeight = 480;
    cameras()->setProvider(secondCamera, true);

    const std::vector<RenderLayer*> group = groupLayers(kLayerGroupCameraTemplate);
    ASSERT_EQ(group.size(), 2u);
    EXPECT_EQ(group[0], cameras()->cameraLayer());
    // The new camera layer is hidden from the start because a template is already installed.
    EXPECT_FALSE(cameras()->cameraLayer()->enabled());
    AVSource* source = player->source(cameras()->cameraSourceKey());
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->width(false), 640);
    EXPECT_EQ(cameras()->cameraLayer()->layerSource(), source);
    // The template's camera layer shows the new camera, fitted again with
    // one blurred copy behind it.
    const std::vector<RenderAVLayer*> layers = currentCameraLayers();
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0]->layerSource(), source);
    // The picture is fitted whole: the smaller of 64 / 640 = 0.1 and 36 / 480 = 0.075.
    EXPECT_NEAR(layers[0]->getScale(0).x, 36.0f / 480.0f, 1e-5f);
    const std::vector<RenderLayer*> content = layers[0]->parentComp()->layers();
    // The layer and its blurred copy. Three would mean that the copy made for the first camera was
    // left behind.
    ASSERT_EQ(content.size(), 2u);
    EXPECT_NE(content[0]->getEffectByName("JW_Gaussian_Blur"), nullptr);
    drawAndRead();
}

TEST_F(CameraTemplateManagerTest, ReplacedSourceRefitsWithOneBlurredCopy) {
    makePlayer();
    cameras()->setProvider(makeCamera(), false);
    ASSERT_TRUE(cameras()->setTemplate(overlay(cameraTemplate(R"({"camera_Key":"cam","filling":6})")), nullptr));
    drawAndRead();
    const std::string solid = player->createSolidSource(Color(0.0f, 1.0f, 0.0f, 1.0f), 32, 18, "solid", "");
    ASSERT_EQ(solid, "solid");
    // An id with no source behind it has to be ignored, leaving the layers ready for the valid
    // replacement that follows.
    cameras()->replaceCameraSourceId("nothing registered");
    cameras()->replaceCameraSourceId(solid);
    const std::vector<RenderAVLayer*> layers = currentCameraLayers();
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0]->sourceID(), solid);
    // 36 / 18 and 64 / 32 are both 2, so the solid fills the frame exactly.
    EXPECT_FLOAT_EQ(layers[0]->getScale(0).x, 2.0f);  // height fits
    const std::vector<RenderLayer*> content = layers[0]->parentComp()->layers();
    ASSERT_EQ(content.size(), 2u);
    auto* copy = dynamic_cast<RenderAVLayer*>(content[0]);
    ASSERT_NE(copy, nullptr);
    // The copy behind has to follow the replacement as well, or it would go on showing the blurred
    // camera.
    EXPECT_EQ(copy->sourceID(), solid);
    auto* blur = dynamic_cast<GaussianBlurEffect*>(copy->getEffectByName("JW_Gaussian_Blur"));
    ASSERT_NE(blur, nullptr);
    const Image image = drawAndRead();
    EXPECT_TRUE(image.at(32, 18).near(Rgba8(0, 255, 0, 255), 3)) << image.at(32, 18);
}

TEST_F(CameraTemplateManagerTest, FittingWaitsForThePictureSize) {
    makePlayer();
    CameraSourceProvider* provider = makeCamera();
    // A camera whose size is not known yet. Fitting would divide by zero, so the layers are
    // expected to stay at scale 1 until there is a size.
    provider->getMetadata().mWidth = 0;
    provider->getMetadata().mHeight = 0;
    cameras()->setProvider(provider, true);
    ASSERT_TRUE(cameras()->setTemplate(overlay(cameraTemplate(R"({"camera_Key":"cam","filling":0})")), nullptr));
    drawAndRead();
    EXPECT_EQ(cameras()->cameraLayer()->getScale(0), Vec3(1.0f, 1.0f, 1.0f));
    ASSERT_EQ(currentCameraLayers().size(), 1u);
    EXPECT_EQ(currentCameraLayers()[0]->getScale(0), Vec3(1.0f, 1.0f, 1.0f));

    // Nothing tells the manager about the new size; the next draw has to notice it and fit both
    // the camera layer and the template's layer.
    provider->getMetadata().mWidth = 480;
    provider->getMetadata().mHeight = 640;
    drawAndRead();
    // Cover again: the larger of 64 / 480 and 36 / 640.
    EXPECT_NEAR(cameras()->cameraLayer()->getScale(0).x, 64.0f / 480.0f, 1e-5f);
    EXPECT_NEAR(currentCameraLayers()[0]->getScale(0).x, 64.0f / 480.0f, 1e-5f);
    EXPECT_EQ(currentCameraLayers()[0]->sourceID(), cameras()->cameraSourceKey());
}

TEST_F(CameraTemplateManagerTest, BadTemplatesAndSettings) {
    makePlayer();
    cameras()->setProvider(makeCamera(), true);
    // Not a camera template, an unreadable folder: refused.
    EXPECT_FALSE(cameras()->setTemplate(overlay(R"({"type":1,"main":"c","comps":[]})"), nullptr));
    EXPECT_FALSE(cameras()->setTemplate(overlay("{not json"), nullptr));

    // Without a "camera" block the placeholder keeps its own picture.
    ASSERT_TRUE(cameras()->setTemplate(overlay(cameraTemplate("")), nullptr));
    Image image = drawAndRead();
    // The template is installed and has its entry, but no layer in it was handed to the camera.
    EXPECT_TRUE(cameras()->cameraLayers().begin()->second.empty());
    EXPECT_TRUE(image.at(32, 18).near(kBlue, 3)) << image.at(32, 18);

    // Members of the wrong type keep their defaults (fill 2, loop type 1).
    Config* wrong = overlay(cameraTemplate(R"({"camera_Key":"cam","filling":"x","loop_type":[],"loop":1})"));
    ASSERT_NE(wrong->cameraTemplateData(), nullptr);
    EXPECT_EQ(wrong->cameraTemplateData()->mFilling, 2);
    EXPECT_EQ(wrong->cameraTemplateData()->mLoopType, 1);
    // The number 1 is not taken as true; a member of another JSON type counts as wrong.
    EXPECT_FALSE(wrong->cameraTemplateData()->mLoop);
    ASSERT_TRUE(cameras()->setTemplate(wrong, nullptr));
    drawAndRead();
    ASSERT_EQ(currentCameraLayers().size(), 1u);
    // Confirms the default fill through its effect: 36 / 640 fits the 640 high picture whole.
    EXPECT_NEAR(currentCameraLayers()[0]->getScale(0).x, 36.0f / 640.0f, 1e-5f);
}

TEST_F(CameraTemplateManagerTest, ContextDestroyedWithATemplatePending) {
    makePlayer();
    cameras()->setProvider(makeCamera(), true);
    ASSERT_TRUE(cameras()->setTemplate(overlay(cameraTemplate(R"({"camera_Key":"cam","filling":1})")), nullptr));
    drawAndRead();
    cameras()->enableChromaKey();
    cameras()->enableBeauty();
    // Left pending on purpose, with no draw to install it.
    ASSERT_TRUE(cameras()->setTemplate(overlay(cameraTemplate(R"({"camera_Key":"cam"})", "next")), nullptr));
    // Destroys the player while one template is installed with its blurred copy, key and beauty,
    // and another is waiting. There is nothing to compare: the test passes if all of it is torn
    // down without a crash.
    player.reset();
}

} // namespace
