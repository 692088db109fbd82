// Blend modes that come from a template or a caller: a number outside the 29
// modes must not leave a layer or a style without its shader. An 8 x 8
// template puts a half-transparent layer "top" over an opaque one; each case
// reads the frame back and compares it with the blend computed here.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "composition/layers/RenderAVLayer.h"
#include "composition/tree/RenderContext.h"
#include "effects/EffectTestUtil.h"
#include "gpu/BlendModes.h"
#include "support/gl/GLTestFixture.h"
#include "support/media/ScopedTempDir.h"
#include "template/Config.h"

using namespace Orvane::Core;
using Orvane::Test::Rgba8;

namespace {

constexpr int kBlendInputSize = 8;

struct BlendInputColour {
    double r, g, b;
};

// The colours as the solids store them: below #FF3399CC, top #80CC6633
// (alpha 128 / 255), the colour overlay of the style case pure red.
const BlendInputColour kBelowColour{0x33 / 255.0, 0x99 / 255.0, 0xCC / 255.0};
const BlendInputColour kTopColour{0xCC / 255.0, 0x66 / 255.0, 0x33 / 255.0};
const BlendInputColour kOverlayRed{1.0, 0.0, 0.0};
constexpr double kTopAlpha = 128 / 255.0;

// The layer `top` of colour `s` and alpha a over the opaque colour b:
// (1 - a) b + a B(b, s), where B is Normal (s) or Multiply (b s).
Rgba8 expectedBlend(BlendMode mode, const BlendInputColour& s) {
    auto channel = [mode](double below, double layer) {
        const double blended = mode == BlendModeMultiply ? below * layer : layer;
        return static_cast<float>((1.0 - kTopAlpha) * below + kTopAlpha * blended);
    };
    return Rgba8::fromFloats(channel(kBelowColour.r, s.r), channel(kBelowColour.g, s.g),
                             channel(kBelowColour.b, s.b), 1.0f);
}

class BlendModeInput : public Orvane::Test::GLTestFixture {
protected:
    BlendModeInput() : GLTestFixture(kBlendInputSize, kBlendInputSize) {}

    // The template with `topMembers` (JSON members, each ending in a comma)
    // added to the layer "top".
    std::unique_ptr<Config> loadConfig(const std::string& topMembers) {
        const std::string json =
            R"({"type":1,"fps":25,"main":"main","comps":[{"name":"main","size":[8,8],"duration":10,)"
            R"("bg":"#FF000000","layers":[)"
            R"({"type":1,"uuid":"below","source":"below","range":[0,10],"transform":{"a":[0,0],"p":[0,0]}},)"
            R"({"type":1,"uuid":"top","source":"top",)" +
            topMembers +
            R"("range":[0,10],"transform":{"a":[0,0],"p":[0,0]}}]}],)"
            R"("assets":[{"key":"below","type":4,"name":"#FF3399CC","size":[8,8]},)"
            R"({"key":"top","type":4,"name":"#80CC6633","size":[8,8]}]})";
        Orvane::Test::writeFileText(dir.file("config.json"), json);
        return std::make_unique<Config>(dir.path());
    }

    Orvane::Test::ScopedTempDir dir{"orvane-blend-input"};
};

// Each case: the top layer's members, what a caller then does to the layer,
// the blend and colour the frame must show, and the warning it must log
// (none when empty).
TEST_F(BlendModeInput, UnknownModesBlendAsNormalWithOneWarning) {
    struct Case {
        const char* name;
        std::string members;
        std::function<void(RenderAVLayer&)> call;
        BlendMode drawnAs;
        BlendInputColour colour;
        std::string warning;
    };
    const std::vector<Case> cases = {
        {"template layer, Multiply", R"("blend":3,)", nullptr, BlendModeMultiply, kTopColour, ""},
        {"template layer, -1", R"("blend":-1,)", nullptr, BlendModeNormal, kTopColour,
         "blend mode -1 of layer top is none of 0 to 28; the layer blends as Normal"},
        {"template layer, 999", R"("blend":999,)", nullptr, BlendModeNormal, kTopColour,
         "blend mode 999 of layer top is none of 0 to 28; the layer blends as Normal"},
        {"colour overlay style, 999", R"("layerStyles":[{"name":"solidFill/enabled","data":[999,1,0,0,1]}],)",
         nullptr, BlendModeNormal, kOverlayRed,
         "solidFill/enabled of layer top: blend mode 999 is none of 0 to 28; the style blends as Normal"},
        {"setter, 999 on a Multiply layer", R"("blend":3,)",
         [](RenderAVLayer& layer) { layer.setBlendMode(static_cast<BlendMode>(999)); }, BlendModeMultiply,
         kTopColour, "blend mode 999 refused for layer top; it keeps mode 3"},
        {"setter, -1 on a Normal layer", "",
         [](RenderAVLayer& layer) { layer.setBlendMode(static_cast<BlendMode>(-1)); }, BlendModeNormal,
         kTopColour, "blend mode -1 refused for layer top; it keeps mode 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = loadConfig(c.members);
        EffectTest::LogCapture log;
        RenderContext player(config.get(), context(), false, 0u, -1);
        ASSERT_TRUE(player.isTemplateLoaded());
        auto* top = dynamic_cast<RenderAVLayer*>(player.layer("top"));
        ASSERT_NE(top, nullptr);
        if (c.call) {
            c.call(*top);
        }
        EXPECT_EQ(top->blendMode(), c.drawnAs);
        player.draw(GLTexture());
        player.beginReadContent();
        const std::vector<Rgba8> pixels =
            Orvane::Test::readFrameBuffer(0, 0, kBlendInputSize, kBlendInputSize);
        player.endReadContent();
        const std::string text = log.stop();
        expectNoGLError(c.name);

        const Rgba8 expected = expectedBlend(c.drawnAs, c.colour);
        const int off = static_cast<int>(std::count_if(pixels.begin(), pixels.end(),
                                                       [&](const Rgba8& p) { return !p.near(expected, 2); }));
        EXPECT_EQ(off, 0) << "expected " << expected << ", first pixel " << pixels.front();
        EXPECT_EQ(text.find("Assertion failed"), std::string::npos) << text;
        if (c.warning.empty()) {
            EXPECT_EQ(text.find("blend mode"), std::string::npos) << text;
        } else {
            const size_t at = text.find(c.warning);
            EXPECT_NE(at, std::string::npos) << text;
            EXPECT_EQ(text.find(c.warning, at + 1), std::string::npos) << "logged more than once:\n" << text;
        }
    }
}

} // namespace
