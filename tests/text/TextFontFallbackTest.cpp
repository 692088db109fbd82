// Characters the chosen face lacks are drawn from another face; text the
// chosen face covers keeps its pixels exactly.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "text/TextBuilder.h"
#include "text/TextTestFonts.h"

using namespace Orvane::Core;
using Orvane::Test::FontTables;

namespace {

using Image = std::unique_ptr<TextBuilder::ImageDataS>;

// FNV-1a over the size and the pixels.
uint64_t pixelHash(const TextBuilder::ImageDataS& image) {
    uint64_t hash = 14695981039346656037ull;
    auto add = [&hash](const unsigned char* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            hash = (hash ^ bytes[i]) * 1099511628211ull;
        }
    };
    const uint32_t size[2] = {image.mWidth, image.mHeight};
    add(reinterpret_cast<const unsigned char*>(size), sizeof size);
    add(image.mData, static_cast<size_t>(image.mWidth) * image.mHeight * 4);
    return hash;
}

struct PinnedCase {
    const char* name;
    const char* font;
    const char* content;
    float size;
    float stroke;
    TextBuilder::TextDirectionType direction;
    // Hashes of the glyph atlas and of the painted image as drawn before
    // faces for missing characters were looked for (with the FreeType,
    // HarfBuzz, Cairo and fonts of scripts/packages).
    uint64_t atlas;
    uint64_t painted;
};

const PinnedCase kPinned[] = {
    {"latin", Orvane::Test::kDejaVuSans, "Hello, World 123", 40.0f, 0.0f, TextBuilder::DirectionHorizontal,
     0x035919028f36fbd2ull, 0x746c8b44dcdb6488ull},
    {"stroked lines", Orvane::Test::kDejaVuSans, "fi ffl\nÀéü ß", 33.5f, 2.5f,
     TextBuilder::DirectionHorizontal, 0xf66bfd6e3ce29607ull, 0xefa45b457f6482f7ull},
    {"vertical", Orvane::Test::kDejaVuSans, "Ab€∑", 28.0f, 1.0f, TextBuilder::DirectionVertical,
     0xa84ecd0d4713677bull, 0xd800cde3cce4450dull},
    {"mono", Orvane::Test::kDejaVuSansMono, "{x: 42}", 24.0f, 0.0f, TextBuilder::DirectionHorizontal,
     0x90a28f57366f5af1ull, 0xe3d5566c276e41c1ull},
    {"cjk face", Orvane::Test::kMicroHei, "文字 ab", 36.0f, 0.0f, TextBuilder::DirectionHorizontal,
     0xb901d5d1c672adb9ull, 0x73deff60d6f0ad60ull},
};

std::unique_ptr<TextBuilder> builder(const std::string& content, const char* font) {
    auto b = std::make_unique<TextBuilder>(content, TextBuilder::LoadPerUse);
    b->setFontSize(40.0f);
    b->setFontFromFile(font, "", "");
    return b;
}

// Width and height of the pixels with some alpha.
std::pair<int, int> inkSize(const TextBuilder::ImageDataS& image) {
    int x0 = static_cast<int>(image.mWidth), y0 = static_cast<int>(image.mHeight), x1 = 0, y1 = 0;
    for (uint32_t y = 0; y < image.mHeight; ++y) {
        for (uint32_t x = 0; x < image.mWidth; ++x) {
            if (image.mData[(static_cast<size_t>(y) * image.mWidth + x) * 4 + 3] != 0) {
                x0 = std::min(x0, static_cast<int>(x));
                y0 = std::min(y0, static_cast<int>(y));
                x1 = std::max(x1, static_cast<int>(x) + 1);
                y1 = std::max(y1, static_cast<int>(y) + 1);
            }
        }
    }
    return {x1 - x0, y1 - y0};
}

std::unique_ptr<TextBuilder> pinnedBuilder(const PinnedCase& c) {
    auto builder = std::make_unique<TextBuilder>(c.content, TextBuilder::KeepFace);
    builder->setFontSize(c.size);
    builder->setStrokeWidth(c.stroke);
    builder->setTextDirection(c.direction);
    EXPECT_TRUE(builder->setFontFromFile(c.font, "", ""));
    return builder;
}

} // namespace

TEST(TextFontFallback, TextTheChosenFaceCoversKeepsItsPixels) {
    for (const PinnedCase& c : kPinned) {
        SCOPED_TRACE(c.name);
        std::vector<TextBuilder::LayoutData> records;
        Image atlas(pinnedBuilder(c)->cacheTextureAndLayout(records));
        ASSERT_NE(atlas, nullptr);
        Image painted(pinnedBuilder(c)->drawToData(nullptr, false));
        ASSERT_NE(painted, nullptr);
        EXPECT_EQ(pixelHash(*atlas), c.atlas);
        EXPECT_EQ(pixelHash(*painted), c.painted);
    }
}

TEST(TextFontFallback, ACharacterTheFaceLacksIsDrawnFromAFaceThatHasIt) {
    // DejaVu Sans has no 文 (U+6587); the only installed face with it is
    // WenQuanYi Micro Hei, whose glyph the layout must then carry.
    FontTables dejaVu(Orvane::Test::kDejaVuSans);
    ASSERT_EQ(dejaVu.glyph(0x6587), 0u);
    FontTables microHei(Orvane::Test::kMicroHei);
    const FT_BBox ink = microHei.inkBox(0x6587);
    const double scale = microHei.scale(40.0);
    std::vector<TextBuilder::LayoutData> records;
    Image atlas(builder("A\xE6\x96\x87" "B", Orvane::Test::kDejaVuSans)->cacheTextureAndLayout(records));
    ASSERT_NE(atlas, nullptr);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_NEAR(records[1].mGlyphRect.z, (ink.xMax - ink.xMin) * scale, 1e-3);
    EXPECT_NEAR(records[1].mGlyphRect.w, (ink.yMax - ink.yMin) * scale, 1e-3);
    // Its neighbours stay DejaVu's, on DejaVu's line.
    EXPECT_NEAR(records[0].mCellSize[0], dejaVu.advance('A', 40.0), 1e-3);
    EXPECT_NEAR(records[1].mCellSize[1], dejaVu.cellHeight(40.0), 1e-3);

    // The painted image draws the same glyph: the ink of the character
    // alone is the size it is in its own face, within a pixel.
    Image fallback(builder("\xE6\x96\x87", Orvane::Test::kDejaVuSans)->drawToData(nullptr, false));
    Image own(builder("\xE6\x96\x87", Orvane::Test::kMicroHei)->drawToData(nullptr, false));
    ASSERT_NE(fallback, nullptr);
    ASSERT_NE(own, nullptr);
    const std::pair<int, int> drawn = inkSize(*fallback);
    const std::pair<int, int> expected = inkSize(*own);
    EXPECT_NEAR(drawn.first, expected.first, 1);
    EXPECT_NEAR(drawn.second, expected.second, 1);
    EXPECT_NEAR(drawn.first, (ink.xMax - ink.xMin) * scale, 2.0);
}
