// End to end through the template player: a template folder written here,
// loaded by RenderContext and drawn on llvmpipe, read back as a host does.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "composition/effects/RenderEffect.h"
#include "composition/effects/RenderEffectManager.h"
#include "composition/layers/RenderLayer.h"
#include "composition/sources/AVSource.h"
#include "composition/tree/RenderContext.h"
#include "foundation/DeclaredSizeBudget.h"
#include "gpu/Driver.h"
#include "support/LogCapture.h"
#include "support/gl/GLTestFixture.h"
#include "support/gl/RecordingGLSuite.h"
#include "support/media/ScopedTempDir.h"
#include "template/Config.h"

using namespace Orvane::Core;
using Orvane::Test::Rgba8;

namespace {

// Main 64 x 64, 50 frames at 25 fps on white; a red 32 x 32 solid at the
// top-left; from frame 25 a blue precomposition of 16 x 16 at (40, 40).
const char* kTemplate = R"({"type":1,"fps":25,"main":"main","comps":[
    {"name":"main","size":[64,64],"duration":50,"bg":"#FFFFFFFF","layers":[
        {"type":1,"uuid":"red","source":"red","range":[0,50],"transform":{"a":[0,0],"p":[0,0]}},
        {"type":1,"uuid":"pre","source":"pre_src","range":[25,25],"transform":{"a":[0,0],"p":[40,40]}}]},
    {"name":"pre","size":[16,16],"duration":50,"layers":[
        {"type":1,"uuid":"blue","source":"blue","range":[0,50],"transform":{"a":[0,0],"p":[0,0]}}]}],
  "assets":[{"key":"red","type":4,"name":"#FFFF0000","size":[32,32]},
            {"key":"blue","type":4,"name":"#FF0000FF","size":[16,16]},
            {"key":"pre_src","type":3,"name":"pre"}]})";

// A red 64 x 64 solid at opacity 0.5 over white.
const char* kHalfRed = R"({"type":1,"fps":25,"main":"main","comps":[
    {"name":"main","size":[64,64],"duration":5,"bg":"#FFFFFFFF","layers":[
        {"type":1,"uuid":"red","source":"red","range":[0,5],"transform":{"a":[32,32],"p":[32,32],"t":0.5}}]}],
  "assets":[{"key":"red","type":4,"name":"#FFFF0000","size":[64,64]}]})";

class RenderContextDrawTest : public Orvane::Test::GLTestFixture {
protected:
    std::unique_ptr<Config> loadConfig(const std::string& json) {
        Orvane::Test::writeFileText(dir.file("config.json"), json);
        return std::make_unique<Config>(dir.path());
    }

    // Draws the current frame and reads it as a host does.
    Orvane::Test::Image drawAndRead(RenderContext& player) {
        player.draw(GLTexture());
        player.beginReadContent();
        std::vector<Rgba8> rows = Orvane::Test::readFrameBuffer(0, 0, 64, 64);
        player.endReadContent();
        return Orvane::Test::Image(64, 64, rows);
    }

    Orvane::Test::ScopedTempDir dir{"orvane-ctx-draw"};
};

const Rgba8 kWhite(255, 255, 255, 255);
const Rgba8 kRed(255, 0, 0, 255);
const Rgba8 kBlue(0, 0, 255, 255);

TEST_F(RenderContextDrawTest, PlaysTheTemplateFrameByFrame) {
    auto config = loadConfig(kTemplate);
    RenderContext player(config.get(), context(), false, 0u, -1);
    ASSERT_TRUE(player.isTemplateLoaded());

    Orvane::Test::Image first = drawAndRead(player);
    EXPECT_TRUE(first.at(8, 8).near(kRed, 1)) << first.at(8, 8);
    for (auto xy : {std::make_pair(40, 8), std::make_pair(8, 40), std::make_pair(48, 48), std::make_pair(63, 63)}) {
        EXPECT_TRUE(first.at(xy.first, xy.second).near(kWhite, 1)) << xy.first << "," << xy.second;
    }

    int steps = 0;
    while (!player.isComeToEnd()) {
        if (player.currentLocalTime().frame() == 30) {
            Orvane::Test::Image later = drawAndRead(player);
            EXPECT_TRUE(later.at(48, 48).near(kBlue, 1)) << later.at(48, 48);
            EXPECT_TRUE(later.at(8, 8).near(kRed, 1));
        }
        ASSERT_TRUE(player.stepForward());
        ++steps;
    }
    EXPECT_EQ(steps, 49);
    expectNoGLError("after playing");
}

