#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "text/TextBuilder.h"
#include "text/TextTestFonts.h"

using namespace Orvane::Core;
using Orvane::Test::FontTables;

namespace {

using Records = std::vector<TextBuilder::LayoutData>;

struct Atlas {
    std::unique_ptr<TextBuilder::ImageDataS> image;
    Records records;

    uint32_t word(int x, int y) const {
        uint32_t w;
        std::memcpy(&w, image->mData + (static_cast<size_t>(y) * image->mWidth + x) * 4, 4);
        return w;
    }
};

Atlas makeAtlas(const std::string& content, float size, float strokeWidth) {
    TextBuilder builder(content, TextBuilder::KeepFace);
    builder.setFontSize(size);
    builder.setStrokeWidth(strokeWidth);
    EXPECT_TRUE(builder.setFontFromFile(Orvane::Test::kDejaVuSans, "", ""));
    Atlas atlas;
    atlas.image.reset(builder.cacheTextureAndLayout(atlas.records));
    return atlas;
}

// FreeType's own unhinted rendering of one character into a width x height
// coverage image, its origin at (ox, oy) from the top-left (y down).
std::vector<uint8_t> freeTypeCoverage(const FontTables& font, unsigned long codepoint, double size, double ox,
                                      double oy, int width, int height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height, 0);
    FT_Face face = font.face();
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(size * 64)), 72, 72);
    FT_Load_Glyph(face, font.glyph(codepoint), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
    FT_Outline_Translate(&face->glyph->outline, std::lround(ox * 64), std::lround((height - oy) * 64));
    FT_Bitmap bitmap;
    std::memset(&bitmap, 0, sizeof bitmap);
    bitmap.rows = static_cast<unsigned>(height);
    bitmap.width = static_cast<unsigned>(width);
    bitmap.pitch = width;
    bitmap.buffer = pixels.data();
    bitmap.num_grays = 256;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    FT_Outline_Get_Bitmap(font.library(), &face->glyph->outline, &bitmap);
    return pixels;
}

// Distance from every pixel to the nearest pixel that passes `in`.
std::vector<double> distanceTo(const std::vector<uint8_t>& pixels, int width, int height,
                               bool (*in)(const std::vector<uint8_t>&, int, int, int, int)) {
    std::vector<std::pair<int, int>> marked;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (in(pixels, width, height, x, y)) {
                marked.push_back({x, y});
            }
        }
    }
    std::vector<double> distance(pixels.size(), 1e9);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (const auto& m : marked) {
                const double d = std::hypot(x - m.first, y - m.second);
                distance[static_cast<size_t>(y) * width + x] = std::min(distance[static_cast<size_t>(y) * width + x], d);
            }
        }
    }
    return distance;
}

bool inked(const std::vector<uint8_t>& p, int w, int, int x, int y) {
    return p[static_cast<size_t>(y) * w + x] > 0;
}

// A pixel on the outline: partly covered, or covered beside an uncovered one.
bool onOutline(const std::vector<uint8_t>& p, int w, int h, int x, int y) {
    const uint8_t v = p[static_cast<size_t>(y) * w + x];
    if (v == 0) {
        return false;
    }
    if (v < 255) {
        return true;
    }
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx;
            const int ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= w || ny >= h || p[static_cast<size_t>(ny) * w + nx] == 0) {
                return true;
            }
        }
    }
    return false;
}

// Where the glyph origin of a lone character lies in its cell.
void cellOrigin(const FontTables& font, unsigned long codepoint, double size, double& ox, double& oy) {
    const FT_BBox ink = font.inkBox(codepoint);
    ox = std::max(0.0, -ink.xMin * font.scale(size));
    oy = std::max(font.ascent(size), ink.yMax * font.scale(size));
}

} // namespace

