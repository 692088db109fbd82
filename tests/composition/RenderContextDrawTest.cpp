// End to end through the template player: a template folder written here,
// loaded by RenderContext and drawn on llvmpipe, read back as a host does.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "composition/RenderContext.h"
#include "gpu/Driver.h"
#include "support/gl/GLTestFixture.h"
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
    // Each test keeps the returned Config in a local declared before the player, which holds a raw
    // pointer to it, so the player is destroyed first.
    std::unique_ptr<Config> loadConfig(const std::string& json) {
        Orvane::Test::writeFileText(dir.file("config.json"), json);
        return std::make_unique<Config>(dir.path());
    }

    // Draws the current frame and reads it as a host does.
    Orvane::Test::Image drawAndRead(RenderContext& player) {
        // The pixels are read between beginReadContent and endReadContent, after the draw. The 64
        // x 64 area matches the main composition of both templates drawn this way.
        player.draw(GLTexture());
        player.beginReadContent();
        std::vector<Rgba8> rows = Orvane::Test::readFrameBuffer(0, 0, 64, 64);
        player.endReadContent();
        return Orvane::Test::Image(64, 64, rows);
    }

    Orvane::Test::ScopedTempDir dir{"orvane-ctx-draw"};
};

// The templates write colours with alpha first, so "#FFFF0000" is kRed and "#FF0000FF" is kBlue;
// Rgba8 takes alpha last.
const Rgba8 kWhite(255, 255, 255, 255);
const Rgba8 kRed(255, 0, 0, 255);
const Rgba8 kBlue(0, 0, 255, 255);

TEST_F(RenderContextDrawTest, PlaysTheTemplateFrameByFrame) {
    auto config = loadConfig(kTemplate);
    RenderContext player(config.get(), context(), false, 0u, -1);
    ASSERT_TRUE(player.isTemplateLoaded());

    // At frame 0 red covers 0 to 31 on both axes. The point (8, 40) would turn red if the picture
    // were upside down, (40, 8) if it were mirrored, and (48, 48) must stay white because the blue
    // layer has not started.
    Orvane::Test::Image first = drawAndRead(player);
    EXPECT_TRUE(first.at(8, 8).near(kRed, 1)) << first.at(8, 8);
    for (auto xy : {std::make_pair(40, 8), std::make_pair(8, 40), std::make_pair(48, 48), std::make_pair(63, 63)}) {
        EXPECT_TRUE(first.at(xy.first, xy.second).near(kWhite, 1)) << xy.first << "," << xy.second;
    }

    int steps = 0;
    while (!player.isComeToEnd()) {
        // Blue is shown for 25 frames from frame 25, so frame 30 lies inside its range, and its
        // square spans 40 to 55 on both axes. The frames between 0 and 30 are stepped over without
        // being drawn, so the result must not depend on drawing each one.
        if (player.currentLocalTime().frame() == 30) {
            Orvane::Test::Image later = drawAndRead(player);
            EXPECT_TRUE(later.at(48, 48).near(kBlue, 1)) << later.at(48, 48);
            EXPECT_TRUE(later.at(8, 8).near(kRed, 1));
        }
        ASSERT_TRUE(player.stepForward());
        ++steps;
    }
    // 50 frames are numbered 0 to 49, and the end is reported on the last frame itself, so it
    // takes 49 steps to get there.
    EXPECT_EQ(steps, 49);
    expectNoGLError("after playing");
}

TEST_F(RenderContextDrawTest, HalfOpacityOverWhite) {
    auto config = loadConfig(kHalfRed);
    RenderContext player(config.get(), context(), false, 0u, -1);
    Orvane::Test::Image frame = drawAndRead(player);
    // Half red over white keeps red at 255 and leaves green and blue at 0.5 × 0 + 0.5 × 255 =
    // 127.5; the tolerance of 2 absorbs the rounding.
    EXPECT_TRUE(frame.at(32, 32).near(Rgba8::fromFloats(1.0f, 0.5f, 0.5f, 1.0f), 2)) << frame.at(32, 32);
}

TEST_F(RenderContextDrawTest, InvalidTemplateLeavesTheTargetUntouched) {
    // The target starts out green, a colour the template does not contain, so anything drawn or
    // cleared into it would show.
    Orvane::Test::TestTexture target(64, 64, Rgba8(0, 255, 0, 255));
    auto config = loadConfig(R"({"type":1,"fps":0,"main":"main","comps":[{"name":"main","size":[64,64]}]})");
    RenderContext player(config.get(), context(), false, target.id(), -1);
    ASSERT_FALSE(player.isValid());
    // The whole host sequence is run on the rejected template: each call must be harmless and
    // leave the texture alone.
    player.draw(target.glTexture());
    player.beginReadContent();
    player.endReadContent();

    // The target is read through a framebuffer made here, so the check does not rely on the
    // player's own read path.
    GLuint fbo = 0;
    Driver::GL()->glGenFramebuffers(1, &fbo);
    Driver::GL()->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    Driver::GL()->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.id(), 0);
    const std::vector<Rgba8> pixels = Orvane::Test::readFrameBuffer(0, 0, 64, 64);
    Driver::GL()->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    Driver::GL()->glDeleteFramebuffers(1, &fbo);
    // Compared exactly, without tolerance, because nothing may have been written. The framebuffer
    // is already deleted, so stopping at the first wrong pixel leaves nothing behind.
    for (const Rgba8& p : pixels) {
        ASSERT_EQ(p, Rgba8(0, 255, 0, 255));
    }
}

} // namespace