TEST_F(RenderContextDrawTest, HalfOpacityOverWhite) {
    auto config = loadConfig(kHalfRed);
    RenderContext player(config.get(), context(), false, 0u, -1);
    Orvane::Test::Image frame = drawAndRead(player);
    EXPECT_TRUE(frame.at(32, 32).near(Rgba8::fromFloats(1.0f, 0.5f, 0.5f, 1.0f), 2)) << frame.at(32, 32);
}

TEST_F(RenderContextDrawTest, InvalidTemplateLeavesTheTargetUntouched) {
    Orvane::Test::TestTexture target(64, 64, Rgba8(0, 255, 0, 255));
    auto config = loadConfig(R"({"type":1,"fps":0,"main":"main","comps":[{"name":"main","size":[64,64]}]})");
    RenderContext player(config.get(), context(), false, target.id(), -1);
    ASSERT_FALSE(player.isValid());
    player.draw(target.glTexture());
    player.beginReadContent();
    player.endReadContent();

    GLuint fbo = 0;
    Driver::GL()->glGenFramebuffers(1, &fbo);
    Driver::GL()->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    Driver::GL()->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.id(), 0);
    const std::vector<Rgba8> pixels = Orvane::Test::readFrameBuffer(0, 0, 64, 64);
    Driver::GL()->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    Driver::GL()->glDeleteFramebuffers(1, &fbo);
    for (const Rgba8& p : pixels) {
        ASSERT_EQ(p, Rgba8(0, 255, 0, 255));
    }
}

// A 3D solid layer of a template: "size" x "size" anchored at its centre.
struct Solid3D {
    const char* key;
    int size;
    float x, y, z, opacity;
};

// Main 64 x 64 on white with the given 3D solids (red: keys starting with
// 'r', else blue), order-independent transparency from "attr".
std::string peelTemplate(int attr, const std::vector<Solid3D>& solids) {
    std::ostringstream json;
    json << R"({"type":1,"fps":25,"main":"main","settings":{"attr":)" << attr
         << R"(},"comps":[{"name":"main","size":[64,64],"duration":5,"bg":"#FFFFFFFF","layers":[)";
    for (size_t i = 0; i < solids.size(); ++i) {
        const Solid3D& s = solids[i];
        json << (i > 0 ? "," : "") << R"({"type":65537,"uuid":"l)" << i << R"(","source":")" << s.key
             << R"(","range":[0,5],"transform":{"a":[)" << s.size / 2 << "," << s.size / 2 << R"(,0],"p":[)" << s.x
             << "," << s.y << "," << s.z << R"(],"t":)" << s.opacity << "}}";
    }
    json << R"(]}],"assets":[)";
    for (size_t i = 0; i < solids.size(); ++i) {
        json << (i > 0 ? "," : "") << R"({"key":")" << solids[i].key << R"(","type":4,"name":")"
             << (solids[i].key[0] == 'r' ? "#FFFF0000" : "#FF0000FF") << R"(","size":[)" << solids[i].size << ","
             << solids[i].size << "]}";
    }
    json << "]}";
    return json.str();
}

