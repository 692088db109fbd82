// Drawing of a composition: layer order and backgrounds, 3D batches with the
// shared depth buffer, depth peeling, cameras, the ping-pong texture slots,
// the default textures of the render manager, the output of an empty or
// simple frame, the background pass an opaque frame leaves out, and the
// background colour laid under the first layer only where every blend mode
// still meets transparency. Layers here are mostly probes that record what
// the composition asks of them (and may paint a rectangle), so the
// composition's own logic is checked apart from the layer composite pass.

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "composition/CompositionTestSupport.h"
#include "composition/TestEffects.h"
#include "composition/effects/RenderLayerStyle.h"
#include "composition/layers/RenderAVLayer.h"
#include "composition/layers/RenderCameraLayer.h"
#include "composition/sources/AVSource.h"
#include "composition/tree/RenderContext.h"
#include "composition/tree/RenderManager.h"
#include "gpu/BlendModes.h"
#include "gpu/BlendReference.h"
#include "gpu/Driver.h"
#include "gpu/GLRenderDestination.h"
#include "shape/Shape.h"
#include "support/gl/GLTestFixture.h"
#include "support/gl/RecordingGLSuite.h"
#include "template/Config.h"

using namespace Orvane::Core;
using Orvane::Test::GLTestFixture;
using Orvane::Test::Rgba8;
using Orvane::Test::ScopedGLRecording;

namespace {

constexpr double kFps = 25.0;

TimeUnit frame(long long f) {
    return TimeUnit(f, kFps);
}

// A layer with content that records its draws; optionally it paints a
// rectangle (GL coordinates) into whatever is bound.
class ProbeLayer : public RenderAVLayer {
public:
    ProbeLayer(RenderComp* parent, std::vector<std::string>* log, std::string name, bool threeD)
        : RenderAVLayer(parent), mLog(log), mName(std::move(name)) {
        if (threeD) {
            setLayerType(kLayerType3D, true);
        }
        setLayerInPoint(frame(0));
        setLayerDuration(frame(50));
    }

    bool layerHasContent() const override { return true; }
    bool break3DDepthTest() override { return mBreaks; }
    void draw(GLTexture background, const TimeUnit&) override {
        mLog->push_back(mName + (background.id != 0 ? "+bg" : ""));
        RenderLayer* camera = parentComp() != nullptr ? parentComp()->cameraLayer() : nullptr;
        if (camera != nullptr && (camera->layerType() & kLayerTypeCamera) != 0) {
            mNear = static_cast<RenderCameraLayer*>(camera)->getNear();
            mFar = static_cast<RenderCameraLayer*>(camera)->getFar();
        }
        if (mPaint) {
            OpenGLSuite* gl = Driver::GL();
            if (background.id != 0) {
                copyIntoBound(background);
            }
            gl->glEnable(GL_SCISSOR_TEST);
            gl->glScissor(0, 0, 32, 32);
            gl->glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
            gl->glClear(GL_COLOR_BUFFER_BIT);
            gl->glDisable(GL_SCISSOR_TEST);
        }
    }

    // Copies a texture of the composition's size into the bound target, as
    // a layer lays itself over what lies below.
    static void copyIntoBound(GLTexture texture) {
        OpenGLSuite* gl = Driver::GL();
        GLint target = 0;
        gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &target);
        GLRenderDestination below(64, 64, static_cast<int>(texture.id), false, -1);
        below.bindDestination(); // attaches the texture; binds it for reading too
        gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(target));
        gl->glBlitFramebuffer(0, 0, 64, 64, 0, 0, 64, 64, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
    }

    void addStyle(RenderLayerStyle* style) { mLayerStyles.emplace_back(style); }

    bool mBreaks = false;
    bool mPaint = false;
    float mNear = 0.0f;
    float mFar = 0.0f;

private:
    std::vector<std::string>* mLog;
    std::string mName;
};

// A layer style that is never drawn here: only its presence counts.
class StubStyle : public RenderLayerStyle {
public:
    explicit StubStyle(RenderAVLayer* layer) : RenderLayerStyle(layer, RenderLayerStyle::kDropShadowIndex) {}
    std::string matchName() const override { return "OrvaneTest_Stub"; }
};

class CompositionDrawTest : public GLTestFixture {
protected:
    CompositionDrawTest() : config(64, 64, kFps, 50, "main", kTemplateTypeNormal) {}

    void SetUp() override {
        GLTestFixture::SetUp();
        manager = new RenderManager(&config, false, 0u, -1);
    }
    void TearDown() override {
        delete manager;
        GLTestFixture::TearDown();
    }

    ProbeLayer* add(const std::string& name, bool threeD) {
        auto* layer = new ProbeLayer(manager, &log, name, threeD);
        manager->addLayer(layer, false, kLayerGroupContent);
        return layer;
    }

    // glClear calls that clear the depth buffer.
    static size_t depthClears(ScopedGLRecording& rec) {
        size_t n = 0;
        for (const auto& call : rec->callsTo("glClear")) {
            n += (call.i(0) & GL_DEPTH_BUFFER_BIT) != 0 ? 1 : 0;
        }
        return n;
    }

    Rgba8 texturePixel(unsigned texture, int x, int y) {
        GLRenderDestination view(64, 64, static_cast<int>(texture), false, -1);
        return readBack(&view).at(x, y);
    }

