// The colour overlay, stroke and drop shadow drawn by a template: a blue
// 128 x 128 composition with a 40 x 40 square at (44, 44) that carries the
// styles, played by the template player on llvmpipe.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "composition/effects/RenderLayerStyleManager.h"
#include "composition/layers/RenderAVLayer.h"
#include "composition/tree/RenderContext.h"
#include "effects/ColorOverlayLayerStyle.h"
#include "effects/DropShadowLayerStyle.h"
#include "effects/EffectTestUtil.h"
#include "effects/GaussianBlurEffect.h"
#include "effects/StrokeLayerStyle.h"
#include "support/gl/GLTestFixture.h"
#include "support/media/ScopedTempDir.h"
#include "template/Config.h"

using namespace Orvane::Core;
using Orvane::Test::Image;
using Orvane::Test::Rgba8;

namespace {

const Rgba8 kGroundBlue(0, 0, 255, 255);
const Rgba8 kSquareWhite(255, 255, 255, 255);
const Rgba8 kStyleBlack(0, 0, 0, 255);

class LayerStyleDraw : public Orvane::Test::GLTestFixture {
protected:
    LayerStyleDraw() : GLTestFixture(128, 128) {}

    // The template with the square's "layerStyles" array; the square's
    // colour as #AARRGGBB.
    std::unique_ptr<Config> loadConfig(const std::string& styles, const std::string& square = "#FFFFFFFF",
                                       const std::map<std::string, std::string>& dataFiles = {}) {
        const std::string json =
            R"({"type":1,"fps":25,"main":"main","comps":[{"name":"main","size":[128,128],"duration":10,)"
            R"("bg":"#FF000000","layers":[)"
            R"({"type":1,"uuid":"blue","source":"blue","range":[0,10],"transform":{"a":[0,0],"p":[0,0]}},)"
            R"({"type":1,"uuid":"square","source":"square","range":[0,10],"transform":{"a":[0,0],"p":[44,44]},)"
            R"("layerStyles":)" +
            styles +
            R"(}]}],)"
            R"("assets":[{"key":"square","type":4,"name":")" +
            square + R"(","size":[40,40]},{"key":"blue","type":4,"name":"#FF0000FF","size":[128,128]}]})";
        Orvane::Test::writeFileText(dir.file("config.json"), json);
        std::filesystem::create_directories(dir.file("datas"));
        for (const auto& file : dataFiles) {
            Orvane::Test::writeFileText(dir.file("datas/" + file.first), file.second);
        }
        return std::make_unique<Config>(dir.path());
    }

    Image drawFrame(RenderContext& player, int size = 128) {
        player.draw(GLTexture());
        player.beginReadContent();
        std::vector<Rgba8> rows = Orvane::Test::readFrameBuffer(0, 0, size, size);
        player.endReadContent();
        expectNoGLError("styled frame");
        return Image(size, size, rows);
    }

    Image render(const std::string& styles, const std::string& square = "#FFFFFFFF", int ratio = 100) {
        auto config = loadConfig(styles, square);
        config->getSettings()->setResolutionRatio(ratio);
        RenderContext player(config.get(), context(), false, 0u, -1);
        EXPECT_TRUE(player.isTemplateLoaded());
        return drawFrame(player, 128 * ratio / 100);
    }

    static RenderAVLayer* squareOf(RenderContext& player) {
        return dynamic_cast<RenderAVLayer*>(player.layer("square"));
    }

    Orvane::Test::ScopedTempDir dir{"orvane-styles"};
};

// An opaque red overlay turns the square red and keeps its alpha.
TEST_F(LayerStyleDraw, ColourOverlay) {
    const std::string red = R"([{"name":"solidFill/enabled","data":[0,1,0,0,1]}])";
    Image opaque = render(red);
    EXPECT_TRUE(opaque.at(64, 64).near(Rgba8(255, 0, 0, 255), 2)) << opaque.at(64, 64);
    EXPECT_TRUE(opaque.at(20, 20).near(kGroundBlue, 1));
    Image half = render(red, "#80FFFFFF");
    EXPECT_TRUE(half.at(64, 64).near(Rgba8::fromFloats(0.5f, 0, 0.5f, 1), 2)) << half.at(64, 64);
    // Colour alpha 0 leaves the layer as it is.
    Image none = render(R"([{"name":"solidFill/enabled","data":[0,1,0,0,0]}])");
    EXPECT_TRUE(none.at(64, 64).near(kSquareWhite, 1)) << none.at(64, 64);
}

