/*
 * Renders short texts with QZTextCanvasInside and compares the pixels with positions computed from
 * the font's own metrics and glyph boxes. The fixture sets up a fresh canvas, takes over the
 * returned buffer and reduces it to the box of painted pixels. Edge positions get a pixel of
 * tolerance, while colours are sampled well inside a stem or just outside it. The JSON tests build
 * a canvas from a document and mostly read back its settings.
 */
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "media/ImageLoader.h"
#include "support/media/ScopedTempDir.h"
#include "TextTestFonts.h"
#include "text/QZTextCanvasInside.h"

namespace Orvane {
namespace Test {
namespace {

using Core::Color;
using Core::QZTextCanvasInside;
using Core::Vec2;
using Core::Vec4;

// Buffers from the canvas and the image loader are released with free, where the default deleter
// of unique_ptr would use delete.
struct FreeDeleter {
    void operator()(unsigned char* p) const { std::free(p); }
};
using Pixels = std::unique_ptr<unsigned char, FreeDeleter>;

// Ink extent of a render: the box of pixels with any alpha.
struct Ink {
    // The box starts inside out, so the first painted pixel sets all four edges. A blank image
    // leaves x1 and y1 at -1, which the empty content test relies on.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};

Ink inkOf(const unsigned char* p, int width, int height) {
    Ink ink;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Pixels are four bytes each with no padding between rows, and alpha is the fourth
            // byte.
            if (p[(y * width + x) * 4 + 3] != 0) {
                ink.x0 = std::min(ink.x0, x);
                ink.y0 = std::min(ink.y0, y);
                // The far edges are exclusive: a lone painted pixel in column 5 gives x0 = 5 and
                // x1 = 6.
                ink.x1 = std::max(ink.x1, x + 1);
                ink.y1 = std::max(ink.y1, y + 1);
            }
        }
    }
    return ink;
}

// The caller must keep x and y inside the image and pass the width the buffer was rendered with.
const unsigned char* at(const Pixels& p, int width, int x, int y) {
    return p.get() + (y * width + x) * 4;
}

class TextCanvasTest : public ::testing::Test {
protected:
    // A DejaVu Sans canvas of width x height with a text area.
    void make(int width, int height, Vec4 area, const std::string& text, int size) {
        // A new canvas on each call keeps a stroke, alignment or line break set for an earlier
        // case from leaking into the next.
        canvas = std::make_unique<QZTextCanvasInside>();
        canvas->setCanvasSize(Vec2(static_cast<float>(width), static_cast<float>(height)));
        canvas->setTextArea(area);
        canvas->setFont("DejaVu Sans");
        canvas->setFontSize(size);
        canvas->setContent(text);
        canvas->setFillColor(Color(1.0f, 0.0f, 0.0f, 1.0f));
        mWidth = width;
        mHeight = height;
    }
    // The canvas can return null, for a zero size for instance, and the result is then an empty
    // pointer. Tests assert on it before reading pixels where that matters.
    Pixels render() { return Pixels(canvas->getCanvasData()); }