// Depth peeling for real on llvmpipe, switched on by the template: a half
// transparent red square in front of a blue one. Peeled, the overlap shows
// red over blue, (0.5, 0, 0.5); with the shared depth buffer the blue one
// is hidden behind the red, which was drawn first. The default camera's
// perspective makes the near square larger and the far one smaller about the
// centre, so the sample points stay clear of the edges.
TEST_F(RenderContextDrawTest, DepthPeelingFromTheTemplateSwitch) {
    struct Probe {
        int x, y;
        Rgba8 expected;
    };
    const Rgba8 halfRed = Rgba8::fromFloats(1.0f, 0.5f, 0.5f, 1.0f);
    const Rgba8 redOverBlue = Rgba8::fromFloats(0.5f, 0.0f, 0.5f, 1.0f);
    const std::vector<Solid3D> overlap = {{"r", 32, 24, 24, -10, 0.5f}, {"b", 32, 40, 40, 10, 1.0f}};
    const std::vector<Solid3D> apart = {{"r", 20, 14, 14, -10, 0.5f}, {"b", 20, 50, 50, 10, 1.0f}};
    struct Case {
        const char* name;
        int attr;
        std::vector<Solid3D> solids;
        int passes;
        std::vector<Probe> probes;
    } cases[] = {
        {"overlapping", 1, overlap, 3, {{12, 12, halfRed}, {32, 32, redOverBlue}, {50, 50, kBlue}, {60, 4, kWhite}}},
        {"apart", 1, apart, 2, {{10, 10, halfRed}, {48, 48, kBlue}, {32, 32, kWhite}}},
        {"switch off", 0, overlap, 0, {{12, 12, halfRed}, {32, 32, halfRed}, {50, 50, kBlue}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = loadConfig(peelTemplate(c.attr, c.solids));
        RenderContext player(config.get(), context(), false, 0u, -1);
        ASSERT_EQ(player.oitBlend(), c.attr == 1);
        Orvane::Test::Image frame = drawAndRead(player);
        EXPECT_EQ(player.lastOITPassCount(), c.passes);
        for (const Probe& p : c.probes) {
            EXPECT_TRUE(frame.at(p.x, p.y).near(p.expected, 2)) << p.x << "," << p.y << " " << frame.at(p.x, p.y);
        }
        expectNoGLError(c.name);
    }

    // 25 overlapping surfaces: the peeling stops at 20 passes.
    std::vector<Solid3D> stack;
    for (int i = 0; i < 25; ++i) {
        stack.push_back({"r", 64, 32, 32, static_cast<float>(i * 2 - 24), 0.5f});
    }
    auto config = loadConfig(peelTemplate(1, stack));
    RenderContext player(config.get(), context(), false, 0u, -1);
    drawAndRead(player);
    EXPECT_EQ(player.lastOITPassCount(), 20);
}

// Depth peeling gives each peeled layer the previous peel's depth texture
// and takes it away again every frame, and the first peel has nothing below;
// once the first frame is drawn, later frames build no shader and still show
// red over blue where the squares overlap.
TEST_F(RenderContextDrawTest, DepthPeelingBuildsNoShaderPerFrame) {
    auto config = loadConfig(peelTemplate(1, {{"r", 32, 24, 24, -10, 0.5f}, {"b", 32, 40, 40, 10, 1.0f}}));
    RenderContext player(config.get(), context(), false, 0u, -1);
    drawAndRead(player);
    ASSERT_EQ(player.lastOITPassCount(), 3);
    Orvane::Test::ScopedGLRecording rec;
    Orvane::Test::Image frame;
    for (int i = 1; i < 4; ++i) {
        ASSERT_TRUE(player.stepForward());
        frame = drawAndRead(player);
        EXPECT_EQ(player.lastOITPassCount(), 3);
    }
    EXPECT_EQ(rec->count("glLinkProgram"), 0u);
    EXPECT_EQ(rec->count("glCompileShader"), 0u);
    EXPECT_TRUE(frame.at(32, 32).near(Rgba8::fromFloats(0.5f, 0.0f, 0.5f, 1.0f), 2)) << frame.at(32, 32);
    EXPECT_TRUE(frame.at(12, 12).near(Rgba8::fromFloats(1.0f, 0.5f, 0.5f, 1.0f), 2)) << frame.at(12, 12);
    expectNoGLError("peeled frames");
}

// With a custom output frame buffer the finished frame is read from it.
TEST_F(RenderContextDrawTest, ReadsTheCustomOutputFrameBuffer) {
    Orvane::Test::TestTexture output(64, 64, Rgba8(0, 0, 0, 0));
    OpenGLSuite* gl = Driver::GL();
    GLuint fbo = 0;
    gl->glGenFramebuffers(1, &fbo);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, output.id(), 0);
    ASSERT_EQ(gl->glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    clear(); // binds the fixture's destination again
    {
        auto config = loadConfig(kHalfRed);
        RenderContext player(config.get(), context(), false, 0u, static_cast<int>(fbo));
        player.draw(GLTexture());
        GLint before = -1;
        gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &before);
        player.beginReadContent();
        GLint bound = -1;
        gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(bound, static_cast<GLint>(fbo));
        const std::vector<Rgba8> pixels = Orvane::Test::readFrameBuffer(32, 32, 1, 1);
        EXPECT_TRUE(pixels.at(0).near(Rgba8::fromFloats(1.0f, 0.5f, 0.5f, 1.0f), 2)) << pixels.at(0);
        player.endReadContent();
        gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(bound, before);
    }
    gl->glDeleteFramebuffers(1, &fbo);
    expectNoGLError("custom output");
}

// Precompositions that show each other: the loop is cut at load and the
// rest draws.
TEST_F(RenderContextDrawTest, LoopingPrecompositionsDraw) {
    auto config = loadConfig(R"({"type":1,"fps":25,"main":"main","comps":[
        {"name":"main","size":[64,64],"duration":5,"bg":"#FFFFFFFF","layers":[
            {"type":1,"uuid":"m","source":"a_src","range":[0,5],"transform":{"a":[0,0],"p":[0,0]}}]},
        {"name":"a","size":[64,64],"duration":5,"layers":[
            {"type":131073,"uuid":"la","source":"b_src","range":[0,5],"transform":{"a":[0,0],"p":[0,0]}}]},
        {"name":"b","size":[64,64],"duration":5,"layers":[
            {"type":1,"uuid":"lb","source":"a_src","range":[0,5],"transform":{"a":[0,0],"p":[0,0]}},
            {"type":1,"uuid":"red","source":"red","range":[0,5],"transform":{"a":[0,0],"p":[0,0]}}]}],
      "assets":[{"key":"a_src","type":3,"name":"a"},{"key":"b_src","type":3,"name":"b"},
                {"key":"red","type":4,"name":"#FFFF0000","size":[32,32]}]})");
    RenderContext player(config.get(), context(), false, 0u, -1);
    Orvane::Test::Image frame = drawAndRead(player);
    EXPECT_TRUE(frame.at(8, 8).near(kRed, 1)) << frame.at(8, 8);
    EXPECT_TRUE(frame.at(48, 48).near(kWhite, 1)) << frame.at(48, 48);
}