    Config config;
    RenderManager* manager = nullptr;
    std::vector<std::string> log;
};

// Over a transparent background only the first layer gets none; over an
// opaque one the first is laid over the background colour too.
TEST_F(CompositionDrawTest, LayersDrawInOrderAndOnlyTheFirstGetsNoBackground) {
    add("a", false);
    add("b", false);
    add("c", false);
    manager->setBackgroundColor(Color(0.0f, 0.0f, 0.0f, 0.0f));
    manager->draw(GLTexture());
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b+bg", "c+bg"}));
    log.clear();
    manager->setBackgroundColor(Color(0.0f, 0.0f, 1.0f, 1.0f));
    manager->draw(GLTexture());
    EXPECT_EQ(log, (std::vector<std::string>{"a+bg", "b+bg", "c+bg"}));
    expectNoGLError("draw");
}

// The first layer is laid over the opaque background colour (it gets a
// background) only when every layer drawn after it lays itself over what
// lies below by normal compositing; a mask, effects or 3D shape only the
// layer's own picture, and a layer that draws nothing does not count.
TEST_F(CompositionDrawTest, TheColourGoesUnderFirstOnlyWhenTheLaterLayersCompositeNormally) {
    auto multiply = [this] {
        ProbeLayer* layer = add("top", false);
        layer->setBlendMode(BlendModeMultiply);
        return layer;
    };
    auto adjustment = [this](bool validEffect) {
        ProbeLayer* layer = add("top", false);
        layer->setLayerType(kLayerTypeAdjustment, true);
        layer->addEffect(validEffect ? static_cast<RenderEffect*>(new Orvane::Test::GrowEffect(layer))
                                     : new Orvane::Test::InvalidEffect(layer));
    };
    const struct {
        const char* name;
        std::function<void()> addTop;
        bool colourFirst;
    } cases[] = {
        {"normal", [this] { add("top", false); }, true},
        {"multiply", multiply, false},
        {"3D normal", [this] { add("top", true); }, true},
        {"masked, with an effect",
         [this] {
             ProbeLayer* layer = add("top", false);
             layer->setMaskShapeData({Shape::createRect(0, 0, 5, 5)}, true);
             layer->addEffect(new Orvane::Test::GrowEffect(layer));
         },
         true},
        {"adjustment with an effect", [&] { adjustment(true); }, false},
        {"adjustment without a valid effect", [&] { adjustment(false); }, true},
        {"layer style",
         [this] {
             ProbeLayer* layer = add("top", false);
             layer->addStyle(new StubStyle(layer));
         },
         false},
        {"multiply, disabled", [&] { multiply()->setEnabled(false); }, true},
        {"multiply, later", [&] { multiply()->setLayerInPoint(frame(10)); }, true},
        {"multiply, in a flattened precomposition",
         [this] {
             auto* pre = new RenderComp(manager, 64, 64, 50, "pre");
             auto* inner = new ProbeLayer(pre, &log, "top", false);
             inner->setBlendMode(BlendModeMultiply);
             pre->addLayer(inner, false, kLayerGroupContent);
             auto* collapsed = new RenderAVLayer(manager);
             collapsed->setLayerType(kLayerTypeCollapse, true);
             collapsed->setLayerInPoint(frame(0));
             collapsed->setLayerDuration(frame(50));
             collapsed->setAVSource(manager->source(manager->createCompSource(pre, "pre_src", "")));
             manager->addLayer(collapsed, false, kLayerGroupContent);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delete manager;
        manager = new RenderManager(&config, false, 0u, -1);
        manager->setBackgroundColor(Color(0.0f, 0.0f, 1.0f, 1.0f));
        log.clear();
        add("first", false);
        c.addTop();
        manager->draw(GLTexture());
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front(), c.colourFirst ? "first+bg" : "first");
    }
    expectNoGLError("colour under first");
}

// Whether the colour may go under the first layer is asked after that
// layer was set up for the frame and before it draws: the question must
// leave every layer as it stands. Like an edit track with an animation,
// this layer undoes its set-up when asked whether it shows (it puts its
// own source back) and redoes it in preparePropertyForFrame.
class SetUpProbe : public ProbeLayer {
public:
    using ProbeLayer::ProbeLayer;
    bool visibleAtCurrentTime() override {
        mSetUp = false;
        return ProbeLayer::visibleAtCurrentTime();
    }
    void preparePropertyForFrame(const TimeUnit& t) override {
        ProbeLayer::preparePropertyForFrame(t);
        mSetUp = true;
    }
    void draw(GLTexture background, const TimeUnit& t) override {
        ProbeLayer::draw(background, t);
        if (!mSetUp) {
            mDrewWithoutSetUp = true;
        }
    }
    bool mSetUp = false;
    bool mDrewWithoutSetUp = false;
};

TEST_F(CompositionDrawTest, AskingForTheColourUnderFirstLeavesTheLayersAsTheyAre) {
    manager->setBackgroundColor(Color(0.0f, 0.0f, 1.0f, 1.0f));
    std::vector<SetUpProbe*> layers;
    for (const char* name : {"first", "second"}) {
        layers.push_back(new SetUpProbe(manager, &log, name, false));
        manager->addLayer(layers.back(), false, kLayerGroupContent);
    }
    manager->draw(GLTexture());
    EXPECT_EQ(log, (std::vector<std::string>{"first+bg", "second+bg"}));
    for (SetUpProbe* layer : layers) {
        EXPECT_FALSE(layer->mDrewWithoutSetUp) << "a layer drew without its set-up for the frame";
    }
    expectNoGLError("set-up kept");
}

// 3D, 3D, 2D, 3D, 3D: two batches, each with exactly one depth clear, and
// the 2D layer between them drawn without depth testing.
TEST_F(CompositionDrawTest, A2DLayerSplitsTheDepthBatches) {
    add("a", true);
    add("b", true);
    add("flat", false);
    add("c", true);
    add("d", true);
    ScopedGLRecording rec;
    manager->draw(GLTexture());
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b+bg", "flat+bg", "c+bg", "d+bg"}));
    EXPECT_EQ(depthClears(rec), 2u);
    EXPECT_EQ(rec->count("glBeginQuery"), 0u);
    // The renderbuffer is attached for each batch and removed afterwards.
    size_t attached = 0;
    size_t detached = 0;
    for (const auto& call : rec->callsTo("glFramebufferRenderbuffer")) {
        if (call.i(1) == GL_DEPTH_ATTACHMENT) {
            (call.i(3) != 0 ? attached : detached) += 1;
        }
    }
    EXPECT_EQ(attached, 2u);
    EXPECT_GE(detached, 2u);
    GLboolean depthOn = GL_TRUE;
    Driver::GL()->glGetBooleanv(GL_DEPTH_TEST, &depthOn);
    EXPECT_EQ(depthOn, GL_FALSE);
}

// A collapsed precomposition is flattened: its 3D layers join the batch of
// the 3D layers around it (one depth clear for all four). With a mask the
// collapsed layer is drawn as one layer instead, which breaks the batch; the
// precomposition then draws its layers into its own textures.
TEST_F(CompositionDrawTest, CollapsedPrecompositionJoinsTheBatch) {
    add("a", true);
    auto* pre = new RenderComp(manager, 64, 64, 50, "pre");
    for (const char* name : {"p1", "p2"}) {
        pre->addLayer(new ProbeLayer(pre, &log, name, true), false, kLayerGroupContent);
    }
    auto* collapsed = new RenderAVLayer(manager);
    collapsed->setLayerType(kLayerTypeCollapse | kLayerType3D, true);
    collapsed->setLayerInPoint(frame(0));
    collapsed->setLayerDuration(frame(50));
    collapsed->setAVSource(manager->source(manager->createCompSource(pre, "pre_src", "")));
    manager->addLayer(collapsed, false, kLayerGroupContent);
    add("b", true);
    {
        ScopedGLRecording rec;
        manager->draw(GLTexture());
        EXPECT_EQ(log, (std::vector<std::string>{"a", "p1+bg", "p2+bg", "b+bg"}));
        EXPECT_EQ(depthClears(rec), 1u);
    }
    log.clear();
    // Still at the same frame: moving the precomposition's time for the
    // flattened draw did not draw it, so the masked layer draws it now.
    collapsed->setMaskShapeData({Shape::createRect(0, 0, 5, 5)}, true);
    {
        ScopedGLRecording rec;
        manager->draw(GLTexture());
        EXPECT_EQ(log, (std::vector<std::string>{"a", "p1", "p2+bg", "b+bg"}));
        EXPECT_GE(depthClears(rec), 3u);
    }
    expectNoGLError("collapsed");
}

TEST_F(CompositionDrawTest, BreakingLayersAndAdjustmentsWithoutEffects) {
    add("a", true);
    add("styled", true)->mBreaks = true;
    auto* adjustment = add("adjust", true);
    adjustment->setLayerType(kLayerTypeAdjustment, true);
    add("b", true);
    ScopedGLRecording rec;
    manager->draw(GLTexture());
    // The adjustment layer without effects draws nothing; the styled layer
    // is drawn alone after the open batch.
    EXPECT_EQ(log, (std::vector<std::string>{"a", "styled+bg", "b+bg"}));
    EXPECT_EQ(depthClears(rec), 3u);
}

// A batch of one 3D layer uses the shared depth buffer even with
// order-independent transparency on.
TEST_F(CompositionDrawTest, ASingle3DLayerIsNotPeeled) {
    manager->setOITBlend(true);
    add("a", true);
    ScopedGLRecording rec;
    manager->draw(GLTexture());
    EXPECT_EQ(rec->count("glBeginQuery"), 0u);
    EXPECT_EQ(depthClears(rec), 1u);
    EXPECT_EQ(rec->callsTo("glClearDepthf").at(0).f(0), 1.0f);
}

// Peeling answers: pass k (0-based) lets samples through while k < gSurfaces;
// with gAvailable false the query result is never reported ready.
unsigned gSurfaces = 0;
bool gAvailable = true;
int gQueries = 0;

void fakeBeginQuery(GLenum, GLuint) {
    ++gQueries;
}
void fakeEndQuery(GLenum) {}
void fakeGetQueryiv(GLenum, GLenum, GLint* value) {
    *value = 0;
}
void fakeGetQueryObjectuiv(GLuint, GLenum name, GLuint* value) {
    if (name == GL_QUERY_RESULT_AVAILABLE) {
        *value = gAvailable ? 1u : 0u;
    } else {
        *value = static_cast<unsigned>(gQueries) <= gSurfaces ? 1u : 0u;
    }
}

struct PeelCase {
    const char* name;
    int layers;
    unsigned surfacesPerPixel; // depth complexity the fake query reports
    int expectedPasses;
};

class CompositionPeelTest : public CompositionDrawTest, public ::testing::WithParamInterface<PeelCase> {};

TEST_P(CompositionPeelTest, PassCount) {
    const PeelCase& c = GetParam();
    manager->setOITBlend(true);
    ProbeLayer* first = nullptr;
    for (int i = 0; i < c.layers; ++i) {
        ProbeLayer* layer = add("l" + std::to_string(i), true);
        first = first != nullptr ? first : layer;
    }
    OpenGLSuite fake(*Driver::GL());
    fake.glBeginQuery = fakeBeginQuery;
    fake.glEndQuery = fakeEndQuery;
    fake.glGetQueryiv = fakeGetQueryiv;
    fake.glGetQueryObjectuiv = fakeGetQueryObjectuiv;
    gSurfaces = c.surfacesPerPixel;
    gAvailable = true;
    gQueries = 0;
    {
        ScopedGLRecording rec(&fake);
        manager->draw(GLTexture());
        EXPECT_EQ(manager->lastOITPassCount(), c.expectedPasses);
        EXPECT_EQ(gQueries, c.expectedPasses);
        // Every pass draws every layer; the first pass has no background.
        EXPECT_EQ(log.size(), static_cast<size_t>(c.layers * c.expectedPasses));
        EXPECT_EQ(log.front(), "l0");
        EXPECT_EQ(log.back(), "l" + std::to_string(c.layers - 1) + "+bg");
        // Each pass clears depth to 0; the two targets start at the far plane.
        size_t zeroDepthClears = 0;
        for (const auto& call : rec->callsTo("glClearDepthf")) {
            zeroDepthClears += call.f(0) == 0.0f ? 1 : 0;
        }
        EXPECT_EQ(zeroDepthClears, static_cast<size_t>(c.expectedPasses));
    }
    // While peeling, the clip planes hug the batch: every layer lies in the
    // plane z = 0, at the default camera's focal distance f; the range is then
    // the minimum of 10. Afterwards they are put back.
    const float f = manager->getDefaultCamera()->getFocalLength();
    EXPECT_NEAR(first->mNear, f - 1.0f, 0.01f);
    EXPECT_NEAR(first->mFar, f - 1.0f + 1.0f + 11.0f, 0.01f);
    EXPECT_EQ(manager->getDefaultCamera()->getNear(), 1.0f);
    EXPECT_EQ(manager->getDefaultCamera()->getFar(), 200000.0f);
}

INSTANTIATE_TEST_SUITE_P(Batches, CompositionPeelTest,
                         ::testing::Values(PeelCase{"TwoApart", 2, 1, 2},
                                           PeelCase{"TwentyFiveOverlapping", 25, 25, 20}),
                         [](const ::testing::TestParamInfo<PeelCase>& info) {
                             return std::string(info.param.name);
                         });

// A query that never reports its result as available must not stall the
// frame: the sleeping polls of a whole frame are bounded (20 passes would
// otherwise poll 2000 times, 2 s of sleep).
TEST_F(CompositionDrawTest, OcclusionQueryWaitIsBoundedPerFrame) {
    manager->setOITBlend(true);
    add("a", true);
    add("b", true);
    OpenGLSuite fake(*Driver::GL());
    fake.glBeginQuery = fakeBeginQuery;
    fake.glEndQuery = fakeEndQuery;
    fake.glGetQueryiv = fakeGetQueryiv;
    fake.glGetQueryObjectuiv = fakeGetQueryObjectuiv;
    gSurfaces = 1000;
    gAvailable = false;
    gQueries = 0;
    ScopedGLRecording rec(&fake);
    manager->draw(GLTexture());
    EXPECT_EQ(manager->lastOITPassCount(), RenderComp::kOITMaxPasses);
    size_t availabilityPolls = 0;
    for (const auto& call : rec->callsTo("glGetQueryObjectuiv")) {
        availabilityPolls += call.i(1) == GL_QUERY_RESULT_AVAILABLE ? 1 : 0;
    }
    EXPECT_LE(availabilityPolls,
              static_cast<size_t>(RenderComp::kOITQueryPollsPerFrame + RenderComp::kOITMaxPasses));
    gAvailable = true;
}

TEST_F(CompositionDrawTest, TheLaterVisibleCameraWins) {
    auto* early = new RenderCameraLayer(manager);
    early->setLayerInPoint(frame(0));
    early->setLayerDuration(frame(30));
    auto* late = new RenderCameraLayer(manager);
    late->setLayerInPoint(frame(0));
    late->setLayerDuration(frame(10));
    manager->addLayer(early, false, kLayerGroupContent);
    manager->addLayer(late, false, kLayerGroupContent);
    ASSERT_EQ(manager->cameras().size(), 2u);

    struct Step {
        long long frame;
        RenderLayer* expected;
    };
    const Step steps[] = {{0, late}, {9, late}, {10, early}, {29, early}, {40, early}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.frame);
        manager->prepareForFrame(frame(step.frame));
        EXPECT_EQ(manager->activeCamera(), step.expected);
        EXPECT_EQ(manager->cameraLayer(), step.expected);
    }
}