    FontTables font{kDejaVuSans};
    std::unique_ptr<QZTextCanvasInside> canvas;
    int mWidth = 0;
    int mHeight = 0;
};

TEST(TextCanvasJsonTest, EditSizeWinsOverLaterSizeAndArea) {
    rapidjson::Document doc;
    // The edit size of 300 x 100 must survive the outer 1080 x 1920, and the area becomes the
    // whole edit size instead of [5,5,10,10].
    doc.Parse(R"({"ui":{"editSize":[300,100],"area":[5,5,10,10],"size":40,"default":"Hi"},"size":[1080,1920]})");
    QZTextCanvasInside canvas(doc);
    EXPECT_EQ(canvas.canvasSize().x, 300.0f);
    EXPECT_EQ(canvas.canvasSize().y, 100.0f);
    EXPECT_EQ(canvas.textArea().x, 0.0f);
    EXPECT_EQ(canvas.textArea().y, 0.0f);
    EXPECT_EQ(canvas.textArea().z, 300.0f);
    EXPECT_EQ(canvas.textArea().w, 100.0f);
    EXPECT_EQ(canvas.fontSize(), 40);
    EXPECT_FALSE(canvas.hasParagraphStyle());
    EXPECT_EQ(canvas.alignment(), 0);
}

TEST(TextCanvasJsonTest, BadInputKeepsTheDefaults) {
    const char* cases[] = {
        "[1,2]",
        R"({"size":[100],"ui":{"area":[1,2,3],"size":"big","align":"x","fill":5}})",
        R"({"size":[100.5,20],"ui":7})",
        R"({"size":"100x20"})",
    };
    // The rows cover a root that is not an object, arrays that are too short, members of the wrong
    // type and a fractional size. None may leave a partly applied value behind.
    for (const char* text : cases) {
        rapidjson::Document doc;
        doc.Parse(text);
        QZTextCanvasInside canvas(doc);
        EXPECT_EQ(canvas.canvasSize().x, 0.0f) << text;
        EXPECT_EQ(canvas.textArea().z, 0.0f) << text;
        EXPECT_EQ(canvas.fontSize(), 0) << text;
        EXPECT_EQ(canvas.getCanvasData(), nullptr) << text;  // zero canvas
    }
}

TEST_F(TextCanvasTest, LineSitsOnTheAscentWithFreeTypeInk) {
    const double ascent = font.ascent(40);
    // Pins the reference metric itself, so that a different font file shows up here and not as a
    // puzzling pixel offset further down.
    EXPECT_NEAR(ascent, 37.13, 0.01);
    make(200, 120, Vec4(10, 20, 180, 80), "H", 40);
    Pixels p = render();
    ASSERT_TRUE(p);
    const FT_BBox box = font.inkBox('H');
    const double s = font.scale(40);
    const Ink ink = inkOf(p.get(), mWidth, mHeight);
    // The area starts at 20, so the baseline lies at 20 + 37.13 = 57.13. Rows count downwards
    // while glyph boxes count upwards, hence yMax is subtracted to get the top edge.
    const double baseline = 20 + ascent;
    EXPECT_NEAR(ink.x0, 10 + box.xMin * s, 1.0);
    EXPECT_NEAR(ink.x1, 10 + box.xMax * s, 1.0);
    EXPECT_NEAR(ink.y0, baseline - box.yMax * s, 1.0);
    EXPECT_NEAR(ink.y1, baseline - box.yMin * s, 1.0);
    // The stem's inside is the opaque fill; rows outside the ink are empty.
    const unsigned char* stem = at(p, mWidth, static_cast<int>(10 + box.xMin * s) + 2, static_cast<int>(baseline) - 10);
    // The sample lies two pixels right of the stem's left edge and ten rows above the baseline,
    // clear of the blended edge pixels.
    EXPECT_EQ(stem[0], 255);
    EXPECT_EQ(stem[1], 0);
    EXPECT_EQ(stem[3], 255);
    for (int x = 0; x < mWidth; ++x) {
        EXPECT_EQ(at(p, mWidth, x, ink.y0 - 1)[3], 0);
        EXPECT_EQ(at(p, mWidth, x, ink.y1)[3], 0);
    }
}

TEST_F(TextCanvasTest, FillIsPremultiplied) {
    make(100, 60, Vec4(0, 0, 100, 60), "H", 40);
    canvas->setFillColor(Color(1.0f, 0.5f, 0.0f, 0.5f));
    Pixels p = render();
    const FT_BBox box = font.inkBox('H');
    const unsigned char* stem =
        at(p, mWidth, static_cast<int>(box.xMin * font.scale(40)) + 2, static_cast<int>(font.ascent(40)) - 10);
    // Alpha 0.5 gives 127.5, stored as about 128. Each colour is multiplied by it: red 1.0 x 0.5
    // also gives 128, green 0.5 x 0.5 gives 63.75, about 64.
    EXPECT_NEAR(stem[0], 128, 1);
    EXPECT_NEAR(stem[1], 64, 1);
    EXPECT_EQ(stem[2], 0);
    EXPECT_NEAR(stem[3], 128, 1);
}

TEST_F(TextCanvasTest, RightAndCentreAlignment) {
    const double hWidth = font.advance('H', 40);
    const FT_BBox box = font.inkBox('H');
    const double s = font.scale(40);
    struct Case {
        int align;
        double lineStart;
    };
    // The free room is 180 less the advance of the H. Mode 1 puts all of it before the line, mode
    // 2 half, modes 0 and 4 none. Lines are placed by advance and not by ink, so the glyph's own
    // side offset is added below.
    const Case cases[] = {{0, 10}, {4, 10}, {1, 10 + 180 - hWidth}, {2, 10 + (180 - hWidth) / 2}};
    for (const Case& c : cases) {
        make(200, 60, Vec4(10, 0, 180, 60), "H", 40);
        canvas->setAlignment(c.align);
        Pixels p = render();
        const Ink ink = inkOf(p.get(), mWidth, mHeight);
        EXPECT_NEAR(ink.x0, c.lineStart + box.xMin * s, 1.0) << c.align;
        EXPECT_NEAR(ink.x1, c.lineStart + box.xMax * s, 1.0) << c.align;
    }
}

TEST_F(TextCanvasTest, WrapsWordsIntoSuggestedLines) {
    const double lineHeight = font.ascent(40) + font.descent(40);
    // Ascent 37.13 plus descent 9.43. The third baseline is then at 37.13 + 2 x 46.56 = 130.25.
    EXPECT_NEAR(lineHeight, 46.56, 0.01);
    make(100, 200, Vec4(0, 0, 100, 200), "HH HH HH", 40);
    Pixels p = render();
    const Ink ink = inkOf(p.get(), mWidth, mHeight);
    const FT_BBox box = font.inkBox('H');
    const double s = font.scale(40);
    // Three lines: the last one's cap bottom sits on the third baseline.
    EXPECT_NEAR(ink.y1, font.ascent(40) + 2 * lineHeight - box.yMin * s, 1.0);
    // Each line holds a single "HH", so the rightmost ink belongs to an H that starts one advance
    // in.
    EXPECT_NEAR(ink.x1, font.advance('H', 40) + box.xMax * s, 1.0);

    // Only whole lines are drawn: an area two lines high shows two.
    make(100, 200, Vec4(0, 0, 100, 2 * lineHeight + 1), "HH HH HH", 40);
    p = render();
    // The area is 94.12 high and three lines need 139.68, so the last baseline drawn is the
    // second, at 83.69.
    EXPECT_NEAR(inkOf(p.get(), mWidth, mHeight).y1, font.ascent(40) + lineHeight - box.yMin * s, 1.0);

    // No wrapping: one line, cut at the canvas edge.
    make(100, 200, Vec4(0, 0, 100, 200), "HH HH HH", 40);
    canvas->setLineBreak(2);
    p = render();
    EXPECT_NEAR(inkOf(p.get(), mWidth, mHeight).y1, font.ascent(40) - box.yMin * s, 1.0);
}

TEST_F(TextCanvasTest, AdjustSizeFindsTheLargestFittingSize) {
    const std::string text = "HH HH HH HH";
    const double width = 100;
    const double height = 60;
    // Reference: line count by FreeType advances, height + 1 against the area.
    auto fits = [&](int size) {
        const double h = font.advance('H', size) * 2;
        const double space = font.advance(' ', size);
        int lines = 1;
        double pen = 0;
        for (int word = 0; word < 4; ++word) {
            // Greedy filling: a word that opens a line needs no space before it, a later one needs
            // the space as well.
            const double need = pen == 0 ? h : pen + space + h;
            // The small tolerance keeps rounding from moving a word that fits exactly. Without the
            // test on pen, a word wider than the area would open a needless line before itself.
            if (need > width + 1e-6 && pen > 0) {
                ++lines;
                pen = h;
            } else {
                pen = need;
            }
        }
        // One pixel of height is held back, so in an area 60 high the lines may take 59. At size
        // 40 two lines already take 93.12.
        return lines * (font.ascent(size) + font.descent(size)) + 1 <= height;
    };
    int expected = 40;
    // Counting down from the starting size makes the first hit the largest size that fits.
    while (!fits(expected)) {
        --expected;
    }
    make(120, 80, Vec4(0, 0, width, height), text, 40);
    canvas->adjustSize();
    EXPECT_EQ(canvas->fontSize(), expected);

    // Nothing fits in 10 x 5: even at size 4 a line takes about 4.66 plus the spare pixel.
    // Shrinking stops at 4 all the same.
    make(120, 80, Vec4(0, 0, 10, 5), text, 40);
    canvas->adjustSize();
    EXPECT_EQ(canvas->fontSize(), 4);

    // A size that starts below that floor is left alone and not raised to 4.
    make(120, 80, Vec4(0, 0, 10, 5), text, 3);
    canvas->adjustSize();
    EXPECT_EQ(canvas->fontSize(), 3);

    // Spare room does not enlarge the text, so adjusting only ever shrinks in these cases.
    make(120, 80, Vec4(0, 0, 100, 500), "H", 40);
    canvas->adjustSize();
    EXPECT_EQ(canvas->fontSize(), 40);
}

TEST_F(TextCanvasTest, StrokeOutsideTheGlyphUnderTheFill) {
    const FT_BBox box = font.inkBox('H');
    const double s = font.scale(40);
    make(120, 80, Vec4(10, 10, 100, 60), "H", 40);
    canvas->setStrokeColor(Color(0.0f, 0.0f, 1.0f, 1.0f));
    // Width 0 draws no stroke although a colour is set, which gives the box of the fill alone to
    // compare with.
    canvas->setStrokeWidth(0);
    Pixels plain = render();
    const Ink fillInk = inkOf(plain.get(), mWidth, mHeight);

    canvas->setStrokeWidth(10);  // 4 px wide, 2 px outside
    Pixels stroked = render();
    const Ink ink = inkOf(stroked.get(), mWidth, mHeight);
    // Half of the 4 px line falls outside the contour, so each outer edge moves by 2 px.
    EXPECT_NEAR(ink.x0, fillInk.x0 - 2, 1.0);
    EXPECT_NEAR(ink.x1, fillInk.x1 + 2, 1.0);
    EXPECT_NEAR(ink.y0, fillInk.y0 - 2, 1.0);
    // Just outside the stem: stroke colour; inside: the fill over it.
    const int stemLeft = static_cast<int>(std::floor(10 + box.xMin * s));
    const int row = static_cast<int>(10 + font.ascent(40)) - 10;
    // Rounding the stem edge down and stepping one further left gives a column free of fill but
    // within the 2 px band of the stroke.
    const unsigned char* outside = at(stroked, mWidth, stemLeft - 1, row);
    EXPECT_EQ(outside[2], 255);
    EXPECT_EQ(outside[0], 0);
    const unsigned char* inside = at(stroked, mWidth, stemLeft + 3, row);
    EXPECT_EQ(inside[0], 255);
    EXPECT_EQ(inside[2], 0);
}

TEST_F(TextCanvasTest, SavesAPngThatReloadsUnpremultiplied) {
    ScopedTempDir dir("orvane-canvas");
    make(100, 60, Vec4(0, 0, 100, 60), "H", 40);
    canvas->setFillColor(Color(1.0f, 0.0f, 0.0f, 0.5f));
    EXPECT_FALSE(canvas->saveToPath(""));
    const std::string path = dir.file("text.png");
    ASSERT_TRUE(canvas->saveToPath(path));
    int width = 0;
    int height = 0;
    Core::ColorFormat format = Core::ColorFormatNone;
    bool upright = true;
    Pixels back(Core::ImageLoader::instance()->load(path, width, height, format, upright));
    ASSERT_TRUE(back);
    ASSERT_EQ(width, 100);
    ASSERT_EQ(height, 60);
    const FT_BBox box = font.inkBox('H');
    const int x = static_cast<int>(box.xMin * font.scale(40)) + 2;
    const int y = static_cast<int>(font.ascent(40)) - 10;
    // The loader reports through upright whether the top row comes first. If not, row 27 of 60 is
    // found at 60 - 1 - 27 = 32.
    const int row = upright ? y : height - 1 - y;
    const unsigned char* p = back.get() + (row * width + x) * 4;
    // Red at half alpha, whatever the channel order of the loader.
    const int red = std::max(p[0], p[2]);
    EXPECT_EQ(std::min(p[0], p[2]), 0) << "format " << format;
    // Red is back at full strength beside alpha 128; a file holding premultiplied values would
    // give about 128 here.
    EXPECT_NEAR(red, 255, 2);
    EXPECT_NEAR(p[3], 128, 1);
}

TEST_F(TextCanvasTest, EmptyContentUnknownFontAndHugeCanvas) {
    make(40, 20, Vec4(0, 0, 40, 20), "", 20);
    Pixels blank = render();
    ASSERT_TRUE(blank);
    // Empty content still yields a buffer, but with no painted pixel the box keeps its starting
    // -1.
    EXPECT_EQ(inkOf(blank.get(), 40, 20).x1, -1);

    make(60, 40, Vec4(0, 0, 60, 40), "H", 20);
    canvas->setFont("No Such Font Family 123");
    Pixels fallback = render();
    ASSERT_TRUE(fallback);
    // An unknown family must still paint something, not just return a blank buffer.
    EXPECT_GT(inkOf(fallback.get(), 60, 40).x1, 0);

    canvas->setFont("system");
    EXPECT_TRUE(Pixels(canvas->getCanvasData()));

    canvas->setCanvasSize(Vec2(20000.0f, 10.0f));
    // Oversized and negative canvases give null instead of a buffer, so a caller has to check
    // before reading.
    EXPECT_EQ(canvas->getCanvasData(), nullptr);
    canvas->setCanvasSize(Vec2(10.0f, -5.0f));
    EXPECT_EQ(canvas->getCanvasData(), nullptr);
}

} // namespace
} // namespace Test
} // namespace Orvane