// One precomposition source feeds a flattened layer and, later in the same
// frame, a normal layer moved by (32, 32). The flattened draw only moves the
// precomposition's time, so the normal layer still draws its picture: the
// red quarter of the precomposition shows at both places, on the first frame
// and when the same frame is drawn again.
TEST_F(RenderContextDrawTest, SourceFeedingAFlattenedAndANormalLayer) {
    auto config = loadConfig(R"({"type":1,"fps":25,"main":"main","comps":[
        {"name":"main","size":[64,64],"duration":5,"bg":"#FFFFFFFF","layers":[
            {"type":131073,"uuid":"flat","source":"pre_src","range":[0,5],"transform":{"a":[0,0],"p":[0,0]}},
            {"type":1,"uuid":"normal","source":"pre_src","range":[0,5],"transform":{"a":[0,0],"p":[32,32]}}]},
        {"name":"pre","size":[64,64],"duration":5,"layers":[
            {"type":1,"uuid":"red","source":"red","range":[0,5],"transform":{"a":[0,0],"p":[0,0]}}]}],
      "assets":[{"key":"pre_src","type":3,"name":"pre"},
                {"key":"red","type":4,"name":"#FFFF0000","size":[32,32]}]})");
    RenderContext player(config.get(), context(), false, 0u, -1);
    ASSERT_TRUE(player.isTemplateLoaded());
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        Orvane::Test::Image frame = drawAndRead(player);
        EXPECT_TRUE(frame.at(8, 8).near(kRed, 1)) << frame.at(8, 8);     // flattened
        EXPECT_TRUE(frame.at(40, 40).near(kRed, 1)) << frame.at(40, 40); // normal
        EXPECT_TRUE(frame.at(40, 8).near(kWhite, 1)) << frame.at(40, 8);
        EXPECT_TRUE(frame.at(8, 40).near(kWhite, 1)) << frame.at(8, 40);
    }
    expectNoGLError("shared precomposition source");
}