TEST(CompositionDefaultCamera, FocalFillsA39_6DegreeView) {
    Config config(1920, 1080, kFps, 10, "main", kTemplateTypeNormal);
    RenderManager manager(&config, false, 0u, -1);
    RenderCameraLayer* camera = manager.getDefaultCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(manager.cameraLayer(), camera);
    EXPECT_NEAR(camera->getFocalLength(), 2666.5, 0.5);
    EXPECT_NEAR(camera->getFocalLength(), 960.0 / std::tan(39.6 * M_PI / 360.0), 0.05);
    EXPECT_EQ(camera->getFilmWidth(), 1920);
    EXPECT_EQ(manager.getDefaultCamera(), camera); // made once
}

TEST_F(CompositionDrawTest, ZeroFrameCompositionStaysAtFrameZero) {
    Config empty(64, 64, kFps, 0, "main", kTemplateTypeNormal);
    RenderManager zero(&empty, false, 0u, -1);
    ASSERT_TRUE(zero.isValid());
    EXPECT_FALSE(zero.stepForward());
    EXPECT_EQ(zero.currentLocalTime().frame(), 0);
    EXPECT_FALSE(zero.setCurrentCompTime(frame(7)));
    EXPECT_EQ(zero.currentLocalTime().frame(), 0);
    EXPECT_TRUE(zero.isComeToEnd());
}

