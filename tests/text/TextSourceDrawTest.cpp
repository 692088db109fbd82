#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "support/gl/GLTestFixture.h"
#include "gpu/GLShader.h"
#include "template/RenderSettings.h"
#include "text/TextProviderTestSupport.h"
#include "text/TextSourceProvider.h"
#include "text/TextSourceProvider2.h"
#include "text/TextTestFonts.h"
#include "text/animation/TextAnimationJson.h"

using namespace Orvane::Core;
using Orvane::Test::FontTables;
using PixelImage = Orvane::Test::Image;
using Orvane::Test::parseJson;
using Orvane::Test::Rgba8;
using Orvane::Test::TestTextHost;
using Orvane::Test::textTemplate;
using Orvane::Test::wholeTextSelector;

namespace {

const Rgba8 kCleared(255, 255, 255, 0);

class TextSourceDrawTest : public Orvane::Test::GLTestFixture {
protected:
    void SetUp() override {
        GLTestFixture::SetUp();
        RenderSettings::setDefaultFont(Orvane::Test::kDejaVuSans);
        host.mFrameBuffers = frameBuffers();
    }

    template <typename Provider = TextSourceProvider>
    std::unique_ptr<Provider> make(const std::string& json, bool animation = true) {
        const auto root = parseJson(json);
        EXPECT_TRUE(root->IsObject()) << json;
        return std::make_unique<Provider>(*root, &host, animation);
    }

    // Reads and draws frame 0; the output texture read back.
    PixelImage draw(TextSourceProvider& provider, bool* drew = nullptr, bool* read = nullptr) {
        const bool r = provider.readNextFrame(0, 0.0, true);
        GLTexture texture;
        const bool d = provider.updateTextureWithCurrentFrameData(nullptr, &texture);
        if (drew != nullptr) {
            *drew = d;
        }
        if (read != nullptr) {
            *read = r;
        }
        EXPECT_NE(texture.id, 0u);
        EXPECT_FALSE(texture.flipped);
        const Rect rect = provider.getTextRect();
        const int w = rect.z > 0.0f && rect.z <= 4096.0f ? static_cast<int>(rect.z) : 10;
        const int h = rect.w > 0.0f && rect.w <= 4096.0f ? static_cast<int>(rect.w) : 10;
        GLRenderDestination target(w, h, static_cast<int>(texture.id), false, -1);
        PixelImage image = readBack(&target);
        clear();
        return image;
    }

    TestTextHost host;
};

// FreeType's unhinted coverage of a text placed where the layout puts it:
// glyph origins at (penX, baseline) in output pixels, then the whole image
// stretched about its centre by (sx, sy) as the projection does.
std::vector<uint8_t> referenceCoverage(const FontTables& font, const std::string& text, double size,
                                       const std::vector<double>& penX, double baseline, int width, int height,
                                       double sx, double sy) {
    std::vector<uint8_t> result(static_cast<size_t>(width) * height, 0);
    FT_Face face = font.face();
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(size * 64)), 72, 72);
    for (size_t i = 0; i < text.size(); ++i) {
        FT_Load_Glyph(face, font.glyph(static_cast<unsigned char>(text[i])), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
        FT_Outline* outline = &face->glyph->outline;
        // y up from the bottom of the image, centred for the stretch.
        FT_Outline_Translate(outline, std::lround((penX[i] - width / 2.0) * 64),
                             std::lround((height / 2.0 - baseline) * 64));
        FT_Matrix stretch = {static_cast<FT_Fixed>(std::lround(sx * 65536)), 0, 0,
                             static_cast<FT_Fixed>(std::lround(sy * 65536))};
        FT_Outline_Transform(outline, &stretch);
        FT_Outline_Translate(outline, std::lround(width / 2.0 * 64), std::lround(height / 2.0 * 64));
        std::vector<uint8_t> pixels(result.size(), 0);
        FT_Bitmap bitmap;
        std::memset(&bitmap, 0, sizeof bitmap);
        bitmap.rows = static_cast<unsigned>(height);
        bitmap.width = static_cast<unsigned>(width);
        bitmap.pitch = width;
        bitmap.buffer = pixels.data();
        bitmap.num_grays = 256;
        bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
        FT_Outline_Get_Bitmap(font.library(), outline, &bitmap);
        for (size_t p = 0; p < result.size(); ++p) {
            result[p] = std::max(result[p], pixels[p]);
        }
    }
    return result;
}