// Pictures whose size a template declares cost no more than what reaches
// the output.

// Main 64 x 64 on white: a red solid of the declared side scaled to cover
// 32 x 32 pixels from (8, 8), and a blue 16 x 16 solid in a precomposition
// of the given side, shown from (48, 48).
std::string solidTemplate(int side, int precompSide) {
    const std::string s = std::to_string(side);
    const std::string half = std::to_string(side / 2);
    const std::string scale = std::to_string(32.0 / side);
    const std::string p = std::to_string(precompSide);
    return R"({"type":1,"fps":25,"main":"main","comps":[
        {"name":"main","size":[64,64],"duration":2,"bg":"#FFFFFFFF","layers":[
            {"type":1,"uuid":"red","source":"red","range":[0,2],
             "transform":{"a":[)" +
           half + "," + half + R"(],"p":[24,24],"s":[)" + scale + "," + scale + R"(]}},
            {"type":1,"uuid":"pre","source":"pre_src","range":[0,2],"transform":{"a":[0,0],"p":[48,48]}}]},
        {"name":"pre","size":[)" +
           p + "," + p + R"(],"duration":2,"layers":[
            {"type":1,"uuid":"blue","source":"blue","range":[0,2],"transform":{"a":[0,0],"p":[0,0]}}]}],
      "assets":[{"key":"red","type":4,"name":"#FFFF0000","size":[)" +
           s + "," + s + R"(]},
                {"key":"blue","type":4,"name":"#FF0000FF","size":[16,16]},
                {"key":"pre_src","type":3,"name":"pre"}]})";
}

// The stored size of a texture.
std::pair<int, int> storedSize(unsigned texture) {
    OpenGLSuite* gl = Driver::GL();
    GLint w = 0;
    GLint h = 0;
    gl->glBindTexture(GL_TEXTURE_2D, texture);
    gl->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    gl->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    return {w, h};
}

TEST(DeclaredSizeBudget, HeldToAFewTimesTheOutputAboveAFloor) {
    const struct {
        int w, h, outW, outH;
        bool within;
    } cases[] = {
        {4096, 4096, 64, 64, true},      // the floor holds for a small output
        {4096, 4097, 64, 64, false},     // one row past it
        {16384, 16384, 64, 64, false},   // the largest texture on a tiny output
        {7680, 4320, 1920, 1080, true},  // 8K footage on a 1080p output: 16 times its pixels
        {7681, 4320, 1920, 1080, false}, // past 16 times
        {16384, 16384, 4096, 4096, true}, {0, 0, 0, 0, true},
        {-5, 100, 64, 64, true}, // a negative side holds no pixels
    };
    for (const auto& c : cases) {
        EXPECT_EQ(withinDeclaredPixelBudget(c.w, c.h, c.outW, c.outH), c.within)
            << c.w << "x" << c.h << " on " << c.outW << "x" << c.outH;
    }
}

// A size past the budget is scaled down by one factor into it: the aspect
// ratio kept, each side at least 1, and a side held at 1 leaves the other to
// give up the rest.
TEST(DeclaredSizeBudget, FitScalesDownIntoTheBudget) {
    const struct {
        int w, h, outW, outH, fitW, fitH;
    } cases[] = {
        {4096, 4096, 64, 64, 4096, 4096},       // within: unchanged
        {16384, 16384, 64, 64, 4096, 4096},     // a quarter a side
        {16384, 8192, 64, 64, 5792, 2896},      // 2:1 kept
        {16384, 16384, 1920, 1080, 5760, 5760}, // 16 times a 1080p output
        {1, 1 << 30, 64, 64, 1, 16777216},      // the long side gives up the rest
    };
    for (const auto& c : cases) {
        int w = c.w;
        int h = c.h;
        EXPECT_EQ(fitDeclaredPixelBudget(w, h, c.outW, c.outH), c.w != c.fitW || c.h != c.fitH)
            << c.w << "x" << c.h;
        EXPECT_EQ(w, c.fitW) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.fitH) << c.w << "x" << c.h;
        EXPECT_TRUE(withinDeclaredPixelBudget(w, h, c.outW, c.outH));
    }
}