// The composition deletes only the ping-pong textures it made; an owned
// texture replaced by a caller's texture is deleted at once.
TEST_F(CompositionDrawTest, PingPongSlotsDeleteOnlyOwnedTextures) {
    add("a", false);
    manager->draw(GLTexture());
    const unsigned ownedRead = manager->readTexture().id;
    const unsigned ownedWrite = manager->writeTexture().id;
    ASSERT_NE(ownedRead, 0u);
    ASSERT_NE(ownedWrite, 0u);
    EXPECT_TRUE(manager->ownsTexture(0) && manager->ownsTexture(1));

    GLuint foreign[2] = {0, 0};
    Driver::GL()->glGenTextures(2, foreign);
    for (GLuint name : foreign) {
        Driver::GL()->glBindTexture(GL_TEXTURE_2D, name);
        Driver::GL()->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    Driver::GL()->glBindTexture(GL_TEXTURE_2D, 0);

    // Swapping our own names between slots deletes nothing.
    {
        ScopedGLRecording rec;
        manager->setDistTextures(ownedWrite, ownedRead);
        EXPECT_EQ(rec->count("glDeleteTextures"), 0u);
        EXPECT_TRUE(manager->ownsTexture(0) && manager->ownsTexture(1));
    }
    {
        ScopedGLRecording rec;
        manager->setDistTextures(foreign[0], foreign[1]);
        EXPECT_EQ(rec->count("glDeleteTextures"), 2u);
    }
    EXPECT_FALSE(Driver::GL()->glIsTexture(ownedRead));
    EXPECT_FALSE(Driver::GL()->glIsTexture(ownedWrite));
    EXPECT_FALSE(manager->ownsTexture(0) || manager->ownsTexture(1));

    // The composition draws into the caller's textures and never frees them.
    manager->unprepare();
    manager->draw(GLTexture());
    const unsigned drawnRead = manager->readTexture().id;
    EXPECT_TRUE(drawnRead == foreign[0] || drawnRead == foreign[1]);
    delete manager;
    manager = nullptr;
    EXPECT_TRUE(Driver::GL()->glIsTexture(foreign[0]));
    EXPECT_TRUE(Driver::GL()->glIsTexture(foreign[1]));
    Driver::GL()->glDeleteTextures(2, foreign);
}

// The scratch pool lends destinations and keeps owning them: one given back
// is lent again, a pointer it never lent (or one given back twice) changes
// nothing, and releasing the composition frees each once, lent or not.
TEST_F(CompositionDrawTest, ScratchDestinationsAreLentAndFreedByThePool) {
    GLRenderDestination* first = manager->generateDestination();
    GLRenderDestination* second = manager->generateDestination();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->width(), 64);
    EXPECT_EQ(first->height(), 64);

    GLRenderDestination foreign(8, 8, -1, true, -1);
    manager->restoreDestination(&foreign);
    manager->restoreDestination(first);
    manager->restoreDestination(first);
    EXPECT_EQ(manager->generateDestination(), first);
    GLRenderDestination* third = manager->generateDestination();
    EXPECT_TRUE(third != first && third != second && third != &foreign);
    manager->restoreDestination(third);

    const unsigned textures[3] = {static_cast<unsigned>(first->texture()),
                                  static_cast<unsigned>(second->texture()),
                                  static_cast<unsigned>(third->texture())};
    for (unsigned texture : textures) {
        EXPECT_TRUE(Driver::GL()->glIsTexture(texture)) << texture;
    }
    {
        ScopedGLRecording rec;
        manager->unprepare();
        EXPECT_EQ(rec->count("glDeleteTextures"), 3u);
    }
    for (unsigned texture : textures) {
        EXPECT_FALSE(Driver::GL()->glIsTexture(texture)) << texture;
    }
    EXPECT_TRUE(Driver::GL()->glIsTexture(static_cast<unsigned>(foreign.texture())));
    // A released pool makes new ones.
    EXPECT_NE(manager->generateDestination(), nullptr);
}