// Outside: black 1 to 4 pixels out, blue from 7; inside: a 5 pixel band.
TEST_F(LayerStyleDraw, Stroke) {
    Image outside = render(R"([{"name":"frameFX/enabled","data":[0,0,0,0,1,5,1]}])");
    for (int d = 1; d <= 4; ++d) {
        EXPECT_TRUE(outside.at(44 - d, 64).near(kStyleBlack, 2)) << d << " " << outside.at(44 - d, 64);
        EXPECT_TRUE(outside.at(83 + d, 64).near(kStyleBlack, 2)) << d;
        EXPECT_TRUE(outside.at(64, 44 - d).near(kStyleBlack, 2)) << d;
        EXPECT_TRUE(outside.at(64, 83 + d).near(kStyleBlack, 2)) << d;
    }
    for (int d = 7; d <= 10; ++d) {
        EXPECT_TRUE(outside.at(44 - d, 64).near(kGroundBlue, 1)) << d << " " << outside.at(44 - d, 64);
        EXPECT_TRUE(outside.at(83 + d, 64).near(kGroundBlue, 1)) << d;
    }
    EXPECT_TRUE(outside.at(64, 64).near(kSquareWhite, 1));

    Image inside = render(R"([{"name":"frameFX/enabled","data":[0,1,0,0,1,5,2]}])");
    for (int d = 0; d <= 3; ++d) {
        EXPECT_TRUE(inside.at(44 + d, 64).near(Rgba8(255, 0, 0, 255), 2))
            << d << " " << inside.at(44 + d, 64);
        EXPECT_TRUE(inside.at(83 - d, 64).near(Rgba8(255, 0, 0, 255), 2)) << d;
    }
    for (int d = 6; d <= 10; ++d) {
        EXPECT_TRUE(inside.at(44 + d, 64).near(kSquareWhite, 1)) << d << " " << inside.at(44 + d, 64);
    }
    EXPECT_TRUE(inside.at(42, 64).near(kGroundBlue, 1));

    // Centre: half the width to each side.
    Image centre = render(R"([{"name":"frameFX/enabled","data":[0,0,0,0,1,6,3]}])");
    EXPECT_TRUE(centre.at(42, 64).near(kStyleBlack, 2)) << centre.at(42, 64);
    EXPECT_TRUE(centre.at(45, 64).near(kStyleBlack, 2)) << centre.at(45, 64);
    EXPECT_TRUE(centre.at(36, 64).near(kGroundBlue, 1));
    EXPECT_TRUE(centre.at(52, 64).near(kSquareWhite, 1));

    // An outside stroke redraws the layer's own pixels from its texture, so
    // the overlay drawn before it is replaced inside the square.
    Image both = render(R"([{"name":"frameFX/enabled","data":[0,0,0,0,1,5,1]},)"
                        R"({"name":"solidFill/enabled","data":[0,1,0,0,1]}])");
    EXPECT_TRUE(both.at(64, 64).near(kSquareWhite, 1)) << both.at(64, 64);
    EXPECT_TRUE(both.at(42, 64).near(kStyleBlack, 2));
}

// Size 0 gives a hard shadow moved by (7.07, 7.07) on screen; 75 % black
// over blue leaves a quarter of the blue.
TEST_F(LayerStyleDraw, HardDropShadow) {
    Image out = render(R"([{"name":"dropShadow/enabled","data":[0,0,0,0,0.75,135,10,0]}])");
    const Rgba8 shadow = Rgba8::fromFloats(0, 0, 0.25f, 1);
    for (auto xy :
         {std::make_pair(88, 70), std::make_pair(70, 88), std::make_pair(90, 90), std::make_pair(52, 88)}) {
        EXPECT_TRUE(out.at(xy.first, xy.second).near(shadow, 2))
            << xy.first << "," << xy.second << " " << out.at(xy.first, xy.second);
    }
    for (auto xy :
         {std::make_pair(92, 70), std::make_pair(50, 88), std::make_pair(88, 49), std::make_pair(70, 92)}) {
        EXPECT_TRUE(out.at(xy.first, xy.second).near(kGroundBlue, 1))
            << xy.first << "," << xy.second << " " << out.at(xy.first, xy.second);
    }
    EXPECT_TRUE(out.at(64, 64).near(kSquareWhite, 1));
}

// The soft shadow's darkening is centred on the square's centre moved by
// (7.07, 7.07): measured along rows below the square and columns right of
// it, where the square hides none of it.
TEST_F(LayerStyleDraw, SoftDropShadowCentre) {
    Image out = render(R"([{"name":"dropShadow/enabled","data":[0,0,0,0,0.75,135,10,5]}])");
    double sumX = 0, weightX = 0, sumY = 0, weightY = 0;
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
            const double dark = (255 - out.at(x, y).b) / 255.0;
            if (y >= 86) {
                sumX += dark * (x + 0.5);
                weightX += dark;
            }
            if (x >= 86) {
                sumY += dark * (y + 0.5);
                weightY += dark;
            }
        }
    }
    ASSERT_GT(weightX, 10.0);
    EXPECT_NEAR(sumX / weightX, 64 + 7.071, 0.5);
    EXPECT_NEAR(sumY / weightY, 64 + 7.071, 0.5);
}