// The same picture whether the solid is declared small or as large as a
// texture can be; its texture is no larger than the composition and the
// layer keeps the declared size. A precomposition past the budget shows
// nothing and says why.
TEST_F(RenderContextDrawTest, SolidsDrawTheirDeclaredRectangleFromACompSizedTexture) {
    const struct {
        int side;
        int precompSide;
        bool precompShown;
    } cases[] = {{32, 16, true}, {16384, 16, true}, {32, 16384, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("solid " + std::to_string(c.side) + ", precomposition " + std::to_string(c.precompSide));
        auto config = loadConfig(solidTemplate(c.side, c.precompSide));
        Orvane::Test::LogCapture log;
        RenderContext player(config.get(), context(), false, 0u, -1);
        ASSERT_TRUE(player.isTemplateLoaded());
        const Orvane::Test::Image frame = drawAndRead(player);
        const std::string logged = log.stop();

        AVSource* red = player.source(config->prefix() + "red");
        ASSERT_NE(red, nullptr);
        EXPECT_EQ(red->width(false), c.side);
        EXPECT_EQ(red->height(false), c.side);
        const std::pair<int, int> stored = storedSize(red->glTexture().id);
        // No larger than the 64 x 64 composition the solid lies in.
        EXPECT_EQ(stored.first, std::min(c.side, 64));
        EXPECT_EQ(stored.second, std::min(c.side, 64));

        // Edges of the 32 x 32 square at (8, 8).
        for (int xy : {8, 20, 39}) {
            EXPECT_TRUE(frame.at(xy, xy).near(kRed, 1)) << xy << " " << frame.at(xy, xy);
        }
        for (int xy : {7, 40}) {
            EXPECT_TRUE(frame.at(xy, 20).near(kWhite, 1)) << xy << " " << frame.at(xy, 20);
            EXPECT_TRUE(frame.at(20, xy).near(kWhite, 1)) << xy << " " << frame.at(20, xy);
        }
        EXPECT_TRUE(frame.at(56, 56).near(c.precompShown ? kBlue : kWhite, 1)) << frame.at(56, 56);
        EXPECT_EQ(logged.find("past the budget") != std::string::npos, !c.precompShown) << logged;
        if (!c.precompShown) {
            EXPECT_NE(
                logged.find("16384x16384 refused, 268435456 pixels is past the budget of 16777216 for a "
                            "64x64 output"),
                std::string::npos)
                << logged;
        }
        expectNoGLError("draw");
    }
}

// A layer far larger than the output costs what reaches the output: its mask
// is drawn for the part the output shows, or whole at a lower resolution
// where an effect reads it whole; its effects are refused.

// Paints its whole output green.
class PaintGreenEffect : public RenderEffect {
public:
    static constexpr const char* kName = "OrvaneTest_PaintGreen";
    explicit PaintGreenEffect(RenderLayer* layer) : RenderEffect(layer) {}
    std::string matchName() const override { return kName; }
    void drawSelf(GLTexture, const TimeUnit&) override {
        Driver::GL()->glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        Driver::GL()->glClear(GL_COLOR_BUFFER_BIT);
    }
};

// Main 64 x 64 on white: a red solid `side` pixels square centred on the
// output. With `masked`, a mask keeps output columns 16 on and rows 16 to 47
// (in layer pixels, a rectangle from side/2 - 16); with `effect`, the layer
// runs PaintGreenEffect.
std::string largeLayerTemplate(int side, bool masked, bool effect) {
    const auto n = [](int v) { return std::to_string(v); };
    const int c = side / 2;
    const auto p = [&](int x, int y) { return "[" + n(c + x) + "," + n(c + y) + "]"; };
    std::string layer = R"({"type":1,"uuid":"big","source":"red","range":[0,2],"transform":{"a":[)" + n(c) +
                        "," + n(c) + R"(],"p":[32,32]})";
    if (masked) {
        layer += R"(,"mask":[[{"lines":[[)" + p(-16, -16) + "," + p(48, -16) + "],[" + p(48, -16) + "," +
                 p(48, 16) + "],[" + p(48, 16) + "," + p(-16, 16) + "],[" + p(-16, 16) + "," + p(-16, -16) +
                 "]]}]]";
    }
    if (effect) {
        layer += R"(,"effects":[{"name":")" + std::string(PaintGreenEffect::kName) + R"("}])";
    }
    layer += "}";
    return R"({"type":1,"fps":25,"main":"main","comps":[{"name":"main","size":[64,64],"duration":2,)"
           R"("bg":"#FFFFFFFF","layers":[)" +
           layer + R"(]}],"assets":[{"key":"red","type":4,"name":"#FFFF0000","size":[)" + n(side) + "," +
           n(side) + "]}]}";
}

TEST_F(RenderContextDrawTest, LargeLayersMaskAtALowerResolutionAndRefuseEffects) {
    RenderEffectManager::registerEffect(
        PaintGreenEffect::kName,
        [](RenderLayer* layer) -> RenderEffect* { return new PaintGreenEffect(layer); },
        [](RenderEffect*, RenderLayer* layer) -> RenderEffect* { return new PaintGreenEffect(layer); });
    const Rgba8 kGreen(0, 255, 0, 255);
    const struct {
        int side;
        bool masked, effect;
        // Pixels nearer the mask's edges than this are not compared: a mask
        // drawn whole for a large layer has a quarter of its resolution.
        int edgeMargin;
        const char* logged;
    } cases[] = {
        {64, true, false, 1, nullptr},
        // Only the part of the layer the output shows is masked, at full
        // resolution.
        {16384, true, false, 1, nullptr},
        // The effect reads the whole masked layer: the mask is drawn whole,
        // at the largest size within the budget.
        {16384, true, true, 3,
         "Destination of 16384x16384 drawn at 4096x4096: 268435456 pixels is past the budget of 16777216 for "
         "a "
         "64x64 output"},
        {64, false, true, 0, nullptr},
        {16384, false, true, 0,
         "Effect OrvaneTest_PaintGreen of 16384x16384 refused, 268435456 pixels is past the budget of "
         "16777216 "
         "for a 64x64 output"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.side) + (c.masked ? " masked" : "") + (c.effect ? " effect" : ""));
        auto config = loadConfig(largeLayerTemplate(c.side, c.masked, c.effect));
        Orvane::Test::LogCapture log;
        RenderContext player(config.get(), context(), false, 0u, -1);
        ASSERT_TRUE(player.isTemplateLoaded());
        const Orvane::Test::Image frame = drawAndRead(player);
        const std::string logged = log.stop();
        if (c.logged != nullptr) {
            EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
        } else {
            EXPECT_EQ(logged.find("past the budget"), std::string::npos) << logged;
        }
        // The reference: the layer covers the output; the mask keeps x >= 16
        // and 16 <= y < 48 of it; the effect, where it runs, paints it green.
        const Rgba8 layerColour = c.effect && c.logged == nullptr ? kGreen : kRed;
        int compared = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const int fromEdge = std::min({std::abs(x - 16), std::abs(y - 16), std::abs(y - 48)});
                if (c.masked && fromEdge < c.edgeMargin) {
                    continue;
                }
                const bool kept = !c.masked || (x >= 16 && y >= 16 && y < 48);
                ASSERT_TRUE(frame.at(x, y).near(kept ? layerColour : kWhite, 2))
                    << x << "," << y << " " << frame.at(x, y);
                ++compared;
            }
        }
        EXPECT_GT(compared, 3000);
        expectNoGLError("draw");
    }
}