TEST_F(CompositionDrawTest, TransparentTextureIsTenByTenZeroes) {
    EXPECT_EQ(manager->transparentTexture().id, 0u);
    manager->draw(GLTexture());
    const unsigned name = manager->transparentTexture().id;
    ASSERT_NE(name, 0u);
    GLRenderDestination view(10, 10, static_cast<int>(name), false, -1);
    const auto image = readBack(&view);
    ASSERT_EQ(image.width(), 10);
    for (const Rgba8& p : image.glRows()) {
        ASSERT_EQ(p, Rgba8(0, 0, 0, 0));
    }
    manager->draw(GLTexture());
    EXPECT_EQ(manager->transparentTexture().id, name); // made once
}

// No visible layers: the composition's own texture is transparent, and with
// an opaque background the flipped output is the background colour.
TEST_F(CompositionDrawTest, EmptyAndPaintedFrames) {
    RenderComp* precomp = new RenderComp(manager, 64, 64, 50, "pre");
    precomp->setCurrentCompTime(frame(0));
    precomp->draw(GLTexture(), frame(0));
    EXPECT_EQ(texturePixel(precomp->getOutputTexture().id, 5, 5), Rgba8(0, 0, 0, 0));

    manager->setBackgroundColor(Color(0.0f, 0.0f, 1.0f, 1.0f));
    manager->draw(GLTexture());
    const unsigned output = manager->getOutputTexture().id;
    ASSERT_NE(output, 0u);
    EXPECT_EQ(texturePixel(output, 40, 40), Rgba8(0, 0, 255, 255));

    // One painted quarter over the opaque background.
    add("paint", false)->mPaint = true;
    manager->draw(GLTexture());
    GLRenderDestination view(64, 64, static_cast<int>(manager->getOutputTexture().id), false, -1);
    const auto image = readBack(&view);
    int red = 0;
    int blue = 0;
    for (const Rgba8& p : image.glRows()) {
        red += p == Rgba8(255, 0, 0, 255) ? 1 : 0;
        blue += p == Rgba8(0, 0, 255, 255) ? 1 : 0;
    }
    EXPECT_EQ(red, 32 * 32);
    EXPECT_EQ(blue, 64 * 64 - 32 * 32);
    expectNoGLError("painted frame");
}