TEST_F(TextSourceDrawTest, GlyphsMatchFreeTypeWhereTheLayoutPutsThem) {
    const double size = 48.0;
    auto provider = make(textTemplate("HI", 48, R"(,"fill":"#FFFFFF")"), false);
    bool drew = false;
    const PixelImage image = draw(*provider, &drew);
    EXPECT_TRUE(drew);
    expectNoGLError("draw");

    FontTables font(Orvane::Test::kDejaVuSans);
    // The text rectangle is the union of the cells: from the first pen
    // position to the end of the last cell, from the top of the ascent to
    // the lowest glyph of the font.
    std::vector<double> penX;
    double pen = 0.0;
    for (const char c : std::string("HI")) {
        const FT_BBox ink = font.inkBox(static_cast<unsigned char>(c));
        const double originX = std::max(0.0, -ink.xMin * font.scale(size));
        penX.push_back(pen + originX);
        pen += std::max(font.advance(static_cast<unsigned char>(c), size),
                        (ink.xMax + std::max(0L, -ink.xMin)) * font.scale(size));
    }
    const double textWidth = pen;
    const double textHeight = font.cellHeight(size);
    const int w = static_cast<int>(std::ceil(textWidth));
    const int h = static_cast<int>(std::ceil(textHeight));
    ASSERT_EQ(image.width(), w);
    ASSERT_EQ(image.height(), h);
    // The top of the target is floor(-ascent) in layout coordinates.
    const double baseline = -std::floor(-font.ascent(size));
    const std::vector<uint8_t> reference =
        referenceCoverage(font, "HI", size, penX, baseline, w, h, w / textWidth, h / textHeight);

    double drawnSum = 0.0;
    double referenceSum = 0.0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Rgba8 p = image.at(x, y);
            const uint8_t expected = reference[static_cast<size_t>(y) * w + x];
            ASSERT_EQ(p.r, 255) << x << "," << y;
            // The map is sampled between its texels, so a covered pixel at an
            // edge takes some of its neighbour: full coverage is required one
            // pixel inside the ink.
            auto covered = [&](int cx, int cy) {
                return cx >= 0 && cy >= 0 && cx < w && cy < h && reference[static_cast<size_t>(cy) * w + cx] >= 250;
            };
            if (covered(x, y) && covered(x - 1, y) && covered(x + 1, y) && covered(x, y - 1) && covered(x, y + 1)) {
                EXPECT_GE(p.a, 240) << x << "," << y;
            }
            drawnSum += p.a;
            referenceSum += expected;
        }
    }
    // Far from any ink (1.5 px and more) the target stays cleared.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            bool nearInk = false;
            for (int dy = -2; dy <= 2 && !nearInk; ++dy) {
                for (int dx = -2; dx <= 2 && !nearInk; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    nearInk = nx >= 0 && ny >= 0 && nx < w && ny < h && std::hypot(dx, dy) < 1.5 &&
                              reference[static_cast<size_t>(ny) * w + nx] > 0;
                }
            }
            if (!nearInk) {
                EXPECT_EQ(image.at(x, y), kCleared) << x << "," << y;
            }
        }
    }
    EXPECT_NEAR(drawnSum, referenceSum, 0.04 * referenceSum);
}

TEST_F(TextSourceDrawTest, EmptyTextHandsOutASmallClearedTarget) {
    auto provider = make(textTemplate("", 48), false);
    bool drew = true, read = true;
    const PixelImage image = draw(*provider, &drew, &read);
    EXPECT_FALSE(read);
    EXPECT_FALSE(drew);
    ASSERT_EQ(image.width(), 10);
    ASSERT_EQ(image.height(), 10);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            EXPECT_EQ(image.at(x, y), kCleared);
        }
    }
    EXPECT_FALSE(provider->changed());
}

TEST_F(TextSourceDrawTest, TextBeyondTheTextureLimitGivesTheEmptyTarget) {
    // A template moving one character a billion pixels away.
    const std::string animators =
        R"([{"selector":[{"type":1,"start":{"value":[0]},"end":{"value":[1]},"options":{"unit":2}}],)"
        R"("position":{"value":[[1000000000,0]]}}])";
    auto provider = make(textTemplate("HI", 40, "", animators));
    Orvane::Test::LogCapture log;
    bool drew = true;
    const PixelImage image = draw(*provider, &drew);
    EXPECT_FALSE(drew);
    EXPECT_EQ(image.width(), 10);
    EXPECT_NE(log.stop().find("texture limit"), std::string::npos);
    expectNoGLError("limit");
}

