// Characters the chosen face lacks are drawn from another face; text the
// chosen face covers keeps its pixels exactly.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "text/TextBuilder.h"
#include "text/TextTestFonts.h"

using namespace Orvane::Core;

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