// A white 64x64 template with a red size x size solid at its top-left corner
// (moved right by x); with secondBlend >= 0 a grey full-frame solid at
// opacity 0.5 in that blend mode lies over it.
std::string redSolidOverWhite(double opacity, int size, int blend = 0, double x = 0.0, int secondBlend = -1) {
    const std::string side = std::to_string(size);
    std::string second;
    if (secondBlend >= 0) {
        second = R"(,{"type":1,"uuid":"grey","source":"grey","range":[0,50],"blend":)" +
                 std::to_string(secondBlend) + R"(,"transform":{"a":[0,0,0],"p":[0,0,0],"t":0.5}})";
    }
    return R"({"type":1,"fps":25,"main":"main","comps":[{"name":"main","size":[64,64],"duration":50,)"
           R"("bg":"#FFFFFF","layers":[{"type":1,"uuid":"red","source":"solid","range":[0,50],"blend":)" +
           std::to_string(blend) + R"(,"transform":{"a":[0,0,0],"p":[)" + std::to_string(x) +
           R"(,0,0],"t":)" + std::to_string(opacity) + R"(}})" + second +
           R"(]}],"assets":[{"key":"solid","type":4,"name":"#FF0000","size":[)" + side + "," + side +
           R"(]},{"key":"grey","type":4,"name":"#808080","size":[64,64]}]})";
}

// Loads the main composition and attaches its layers to their sources, as
// the player does.
bool loadMain(Orvane::Test::TemplateFolder& t) {
    RenderManager::loadTemplateAsset(t.manager.get(), t.config.get());
    rapidjson::Document document;
    document.Parse(t.config->configContent().c_str());
    if (!document.IsObject()) {
        return false;
    }
    t.manager->loadFromJson(document["comps"][0], t.config.get());
    t.manager->contentLoaded();
    return true;
}

// A red 32x32 solid at the top-left corner of a white 64x64 frame, drawn by
// the real layer drawing; at opacity 0.5 straight-alpha blending over opaque
// white gives (1, 0.5, 0.5, 1).
TEST_F(CompositionDrawTest, RedSolidOverWhite) {
    for (double opacity : {1.0, 0.5}) {
        SCOPED_TRACE(opacity);
        Orvane::Test::TemplateFolder t(redSolidOverWhite(opacity, 32), {}, false);
        ASSERT_TRUE(loadMain(t));
        t.manager->draw(GLTexture());
        GLRenderDestination view(64, 64, static_cast<int>(t.manager->getOutputTexture().id), false, -1);
        const auto image = readBack(&view);
        const Rgba8 red = Rgba8::fromFloats(1.0f, 1.0f - static_cast<float>(opacity),
                                            1.0f - static_cast<float>(opacity), 1.0f);
        // Composition coordinates: origin top-left.
        auto at = [&](int x, int y) { return image.at(x, y); };
        EXPECT_TRUE(at(8, 8).near(red, 2)) << at(8, 8);
        EXPECT_TRUE(at(40, 40).near(Rgba8(255, 255, 255, 255), 2)) << at(40, 40);
        EXPECT_TRUE(at(40, 8).near(Rgba8(255, 255, 255, 255), 2)) << at(40, 8);
        EXPECT_TRUE(at(8, 40).near(Rgba8(255, 255, 255, 255), 2)) << at(8, 40);
        expectNoGLError("solid frame");
    }
}