TEST_F(TextSourceDrawTest, AnimatedChannelsBecomeAttributesTheOthersUniforms) {
    auto opacity = make(textTemplate("AB", 40, "",
                                     R"([{"selector":)" + wholeTextSelector(1.0f) + R"(,"opacity":{"value":[50]}}])"));
    draw(*opacity);
    EXPECT_EQ(opacity->recordLength(), 11);
    ASSERT_NE(opacity->shader(), nullptr);
    EXPECT_NE(opacity->shader()->vertexSource().find("attribute float opacity;"), std::string::npos);
    EXPECT_NE(opacity->shader()->fragmentSource().find("varying float alpha;"), std::string::npos);
    EXPECT_NE(opacity->shader()->fragmentSource().find("uniform vec4 fill_color;"), std::string::npos);

    // A stroke animator on text without a stroke adds nothing.
    auto stroke = make(textTemplate("AB", 40, "",
                                    R"([{"selector":)" + wholeTextSelector(1.0f) +
                                        R"(,"text_stroke":{"color":{"value":["#FF0000"]}}}])"));
    draw(*stroke);
    EXPECT_EQ(stroke->animationTypes() & 256u, 256u);
    EXPECT_EQ(stroke->recordLength(), 10);
    ASSERT_NE(stroke->shader(), nullptr);
    EXPECT_EQ(stroke->shader()->vertexSource().find("stroke"), std::string::npos);
    EXPECT_EQ(stroke->shader()->fragmentSource().find("stroke"), std::string::npos);
}

// Output pixel of a layout point for a drawn provider (the stretch is below
// a pixel and ignored: probes sit well inside their regions).
struct Probe {
    int x;
    int y;
};

Probe probeAt(TextSourceProvider& provider, double layoutX, double layoutY) {
    const Rect r = provider.getTextRect();
    return {static_cast<int>(std::floor(layoutX - r.x)), static_cast<int>(std::floor(layoutY - r.y))};
}

TEST_F(TextSourceDrawTest, FillAndStrokeComposeByTheStrokeStyle) {
    FontTables font(Orvane::Test::kDejaVuSans);
    const FT_BBox ink = font.inkBox('I');
    const auto stemCentreX = [&](double size) { return (ink.xMin + ink.xMax) * 0.5 * font.scale(size); };
    const auto stemLeftX = [&](double size) { return ink.xMin * font.scale(size); };
    const auto midHeight = [&](double size) { return -ink.yMax * 0.5 * font.scale(size); };
    const Rgba8 red(255, 0, 0, 255);
    const Rgba8 blue(0, 0, 255, 255);

    struct Case {
        const char* what;
        const char* properties;
        double size;
        Rgba8 interior;
    };
    // A stroke of 8 covers the whole stem of a 48-pixel I, so the order
    // decides the interior; the band outside the ink is stroke only.
    const Case cases[] = {
        {"fill over stroke", R"(,"fill":"#FF0000","stroke":"#0000FF","width":8,"strokeOverFill":false)", 48.0, red},
        {"stroke over fill", R"(,"fill":"#FF0000","stroke":"#0000FF","width":8,"strokeOverFill":true)", 48.0, blue},
        {"no fill, thin stroke on a wide stem",
         R"(,"fill":"#FF0000","stroke":"#0000FF","width":4,"apply_fill":false)", 120.0, Rgba8(255, 255, 255, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool instanced : {true, false}) {
            SCOPED_TRACE(instanced ? "instanced" : "indexed");
            const std::string json = textTemplate("I", static_cast<int>(c.size), c.properties);
            std::unique_ptr<TextSourceProvider> provider =
                instanced ? make<TextSourceProvider>(json, false) : make<TextSourceProvider2>(json, false);
            const PixelImage image = draw(*provider);
            const Probe inside = probeAt(*provider, stemCentreX(c.size), midHeight(c.size));
            const Probe band = probeAt(*provider, stemLeftX(c.size) - 1.5, midHeight(c.size));
            EXPECT_TRUE(image.at(inside.x, inside.y).near(c.interior, 3)) << image.at(inside.x, inside.y);
            const Rgba8 b = image.at(band.x, band.y);
            // The fill's edge may still reach the band by a few levels.
            EXPECT_LE(b.r, 16) << b;
            EXPECT_GE(b.b, 240) << b;
            EXPECT_GE(b.a, 200) << b;
        }
    }
}

TEST_F(TextSourceDrawTest, VerticalGlyphQuadsAreTurned) {
    // "I" is tall and thin; turned a quarter it lies wide and flat.
    auto provider = make(textTemplate("I", 60, R"(,"direction":1)"), false);
    const PixelImage image = draw(*provider);
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.at(x, y).a > 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    ASSERT_GE(right, left);
    FontTables font(Orvane::Test::kDejaVuSans);
    const FT_BBox ink = font.inkBox('I');
    const double inkWidth = (ink.xMax - ink.xMin) * font.scale(60.0);
    const double inkHeight = (ink.yMax - ink.yMin) * font.scale(60.0);
    EXPECT_NEAR(right - left + 1, inkHeight, 2.0);
    EXPECT_NEAR(bottom - top + 1, inkWidth, 2.0);
}

// A fill with alpha (or an opacity animator) keeps its colour: the target
// holds straight alpha, so over the transparent clear every covered pixel,
// edges included, is the fill's colour at the coverage times its alpha, as
// an opaque fill at half the layer's opacity would be.
TEST_F(TextSourceDrawTest, TranslucentFillKeepsItsColour) {
    FontTables font(Orvane::Test::kDejaVuSans);
    const FT_BBox ink = font.inkBox('I');
    const double size = 48.0;
    const double stemX = (ink.xMin + ink.xMax) * 0.5 * font.scale(size);
    const double midY = -ink.yMax * 0.5 * font.scale(size);
    const struct {
        const char* what;
        std::string json;
    } cases[] = {
        {"#80FF0000 fill", textTemplate("II", 48, R"(,"fill":"#80FF0000")")},
        {"opacity 50", textTemplate("II", 48, R"(,"fill":"#FF0000")",
                                    R"([{"selector":)" + wholeTextSelector(1.0f) + R"(,"opacity":{"value":[50]}}])")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool instanced : {true, false}) {
            SCOPED_TRACE(instanced ? "instanced" : "indexed");
            std::unique_ptr<TextSourceProvider> provider =
                instanced ? make<TextSourceProvider>(c.json) : make<TextSourceProvider2>(c.json);
            const PixelImage image = draw(*provider);
            const Probe inside = probeAt(*provider, stemX, midY);
            EXPECT_TRUE(image.at(inside.x, inside.y).near(Rgba8(255, 0, 0, 128), 1)) << image.at(inside.x, inside.y);
            int covered = 0;
            int tinted = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const Rgba8 p = image.at(x, y);
                    covered += p.a > 0 ? 1 : 0;
                    tinted += p.a > 0 && !Rgba8(p.r, p.g, p.b, 0).near(Rgba8(255, 0, 0, 0), 1) ? 1 : 0;
                    EXPECT_LE(p.a, 129);
                }
            }
            EXPECT_GT(covered, 100);
            EXPECT_EQ(tinted, 0);
        }
    }
}

// Texts keep their atlas and picture in the job's keeper. One let go for
// another's room, whether between frames or between its own read and draw,
// is laid out and drawn again, the same as before.
TEST_F(TextSourceDrawTest, ATextLetGoIsDrawnAgainTheSame) {
    auto first = make(textTemplate("Kept", 40, R"(,"fill":"#FF0000")"), false);
    auto second = make(textTemplate("Other", 40, R"(,"fill":"#0000FF")"), false);
    const PixelImage alone = draw(*first);
    ASSERT_GT(host.mKeeper.heldBytes(), 0);
    // Room for one text only: each use lets the other go.
    host.mKeeper.setBudget(1);
    draw(*second);
    EXPECT_EQ(host.mKeeper.letGoCount(), 1u);
    EXPECT_EQ(draw(*first).glRows(), alone.glRows());
    // Let go between its read and its draw (the other one's read needed the
    // room): the draw makes the atlas of the layout read again.
    ASSERT_TRUE(first->readNextFrame(0, 0.0, true));
    ASSERT_TRUE(second->readNextFrame(0, 0.0, true));
    GLTexture texture;
    EXPECT_TRUE(first->updateTextureWithCurrentFrameData(nullptr, &texture));
    EXPECT_GE(host.mKeeper.letGoCount(), 3u);
    const Rect rect = first->getTextRect();
    ASSERT_EQ(static_cast<int>(rect.z), alone.width());
    ASSERT_EQ(static_cast<int>(rect.w), alone.height());
    GLRenderDestination target(alone.width(), alone.height(), static_cast<int>(texture.id), false, -1);
    EXPECT_EQ(readBack(&target).glRows(), alone.glRows());
    expectNoGLError("draw after letting go");
}

} // namespace
