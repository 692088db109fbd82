/*
 * Checks where TextBuilder places each cell of a text, without looking at painted pixels.
 * cacheTextureAndLayout fills one LayoutData record per cell and returns the glyph atlas;
 * layoutWithAnim then works out mAnimatedRect from those records, adding alignment, tracking and
 * line spacing. The order matters: a changed setting needs a new layout, and the animation list is
 * sized from the records, so it is made after them. Horizontal positions are counted from the text
 * origin or the box, and y grows downwards from the first baseline or the box top.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "text/TextBuilder.h"
#include "text/TextTestFonts.h"

using namespace Orvane::Core;
using Orvane::Test::FontTables;
using Orvane::Test::LogCapture;

namespace {

using Records = std::vector<TextBuilder::LayoutData>;

class TextLayoutTest : public ::testing::Test {
protected:
    // A builder on a font file, keeping its face.
    std::unique_ptr<TextBuilder> builder(const std::string& content, float size,
                                         const char* font = Orvane::Test::kDejaVuSans) {
        // KeepFace leaves mFontFace set after loading, and some tests pass that face by hand to
        // the longer cacheTextureAndLayout overload.
        auto b = std::make_unique<TextBuilder>(content, TextBuilder::KeepFace);
        b->setFontSize(size);
        EXPECT_TRUE(b->setFontFromFile(font, "", ""));
        return b;
    }

    // The public layout; false when it gives no atlas.
    static bool layout(TextBuilder& b, Records& records) {
        // The atlas is released on return; the records stay usable without it. Their mText points
        // into the builder's content, though, so the builder has to outlive any use of that text.
        std::unique_ptr<TextBuilder::ImageDataS> atlas(b.cacheTextureAndLayout(records));
        return atlas != nullptr;
    }

    static std::vector<int> linesOf(const Records& records) {
        std::vector<int> lines;
        for (const TextBuilder::LayoutData& r : records) {
            lines.push_back(r.mLine);
        }
        return lines;
    }

    // Aligned rectangles with no animation.
    static void align(TextBuilder& b, Records& records) {
        // One default AnimationData for each record. A fatal check leaves only this helper, which
        // is why it returns void; the calling test carries on with the failure recorded.
        ASSERT_TRUE(b.layoutWithAnim(records, std::vector<AnimationData>(records.size())));
    }

    FontTables sans{Orvane::Test::kDejaVuSans};
};

TEST_F(TextLayoutTest, LineFeedsStartLinesOneLineHeightApart) {
    auto b = builder("ab\ncd", 40.0f);
    Records records;
    ASSERT_TRUE(layout(*b, records));
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(linesOf(records), (std::vector<int>{0, 0, 1, 1}));
    const double ascent = sans.ascent(40);
    EXPECT_NEAR(records[0].mLayoutRect.x, 0.0, 1e-4);
    // In point text the first baseline is y = 0, so the top of the cell lies one ascent above it,
    // at a negative y.
    EXPECT_NEAR(records[0].mLayoutRect.y, -ascent, 1e-3);
    EXPECT_NEAR(records[1].mLayoutRect.x, sans.advance('a', 40), 1e-3);
    EXPECT_NEAR(records[2].mLayoutRect.x, 0.0, 1e-4);
    EXPECT_NEAR(records[2].mLayoutRect.y - records[0].mLayoutRect.y, 1.2 * 40, 1e-3);
    // In these rectangles w is the height. The cell height of 55.65 is more than the line height
    // of 48, so cells of neighbouring lines overlap.
    EXPECT_NEAR(records[0].mLayoutRect.w, sans.cellHeight(40), 1e-3);
    EXPECT_EQ(std::string(records[3].mText, 1), "d");

    // A set line space replaces 1.2 x size.
    b->setLineSpace(30);
    ASSERT_TRUE(layout(*b, records));
    EXPECT_NEAR(records[2].mLayoutRect.y - records[0].mLayoutRect.y, 30.0, 1e-3);

    // The count limit skips line feeds.
    b->setMaxCount(3);
    ASSERT_TRUE(layout(*b, records));
    // The vector is reused from the layouts before; the count of 3 shows that a layout replaces
    // the old records and does not add to them.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(linesOf(records), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(std::string(records[2].mText, 1), "c");
}

TEST_F(TextLayoutTest, CanvasWidthBreaksPerCharacter) {
    FontTables mono(Orvane::Test::kDejaVuSansMono);
    const double advance = mono.advance('a', 48);
    ASSERT_NEAR(advance, 28.9, 0.05);
    auto b = builder("abcdefg", 48.0f, Orvane::Test::kDejaVuSansMono);
    // A height of 0 sets no limit, so all three lines are kept.
    b->setCanvasSize(100, 0);
    Records records;
    ASSERT_TRUE(layout(*b, records));
    // Three cells take 86.7 of the 100 pixels and a fourth would end at 115.6, so seven letters
    // fall into lines of 3, 3 and 1.
    EXPECT_EQ(linesOf(records), (std::vector<int>{0, 0, 0, 1, 1, 1, 2}));
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_NEAR(records[i].mLayoutRect.x, (i % 3) * advance, 1e-3);
    }

    // A cell wider than the line first breaks the line it would start.
    auto wide = builder("Wi", 48.0f);
    wide->setCanvasSize(40, 0);
    ASSERT_GT(sans.advance('W', 48), 40.0);
    ASSERT_TRUE(layout(*wide, records));
    EXPECT_EQ(linesOf(records), (std::vector<int>{1, 2}));
    EXPECT_NEAR(records[0].mLayoutRect.x, 0.0, 1e-4);
    EXPECT_NEAR(records[0].mLayoutRect.y, 1.2 * 48 - sans.ascent(48), 1e-3);
}

TEST_F(TextLayoutTest, CanvasHeightDropsLinesThatDoNotFit) {
    // Third baseline at 96 plus the ascent passes 120; the second fits.
    auto b = builder("a\nb\nc", 40.0f);
    b->setCanvasSize(0, 120);
    Records records;
    ASSERT_TRUE(layout(*b, records));
    EXPECT_EQ(linesOf(records), (std::vector<int>{0, 1}));

    b->setAdaptive(true, false);
    TextBuilder::ImageDataS* atlas = nullptr;
    // This overload tries just the size it is given. With adaptive on, a line that does not fit
    // makes it return 0 and leave the atlas null, where the layout above dropped the line and
    // succeeded.
    EXPECT_EQ(b->cacheTextureAndLayout(b->mFontFace.get(), &atlas, records, 40.0f, 0.0f, 0.0f, 0.0), 0);
    EXPECT_EQ(atlas, nullptr);
}

TEST_F(TextLayoutTest, BoxLowerThanTheFirstBaselineFitsNothing) {
    auto b = builder("abc", 40.0f);
    b->setTextType(TextBuilder::BoxText);
    // At size 40 the first baseline lies 0.7 * 40 = 28 below the box top, past the height of 20.
    b->setTextBox(0, 0, 300, 20);
    Records records;
    TextBuilder::ImageDataS* atlas = nullptr;
    // Without adaptive a box that holds nothing still counts as success: the result is 1, with no
    // records and an atlas of width 0. The adaptive call below returns 0 for the same box.
    ASSERT_EQ(b->cacheTextureAndLayout(b->mFontFace.get(), &atlas, records, 40.0f, 0.0f, 0.0f, 0.0), 1);
    // The raw pointer gets an owner before the checks that could leave the test early.
    std::unique_ptr<TextBuilder::ImageDataS> owned(atlas);
    EXPECT_TRUE(records.empty());
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->mWidth, 0u);

    b->setAdaptive(true, false);
    atlas = nullptr;
    EXPECT_EQ(b->cacheTextureAndLayout(b->mFontFace.get(), &atlas, records, 40.0f, 0.0f, 0.0f, 0.0), 0);
    EXPECT_EQ(atlas, nullptr);
}

TEST_F(TextLayoutTest, AdaptiveBoxShrinksTenPercentASizeUntilTheTextFits) {
    // Two lines need 0.7 s + 1.2 s <= 40.
    auto b = builder("a\nb", 100.0f);
    b->setTextType(TextBuilder::BoxText);
    b->setTextBox(0, 0, 300, 40);
    b->setAdaptive(true, false);
    // The search starts at the box height and not at the font size of 100. Steps of a tenth from
    // 100 would end at 20.59 instead of the 19.13 expected here.
    float size = 40.0f;
    std::vector<float> tried{size};
    while (1.9f * size > 40.0f) {
        // Each step takes off a tenth of the size but at least 1, a floor that matters below size
        // 10. From 40 the sizes are 36, 32.4, 29.16, 26.24, 23.62, 21.26 and 19.13; 1.9 * 21.26 is
        // still over 40, while 1.9 * 19.13 is 36.35 and fits.
        size *= (size - std::max(0.1f * size, 1.0f)) / size;
        tried.push_back(size);
    }
    ASSERT_NEAR(tried[1], 36.0f, 1e-4);
    ASSERT_NEAR(tried[2], 32.4f, 1e-4);
    Records records;
    ASSERT_TRUE(layout(*b, records));
    ASSERT_EQ(records.size(), 2u);
    // The cell height grows with the font size, so it tells which size the search settled on.
    EXPECT_NEAR(records[0].mLayoutRect.w, sans.cellHeight(size), 1e-3);
    EXPECT_NEAR(records[1].mLayoutRect.y, 1.9 * size - sans.ascent(size), 1e-3);

    // Starting from the box: the same sizes, as 40 is the box height.
    b->setAdaptive(true, true);
    ASSERT_TRUE(layout(*b, records));
    EXPECT_NEAR(records[0].mLayoutRect.w, sans.cellHeight(size), 1e-3);

    // Nothing fits a box 1 pixel high: no atlas.
    b->setTextBox(0, 0, 300, 1);
    // By the same steps the search starts at 1, where two lines need 1.9, and the smallest step of
    // 1 already brings the size to 0.
    EXPECT_FALSE(layout(*b, records));
}

TEST_F(TextLayoutTest, LinesAlignOnTheOriginOrInTheBox) {
    auto b = builder("ab\nc", 40.0f);
    Records records;
    // The edges come from mAnimatedRect, so align has to run after each new layout. They start at
    // opposite infinities; a line without cells keeps them there and fails the checks.
    auto lineEdges = [&](int line, double& left, double& right) {
        left = std::numeric_limits<double>::infinity();
        right = -left;
        for (const TextBuilder::LayoutData& r : records) {
            if (r.mLine == line) {
                left = std::min(left, double(r.mAnimatedRect.getLeft()));
                right = std::max(right, double(r.mAnimatedRect.getRight()));
            }
        }
    };
    double left = 0.0;
    double right = 0.0;

    b->setAlignment(TextBuilder::AlignRight);
    ASSERT_TRUE(layout(*b, records));
    align(*b, records);
    for (int line : {0, 1}) {
        lineEdges(line, left, right);
        // In point text the origin is the right edge, so lines of different lengths both end at 0
        // and extend to negative x.
        EXPECT_NEAR(right, 0.0, 1e-3) << line;
    }
    b->setAlignment(TextBuilder::AlignCenter);
    ASSERT_TRUE(layout(*b, records));
    align(*b, records);
    for (int line : {0, 1}) {
        lineEdges(line, left, right);
        // A line centred on the origin reaches equally far to both sides, so its edges add up to
        // 0.
        EXPECT_NEAR(left + right, 0.0, 1e-3) << line;
    }

    b->setTextType(TextBuilder::BoxText);
    b->setTextBox(10, 5, 300, 200);
    ASSERT_TRUE(layout(*b, records));
    align(*b, records);
    for (int line : {0, 1}) {
        lineEdges(line, left, right);
        // The box spans 10 to 310, and a centred line leaves the same margin on both sides.
        EXPECT_NEAR(left - 10.0, 310.0 - right, 1e-3) << line;
    }
    b->setAlignment(TextBuilder::AlignRight);
    ASSERT_TRUE(layout(*b, records));
    align(*b, records);
    for (int line : {0, 1}) {
        lineEdges(line, left, right);
        EXPECT_NEAR(right, 310.0, 1e-3) << line;
    }
    // Undefined alignments are left: nothing moves.
    b->setAlignment(static_cast<TextBuilder::TextAlignmentType>(7));
    ASSERT_TRUE(layout(*b, records));
    align(*b, records);
    for (const TextBuilder::LayoutData& r : records) {
        EXPECT_EQ(r.mAnimatedRect, r.mLayoutRect);
    }
}

TEST_F(TextLayoutTest, TrackingAndLineSpacingMoveTheAnimatedRectangles) {
    auto b = builder("abc\nd\ne", 40.0f);
    Records records;
    ASSERT_TRUE(layout(*b, records));
    // Either component of the tracking moves horizontal text along the line: (10, 0) and (0, 10)
    // have the same expected result.
    for (const Vec2& tracking : {Vec2(10.0f, 0.0f), Vec2(0.0f, 10.0f)}) {
        SCOPED_TRACE(tracking.x);
        std::vector<AnimationData> animation(records.size());
        for (AnimationData& a : animation) {
            a.mTracking = tracking;
        }
        ASSERT_TRUE(b->layoutWithAnim(records, animation));
        for (size_t i = 0; i < 3; ++i) {
            // A cell moves by the tracking of the cells before it on its line, so a, b and c shift
            // by 0, 10 and 20.
            EXPECT_NEAR(records[i].mAnimatedRect.x - records[i].mLayoutRect.x, 10.0 * i, 1e-4);
            EXPECT_EQ(records[i].mAnimatedRect.y, records[i].mLayoutRect.y);
        }
    }
    // Line spacing of the later lines adds up down the text.
    std::vector<AnimationData> animation(records.size());
    // Records 3 and 4 are d and e, alone on the second and third lines. The last line gets its own
    // 7 on top of the 5 above it, 12 in all.
    animation[3].mLineSpacing = Vec2(0.0f, 5.0f);
    animation[4].mLineSpacing = Vec2(0.0f, 7.0f);
    ASSERT_TRUE(b->layoutWithAnim(records, animation));
    EXPECT_EQ(records[0].mAnimatedRect.y, records[0].mLayoutRect.y);
    EXPECT_NEAR(records[3].mAnimatedRect.y - records[3].mLayoutRect.y, 5.0, 1e-4);
    EXPECT_NEAR(records[4].mAnimatedRect.y - records[4].mLayoutRect.y, 12.0, 1e-4);

    Records none;
    LogCapture log;
    EXPECT_FALSE(b->layoutWithAnim(none, animation));
    EXPECT_NE(log.stop().find("layout_datas empty"), std::string::npos);
}

TEST_F(TextLayoutTest, UndefinedDirectionsLayOutHorizontally) {
    // The text mixes Latin with a wide character, which vertical text treats differently, so a
    // slip into the vertical layout would show in the rectangles.
    auto horizontal = builder("ab\xE6\x96\x87", 40.0f, Orvane::Test::kMicroHei);
    auto odd = builder("ab\xE6\x96\x87", 40.0f, Orvane::Test::kMicroHei);
    odd->setTextDirection(static_cast<TextBuilder::TextDirectionType>(5));
    Records expected;
    Records records;
    ASSERT_TRUE(layout(*horizontal, expected));
    ASSERT_TRUE(layout(*odd, records));
    ASSERT_EQ(records.size(), expected.size());
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].mLayoutRect, expected[i].mLayoutRect);
    }
}

TEST_F(TextLayoutTest, BadInputFailsWithALogLine) {
    struct Case {
        std::string content;
        float size;
        const char* log;
    };
    const Case cases[] = {
        {"", 40.0f, "text: empty"},
        {"a", 0.0f, "font_size"},
        {"a", -5.0f, "font_size"},
        {"a", std::nanf(""), "font_size"},
        {"a", std::numeric_limits<float>::infinity(), "font_size"},
        {"a", 1e9f, "atlas"},
    };
    // The size 1e9 is finite and positive, so it passes the font_size check that stops infinity
    // and NaN, and is refused later, when the atlas is sized.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        auto b = builder(c.content, c.size);
        Records records;
        LogCapture log;
        EXPECT_FALSE(layout(*b, records));
        EXPECT_NE(log.stop().find(c.log), std::string::npos);
    }

    auto box = builder("a", 40.0f);
    box->setTextType(TextBuilder::BoxText);
    // A height of 0 is enough for the refusal even though the width is 100.
    box->setTextBox(0, 0, 100, 0);
    Records records;
    LogCapture log;
    EXPECT_FALSE(layout(*box, records));
    EXPECT_NE(log.stop().find("TextBuilder(gpu): Box size is zero"), std::string::npos);
}

TEST_F(TextLayoutTest, InvalidUtf8IsShapedByteByByteWithinTheText) {
    // Lead bytes claiming more bytes than follow, or more than four.
    for (const std::string& content : {std::string("a\xE6\x96"), std::string("\xFF"), std::string("a\xF0"),
                                      std::string("\x80\x80z")}) {
        auto b = builder(content, 30.0f);
        Records records;
        ASSERT_TRUE(layout(*b, records));
        EXPECT_FALSE(records.empty());
        for (const TextBuilder::LayoutData& r : records) {
            // The end of a cell may equal the end of the content but not pass it. After the lead
            // byte E6, which announces three bytes, only one more follows, so trusting the
            // announced length would read beyond the text.
            EXPECT_LE(r.mText + r.mByteLength, b->mContent.c_str() + b->mContent.size());
        }
    }
    // Only a line feed: nothing to place, an empty atlas.
    auto b = builder("\n", 30.0f);
    Records records;
    // Calls the builder directly because the layout helper keeps only whether there was an atlas,
    // and here its width is checked.
    std::unique_ptr<TextBuilder::ImageDataS> atlas(b->cacheTextureAndLayout(records));
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->mWidth, 0u);
    EXPECT_TRUE(records.empty());
}

// The ink of a laid-out text: each cell's glyph box where the cell lies.
TextBox layoutInk(const Records& records) {
    // Starts inside out, so the first inked cell sets all four sides; a text without ink returns
    // the infinities unchanged.
    TextBox box{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (const TextBuilder::LayoutData& r : records) {
        // A cell without ink, such as a space, would otherwise pull the bounds out to its corner.
        if (r.mGlyphRect.z <= 0.0f) {
            continue;
        }
        // mGlyphRect is relative to its cell, with z and w as width and height. A cell at x = 20
        // with a glyph box at x = 3 and z = 10 has ink from 23 to 33.
        box.x0 = std::min(box.x0, static_cast<double>(r.mLayoutRect.x + r.mGlyphRect.x));
        box.y0 = std::min(box.y0, static_cast<double>(r.mLayoutRect.y + r.mGlyphRect.y));
        box.x1 = std::max(box.x1, static_cast<double>(r.mLayoutRect.x + r.mGlyphRect.x + r.mGlyphRect.z));
        box.y1 = std::max(box.y1, static_cast<double>(r.mLayoutRect.y + r.mGlyphRect.y + r.mGlyphRect.w));
    }
    return box;
}

std::string repeated(const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

const std::string kAcute = "\xCC\x81"; // U+0301 COMBINING ACUTE ACCENT

TEST_F(TextLayoutTest, ACharacterAndTheMarksAfterItAreOneCell) {
    // Each mark was a cell of its own after its letter: "cafe" + U+0301
    // drew the accent beside the "e", and a letter with 9,999 marks was
    // laid out 74,856 px wide and refused.
    struct Case {
        const char* name;
        std::string text;
        // Laid out as one cell each; the same ink within antialiasing, or
        // (height false) the same ink across.
        std::string like;
        size_t cells;
        bool height;
    };
    const Case cases[] = {
        {"decomposed cafe", "cafe" + kAcute, "caf\xC3\xA9", 4, true},
        {"decomposed capital", "E" + kAcute + "t" + "e" + "\xCC\x88", "\xC3\x89t\xC3\xAB", 3, true},
        {"four marks", "e" + repeated(kAcute, 4), "\xC3\xA9", 1, false},
        {"Vietnamese", "Vie\xCC\xA3\xCC\x82t", "Vi\xE1\xBB\x87t", 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Records records;
        // The temporary builder is gone after this statement, and the records' mText with it, so
        // the checks below read just the rectangles and the counts.
        ASSERT_TRUE(layout(*builder(c.text, 64.0f), records));
        Records reference;
        ASSERT_TRUE(layout(*builder(c.like, 64.0f), reference));
        EXPECT_EQ(records.size(), c.cells);
        EXPECT_EQ(reference.size(), c.cells);
        const TextBox ink = layoutInk(records);
        const TextBox like = layoutInk(reference);
        EXPECT_NEAR(ink.x0, like.x0, 1.0);
        EXPECT_NEAR(ink.x1, like.x1, 1.0);
        if (c.height) {
            EXPECT_NEAR(ink.y0, like.y0, 1.0);
            EXPECT_NEAR(ink.y1, like.y1, 1.0);
        } else {
            // Marks stack above their letter.
            EXPECT_LT(ink.y0, like.y0 - 1.0);
        }
        // The last cell must end at the same place as in the precomposed text, which shows that
        // marks add nothing to the advance.
        EXPECT_NEAR(records.back().mLayoutRect.getRight(), reference.back().mLayoutRect.getRight(), 1.0);
    }

    // Marks past 30 on one character are left out, with a line; the
    // character is laid out on its letter's width.
    auto many = builder("e" + repeated(kAcute, 9999) + "x", 64.0f);
    Records records;
    LogCapture log;
    ASSERT_TRUE(layout(*many, records));
    // Of the 9999 marks 30 are kept, and the log names the other 9969.
    EXPECT_NE(log.stop().find("9969 combining marks past 30 on one character are not drawn"),
              std::string::npos);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_NEAR(records[1].mLayoutRect.x, sans.advance('e', 64), 1.0);
    EXPECT_EQ(std::string(records[1].mText, 1), "x");
    // One byte for the letter and 30 marks of two bytes make 61: the marks left out are not part
    // of the cell's byte range.
    EXPECT_EQ(records[0].mByteLength, 1u + 30u * kAcute.size());
}

TEST_F(TextLayoutTest, MixedDirectionsAreDrawnInBidiOrder) {
    // Characters kept the order they were typed in: a right-to-left word
    // drew mirrored and runs were never reordered.
    const std::string alef = "\xD7\x90", bet = "\xD7\x91", gimel = "\xD7\x92", dalet = "\xD7\x93",
                      he = "\xD7\x94", vav = "\xD7\x95";
    struct Case {
        const char* name;
        std::string text;
        // Indices of cells (in typed order), as they must stand from the left.
        std::vector<size_t> visual;
    };
    // Control characters have records of their own but take no width. In the right-to-left
    // override x is record 0, the override 1, abc 2 to 4, the closing mark 5 and y 6, so the list
    // skips 1 and 5 and its neighbours must still touch. A line feed has no record.
    const Case cases[] = {
        // a b c _ א ב ג _ 1 2 _ ד ה ו _ d e f: "abc והד 12 גבא def".
        {"Hebrew words and a number in Latin text",
         "abc " + alef + bet + gimel + " 12 " + dalet + he + vav + " def",
         {0, 1, 2, 3, 13, 12, 11, 10, 8, 9, 7, 6, 5, 4, 14, 15, 16, 17}},
        {"a right-to-left paragraph", alef + bet + gimel + " " + dalet + he, {5, 4, 3, 2, 1, 0}},
        {"a number in a right-to-left paragraph", alef + bet + " 123", {3, 4, 5, 2, 1, 0}},
        {"a right-to-left override",
         "x\xE2\x80\xAE"
         "abc\xE2\x80\xAC"
         "y",
         {0, 4, 3, 2, 6}},
        {"a left-to-right override", "\xE2\x80\xAD" + alef + bet + "\xE2\x80\xAC", {1, 2}},
        {"each paragraph on its own", alef + bet + "\nab", {1, 0, 2, 3}},
        {"brackets in a right-to-left paragraph", alef + "(" + bet + ")", {3, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = builder(c.text, 40.0f);
        Records records;
        ASSERT_TRUE(layout(*b, records));
        for (size_t k = 1; k < c.visual.size(); ++k) {
            // Guards both lookups below, so a layout with too few cells fails here instead of
            // reading past the records.
            ASSERT_LT(std::max(c.visual[k], c.visual[k - 1]), records.size());
            const TextBuilder::LayoutData& left = records[c.visual[k - 1]];
            const TextBuilder::LayoutData& right = records[c.visual[k]];
            if (left.mLine != right.mLine) {
                // Cells on different lines have no common edge to compare; this happens where the
                // list passes from one paragraph to the next.
                continue;
            }
            // Side by side, the left cell's advance apart, and no overlap.
            EXPECT_NEAR(right.mLayoutRect.x, left.mLayoutRect.getRight(), 1e-3)
                << c.visual[k - 1] << " then " << c.visual[k];
        }
    }

    // A bracket in a right-to-left run draws as its mirror image: "(" in
    // "א(ב)" as ")" does in Latin text, and the other way round.
    Records rtl;
    ASSERT_TRUE(layout(*builder(alef + "(" + bet + ")", 40.0f), rtl));
    Records ltr;
    ASSERT_TRUE(layout(*builder("a(b)", 40.0f), ltr));
    ASSERT_EQ(rtl.size(), 4u);
    ASSERT_EQ(ltr.size(), 4u);
    for (const size_t i : {1u, 3u}) {
        const Rect& mirrored = rtl[i].mGlyphRect;
        // Index 4 - i pairs the brackets crosswise: the opening one at 1 with the closing one at
        // 3, and the reverse. Side bearing and width are compared because mirroring changes the
        // glyph horizontally.
        const Rect& other = ltr[4 - i].mGlyphRect;
        EXPECT_NEAR(mirrored.x, other.x, 1e-3) << i;
        EXPECT_NEAR(mirrored.z, other.z, 1e-3) << i;
    }

    // Tracking spreads the cells from the left as they are drawn; the
    // animators' records stay in typed order.
    auto b = builder(alef + bet + gimel, 40.0f);
    Records records;
    ASSERT_TRUE(layout(*b, records));
    std::vector<AnimationData> animation(records.size());
    for (AnimationData& a : animation) {
        a.mTracking = Vec2(10.0f, 0.0f);
    }
    ASSERT_TRUE(b->layoutWithAnim(records, animation));
    // The letter typed last stands leftmost and stays put, and the first one typed has two cells
    // to its left, so it moves by 2 * 10 = 20.
    EXPECT_NEAR(records[2].mAnimatedRect.x, records[2].mLayoutRect.x, 1e-3);
    EXPECT_NEAR(records[1].mAnimatedRect.x, records[1].mLayoutRect.x + 10.0, 1e-3);
    EXPECT_NEAR(records[0].mAnimatedRect.x, records[0].mLayoutRect.x + 20.0, 1e-3);
    EXPECT_LT(records[2].mLayoutRect.x, records[1].mLayoutRect.x);
    EXPECT_LT(records[1].mLayoutRect.x, records[0].mLayoutRect.x);
}

} // namespace