TEST(TextAtlas, CellsPackInCeilSqrtColumnsWithOnePixelGaps) {
    const float s = 2.0f;
    const float size = 40.0f;
    const Atlas atlas = makeAtlas("abcde", size, s);
    ASSERT_NE(atlas.image, nullptr);
    ASSERT_EQ(atlas.records.size(), 5u);
    FontTables font(Orvane::Test::kDejaVuSans);
    const double rowHeight = font.cellHeight(size) + 2 * s;
    double atlasWidth = 0.0;
    double penX = 0.0;
    for (size_t i = 0; i < 5; ++i) {
        const unsigned long c = "abcde"[i];
        const FT_BBox ink = font.inkBox(c);
        const double cellWidth =
            std::max(font.advance(c, size), (ink.xMax + std::max(0L, -ink.xMin)) * font.scale(size));
        if (i == 3) {
            penX = 0.0;
        }
        const Rect& r = atlas.records[i].mAtlasRect;
        EXPECT_NEAR(r.x, penX, 1e-3) << i;
        EXPECT_NEAR(r.y, i < 3 ? 0.0 : rowHeight + 1.0, 1e-3) << i;
        EXPECT_NEAR(r.z, cellWidth + 2 * s, 1e-3) << i;
        EXPECT_NEAR(r.w, font.cellHeight(size) + 2 * s, 1e-3) << i;
        penX += cellWidth + 2 * s + 1.0;
        if (i == 2 || i == 4) {
            atlasWidth = std::max(atlasWidth, std::ceil(penX));
        }
        // The ink inside the cell, as FreeType measures it.
        const Rect& g = atlas.records[i].mGlyphRect;
        EXPECT_NEAR(g.z, (ink.xMax - ink.xMin) * font.scale(size), 1e-3) << i;
        EXPECT_NEAR(g.w, (ink.yMax - ink.yMin) * font.scale(size), 1e-3) << i;
    }
    EXPECT_EQ(atlas.image->mWidth, static_cast<uint32_t>(atlasWidth));
    EXPECT_EQ(atlas.image->mHeight, static_cast<uint32_t>(2 * std::ceil(rowHeight + 1.0)));
    EXPECT_EQ(atlas.image->mStride, atlas.image->mWidth * 4);
    EXPECT_EQ(atlas.image->mFormat, 2);
}

TEST(TextAtlas, FillCoverageMatchesFreeTypeUnhinted) {
    FontTables font(Orvane::Test::kDejaVuSans);
    for (const char c : {'H', 'g'}) {
        SCOPED_TRACE(c);
        const Atlas atlas = makeAtlas(std::string(1, c), 48.0f, 0.0f);
        ASSERT_NE(atlas.image, nullptr);
        const int w = static_cast<int>(atlas.image->mWidth);
        const int h = static_cast<int>(atlas.image->mHeight);
        double ox = 0.0;
        double oy = 0.0;
        cellOrigin(font, static_cast<unsigned char>(c), 48.0, ox, oy);
        const std::vector<uint8_t> reference = freeTypeCoverage(font, static_cast<unsigned char>(c), 48.0, ox, oy, w, h);
        const std::vector<double> fromInk = distanceTo(reference, w, h, inked);
        double atlasSum = 0.0;
        double referenceSum = 0.0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const uint32_t word = atlas.word(x, y);
                const uint8_t fill = static_cast<uint8_t>(word >> 24);
                const uint8_t expected = reference[static_cast<size_t>(y) * w + x];
                ASSERT_EQ(word & 0x00FFFFFFu, 0u) << x << "," << y;
                if (expected >= 250) {
                    EXPECT_GE(fill, 240) << x << "," << y;
                }
                if (fromInk[static_cast<size_t>(y) * w + x] >= 1.5) {
                    EXPECT_EQ(fill, 0) << x << "," << y;
                }
                atlasSum += fill;
                referenceSum += expected;
            }
        }
        EXPECT_GT(referenceSum, 0.0);
        EXPECT_NEAR(atlasSum, referenceSum, 0.03 * referenceSum);
    }
}

TEST(TextAtlas, StrokeCoverageSitsInItsOwnChannelAlongTheOutline) {
    FontTables font(Orvane::Test::kDejaVuSans);
    const Atlas thin = makeAtlas("H", 48.0f, 0.05f);
    ASSERT_NE(thin.image, nullptr);
    for (uint32_t y = 0; y < thin.image->mHeight; ++y) {
        for (uint32_t x = 0; x < thin.image->mWidth; ++x) {
            ASSERT_EQ(thin.word(x, y) & 0x00FFFFFFu, 0u);
        }
    }

    const double s = 4.0;
    const Atlas stroked = makeAtlas("H", 48.0f, static_cast<float>(s));
    ASSERT_NE(stroked.image, nullptr);
    const int w = static_cast<int>(stroked.image->mWidth);
    const int h = static_cast<int>(stroked.image->mHeight);
    double ox = 0.0;
    double oy = 0.0;
    cellOrigin(font, 'H', 48.0, ox, oy);
    const std::vector<uint8_t> reference = freeTypeCoverage(font, 'H', 48.0, ox + s, oy + s, w, h);
    const std::vector<double> fromOutline = distanceTo(reference, w, h, onOutline);
    int stroke = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t word = stroked.word(x, y);
            ASSERT_EQ(word & 0xFFFFu, 0u) << x << "," << y;
            if ((word >> 16) & 0xFF) {
                ++stroke;
                EXPECT_LE(fromOutline[static_cast<size_t>(y) * w + x], 3.0) << x << "," << y;
            }
        }
    }
    EXPECT_GT(stroke, 100);
}