// The ping-pong textures are not cleared between frames: a frame in which
// no layer draws any more is still empty, whatever the one before painted.
TEST_F(CompositionDrawTest, AFrameWithoutLayersShowsNothingOfTheOneBefore) {
    RenderComp* precomp = new RenderComp(manager, 64, 64, 50, "pre");
    auto* layer = new ProbeLayer(precomp, &log, "paint", false);
    layer->mPaint = true;
    precomp->addLayer(layer, false, kLayerGroupContent);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        layer->setEnabled(true);
        precomp->setCurrentCompTime(frame(0));
        precomp->draw(GLTexture(), frame(0));
        // The probe paints the bottom-left quarter (GL rows).
        EXPECT_EQ(texturePixel(precomp->getOutputTexture().id, 5, 58), Rgba8(255, 0, 0, 255));
        layer->setEnabled(false);
        precomp->draw(GLTexture(), frame(0));
        EXPECT_EQ(texturePixel(precomp->getOutputTexture().id, 5, 58), Rgba8(0, 0, 0, 0));
    }
}

// How the frame of a red solid (and a grey one over it) over a white
// background is made, from the cheapest: its texture copied as it is (no
// draw and no clear: the copy covers the frame); the layers drawn over the
// background colour (one draw each, the background pass left out); or the
// background pass drawn as well. The colour is laid under first only when
// every later layer composites normally: a grey layer in Screen mode must
// meet transparency, not white, where the red one leaves the frame
// uncovered.
enum class Made { Copied, OverColour, WithBackgroundPass };

TEST_F(CompositionDrawTest, ALayerOverAnOpaqueBackgroundIsCopiedOrLaidOverTheColour) {
    const struct {
        double opacity;
        int size;
        double x;
        int blend;
        int secondBlend; // of the grey layer; -1: none
        Made made;
        Rgba8 centre;
        Rgba8 corner; // bottom-right, outside the smaller solid
    } cases[] = {
        {1.0, 64, 0.0, 0, -1, Made::Copied, Rgba8(255, 0, 0, 255), Rgba8(255, 0, 0, 255)},
        // Half a pixel off the pixel grid: sampled, not copied.
        {1.0, 64, 0.5, 0, -1, Made::OverColour, Rgba8(255, 0, 0, 255), Rgba8(255, 0, 0, 255)},
        {0.5, 64, 0.0, 0, -1, Made::OverColour, Rgba8::fromFloats(1.0f, 0.5f, 0.5f, 1.0f),
         Rgba8::fromFloats(1.0f, 0.5f, 0.5f, 1.0f)},
        {1.0, 48, 0.0, 0, -1, Made::OverColour, Rgba8(255, 0, 0, 255), Rgba8(255, 255, 255, 255)},
        {1.0, 48, 0.0, BlendModeMultiply, -1, Made::WithBackgroundPass, Rgba8(255, 0, 0, 255),
         Rgba8(255, 255, 255, 255)},
        // Grey 128 at opacity 0.5 over red, and over the uncovered corner.
        {1.0, 48, 0.0, 0, BlendModeNormal, Made::OverColour, Rgba8(192, 64, 64, 255),
         Rgba8(192, 192, 192, 255)},
        // Screen: 1 - (1 - red)(1 - grey) over red; over transparency only
        // the grey (white under that: 191, not the white of grey screened
        // over white).
        {1.0, 48, 0.0, 0, BlendModeScreen, Made::WithBackgroundPass, Rgba8(255, 64, 64, 255),
         Rgba8(192, 192, 192, 255)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.opacity << " " << c.size << " " << c.x << " " << c.blend << " " << c.secondBlend);
        const size_t layerCount = c.secondBlend >= 0 ? 2 : 1;
        Orvane::Test::TemplateFolder t(redSolidOverWhite(c.opacity, c.size, c.blend, c.x, c.secondBlend), {},
                                       false);
        ASSERT_TRUE(loadMain(t));
        t.manager->draw(GLTexture()); // the first frame makes the passes' programs
        size_t draws = 0;
        size_t blits = 0;
        size_t clears = 0;
        {
            ScopedGLRecording rec;
            t.manager->draw(GLTexture());
            draws = rec->callsTo("glDrawArrays").size();
            blits = rec->callsTo("glBlitFramebuffer").size();
            clears = rec->callsTo("glClear").size();
        }
        GLRenderDestination view(64, 64, static_cast<int>(t.manager->getOutputTexture().id), false, -1);
        const auto image = readBack(&view);
        switch (c.made) {
        case Made::Copied:
            EXPECT_EQ(draws, 0u);
            EXPECT_EQ(blits, 1u);
            EXPECT_EQ(clears, 0u);
            break;
        case Made::OverColour:
            EXPECT_EQ(draws, layerCount);
            EXPECT_EQ(blits, 0u);
            break;
        case Made::WithBackgroundPass:
            EXPECT_GE(draws, layerCount + 1);
            EXPECT_EQ(blits, 0u);
            break;
        }
        EXPECT_TRUE(image.at(20, 20).near(c.centre, 2)) << image.at(20, 20);
        EXPECT_TRUE(image.at(60, 60).near(c.corner, 2)) << image.at(60, 60);
        expectNoGLError("solid frame");
    }
}

// Where the layers stand in the every-blend-mode test: both in the main
// composition; in a precomposition shown by one normal layer (the main
// composition then composites only normally and lays its colour under
// first); or in a collapsed precomposition whose layers are flattened into
// the main composition.
enum class Stack { Main, Precomposition, Collapsed };

