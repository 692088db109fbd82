/*
 * Checks the settings a TextBuilder holds and the font faces it loads, by driving it through its
 * constructors, setters and JSON loader and then reading its members back. Most expectations
 * depend on the defaults pinned in the first test, since a skipped JSON key shows up as a value
 * still at its default. The font tests take their expected names and metrics from the font itself
 * through FontTables, and build damaged files in a temporary directory. How a font is set depends
 * on the cache mode: KeepFace opens the face inside setFontFromFile, while LoadPerUse notes the
 * path and meets a bad file only when drawing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "support/media/ScopedTempDir.h"
#include "text/TextBuilder.h"
#include "text/TextTestFonts.h"

using namespace Orvane::Core;
using Orvane::Test::FontTables;
using Orvane::Test::LogCapture;
using Orvane::Test::ScopedTempDir;

namespace {

// Loads the JSON into a new builder, so a member the keys did not touch still has its default.
// LoadPerUse keeps "font_file" and the font names as plain strings here; no test using this helper
// opens a font.
std::unique_ptr<TextBuilder> builderFromJson(const char* json) {
    rapidjson::Document document;
    document.Parse(json);
    auto builder = std::make_unique<TextBuilder>(TextBuilder::LoadPerUse);
    builder->loadFromJson(document);
    return builder;
}

// Writes big-endian, the byte order of font files, whatever the host uses: 0x00010000 becomes the
// bytes 00 01 00 00. The string must already reach at + 3, because nothing is appended.
void putU32(std::string& bytes, size_t at, uint32_t v) {
    bytes[at] = static_cast<char>(v >> 24);
    bytes[at + 1] = static_cast<char>(v >> 16);
    bytes[at + 2] = static_cast<char>(v >> 8);
    bytes[at + 3] = static_cast<char>(v);
}

// Reads back what putU32 writes. Each byte goes through uint8_t first, since a signed char such as
// 0xF0 would otherwise widen to 0xFFFFFFF0 and spoil the higher bytes.
uint32_t getU32(const std::string& bytes, size_t at) {
    return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
           (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
}

// A collection of two faces: a working copy of DejaVu Sans, and a face
// whose table directory lies past the end of the file.
std::string collectionWithBrokenFace() {
    const std::string font = Orvane::Test::readFileBytes(Orvane::Test::kDejaVuSans);
    // Size of the collection header: 12 bytes of tag, version and face count, plus two 4-byte face
    // offsets. It is also where the working face begins, hence its use as the first offset.
    const uint32_t shift = 20;
    std::string header(shift, '\0');
    std::memcpy(&header[0], "ttcf", 4);
    putU32(header, 4, 0x00010000);
    putU32(header, 8, 2);
    putU32(header, 12, shift);
    // Far beyond the few bytes written, yet still positive when read as a signed 32-bit number.
    putU32(header, 16, 0x7FFFFFF0);
    std::string moved = font;
    // Table offsets count from the start of the collection file.
    const uint32_t tables = (uint32_t(uint8_t(moved[4])) << 8) | uint8_t(moved[5]);
    for (uint32_t t = 0; t < tables; ++t) {
        // The directory follows a 12-byte font header and has 16 bytes per table, with the table's
        // offset at byte 8 of its record. So the first offset is at 20 and the second at 36; a
        // table at 300 in the plain font is listed at 320 here.
        const size_t at = 12 + 16 * t + 8;
        putU32(moved, at, getU32(moved, at) + shift);
    }
    return header + moved;
}

} // namespace

// Colours are packed with alpha in the top byte, so the stroke default is opaque black and the
// background is white with zero alpha.
TEST(TextBuilderSettings, FreshBuilderHasTheDocumentedDefaults) {
    TextBuilder builder(TextBuilder::KeepFace);
    EXPECT_EQ(builder.mFontCacheMode, TextBuilder::KeepFace);
    EXPECT_FLOAT_EQ(builder.fontSize(), 20.0f);
    EXPECT_EQ(builder.mFontColor, 0xFFFFFFFFu);
    EXPECT_EQ(builder.mStrokeColor, 0xFF000000u);
    EXPECT_EQ(builder.mBackgroundColor, 0x00FFFFFFu);
    EXPECT_EQ(builder.strokeWidth(), 0.0f);
    EXPECT_EQ(builder.mStrokeStyle, TextBuilder::StrokeUnderFill);
    EXPECT_TRUE(builder.mStandardLineSpace);
    EXPECT_EQ(builder.mMaxCount, std::numeric_limits<uint32_t>::max());
    EXPECT_EQ(builder.textType(), TextBuilder::PointText);
    EXPECT_TRUE(builder.mApplyFill);

    TextBuilder withContent("abc", TextBuilder::LoadPerUse);
    EXPECT_EQ(withContent.mContent, "abc");
}

// Each call starts from the opposite value of the flag. It is cleared first because it is true by
// default, and setAdaptive would otherwise appear to work without touching it.
TEST(TextBuilderSettings, AdaptiveAndLineSpaceSettersShareTheStandardSpacingFlag) {
    TextBuilder builder(TextBuilder::LoadPerUse);
    builder.setStandardLineSpace(false);
    builder.setAdaptive(true, false);
    EXPECT_TRUE(builder.mStandardLineSpace);
    builder.setLineSpace(30);
    EXPECT_FALSE(builder.mStandardLineSpace);
    EXPECT_EQ(builder.mLineSpace, 30);
}

// Each row sets one key and states all five values, so it also shows that the key leaves the other
// four at their defaults.
TEST(TextBuilderSettings, JsonValuesOfEachKindAreReadOrSkipped) {
    struct Case {
        const char* json;
        float strokeWidth;
        float fontSize;
        TextBuilder::TextStrokeStyle style;
        TextBuilder::TextType type;
        uint32_t fill;
    };
    const TextBuilder::TextStrokeStyle under = TextBuilder::StrokeUnderFill;
    const TextBuilder::TextStrokeStyle over = TextBuilder::StrokeOverFill;
    const TextBuilder::TextType point = TextBuilder::PointText;
    const TextBuilder::TextType box = TextBuilder::BoxText;
    // A width counts only above 0.1, and a size only as an integer. "box_text" takes true or a
    // number but not a string. Six colour digits get alpha FF, while eight carry their own alpha
    // first. When a key is repeated the later one wins, so 10 then 30 gives 30.
    const Case cases[] = {
        {R"({"width":0.1})", 0.0f, 20.0f, under, point, 0xFFFFFFFF},
        {R"({"width":0.11})", 0.11f, 20.0f, under, point, 0xFFFFFFFF},
        {R"({"width":"3"})", 0.0f, 20.0f, under, point, 0xFFFFFFFF},
        {R"({"size":40.5})", 0.0f, 20.0f, under, point, 0xFFFFFFFF},
        {R"({"size":40})", 0.0f, 40.0f, under, point, 0xFFFFFFFF},
        {R"({"strokeOverFill":true})", 0.0f, 20.0f, over, point, 0xFFFFFFFF},
        {R"({"strokeOverFill":false})", 0.0f, 20.0f, under, point, 0xFFFFFFFF},
        {R"({"box_text":true})", 0.0f, 20.0f, under, box, 0xFFFFFFFF},
        {R"({"box_text":1})", 0.0f, 20.0f, under, box, 0xFFFFFFFF},
        {R"({"box_text":"1"})", 0.0f, 20.0f, under, point, 0xFFFFFFFF},
        {R"({"fill":"#FF0000"})", 0.0f, 20.0f, under, point, 0xFFFF0000},
        {R"({"fill":"#80102030"})", 0.0f, 20.0f, under, point, 0x80102030},
        {R"({"fill":"red"})", 0.0f, 20.0f, under, point, 0xFFFFFFFF},
        {R"({"fill":7})", 0.0f, 20.0f, under, point, 0xFFFFFFFF},
        {R"({"size":10,"size":30})", 0.0f, 30.0f, under, point, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto builder = builderFromJson(c.json);
        EXPECT_FLOAT_EQ(builder->strokeWidth(), c.strokeWidth);
        EXPECT_FLOAT_EQ(builder->fontSize(), c.fontSize);
        EXPECT_EQ(builder->mStrokeStyle, c.style);
        EXPECT_EQ(builder->textType(), c.type);
        EXPECT_EQ(builder->mFontColor, c.fill);
    }
}

TEST(TextBuilderSettings, JsonStringsAndIntegersLandInTheirMembers) {
    const auto builder = builderFromJson(R"({"default":"a\u0000b","max":3,"line_height":30,
        "character_space":50,"font":"PS","font_family":"Fam","font_style":"Bold","font_file":"f.ttf",
        "apply_fill":false,"stroke":"#00FF00","align":2,"direction":1,"adapt":true})");
    // The length is explicit because a plain literal would end at the zero byte and compare
    // against "a" alone. The JSON escape puts that zero inside the content, and the two characters
    // around it must survive.
    EXPECT_EQ(builder->mContent, std::string("a\0b", 3));
    EXPECT_EQ(builder->mMaxCount, 3u);
    EXPECT_EQ(builder->mLineSpace, 30);
    // "line_height" clears the flag just as setLineSpace does.
    EXPECT_FALSE(builder->mStandardLineSpace);
    EXPECT_EQ(builder->mCharacterSpace, 50);
    EXPECT_EQ(builder->mFontName, "PS");
    EXPECT_EQ(builder->mFontFamily, "Fam");
    EXPECT_EQ(builder->mFontStyle, "Bold");
    EXPECT_EQ(builder->mFontFile, "f.ttf");
    EXPECT_FALSE(builder->mApplyFill);
    EXPECT_EQ(builder->mStrokeColor, 0xFF00FF00u);
    EXPECT_EQ(builder->textAlignment(), TextBuilder::AlignCenter);
    EXPECT_EQ(builder->textDirection(), TextBuilder::DirectionVertical);
    EXPECT_TRUE(builder->mAdaptive);
}

// "type" decides which box keys are read, and an array is taken whole or not at all: [1,2.5,3,4]
// leaves x at 0 even though its first element is valid. With form 2, "editSize" gives 300 by 100
// and leaves the position at 0, 0.
TEST(TextBuilderSettings, BoxKeysFollowTheForm) {
    struct Case {
        const char* json;
        int32_t x, y;
        uint32_t width, height;
        bool fromArea;
    };
    const Case cases[] = {
        // Form 3 (the default) takes position and size together.
        {R"({"editSize":[1,2,3,4]})", 1, 2, 3, 4, false},
        {R"({"type":3,"bound":[5,6,7,8]})", 5, 6, 7, 8, false},
        {R"({"editSize":[1,2,3]})", 0, 0, 0, 0, false},
        {R"({"editSize":[1,2.5,3,4]})", 0, 0, 0, 0, false},
        {R"({"area":[1,2,3,4]})", 0, 0, 0, 0, false},
        // Form 2: "editSize" is the size only, "area" counts only without it.
        {R"({"type":2,"editSize":[300,100],"area":[10,20,30,40]})", 0, 0, 300, 100, false},
        {R"({"type":2,"area":[10,20,30,40]})", 10, 20, 30, 40, true},
        {R"({"type":2,"area":[10,"x",30,40]})", 0, 0, 0, 0, false},
        {R"({"type":2,"bound":[1,2,3,4]})", 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto builder = builderFromJson(c.json);
        EXPECT_EQ(builder->textBoxStartX(), c.x);
        EXPECT_EQ(builder->textBoxStartY(), c.y);
        EXPECT_EQ(builder->textBoxWidth(), c.width);
        EXPECT_EQ(builder->textBoxHeight(), c.height);
        EXPECT_EQ(builder->mBoxFromArea, c.fromArea);
    }

    // "area" on a box that already has a size only raises the flag.
    rapidjson::Document document;
    document.Parse(R"({"type":2,"area":[10,20,30,40]})");
    TextBuilder sized(TextBuilder::LoadPerUse);
    // The box must have its size before the JSON is loaded. Position 1 and width 3 then stay,
    // where an unsized builder would take 10 and 30 from "area".
    sized.setTextBox(1, 2, 3, 4);
    sized.loadFromJson(document);
    EXPECT_EQ(sized.textBoxStartX(), 1);
    EXPECT_EQ(sized.textBoxWidth(), 3u);
    EXPECT_TRUE(sized.mBoxFromArea);
}

// The last document is a proper object whose values have the wrong kind for their keys. "adapt"
// needs a real boolean, so 1 is skipped, unlike for "box_text".
TEST(TextBuilderSettings, NonObjectsAndWrongTypesChangeNothing) {
    for (const char* json : {"[1,2]", "3", R"({"default":5,"max":"x","align":1.5,"editSize":{},"adapt":1})"}) {
        SCOPED_TRACE(json);
        const auto builder = builderFromJson(json);
        EXPECT_TRUE(builder->mContent.empty());
        EXPECT_EQ(builder->mMaxCount, std::numeric_limits<uint32_t>::max());
        EXPECT_EQ(builder->textAlignment(), TextBuilder::AlignLeft);
        EXPECT_FALSE(builder->mAdaptive);
    }
}

// The original gets non-default values throughout, so a default found in the copy means the member
// was dropped, and a matching value means it was carried over.
TEST(TextBuilderSettings, CopyKeepsTheStyleButNotTheTextOrFont) {
    TextBuilder original("hello", TextBuilder::KeepFace);
    original.setFontFromFile(Orvane::Test::kDejaVuSans, "DejaVu Sans", "Book");
    // Written directly so that the empty name in the copy cannot come from an empty name in the
    // original.
    original.mFontFile = "x.ttf";
    original.setFontSize(33.0f);
    original.setFontColor(0xFF112233);
    original.setBackgroundColor(0x01020304);
    original.setStrokeColor(0xFF445566);
    original.setStrokeWidth(2.5f);
    original.setStrokeStyle(TextBuilder::StrokeOverFill);
    original.setCharacterSpace(40);
    original.setLineSpace(50);
    original.setTextDirection(TextBuilder::DirectionVertical);
    original.setAlignment(TextBuilder::AlignRight);
    original.setTextType(TextBuilder::BoxText);
    original.setCanvasSize(300, 200);
    original.setTextBox(1, 2, 30, 40);
    original.setMaxCount(4);
    original.setAdaptive(true, true);
    original.setLayoutAsOldVersion(true);
    original.mBoxFromArea = true;
    // Without a loaded face here, the null check on the copy would prove nothing.
    ASSERT_NE(original.mFontFace, nullptr);

    const TextBuilder copy(original);
    EXPECT_TRUE(copy.mContent.empty());
    EXPECT_TRUE(copy.mFontName.empty() && copy.mFontFamily.empty() && copy.mFontStyle.empty() &&
                copy.mFontFile.empty());
    EXPECT_EQ(copy.mFontFace, nullptr);
    EXPECT_EQ(copy.mMaxCount, std::numeric_limits<uint32_t>::max());
    EXPECT_FALSE(copy.mAdaptiveFromBox);
    EXPECT_FALSE(copy.mBoxFromArea);
    EXPECT_EQ(copy.mFontCacheMode, TextBuilder::KeepFace);
    EXPECT_TRUE(copy.mAdaptive);
    EXPECT_FLOAT_EQ(copy.fontSize(), 33.0f);
    EXPECT_EQ(copy.mFontColor, 0xFF112233u);
    EXPECT_EQ(copy.mBackgroundColor, 0x01020304u);
    EXPECT_EQ(copy.mStrokeColor, 0xFF445566u);
    EXPECT_FLOAT_EQ(copy.strokeWidth(), 2.5f);
    EXPECT_EQ(copy.mStrokeStyle, TextBuilder::StrokeOverFill);
    EXPECT_EQ(copy.mCharacterSpace, 40);
    EXPECT_EQ(copy.mLineSpace, 50);
    // Compared with the original rather than a constant, because setLineSpace and setAdaptive both
    // write this flag and the outcome depends on their order above.
    EXPECT_EQ(copy.mStandardLineSpace, original.mStandardLineSpace);
    EXPECT_EQ(copy.textDirection(), TextBuilder::DirectionVertical);
    EXPECT_EQ(copy.textAlignment(), TextBuilder::AlignRight);
    EXPECT_EQ(copy.textType(), TextBuilder::BoxText);
    EXPECT_EQ(copy.mCanvasWidth, 300u);
    EXPECT_EQ(copy.mCanvasHeight, 200u);
    EXPECT_EQ(copy.textBoxStartX(), 1);
    EXPECT_EQ(copy.textBoxStartY(), 2);
    EXPECT_EQ(copy.textBoxWidth(), 30u);
    EXPECT_EQ(copy.textBoxHeight(), 40u);
    EXPECT_TRUE(copy.mLayoutAsOldVersion);
}

// The first argument lands in the top byte, and each one is scaled by 255 with the fraction cut:
// 0.5 gives 127.5 and so 7F, 0.999 gives 254.7 and so FE. Values above 1 become FF; negatives and
// NaN become 00.
TEST(TextBuilderSettings, ColorConversionTruncatesAndClamps) {
    EXPECT_EQ(TextBuilder::convertColor(1.0f, 1.0f, 0.0f, 0.5f), 0xFFFF007Fu);
    EXPECT_EQ(TextBuilder::convertColor(0.999f, 0.2f, 0.4f, 0.6f), 0xFE336699u);
    // Out of range: clamped rather than wrapped.
    EXPECT_EQ(TextBuilder::convertColor(2.0f, -1.0f, 1.5f, std::nanf("")), 0xFF00FF00u);
}

// The first string has five bytes but three characters, as the last one takes three bytes. The
// second is passed with its full length of 5, yet counting ends at the zero after "ab".
TEST(TextBuilderSettings, CharacterSizeCountsUtf8CharactersUpToTheFirstZero) {
    EXPECT_EQ(TextBuilder::characterSize("ab\xE6\x96\x87"), 3u);
    EXPECT_EQ(TextBuilder::characterSize(std::string("ab\0cd", 5)), 2u);
    EXPECT_EQ(TextBuilder::characterSize(""), 0u);
}

TEST(TextBuilderFonts, CollectionFacesArePickedByFamilyOrFirst) {
    FontTables second(Orvane::Test::kMicroHei, 1);
    ASSERT_NE(second.face(), nullptr);
    const std::string family1 = second.face()->family_name;
    const std::string postScript1 = FT_Get_Postscript_Name(second.face());
    FontTables first(Orvane::Test::kMicroHei, 0);
    const std::string postScript0 = FT_Get_Postscript_Name(first.face());
    // The PostScript name is what tells the two faces apart below, so the checks mean something
    // only if the names differ.
    ASSERT_NE(postScript0, postScript1);

    std::unique_ptr<TextFontFace> byFamily(
        TextBuilder::loadFontFaceFromFile(Orvane::Test::kMicroHei, "", family1, ""));
    ASSERT_NE(byFamily, nullptr);
    EXPECT_EQ(byFamily->postScriptName(), postScript1);

    // The PostScript name is asked before the family of each face.
    const std::string family0 = first.face()->family_name;
    // The family is deliberately not the first face's own, so getting the second face can only be
    // due to the PostScript name; a failed match would give the first face, as the checks below
    // show.
    std::unique_ptr<TextFontFace> byPostScript(
        TextBuilder::loadFontFaceFromFile(Orvane::Test::kMicroHei, postScript1, family0 + "x", ""));
    ASSERT_NE(byPostScript, nullptr);
    EXPECT_EQ(byPostScript->postScriptName(), postScript1);

    std::unique_ptr<TextFontFace> unnamed(TextBuilder::loadFontFaceFromFile(Orvane::Test::kMicroHei, "", "", ""));
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(unnamed->postScriptName(), postScript0);

    // A family that matches nothing falls back to the first face instead of failing.
    std::unique_ptr<TextFontFace> unknownFamily(
        TextBuilder::loadFontFaceFromFile(Orvane::Test::kMicroHei, "", "No Such Family", ""));
    ASSERT_NE(unknownFamily, nullptr);
    EXPECT_EQ(unknownFamily->postScriptName(), postScript0);

    // The same through the JSON keys and a builder that keeps its face.
    rapidjson::Document document;
    document.Parse(("{\"font_family\":\"" + family1 + "\"}").c_str());
    TextBuilder builder(TextBuilder::KeepFace);
    // The JSON has to be loaded before the font is set, since KeepFace picks the face inside
    // setFontFromFile. The empty family passed there leaves the one from the JSON in force.
    builder.loadFromJson(document);
    ASSERT_TRUE(builder.setFontFromFile(Orvane::Test::kMicroHei, "", ""));
    EXPECT_EQ(builder.mFontFace->postScriptName(), postScript1);
}

TEST(TextBuilderFonts, FontFilesThatDoNotOpenAreLoggedAndGiveNoFace) {
    ScopedTempDir dir;
    const std::string font = Orvane::Test::readFileBytes(Orvane::Test::kDejaVuSans);
    ASSERT_TRUE(Orvane::Test::writeFileText(dir.file("text.ttf"), "not a font"));
    // 100 bytes cover the 12-byte font header and five and a half directory records, so the file
    // starts like a font but breaks off inside its table directory.
    ASSERT_TRUE(Orvane::Test::writeFileBytes(dir.file("short.ttf"), font.data(), 100));
    for (const std::string& path : {dir.file("missing.ttf"), dir.file("text.ttf"), dir.file("short.ttf")}) {
        SCOPED_TRACE(path);
        LogCapture log;
        EXPECT_EQ(TextBuilder::loadFontFaceFromFile(path, "", "", ""), nullptr);
        TextBuilder keep(TextBuilder::KeepFace);
        EXPECT_FALSE(keep.setFontFromFile(path, "", ""));
        EXPECT_EQ(keep.mFontFace, nullptr);
        // Setting the path succeeds even for a missing file, because this mode opens the font only
        // when it is used. The failure then surfaces as null from both drawing calls.
        TextBuilder perUse(TextBuilder::LoadPerUse);
        EXPECT_TRUE(perUse.setFontFromFile(path, "", ""));
        EXPECT_EQ(perUse.mFontFile, path);
        // Some text is needed so that the null results cannot be put down to empty content.
        perUse.setContent("a");
        std::vector<TextBuilder::LayoutData> records;
        EXPECT_EQ(perUse.cacheTextureAndLayout(records), nullptr);
        EXPECT_EQ(perUse.drawToData(nullptr, false), nullptr);
        EXPECT_NE(log.stop().find("TextBuilder: Failed to load a font (err="), std::string::npos);
    }
}

TEST(TextBuilderFonts, BrokenFaceOfACollectionIsSkipped) {
    ScopedTempDir dir;
    const std::string bytes = collectionWithBrokenFace();
    ASSERT_TRUE(Orvane::Test::writeFileBytes(dir.file("two.ttc"), bytes.data(), bytes.size()));
    LogCapture log;
    // Neither face has the requested family, so the search goes past the working first face and
    // reaches the broken second one. That one is logged and passed over, and the first face is
    // returned.
    std::unique_ptr<TextFontFace> face(
        TextBuilder::loadFontFaceFromFile(dir.file("two.ttc"), "", "Another Family", ""));
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->familyName(), "DejaVu Sans");
    EXPECT_NE(log.stop().find("TextBuilder: Failed to load a font-face (err="), std::string::npos);
}

TEST(TextBuilderFonts, SetFontFaceReleasesTheFaceHeldBefore) {
    // A leak here is reported by the sanitizer build.
    TextBuilder builder(TextBuilder::LoadPerUse);
    builder.setFontFace(TextBuilder::loadFontFaceFromFile(Orvane::Test::kDejaVuSans, "", "", ""));
    TextFontFace* second = TextBuilder::loadFontFaceFromFile(Orvane::Test::kDejaVuSansMono, "", "", "");
    builder.setFontFace(second);
    // Setting the face already held must not free it, or the builder would keep a dangling pointer
    // and free it again when destroyed. The builder owns what it is given, so the test deletes
    // nothing itself.
    builder.setFontFace(second);
    EXPECT_EQ(builder.mFontFace.get(), second);
}

TEST(TextBuilderFonts, MetricsComeFromTheFontTables) {
    std::unique_ptr<TextFontFace> face(TextBuilder::loadFontFaceFromFile(Orvane::Test::kDejaVuSans, "", "", ""));
    ASSERT_NE(face, nullptr);
    FontTables tables(Orvane::Test::kDejaVuSans);
    const TextFontMetrics m = face->metrics(40.0f);
    EXPECT_NEAR(m.ascent, tables.ascent(40), 1e-4);
    EXPECT_NEAR(m.descent, tables.descent(40), 1e-4);
    EXPECT_NEAR(m.yMax, tables.bottom(40), 1e-4);
    // The y axis points down in these metrics, so the highest point of the font's box, positive in
    // the tables, becomes the negative yMin.
    EXPECT_NEAR(m.yMin, -tables.face()->bbox.yMax * tables.scale(40), 1e-4);
    // Its OS/2 table predates the cap height: the ink top of "H" stands in.
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(tables.face(), FT_SFNT_OS2));
    ASSERT_NE(os2, nullptr);
    // From version 2 on, this table has fields for the cap height and x height, and measuring the
    // ink of "H" and "x" would no longer be the right expectation. The check stops the test if the
    // installed font changes in that way.
    ASSERT_LT(os2->version, 2);
    EXPECT_NEAR(m.capHeight, tables.inkBox('H').yMax * tables.scale(40), 1e-4);
    EXPECT_NEAR(m.xHeight, tables.inkBox('x').yMax * tables.scale(40), 1e-4);
    // DejaVu Sans has no vertical header.
    EXPECT_EQ(m.vAscent, 0.0f);
    EXPECT_EQ(m.vDescent, 0.0f);
}