// At ratio 50 a distance of 10 moves the shadow 5 render pixels.
TEST_F(LayerStyleDraw, DropShadowAtHalfResolution) {
    const std::string right = R"([{"name":"dropShadow/enabled","data":[0,0,0,0,1,180,10,0]}])";
    Image full = render(right);
    EXPECT_TRUE(full.at(93, 64).near(kStyleBlack, 2)) << full.at(93, 64);
    EXPECT_TRUE(full.at(94, 64).near(kGroundBlue, 1)) << full.at(94, 64);
    Image half = render(right, "#FFFFFFFF", 50);
    EXPECT_TRUE(half.at(46, 32).near(kStyleBlack, 2)) << half.at(46, 32);
    EXPECT_TRUE(half.at(47, 32).near(kGroundBlue, 1)) << half.at(47, 32);
    EXPECT_TRUE(half.at(40, 32).near(kSquareWhite, 1)) << half.at(40, 32);

    // The stroke width is scaled too: 5 pixels become 2.5 render pixels.
    Image stroke = render(R"([{"name":"frameFX/enabled","data":[0,0,0,0,1,5,1]}])", "#FFFFFFFF", 50);
    EXPECT_TRUE(stroke.at(21, 32).near(kStyleBlack, 2)) << stroke.at(21, 32);
    EXPECT_TRUE(stroke.at(18, 32).near(kGroundBlue, 1)) << stroke.at(18, 32);
}

// Whatever the JSON order, styles draw overlay, shadow, stroke; a copy of
// the layer draws the same frame.
TEST_F(LayerStyleDraw, OrderAndLayerCopy) {
    auto config = loadConfig(R"([{"name":"frameFX/enabled","data":[0,0,1,0,1,3,1]},)"
                             R"({"name":"solidFill/enabled","data":[0,1,0,0,1]},)"
                             R"({"name":"dropShadow/enabled","data":[0,0,0,0,0.5,90,6,2]}])");
    RenderContext player(config.get(), context(), false, 0u, -1);
    RenderAVLayer* square = squareOf(player);
    ASSERT_NE(square, nullptr);
    ASSERT_EQ(square->numberLayerStyle(), 3u);
    EXPECT_EQ(square->layerStyles()[0]->matchName(), "solidFill/enabled");
    EXPECT_EQ(square->layerStyles()[1]->matchName(), "dropShadow/enabled");
    EXPECT_EQ(square->layerStyles()[2]->matchName(), "frameFX/enabled");
    const Image original = drawFrame(player);

    auto* copy = new RenderAVLayer(*square);
    ASSERT_EQ(copy->numberLayerStyle(), 3u);
    player.insetLayerAbove(copy, square);
    player.removeLayer(square);
    delete square;
    copy->contentLoaded();
    const Image copied = drawFrame(player);
    int most = 0;
    for (size_t k = 0; k < original.glRows().size(); ++k) {
        most = std::max(most, original.glRows()[k].maxDifference(copied.glRows()[k]));
    }
    EXPECT_LE(most, 1);
}