// A 64x32 template on #404040: a red 32x32 solid on the left half, then a
// full-frame #2080C0 solid "top" at opacity 0.75 (in Normal mode).
std::string halfCoveredBlend(Stack stack) {
    const std::string layers =
        R"({"type":1,"uuid":"red","source":"red","range":[0,50],"transform":{"a":[0,0,0],"p":[0,0,0]}},)"
        R"({"type":1,"uuid":"top","ui_key":"top","source":"top","range":[0,50],)"
        R"("transform":{"a":[0,0,0],"p":[0,0,0],"t":0.75}})";
    const std::string head = R"({"type":1,"fps":25,"main":"main","comps":[)"
                             R"({"name":"main","size":[64,32],"duration":50,"bg":"#404040","layers":[)";
    const std::string assets = R"("assets":[{"key":"red","type":4,"name":"#FF0000","size":[32,32]},)"
                               R"({"key":"top","type":4,"name":"#2080C0","size":[64,32]})";
    if (stack == Stack::Main) {
        return head + layers + "]}]," + assets + "]}";
    }
    const std::string type = stack == Stack::Collapsed ? "131073" : "1";
    return head + R"({"type":)" + type +
           R"(,"uuid":"pre","source":"pre_src","range":[0,50],"transform":{"a":[0,0,0],"p":[0,0,0]}}]},)"
           R"({"name":"pre","size":[64,32],"duration":50,"layers":[)" +
           layers + "]}]," + assets + R"(,{"key":"pre_src","type":3,"name":"pre"}]})";
}

// The reference: the layers composited over transparency, then the
// background colour laid under the result.
Rgba8 halfCoveredReference(int blend, bool covered) {
    namespace Ref = Orvane::Test::BlendReference;
    using Orvane::Test::Rgb;
    Ref::Rgba below{0.0, 0.0, 0.0, 0.0};
    if (covered) {
        below = Ref::Rgba{1.0, 0.0, 0.0, 1.0};
    }
    const Ref::Rgba stacked = Ref::composite(blend, Rgb{below.r, below.g, below.b}, below.a,
                                             Rgb{32 / 255.0, 128 / 255.0, 192 / 255.0}, 0.75);
    const Ref::Rgba shown = Ref::composite(BlendModeNormal, Rgb{64 / 255.0, 64 / 255.0, 64 / 255.0}, 1.0,
                                           Rgb{stacked.r, stacked.g, stacked.b}, stacked.a);
    return Rgba8::fromFloats(static_cast<float>(shown.r), static_cast<float>(shown.g),
                             static_cast<float>(shown.b), static_cast<float>(shown.a));
}

// Every blend mode over a backdrop the first layer covers only on the left:
// on the right the layer meets transparency, never the background colour.
// Each mode is a program of its own, built in about a tenth of a second on
// the software rasteriser: the stacks in precompositions, which differ from
// the main one only in where the layers stand, take a separable and a
// non-separable mode beside Normal.
TEST_F(CompositionDrawTest, EveryBlendModeOverAHalfCoveredBackdrop) {
    std::vector<int> everyMode;
    for (int blend = 0; blend < kBlendModeCount; ++blend) {
        everyMode.push_back(blend);
    }
    const struct {
        Stack stack;
        std::vector<int> modes;
    } stacks[] = {
        {Stack::Main, everyMode},
        {Stack::Precomposition, {BlendModeNormal, BlendModeMultiply, BlendModeHue}},
        {Stack::Collapsed, {BlendModeNormal, BlendModeMultiply, BlendModeHue}},
    };
    for (const auto& s : stacks) {
        const Stack stack = s.stack;
        Orvane::Test::TemplateFolder t(halfCoveredBlend(stack), {}, false);
        RenderContext player(t.config.get(), context(), false, 0u, -1);
        ASSERT_TRUE(player.isTemplateLoaded());
        std::vector<RenderLayer*> found;
        player.digLayersByUIKey("top", found);
        ASSERT_EQ(found.size(), 1u);
        auto* top = static_cast<RenderAVLayer*>(found.front());
        for (int blend : s.modes) {
            SCOPED_TRACE(testing::Message() << "stack " << static_cast<int>(stack) << " blend "
                                            << BlendModes::GetBlendName(static_cast<BlendMode>(blend)));
            top->setBlendMode(static_cast<BlendMode>(blend));
            top->parentComp()->markContentDirty(true);
            player.draw(GLTexture());
            GLRenderDestination view(64, 32, static_cast<int>(player.getOutputTexture().id), false, -1);
            const auto image = readBack(&view);
            const Rgba8 left = halfCoveredReference(blend, true);
            const Rgba8 right = halfCoveredReference(blend, false);
            EXPECT_TRUE(image.at(16, 16).near(left, 3)) << image.at(16, 16) << " expected " << left;
            EXPECT_TRUE(image.at(48, 16).near(right, 3)) << image.at(48, 16) << " expected " << right;
        }
    }
    expectNoGLError("blend modes");
}

TEST_F(CompositionDrawTest, NeverDrawnCompositionHasNoOutput) {
    RenderComp* precomp = new RenderComp(manager, 64, 64, 50, "never");
    EXPECT_EQ(precomp->getOutputTexture().id, 0u);
}

} // namespace
