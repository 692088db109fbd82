/*
 * Draws whole texts with TextBuilder and checks the finished pixels, the image size and the text
 * origin, for images returned in memory, written to a file or described by a JSON settings string.
 * Expected sizes come from FontTables metrics of the same font, mostly scaled to size 40.
 * imageBuilder prepares a builder, a test adds its own settings and draws, and pixel and inkBounds
 * read the result back. The caller owns a returned image, hence the Image smart pointer. The
 * registry test changes fonts held statically in RenderSettings, so it clears them before and
 * after.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "media/ImageLoader.h"
#include "support/LogCapture.h"
#include "support/media/ScopedTempDir.h"
#include "template/RenderSettings.h"
#include "text/TextBuilder.h"
#include "text/TextTestFonts.h"

using namespace Orvane::Core;
using Orvane::Test::FontTables;
using Orvane::Test::LogCapture;
using Orvane::Test::ScopedTempDir;

namespace {

using Image = std::unique_ptr<TextBuilder::ImageDataS>;

std::unique_ptr<TextBuilder> imageBuilder(const std::string& content, float size,
                                     const char* font = Orvane::Test::kDejaVuSans) {
    auto b = std::make_unique<TextBuilder>(content, TextBuilder::LoadPerUse);
    b->setFontSize(size);
    b->setFontFromFile(font, "", "");
    return b;
}

// Rows are packed without padding, so in an image 42 wide the pixel (3, 2) starts at byte (2 * 42
// + 3) * 4 = 348. The cast to size_t comes before the product so that it is not computed in 32
// bits, and memcpy reads the word without asking for aligned data. The coordinates are not checked
// and must lie in the image. Callers take alpha from the top byte.
uint32_t pixel(const TextBuilder::ImageDataS& image, uint32_t x, uint32_t y) {
    uint32_t w;
    std::memcpy(&w, image.mData + (static_cast<size_t>(y) * image.mWidth + x) * 4, 4);
    return w;
}

// Bounds of the pixels with some alpha: x0, y0, x1, y1 (exclusive).
std::vector<int> inkBounds(const TextBuilder::ImageDataS& image) {
    // The bounds start inside out, the minimums at the image size and the maximums at 0, so the
    // first inked pixel sets all four. A blank image keeps them that way and returns {width,
    // height, 0, 0}.
    std::vector<int> b{int(image.mWidth), int(image.mHeight), 0, 0};
    for (uint32_t y = 0; y < image.mHeight; ++y) {
        for (uint32_t x = 0; x < image.mWidth; ++x) {
            // Even the faintest antialiased edge counts as ink, so the bounds can lie up to a
            // pixel outside the outline; the callers allow for that.
            if (pixel(image, x, y) >> 24) {
                b[0] = std::min(b[0], int(x));
                b[1] = std::min(b[1], int(y));
                b[2] = std::max(b[2], int(x) + 1);
                b[3] = std::max(b[3], int(y) + 1);
            }
        }
    }
    return b;
}

std::string fileStart(const std::string& path, size_t count) {
    return Orvane::Test::readFileBytes(path).substr(0, count);
}

} // namespace

TEST(TextImage, PointTextIsSizedToTheTextAndStrokeWidensIt) {
    FontTables font(Orvane::Test::kDejaVuSans);
    const double width = font.advance('H', 40) + font.advance('I', 40);
    // Pins the metrics of the installed font, as other tests here use the fixed results: 41.88
    // wide rounds up to 42 pixels and 55.65 high to 56. With a stroke of 2 on both sides the sizes
    // are 45.88 and 59.65, so 46 and 60.
    ASSERT_NEAR(width, 30.08 + 11.80, 0.01);
    ASSERT_NEAR(font.cellHeight(40), 55.65, 0.01);
    for (const float s : {0.0f, 2.0f}) {
        SCOPED_TRACE(s);
        auto b = imageBuilder("HI", 40.0f);
        b->setStrokeWidth(s);
        // Starts at a value that neither stroke width expects, so an origin left unwritten fails.
        Vec2 origin(-1.0f, -1.0f);
        Image image(b->drawToData(&origin, false));
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(image->isValid());
        EXPECT_EQ(image->mWidth, static_cast<uint32_t>(std::ceil(width + 2 * s)));
        EXPECT_EQ(image->mHeight, static_cast<uint32_t>(std::ceil(font.cellHeight(40) + 2 * s)));
        EXPECT_NEAR(origin.x, s, 1e-4);
        EXPECT_NEAR(origin.y, font.ascent(40) + s, 1e-3);
        // The ink of "H" starts at its left bearing from the origin.
        const std::vector<int> ink = inkBounds(*image);
        // The origin already moved right by s and the stroke reaches s further left, so the two
        // cancel: the ink is expected at the bearing for both widths. The same holds for the top
        // edge below, where yMax is subtracted because font heights grow upwards and image rows
        // downwards.
        EXPECT_NEAR(ink[0], origin.x + font.inkBox('H').xMin * font.scale(40) - s, 1.0);
        EXPECT_NEAR(ink[1], origin.y - font.inkBox('H').yMax * font.scale(40) - s, 1.0);
    }
}

TEST(TextImage, EmptyContentGivesABlankImageOfTheBoxCanvasOrFiftyPixels) {
    struct Case {
        uint32_t boxW, boxH, canvasW, canvasH, width, height;
    };
    // The first case sets both sizes to show that the box wins over the canvas; the second has no
    // box, and the third has neither.
    for (const Case& c : {Case{30, 20, 70, 60, 30, 20}, Case{0, 0, 70, 60, 70, 60}, Case{0, 0, 0, 0, 50, 50}}) {
        auto b = imageBuilder("", 40.0f);
        b->setTextBox(0, 0, c.boxW, c.boxH);
        b->setCanvasSize(c.canvasW, c.canvasH);
        Vec2 origin(5.0f, 5.0f);
        Image image(b->drawToData(&origin, false));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->mWidth, c.width);
        EXPECT_EQ(image->mHeight, c.height);
        EXPECT_EQ(origin, Vec2(0.0f, 0.0f));
        for (uint32_t y = 0; y < image->mHeight; ++y) {
            for (uint32_t x = 0; x < image->mWidth; ++x) {
                // A fatal check, so one stray pixel ends the test instead of logging up to 70 * 60
                // = 4200 failures.
                ASSERT_EQ(pixel(*image, x, y), 0u);
            }
        }
    }
}

TEST(TextImage, StraightAlphaUnlessPremultipliedIsKept) {
    for (const bool premultiplied : {false, true}) {
        auto b = imageBuilder("H", 60.0f);
        // White at alpha 0x80, or 128: kept straight the channels stay 255, while premultiplied
        // they drop to 255 * 128 / 255 = 128.
        b->setFontColor(0x80FFFFFF);
        Image image(b->drawToData(nullptr, premultiplied));
        ASSERT_NE(image, nullptr);
        uint32_t inside = 0;
        for (uint32_t y = 0; y < image->mHeight; ++y) {
            for (uint32_t x = 0; x < image->mWidth; ++x) {
                const uint32_t p = pixel(*image, x, y);
                // Keeps the pixel of highest alpha, which lies where the letter covers the pixel
                // fully. Edge pixels are only partly covered and would give a lower alpha than the
                // font colour's 128.
                if ((p >> 24) > (inside >> 24)) {
                    inside = p;
                }
                if ((p >> 24) == 0) {
                    // A pixel without alpha has no colour to recover, so it has to be all zero in
                    // the straight form too.
                    ASSERT_EQ(p, 0u);
                }
            }
        }
        const int alpha = int(inside >> 24);
        EXPECT_NEAR(alpha, 128, 1);
        const int expected = premultiplied ? alpha : 255;
        EXPECT_NEAR(int((inside >> 16) & 0xFF), expected, 1);
        EXPECT_NEAR(int((inside >> 8) & 0xFF), expected, 1);
        EXPECT_NEAR(int(inside & 0xFF), expected, 1);
    }
}

TEST(TextImage, StrokeOrderAndUnappliedFill) {
    // Opaque red fill, opaque blue stroke: under the fill the glyph's
    // interior stays red; over it the stroke covers the inner edge too.
    auto b = imageBuilder("l", 80.0f);
    b->setFontColor(0xFFFF0000);
    b->setStrokeColor(0xFF0000FF);
    b->setStrokeWidth(6.0f);
    // Counts exact matches. Antialiased edges blend red, blue and transparency and match neither
    // colour, which is why the two draws are compared with each other and not with fixed counts.
    auto countColours = [](const TextBuilder::ImageDataS& image, uint32_t colour) {
        int n = 0;
        for (uint32_t y = 0; y < image.mHeight; ++y) {
            for (uint32_t x = 0; x < image.mWidth; ++x) {
                n += pixel(image, x, y) == colour;
            }
        }
        return n;
    };
    Image under(b->drawToData(nullptr, true));
    b->setStrokeStyle(TextBuilder::StrokeOverFill);
    Image over(b->drawToData(nullptr, true));
    ASSERT_NE(under, nullptr);
    ASSERT_NE(over, nullptr);
    EXPECT_GT(countColours(*under, 0xFFFF0000), countColours(*over, 0xFFFF0000));
    EXPECT_LT(countColours(*under, 0xFF0000FF), countColours(*over, 0xFF0000FF));

    // Without the fill the copy operator clears the interior.
    b->mApplyFill = false;
    // The builder still has StrokeOverFill from the draw before; the fill flag is the one thing
    // changed since then.
    Image hollow(b->drawToData(nullptr, true));
    ASSERT_NE(hollow, nullptr);
    EXPECT_EQ(countColours(*hollow, 0xFFFF0000), 0);
    EXPECT_GT(countColours(*hollow, 0xFF0000FF), 0);
}

TEST(TextImage, VerticalTextTurnsAndStandsWideCharactersUpright) {
    FontTables font(Orvane::Test::kMicroHei);
    const unsigned long wen = 0x6587;
    // Glyph 0 is the font's missing-glyph box, so these two checks make sure the shapes tested
    // below are the real characters.
    ASSERT_NE(font.glyph(wen), 0u);
    ASSERT_NE(font.glyph(0xFF29), 0u);
    const float s = 1.0f;
    auto b = imageBuilder("\xE6\x96\x87", 40.0f, Orvane::Test::kMicroHei);
    b->setTextDirection(TextBuilder::DirectionVertical);
    b->setStrokeWidth(s);
    Image image(b->drawToData(nullptr, false));
    ASSERT_NE(image, nullptr);
    const FT_BBox ink = font.inkBox(wen);
    // The expected length is the largest of the advance, the right edge of the ink and the ink's
    // own width, so ink that reaches past the advance still has room. The stroke then adds s at
    // both ends.
    const double textHeight = std::max({font.advance(wen, 40), ink.xMax * font.scale(40),
                                        (ink.xMax - ink.xMin) * font.scale(40)});
    EXPECT_EQ(image->mWidth, static_cast<uint32_t>(std::ceil(textHeight + 2 * s)));
    EXPECT_EQ(image->mHeight, static_cast<uint32_t>(std::ceil(font.cellHeight(40) + 2 * s)));

    // A fullwidth I stands upright (taller than wide); a Latin I lies on its side.
    for (const auto& [text, upright] : {std::pair<std::string, bool>{"\xEF\xBC\xA9", true}, {"I", false}}) {
        // The bytes EF BC A9 encode U+FF29, whose glyph was checked above.
        auto v = imageBuilder(text, 60.0f, Orvane::Test::kMicroHei);
        v->setTextDirection(TextBuilder::DirectionVertical);
        Image turned(v->drawToData(nullptr, false));
        ASSERT_NE(turned, nullptr);
        const std::vector<int> box = inkBounds(*turned);
        // Ink height against ink width: both letters are a thin stem, so lying on its side makes
        // the box wider than tall.
        EXPECT_EQ(box[3] - box[1] > box[2] - box[0], upright) << text;
    }
}

TEST(TextImage, FilesArePngForAPngSuffixAndJpegOtherwise) {
    ScopedTempDir dir;
    struct Case {
        const char* name;
        bool png;
    };
    for (const Case& c : {Case{"a.png", true}, Case{"b.PNG", true}, Case{"c.jpg", false}, Case{"noSuffix", false}}) {
        SCOPED_TRACE(c.name);
        auto b = imageBuilder("HI", 40.0f);
        b->setFontColor(0xFFFF0000);
        const std::string path = dir.file(c.name);
        Vec2 origin;
        ASSERT_TRUE(b->drawToFile(path, &origin, false));
        EXPECT_NEAR(origin.y, FontTables(Orvane::Test::kDejaVuSans).ascent(40), 1e-3);
        // A PNG starts with the byte 89 and the letters PNG. A JPEG starts with FF D8 FF, but its
        // fourth byte depends on the marker that follows, so the expected string borrows that byte
        // from the file itself and in effect compares three.
        EXPECT_EQ(fileStart(path, 4), c.png ? std::string("\x89PNG") : std::string("\xFF\xD8\xFF", 3) + fileStart(path, 4)[3]);
        int width = 0;
        int height = 0;
        ColorFormat format;
        bool upright = false;
        unsigned char* pixels = ImageLoader::instance()->load(path, width, height, format, upright);
        ASSERT_NE(pixels, nullptr);
        // The image was encoded at 41.88 by 55.65 rounded up; reading it back also shows that the
        // file is complete enough to decode.
        EXPECT_EQ(width, 42);
        EXPECT_EQ(height, 56);
        // The loader hands over the pixel buffer, which is released with free and not delete[].
        std::free(pixels);
    }
    auto b = imageBuilder("HI", 40.0f);
    // Folders that do not exist are not created: the call reports failure. The null origin is a
    // permitted argument.
    EXPECT_FALSE(b->drawToFile(dir.file("missing/folder/x.png"), nullptr, false));
}

TEST(TextImage, DrawImageReportsTheOffsetOfEachForm) {
    FontTables font(Orvane::Test::kDejaVuSans);
    const std::string fontFile = Orvane::Test::kDejaVuSans;
    // A nonzero start, so the zero offset expected from the first form must really be written.
    Vec2 offset(9.0f, 9.0f);

    // Form 2: legacy box layout, the image the box's size, offset 0.
    Image legacy(TextBuilder::drawImage(R"({"type":2,"default":"HI","size":40,"editSize":[200,80]})", fontFile,
                                        &offset, false));
    ASSERT_NE(legacy, nullptr);
    EXPECT_EQ(legacy->mWidth, 200u);
    EXPECT_EQ(legacy->mHeight, 80u);
    EXPECT_EQ(offset, Vec2(0.0f, 0.0f));

    // Form 3 point text: the anchor "a" less the text origin.
    Image point(TextBuilder::drawImage(R"({"default":"HI","size":40,"a":[100,50]})", fontFile, &offset, false));
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->mWidth, 42u);
    EXPECT_NEAR(offset.x, 100.0, 1e-4);
    EXPECT_NEAR(offset.y, 50.0 - font.ascent(40), 1e-3);

    // "img_start" wins and is negated; a non-numeric element counts as 0.
    Image start(TextBuilder::drawImage(R"({"default":"HI","size":40,"img_start":[5,"x"],"a":[100,50]})", fontFile,
                                       &offset, false));
    ASSERT_NE(start, nullptr);
    // The start (5, "x") becomes (5, 0), negated (-5, 0), and the text origin (0, ascent) is then
    // taken off. The anchor (100, 50) in the same settings has no effect.
    EXPECT_NEAR(offset.x, -5.0, 1e-4);
    EXPECT_NEAR(offset.y, -font.ascent(40), 1e-3);

    // Form 3 box text: the negated box origin less the origin, which lies
    // at minus the text's top-left (first baseline 0.7 sizes into the box).
    Image box(TextBuilder::drawImage(R"({"default":"HI","size":40,"box_text":1,"bound":[10,20,200,80]})", fontFile,
                                     &offset, false));
    ASSERT_NE(box, nullptr);
    // The text's top-left is (10, 20 + 28 - ascent), with 28 = 0.7 * 40. The box origin cancels on
    // both axes, which leaves 0 across and 28 - ascent down.
    EXPECT_NEAR(offset.x, -10.0 + 10.0, 1e-4);
    EXPECT_NEAR(offset.y, -20.0 + (20.0 + 0.7 * 40 - font.ascent(40)), 1e-3);
}

TEST(TextImage, DrawImageRefusesWhatIsNotASettingsObject) {
    const std::string fontFile = Orvane::Test::kDejaVuSans;
    std::string deep;
    for (int i = 0; i < 600; ++i) {
        deep += "{\"a\":";
    }
    // The braces balance, so this text is well-formed JSON and its 600 levels of nesting are the
    // one reason to refuse it.
    deep += "1" + std::string(600, '}');
    for (const std::string& text : {std::string("{"), std::string("[1]"), std::string("\"x\""), deep}) {
        SCOPED_TRACE(text.substr(0, 10));
        Vec2 offset;
        EXPECT_EQ(TextBuilder::drawImage(text, fontFile, &offset, false), nullptr);
    }
    // A font file that does not exist draws with the default font, which
    // the engine finds of its own.
    Image image(TextBuilder::drawImage(R"({"default":"HI","size":40})", "/no/such/font.ttf", nullptr, false));
    ASSERT_NE(image, nullptr);
    // The default font is not known in advance, so the width is computed from the file the engine
    // names and not written as 42.
    const std::string fallback = RenderSettings::getDefaultFont();
    ASSERT_FALSE(fallback.empty());
    FontTables font(fallback.c_str());
    EXPECT_EQ(image->mWidth, static_cast<uint32_t>(std::ceil(font.advance('H', 40) + font.advance('I', 40))));
}

TEST(TextImage, HugeSizesGiveNoImageInsteadOfGigabytes) {
    // At size 20000 the text would be about 20940 by 27825 pixels, which at 4 bytes each is some
    // 2.3 GB. The refusal has to come before that memory is asked for.
    for (const float size : {1e9f, 20000.0f}) {
        auto b = imageBuilder("HI", size);
        LogCapture log;
        EXPECT_EQ(b->drawToData(nullptr, false), nullptr);
        EXPECT_NE(log.stop().find("out of range"), std::string::npos);
    }
    // A huge box can give no blank image either.
    auto b = imageBuilder("", 40.0f);
    // This box would need just 100000 * 10 * 4 bytes, or 4 MB, so one overlong side is enough for
    // a refusal.
    b->setTextBox(0, 0, 100000, 10);
    LogCapture log;
    EXPECT_EQ(b->drawToData(nullptr, false), nullptr);
    // Bad sizes that lay nothing out give the blank image.
    for (const float size : {0.0f, -5.0f, std::nanf("")}) {
        auto bad = imageBuilder("HI", size);
        Image image(bad->drawToData(nullptr, false));
        ASSERT_NE(image, nullptr);
        // No box or canvas was set, so the blank image falls back to 50 pixels.
        EXPECT_EQ(image->mWidth, 50u);
    }
}

TEST(TextImage, DrawImageFindsItsFontInTheRegistry) {
    RenderSettings::clearFonts();
    ASSERT_TRUE(RenderSettings::loadFontFile(Orvane::Test::kDejaVuSansMono));
    ASSERT_TRUE(RenderSettings::loadFontFile(Orvane::Test::kDejaVuSans));
    // With the mono font as default, a sans width can come only from a successful lookup. The two
    // are easy to tell apart: HI at 40 is 42 pixels wide in sans and 49 in mono.
    RenderSettings::setDefaultFont(Orvane::Test::kDejaVuSansMono);
    FontTables sans(Orvane::Test::kDejaVuSans);
    FontTables mono(Orvane::Test::kDejaVuSansMono);
    // By file name, by family, and the default font when neither is known.
    struct Case {
        const char* json;
        const FontTables* font;
    };
    const Case cases[] = {
        {R"({"default":"HI","size":40,"font_file":"DejaVuSans.ttf"})", &sans},
        {R"({"default":"HI","size":40,"font_family":"DejaVu Sans","font_style":"Book"})", &sans},
        {R"({"default":"HI","size":40,"font_file":"Unknown.ttf"})", &mono},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // The empty font path leaves the choice of font to the settings and the registry.
        Image image(TextBuilder::drawImage(c.json, "", nullptr, false));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->mWidth,
                  static_cast<uint32_t>(std::ceil(c.font->advance('H', 40) + c.font->advance('I', 40))));
    }
    RenderSettings::clearFonts();
}

TEST(TextImage, LegacyLayoutLeavesOutALastLineWhoseInkLeavesTheBox) {
    // The second baseline (76) lies in the box, the descender of "g" not.
    const std::string fontFile = Orvane::Test::kDejaVuSans;
    Image twoLines(TextBuilder::drawImage(R"({"type":2,"default":"A\ng","size":40,"editSize":[200,80]})", fontFile,
                                          nullptr, true));
    Image oneLine(TextBuilder::drawImage(R"({"type":2,"default":"A","size":40,"editSize":[200,80]})", fontFile,
                                         nullptr, true));
    ASSERT_NE(twoLines, nullptr);
    ASSERT_NE(oneLine, nullptr);
    ASSERT_EQ(twoLines->mWidth, oneLine->mWidth);
    ASSERT_EQ(twoLines->mHeight, oneLine->mHeight);
    // Equal sizes were asserted first, so the comparison of 200 * 80 * 4 = 64000 bytes stays
    // inside both buffers.
    EXPECT_EQ(std::memcmp(twoLines->mData, oneLine->mData, size_t(oneLine->mWidth) * oneLine->mHeight * 4), 0);

    // Without the descender both lines are painted.
    Image fits(TextBuilder::drawImage(R"({"type":2,"default":"A\nB","size":40,"editSize":[200,80]})", fontFile,
                                      nullptr, true));
    ASSERT_NE(fits, nullptr);
    // The baselines are at 28 and 76, so the ink should end about 48 pixels lower; 30 leaves room
    // for rounding.
    EXPECT_GT(inkBounds(*fits)[3], inkBounds(*oneLine)[3] + 30);
}