// A masked layer that reaches the output only in part is drawn only there:
// what shows must be what the whole layer shows, wherever the visible part
// lies in the layer and however the layer is turned.
TEST_F(RenderContextDrawTest, PartlyVisibleMaskedLayersMatchTheWholeLayer) {
    const struct {
        int width, height;
        float anchorX, anchorY, positionX, positionY, rotation;
        // A triangle in layer pixels whose edges cross the output.
        float triangle[3][2];
        // Pixels nearer an edge than this are not compared.
        float edgeMargin;
    } cases[] = {
        // The visible part lies low in the layer, then high: a region on the
        // wrong side of the destination leaves the output empty.
        {160, 120, 0, 0, -10, -50, 0, {{0, 40}, {120, 60}, {30, 120}}, 1.5f},
        {160, 120, 0, 0, 20, 10, 0, {{-10, 5}, {60, 0}, {20, 70}}, 1.5f},
        {160, 120, 80, 60, 32, 32, 30, {{50, 20}, {140, 70}, {70, 110}}, 2.0f},
        {16384, 16384, 8192, 8192, 10, 50, 20, {{8190, 8130}, {8260, 8180}, {8175, 8215}}, 2.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " +
                     std::to_string(c.positionX) + "," + std::to_string(c.positionY) + " turned " +
                     std::to_string(c.rotation));
        const auto n = [](float v) { return std::to_string(v); };
        const auto p = [&](int k) { return "[" + n(c.triangle[k][0]) + "," + n(c.triangle[k][1]) + "]"; };
        const std::string json =
            R"({"type":1,"fps":25,"main":"main","comps":[{"name":"main","size":[64,64],"duration":2,)"
            R"("bg":"#FFFFFFFF","layers":[{"type":1,"uuid":"big","source":"red","range":[0,2],"transform":{"a":[)" +
            n(c.anchorX) + "," + n(c.anchorY) + R"(],"p":[)" + n(c.positionX) + "," + n(c.positionY) +
            R"(],"r":)" + n(c.rotation) + R"(},"mask":[[{"lines":[[)" + p(0) + "," + p(1) + "],[" + p(1) +
            "," + p(2) + "],[" + p(2) + "," + p(0) +
            R"(]]}]]}]}],"assets":[{"key":"red","type":4,"name":"#FFFF0000",)"
            R"("size":[)" +
            std::to_string(c.width) + "," + std::to_string(c.height) + "]}]}";
        auto config = loadConfig(json);
        RenderContext player(config.get(), context(), false, 0u, -1);
        ASSERT_TRUE(player.isTemplateLoaded());
        const Orvane::Test::Image frame = drawAndRead(player);
        // The reference: each output pixel's centre taken back into the layer
        // (turned clockwise about the anchor, y down) and tested against the
        // layer's rectangle and the triangle.
        const double turn = c.rotation * 3.14159265358979 / 180.0;
        int compared = 0;
        int inside = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const double dx = x + 0.5 - c.positionX;
                const double dy = y + 0.5 - c.positionY;
                const double lx = std::cos(turn) * dx + std::sin(turn) * dy + c.anchorX;
                const double ly = -std::sin(turn) * dx + std::cos(turn) * dy + c.anchorY;
                bool kept = lx >= 0 && ly >= 0 && lx <= c.width && ly <= c.height;
                double nearest = std::min({lx, ly, c.width - lx, c.height - ly});
                nearest = std::fabs(nearest);
                for (int k = 0; k < 3; ++k) {
                    const double ax = c.triangle[k][0];
                    const double ay = c.triangle[k][1];
                    const double bx = c.triangle[(k + 1) % 3][0];
                    const double by = c.triangle[(k + 1) % 3][1];
                    const double ox = c.triangle[(k + 2) % 3][0];
                    const double oy = c.triangle[(k + 2) % 3][1];
                    const double length = std::hypot(bx - ax, by - ay);
                    const double side = ((bx - ax) * (ly - ay) - (by - ay) * (lx - ax)) / length;
                    const double opposite = (bx - ax) * (oy - ay) - (by - ay) * (ox - ax);
                    kept = kept && (side > 0) == (opposite > 0);
                    nearest = std::min(nearest, std::fabs(side));
                }
                if (nearest < c.edgeMargin) {
                    continue;
                }
                ASSERT_TRUE(frame.at(x, y).near(kept ? kRed : kWhite, 2))
                    << x << "," << y << " " << frame.at(x, y);
                ++compared;
                inside += kept ? 1 : 0;
            }
        }
        EXPECT_GT(compared, 2500);
        EXPECT_GT(inside, 400);
        EXPECT_LT(inside, compared - 400);
        expectNoGLError("draw");
    }
}

} // namespace