// Per-frame values: lists take the last entry past their end and for
// negative frames, the drop shadow its first before frame 0; bad data loads
// no frame and logs nothing.
TEST_F(LayerStyleDraw, FramesAndBadData) {
    auto config = loadConfig("[]", "#FFFFFFFF",
                             {{"stroke.json", R"([[0,1,0,0,1,5,1], 3, [0,0,1,0,1,9,2], [1,2]])"},
                              {"shadow.json", R"([[0,1,0,0,1,45,10,2], [0,0,1,0,1,45,10,8], "x"])"},
                              {"broken.json", "[[0,"},
                              {"off.json", R"([[0,1,0,0,1,5,7], [0,1,0,0,1,5,0]])"}});
    RenderContext player(config.get(), context(), false, 0u, -1);
    RenderAVLayer* square = squareOf(player);
    EffectTest::LogCapture log;
    auto load = [&](RenderLayerStyle* style, const std::string& json) {
        style->loadFromJson(EffectTest::parseJson(json), config.get());
        return std::unique_ptr<RenderLayerStyle>(style);
    };

    auto stroke = load(new StrokeLayerStyle(square), R"({"data": "stroke.json"})");
    auto* s = dynamic_cast<StrokeLayerStyle*>(stroke.get());
    ASSERT_EQ(s->frames().size(), 2u);
    EXPECT_TRUE(s->hasAnimation());
    s->prepareForFrame(TimeUnit(-1LL, 25.0));
    EXPECT_EQ(s->current().position, 2);
    EXPECT_FLOAT_EQ(s->current().width, 9.0f);

    auto shadow = load(new DropShadowLayerStyle(square), R"({"data": "shadow.json"})");
    auto* d = dynamic_cast<DropShadowLayerStyle*>(shadow.get());
    ASSERT_EQ(d->frames().size(), 2u);
    d->prepareForFrame(TimeUnit(-2LL, 25.0));
    EXPECT_EQ(d->current().color, Color(1, 0, 0, 1));
    const Affine first = d->offset();
    d->prepareForFrame(TimeUnit(5LL, 25.0));
    EXPECT_EQ(d->current().color, Color(0, 1, 0, 1));
    EXPECT_EQ(d->offset(), first); // same angle and distance: not recomputed
    EXPECT_EQ(d->blur()->amounts(), std::vector<float>({2.0f, 8.0f}));
    // Mend: before frame 0 the blur takes the first size, like the shadow.
    d->draw(GLTexture(), TimeUnit(-2LL, 25.0));
    EXPECT_FLOAT_EQ(d->blur()->sigma(), 2.0f);
    d->draw(GLTexture(), TimeUnit(7LL, 25.0));
    EXPECT_FLOAT_EQ(d->blur()->sigma(), 8.0f);

    const char* bad[] = {R"({"data": "broken.json"})",
                         R"({"data": "missing.json"})",
                         R"({"data": [0,1,0,0]})",
                         R"({"data": [0,1,0,0,"1",5,1,1]})",
                         R"({"data": {"a": 1}})",
                         R"({})",
                         "[]"};
    for (const char* json : bad) {
        auto overlay = load(new ColorOverlayLayerStyle(square), json);
        EXPECT_TRUE(dynamic_cast<ColorOverlayLayerStyle*>(overlay.get())->frames().empty()) << json;
        auto strokeBad = load(new StrokeLayerStyle(square), json);
        EXPECT_TRUE(dynamic_cast<StrokeLayerStyle*>(strokeBad.get())->frames().empty()) << json;
        auto shadowBad = load(new DropShadowLayerStyle(square), json);
        EXPECT_TRUE(dynamic_cast<DropShadowLayerStyle*>(shadowBad.get())->frames().empty()) << json;
    }
    // Arrays one number short of their count.
    auto shortStroke = load(new StrokeLayerStyle(square), R"({"data": [0,1,0,0,1,5]})");
    EXPECT_TRUE(dynamic_cast<StrokeLayerStyle*>(shortStroke.get())->frames().empty());
    auto shortShadow = load(new DropShadowLayerStyle(square), R"({"data": [0,1,0,0,1,5,5]})");
    EXPECT_TRUE(dynamic_cast<DropShadowLayerStyle*>(shortShadow.get())->frames().empty());
    // A stroke position none of 1 to 3 draws no stroke, said once.
    auto offStroke = load(new StrokeLayerStyle(square), R"({"data": "off.json"})");
    ASSERT_EQ(dynamic_cast<StrokeLayerStyle*>(offStroke.get())->frames().size(), 2u);
    EXPECT_EQ(dynamic_cast<StrokeLayerStyle*>(offStroke.get())->frames()[0].position, 0);
    // Nothing else is logged but the broken file, named with where it stops
    // being JSON, and the missing one, once for each load of them.
    const std::string logged = log.stop();
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 7) << logged;
    EXPECT_NE(logged.find("frameFX/enabled of layer "), std::string::npos) << logged;
    EXPECT_NE(logged.find(": position 7 is none of 1 (outside), 2 (inside) or 3 (centre); no stroke is drawn"),
              std::string::npos)
        << logged;
    size_t absent = 0;
    for (size_t at = logged.find("Template data file could not be read (no such file): "); at != std::string::npos;
         at = logged.find("Template data file could not be read (no such file): ", at + 1)) {
        ++absent;
    }
    EXPECT_EQ(absent, 3u) << logged;
    size_t named = 0;
    for (size_t at = logged.find("datas/broken.json: a JSON syntax error at line 1, column 5 (");
         at != std::string::npos; at = logged.find("datas/broken.json: a JSON syntax error", at + 1)) {
        ++named;
    }
    EXPECT_EQ(named, 3u) << logged;
}

// Mend: a drop shadow without frames draws no shadow; a broken blend mode
// falls back to Normal instead of breaking the shader.
TEST_F(LayerStyleDraw, ShadowWithoutFramesAndBadModes) {
    Image none = render(R"([{"name":"dropShadow/enabled","data":"missing.json"}])");
    EXPECT_TRUE(none.at(88, 88).near(kGroundBlue, 1)) << none.at(88, 88);
    EXPECT_TRUE(none.at(64, 64).near(kSquareWhite, 1));
    Image badMode = render(R"([{"name":"solidFill/enabled","data":[99,1,0,0,1]}])");
    EXPECT_TRUE(badMode.at(64, 64).near(Rgba8(255, 0, 0, 255), 2)) << badMode.at(64, 64);
}

} // namespace
