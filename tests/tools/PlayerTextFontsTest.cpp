// The fonts text is drawn with, through orvane-player: project text tracks
// and template text layers naming a font by file name, a font whose metrics
// make no line, characters the chosen face lacks, the same fonts for every
// command that draws a document, names that are no font and fonts of no
// glyphs; and what the font is asked to draw: letters with combining marks
// and text of both directions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "support/media/ScopedTempDir.h"
#include "support/media/TestImage.h"
#include "support/media/TestVideo.h"
#include "text/TextTestFonts.h"
#include "tools/PlayerTestSupport.h"

using Orvane::Test::FontTables;
using Orvane::Test::ScopedTempDir;
using namespace Orvane::Test::Player;

namespace {

constexpr double kTrackFontSize = 40.0;
constexpr const char* kDejaVuSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

// One text track of a stack: "f_file" as given, or none at all.
struct StackedText {
    std::string content;
    std::optional<std::string> fontFile;
};

// Rows of kRowHeight pixels, each a text track centred on its row, in a
// kStackWidth-wide project of 5 frames at 25 fps on black.
constexpr int kRowHeight = 48;
constexpr int kStackWidth = 160;

std::string stackedTextProject(const std::vector<StackedText>& rows, int width = kStackWidth,
                               int rowHeight = kRowHeight) {
    std::string tracks;
    std::string ids;
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string id = "text" + std::to_string(i);
        const std::string font = rows[i].fontFile ? R"(,"f_file":")" + *rows[i].fontFile + "\"" : "";
        tracks += std::string(i == 0 ? "" : ",") + R"({"type":2,"base":{"id":")" + id +
                  R"(","t_sta":0.0,"t_off":0.0,"t_dur":0.2,"mat":[)" + std::to_string(width / 2) + "," +
                  std::to_string(static_cast<int>(i) * rowHeight + rowHeight / 2) +
                  R"(,1.0,1.0,0.0,1.0]},"text_o":{"t_attr":{"cont":")" + rows[i].content +
                  R"(","f_color":4294967295,"f_size":32)" + font + R"(},"t_anims":{"t_anims":[]}}})";
        ids += std::string(i == 0 ? "" : ",") + "\"" + id + "\"";
    }
    return R"({"options":{"width":)" + std::to_string(width) + R"(,"height":)" +
           std::to_string(static_cast<int>(rows.size()) * rowHeight) +
           R"(,"fps":25},"composite":[],"base":{"dur_f":5,"tracks":[)" + tracks +
           R"(],"groups":[{"id":"texts","tracks":[)" + ids + "]}]}}";
}

// The grey level (mean of R, G and B over black) of each pixel of a row of
// a picture, from a PNG with alpha or from packed RGB.
std::vector<int> rowGreys(const Png& png, int row, int rowHeight = kRowHeight) {
    std::vector<int> greys;
    for (int y = row * rowHeight; y < (row + 1) * rowHeight; ++y) {
        for (int x = 0; x < png.width; ++x) {
            const std::vector<int> p = png.at(x, y);
            greys.push_back((p[0] + p[1] + p[2]) * p[3] / (3 * 255));
        }
    }
    return greys;
}

std::vector<int> rowGreys(const std::string& rgb, int width, int row) {
    std::vector<int> greys;
    for (int y = row * kRowHeight; y < (row + 1) * kRowHeight; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto* p = reinterpret_cast<const unsigned char*>(rgb.data()) + (y * width + x) * 3;
            greys.push_back((p[0] + p[1] + p[2]) / 3);
        }
    }
    return greys;
}

int litCount(const std::vector<int>& greys) {
    int lit = 0;
    for (int g : greys) {
        lit += g > 128 ? 1 : 0;
    }
    return lit;
}

// [left, top, right, bottom] of the pixels of a row brighter than a quarter
// grey, in a picture `width` wide; all -1 when there are none.
std::vector<int> inkBounds(const std::vector<int>& greys, int width) {
    std::vector<int> box = {-1, -1, -1, -1};
    for (size_t i = 0; i < greys.size(); ++i) {
        if (greys[i] <= 64) {
            continue;
        }
        const int x = static_cast<int>(i) % width;
        const int y = static_cast<int>(i) / width;
        box[0] = box[0] < 0 ? x : std::min(box[0], x);
        box[1] = box[1] < 0 ? y : box[1];
        box[2] = std::max(box[2], x);
        box[3] = y;
    }
    return box;
}

double meanDifference(const std::vector<int>& a, const std::vector<int>& b) {
    double sum = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        sum += std::abs(a[i] - b[i]);
    }
    return a.empty() ? 0.0 : sum / static_cast<double>(a.size());
}

// A 200 x 80 project of one text track centred on the frame.
std::string textTrackProject(const std::string& content, const std::string& fontFile) {
    return R"({"options":{"width":200,"height":80,"fps":25},"composite":[],"base":{"dur_f":10,"tracks":[
        {"type":2,"base":{"id":"title","enable":true,"loop":false,"t_sta":0.0,"t_off":0.0,"t_dur":1.0,
         "h_flip":false,"v_flip":false,"mat":[100,40,1.0,1.0,0.0,1.0],"keyframe":[null,null,null,null]},
         "text_o":{"t_attr":{"cont":")" +
           content + R"(","f_color":4294967295,"s_color":4294967295,"s_width":0.0,"f_size":40,"f_file":")" +
           fontFile + R"(","tracking":0,"s_style":1,"direct_t":0,"align_t":0},"t_anims":{"t_anims":[]}}}],
        "groups":[{"id":"titles","tracks":["title"]}]}})";
}

// Pixels brighter than mid-grey.
int brightPixelCount(const Png& png) {
    int lit = 0;
    for (int y = 0; y < png.height; ++y) {
        for (int x = 0; x < png.width; ++x) {
            const std::vector<int> p = png.at(x, y);
            lit += (p[0] + p[1] + p[2]) * p[3] > 3 * 128 * 255 ? 1 : 0;
        }
    }
    return lit;
}

// Pixels over half covered by FreeType's unhinted rendering of a glyph.
int glyphPixelCount(const FontTables& font, unsigned long codepoint, double size) {
    FT_Face face = font.face();
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(size * 64), 72, 72);
    if (FT_Load_Glyph(face, font.glyph(codepoint), FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0) {
        return -1;
    }
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    int covered = 0;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        for (unsigned col = 0; col < bitmap.width; ++col) {
            covered += bitmap.buffer[row * bitmap.pitch + col] > 128 ? 1 : 0;
        }
    }
    return covered;
}

class PlayerTextFontsTest : public ::testing::Test {
protected:
    // fontconfig sees no fonts of the system: only the --fonts folder's.
    void isolateFontconfig() {
        ASSERT_TRUE(Orvane::Test::writeFileText(dir.file("fonts.conf"), "<?xml version=\"1.0\"?><fontconfig/>"));
        ::setenv("FONTCONFIG_FILE", dir.file("fonts.conf").c_str(), 1);
        isolated = true;
    }
    ~PlayerTextFontsTest() override {
        if (isolated) {
            ::unsetenv("FONTCONFIG_FILE");
        }
    }

    void writeFont(const std::string& path, const std::string& bytes) {
        ASSERT_TRUE(Orvane::Test::writeFileBytes(path, bytes.data(), bytes.size()));
    }

    // Frame 0 of a project document in `folder` to `png` (extra options
    // after the output).
    CommandRun renderProject(const std::string& folder, const std::string& json, const std::string& png,
                             const std::vector<std::string>& extra = {}) {
        ::mkdir(folder.c_str(), 0755);
        Orvane::Test::writeFileText(folder + "/project.json", json);
        std::vector<std::string> args = {"render", folder + "/project.json", "--frame", "0", "-o", png};
        args.insert(args.end(), extra.begin(), extra.end());
        return runCommand(ORVANE_PLAYER_PATH, args, dir);
    }

    // A template of one text layer a row (`rowHeight` high, the baseline
    // 48 px below its top) rendered to `png`, the fonts of the --fonts
    // folder (DejaVu Sans as "TestFace.ttf", and what else the test wrote
    // there) the only ones.
    struct TextLayer {
        std::string text;
        std::string animators;
        std::string font;
    };
    void renderTextLayers(const std::vector<TextLayer>& layers, int width, int rowHeight,
                          const std::string& png) {
        const std::string tpl = dir.file("tpl");
        ::mkdir(tpl.c_str(), 0755);
        ::mkdir((tpl + "/datas").c_str(), 0755);
        ::mkdir(dir.file("fonts").c_str(), 0755);
        writeFont(dir.file("fonts/TestFace.ttf"), Orvane::Test::readFileBytes(Orvane::Test::kDejaVuSans));
        std::string layerList;
        std::string assets;
        for (size_t i = 0; i < layers.size(); ++i) {
            const std::string key = "t" + std::to_string(i);
            const std::string baseline = std::to_string(static_cast<int>(i) * rowHeight + 48);
            layerList += std::string(i == 0 ? "" : ",") + R"({"type":1,"uuid":")" + key + R"(","source":")" +
                         key + R"(","range":[0,10],"transform":{"a":[0,0],"p":[20,)" + baseline + "]}}";
            assets += std::string(i == 0 ? "" : ",") + R"({"key":")" + key + R"(","type":6,"text_anim":")" +
                      key + R"(.json","size":[)" + std::to_string(width - 40) + ",70]}";
            ASSERT_TRUE(Orvane::Test::writeFileText(
                tpl + "/datas/" + key + ".json",
                R"({"fps":25,"duration":10,"text_property":{"default":")" + layers[i].text +
                    R"(","size":24,"fill":"#FFFFFFFF","font_file":")" + layers[i].font + R"("},"animator":)" +
                    layers[i].animators + "}"));
        }
        ASSERT_TRUE(Orvane::Test::writeFileText(
            tpl + "/config.json",
            R"({"type":513,"version":"2.3.0","fps":25,"main":"main","comps":[{"name":"main","size":[)" +
                std::to_string(width) + "," + std::to_string(static_cast<int>(layers.size()) * rowHeight) +
                R"(],"duration":10,"bg":"#FF000000","layers":[)" + layerList + R"(]}],"assets":[)" + assets +
                "]}"));
        isolateFontconfig();
        const CommandRun run =
            runCommand(ORVANE_PLAYER_PATH,
                       {"render", tpl, "--frame", "0", "--fonts", dir.file("fonts"), "-o", png}, dir);
        ::unsetenv("FONTCONFIG_FILE");
        isolated = false;
        ASSERT_EQ(run.code, 0) << run.err;
    }

    ScopedTempDir dir{"player-text-fonts"};
    bool isolated = false;
};

TEST_F(PlayerTextFontsTest, AFontWithAnUpsideDownLineIsRefusedByName) {
    // DejaVu Sans with its hhea ascender at -32768: a project's text track
    // asked for an atlas of 806 GB and stopped the player; a template's text
    // layer drew nothing without a word.
    const std::string bad =
        Orvane::Test::withHheaAscender(Orvane::Test::readFileBytes(Orvane::Test::kDejaVuSans), -32768);
    const std::string folder = dir.file("doc");
    ::mkdir(folder.c_str(), 0755);
    writeFont(folder + "/upside-down.ttf", bad);
    const CommandRun track = renderProject(folder, textTrackProject("Title", "upside-down.ttf"), dir.file("track.png"));
    EXPECT_EQ(track.code, 0) << track.err;
    EXPECT_NE(track.err.find("TextBuilder: font upside-down.ttf (face 0) refused: its ascender -32768 is not above "
                             "descender"),
              std::string::npos)
        << track.err;

    const std::string tpl = dir.file("tpl");
    ::mkdir(tpl.c_str(), 0755);
    ::mkdir((tpl + "/datas").c_str(), 0755);
    ::mkdir(dir.file("fonts").c_str(), 0755);
    writeFont(dir.file("fonts/upside-down.ttf"), bad);
    Orvane::Test::writeFileText(tpl + "/config.json", R"({"type":513,"version":"2.3.0","fps":25,"main":"main",
        "comps":[{"name":"main","size":[160,90],"duration":10,"bg":"#FF000000","layers":[
            {"type":1,"uuid":"text","source":"text","range":[0,10],"transform":{"a":[0,0],"p":[20,60]}}]}],
        "assets":[{"key":"text","type":6,"text_anim":"text.json","size":[120,50]}]})");
    Orvane::Test::writeFileText(tpl + "/datas/text.json",
                                R"({"fps":25,"duration":10,"text_property":{"default":"Title","size":40,)"
                                R"("fill":"#FFFFFFFF","font_file":"upside-down.ttf"},"animator":[]})");
    isolateFontconfig();
    const CommandRun layer = runCommand(
        ORVANE_PLAYER_PATH, {"render", tpl, "--frame", "0", "--fonts", dir.file("fonts"), "-o", dir.file("layer.png")},
        dir);
    EXPECT_EQ(layer.code, 0) << layer.err;
    EXPECT_NE(layer.err.find("TextBuilder: font " + dir.file("fonts/upside-down.ttf") + " (face 0) refused"),
              std::string::npos)
        << layer.err;
}

TEST_F(PlayerTextFontsTest, ATextTrackFindsABareFontFileNameAsTemplatesDo) {
    // "DejaVuSerif.ttf" is no file beside the document: the registered font
    // of that name draws, as with its full path, not the default font.
    const std::string serif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
    ::mkdir(dir.file("fonts").c_str(), 0755);
    writeFont(dir.file("fonts/DejaVuSans.ttf"), Orvane::Test::readFileBytes(Orvane::Test::kDejaVuSans));
    writeFont(dir.file("fonts/DejaVuSerif.ttf"), Orvane::Test::readFileBytes(serif.c_str()));
    isolateFontconfig();
    struct Case {
        const char* name;
        std::string fontFile;
    };
    const Case cases[] = {{"bare", "DejaVuSerif.ttf"}, {"path", dir.file("fonts/DejaVuSerif.ttf")},
                          {"default", dir.file("fonts/DejaVuSans.ttf")}};
    std::vector<std::string> frames;
    for (const Case& c : cases) {
        const std::string png = dir.file(std::string(c.name) + ".png");
        const CommandRun run = renderProject(dir.file(std::string("doc-") + c.name), textTrackProject("Rag", c.fontFile), png,
                                             {"--fonts", dir.file("fonts")});
        ASSERT_EQ(run.code, 0) << c.name << ": " << run.err;
        EXPECT_EQ(run.err.find("the default font draws"), std::string::npos) << c.name << ": " << run.err;
        frames.push_back(Orvane::Test::readFileBytes(png));
    }
    EXPECT_EQ(frames[0], frames[1]);
    EXPECT_NE(frames[0], frames[2]);
}

TEST_F(PlayerTextFontsTest, CjkTextDrawsFromAFaceThatHasIt) {
    // DejaVu Sans has neither 文 nor 字; WenQuanYi Micro Hei has both. The
    // track's ink is that of Micro Hei's glyphs (FreeType's own rendering,
    // within 10 %), where DejaVu's missing-glyph boxes have about half of it.
    FontTables microHei(Orvane::Test::kMicroHei);
    FontTables dejaVu(Orvane::Test::kDejaVuSans);
    ASSERT_EQ(dejaVu.glyph(0x6587), 0u);
    const int expected = glyphPixelCount(microHei, 0x6587, kTrackFontSize) + glyphPixelCount(microHei, 0x5B57, kTrackFontSize);
    ASSERT_LT(2 * glyphPixelCount(dejaVu, 0, kTrackFontSize), expected * 3 / 4);
    const std::string text = "\xE6\x96\x87\xE5\xAD\x97";
    // From the system's fonts; then from a --fonts folder alone.
    for (const bool fromFolder : {false, true}) {
        SCOPED_TRACE(fromFolder ? "--fonts folder" : "system fonts");
        const std::string name = fromFolder ? "folder" : "system";
        std::vector<std::string> extra;
        if (fromFolder) {
            const std::string fonts = dir.file("cjk-fonts");
            ::mkdir(fonts.c_str(), 0755);
            ASSERT_EQ(::symlink(Orvane::Test::kMicroHei, (fonts + "/wqy-microhei.ttc").c_str()), 0);
            isolateFontconfig();
            extra = {"--fonts", fonts};
        }
        const std::string png = dir.file(name + ".png");
        const CommandRun run =
            renderProject(dir.file("doc-" + name), textTrackProject(text, Orvane::Test::kDejaVuSans), png, extra);
        ASSERT_EQ(run.code, 0) << run.err;
        Png frame(png);
        ASSERT_NE(frame.dib, nullptr);
        const int lit = brightPixelCount(frame);
        EXPECT_NEAR(lit, expected, expected / 10) << "expected " << expected;
    }
}

TEST_F(PlayerTextFontsTest, RenderAndExportDrawTheSameFontsForEveryWayOfNamingOne) {
    // No font (the default), a family name, a bare file name and a path, in
    // Latin and CJK text: "export" drew the first two as nothing.
    const std::string latin = "Hofg";
    const std::string cjk = "\xE6\x96\x87\xE5\xAD\x97";
    const std::vector<std::optional<std::string>> fonts = {std::nullopt, std::string("DejaVu Serif"),
                                                           std::string("DejaVuSerif.ttf"), std::string(kDejaVuSerif)};
    std::vector<StackedText> rows;
    for (const std::string& content : {latin, cjk}) {
        for (const auto& font : fonts) {
            rows.push_back({content, font});
        }
    }
    const int height = static_cast<int>(rows.size()) * kRowHeight;
    const std::string folder = dir.file("doc");
    ::mkdir(folder.c_str(), 0755);
    ASSERT_TRUE(Orvane::Test::writeFileText(folder + "/project.json", stackedTextProject(rows)));
    const CommandRun render = runCommand(
        ORVANE_PLAYER_PATH, {"render", folder + "/project.json", "--frame", "0", "-o", dir.file("render.png")}, dir);
    ASSERT_EQ(render.code, 0) << render.err;
    const CommandRun exported =
        runCommand(ORVANE_PLAYER_PATH, {"export", folder + "/project.json", "-o", dir.file("export.mp4")}, dir);
    ASSERT_EQ(exported.code, 0) << exported.err;
    Png drawn(dir.file("render.png"));
    ASSERT_NE(drawn.dib, nullptr);
    ASSERT_EQ(drawn.height, height);
    std::vector<std::string> frames;
    ASSERT_TRUE(Orvane::Test::decodeRgbFrames(dir.file("export.mp4"), dir.file("export.rgb"), kStackWidth, height,
                                              frames));
    ASSERT_FALSE(frames.empty());

    // The ink of the glyphs as FreeType draws them alone (within 15 %):
    // DejaVu Sans by default, DejaVu Serif named in any of three ways; the
    // CJK characters from Micro Hei whichever face was asked for.
    FontTables sans(Orvane::Test::kDejaVuSans);
    FontTables serif(kDejaVuSerif);
    FontTables microHei(Orvane::Test::kMicroHei);
    auto ink = [](const FontTables& font, const std::vector<unsigned long>& codepoints) {
        int sum = 0;
        for (unsigned long c : codepoints) {
            sum += glyphPixelCount(font, c, 32.0);
        }
        return sum;
    };
    const std::vector<unsigned long> latinCodes = {'H', 'o', 'f', 'g'};
    const std::vector<unsigned long> cjkCodes = {0x6587, 0x5B57};
    for (size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i);
        const bool isCjk = rows[i].content == cjk;
        SCOPED_TRACE(std::string(isCjk ? "CJK, " : "Latin, ") + (rows[i].fontFile ? *rows[i].fontFile : "no font"));
        const int expected = isCjk ? ink(microHei, cjkCodes) : ink(rows[i].fontFile ? serif : sans, latinCodes);
        const std::vector<int> rendered = rowGreys(drawn, row);
        EXPECT_NEAR(litCount(rendered), expected, expected * 15 / 100);
        // The same pixels in every way of naming the same font; the Latin
        // family's differ from the default font's.
        if (i % fonts.size() > 1) {
            EXPECT_EQ(rendered, rowGreys(drawn, row - 1));
        } else if (i == 1) {
            EXPECT_NE(rendered, rowGreys(drawn, 0));
        }
        // Exported: H.264 at the export's quality blurs the glyphs' edges by
        // a few levels; a missing text differs by its whole ink.
        const std::vector<int> encoded = rowGreys(frames[0], kStackWidth, row);
        EXPECT_LT(meanDifference(rendered, encoded), 4.0);
        EXPECT_NEAR(litCount(encoded), litCount(rendered), litCount(rendered) / 10 + 1);
    }
}

TEST_F(PlayerTextFontsTest, ANamedFileThatIsNoFontDrawsWithTheDefaultFontAndSaysSo) {
    // Each exists and can be opened, but FreeType reads no font from it, or
    // a font of no glyph but the missing-glyph one (DejaVu Sans claiming 1
    // or 0 glyphs): the text drew nothing at all.
    const std::string folder = dir.file("doc");
    ::mkdir(folder.c_str(), 0755);
    ::mkdir((folder + "/fonts").c_str(), 0755);
    Orvane::Test::writeTestImage(folder + "/picture.png", Orvane::Test::TestImageFormat::PNG32, 8, 8,
                                 [](int, int) { return Orvane::Test::Rgba8(255, 0, 0, 255); });
    const std::string sans = Orvane::Test::readFileBytes(Orvane::Test::kDejaVuSans);
    writeFont(folder + "/one-glyph.ttf", Orvane::Test::withGlyphCount(sans, 1));
    writeFont(folder + "/no-glyph.ttf", Orvane::Test::withGlyphCount(sans, 0));
    const std::vector<std::string> names = {"fonts",
                                            "/dev/null",
                                            "picture.png",
                                            "project.json",
                                            folder + "/project.json",
                                            folder + "/one-glyph.ttf",
                                            "one-glyph.ttf",
                                            "no-glyph.ttf"};
    std::vector<StackedText> rows = {{"Hofg", std::nullopt}};
    for (const std::string& name : names) {
        rows.push_back({"Hofg", name});
    }
    ASSERT_TRUE(Orvane::Test::writeFileText(folder + "/project.json", stackedTextProject(rows)));
    const CommandRun run = runCommand(
        ORVANE_PLAYER_PATH, {"render", folder + "/project.json", "--frame", "0", "-o", dir.file("frame.png")}, dir);
    ASSERT_EQ(run.code, 0) << run.err;
    Png drawn(dir.file("frame.png"));
    ASSERT_NE(drawn.dib, nullptr);
    const std::vector<int> reference = rowGreys(drawn, 0);
    ASSERT_GT(litCount(reference), 100);
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(rowGreys(drawn, static_cast<int>(i) + 1), reference);
        const std::string warning = "Track text" + std::to_string(i + 1) + ": font file \"" + names[i] +
                                    "\" cannot be used and names no font; the default font draws";
        const size_t at = run.err.find(warning);
        EXPECT_NE(at, std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(warning, at + 1), std::string::npos) << "told twice";
    }

    // A template's text layer: the default font (the only other font there)
    // draws.
    ::mkdir(dir.file("fonts").c_str(), 0755);
    writeFont(dir.file("fonts/one-glyph.ttf"), Orvane::Test::withGlyphCount(sans, 1));
    renderTextLayers({{"Hofg", "[]", "TestFace.ttf"}, {"Hofg", "[]", "one-glyph.ttf"}}, 160, 64,
                     dir.file("layers.png"));
    ASSERT_FALSE(HasFatalFailure());
    Png layers(dir.file("layers.png"));
    ASSERT_NE(layers.dib, nullptr);
    ASSERT_GT(litCount(rowGreys(layers, 0, 64)), 100);
    EXPECT_EQ(rowGreys(layers, 1, 64), rowGreys(layers, 0, 64));
}

TEST_F(PlayerTextFontsTest, MarksSitOnTheirLettersAndBothDirectionsReadInOrder) {
    // Combining marks were laid out as letters of their own ("cafe" + U+0301
    // drew its accent after the "e"), per-character animators counted them
    // as characters, and right-to-left runs kept their typed order. Rows of
    // a template (with and without animators) and of a project: decomposed
    // text draws as precomposed text does, four marks stand over one letter,
    // and a line of mixed directions draws as its visual order forced left
    // to right (LRO ... PDF) draws.
    const std::string acute = "\xCC\x81";
    const std::string fourMarks = "e" + acute + acute + acute + acute;
    const std::string mixed = "abc \xD7\x90\xD7\x91\xD7\x92 12 \xD7\x93\xD7\x94\xD7\x95 def";
    const std::string visual = "\xE2\x80\xAD"
                               "abc \xD7\x95\xD7\x94\xD7\x93 12 \xD7\x92\xD7\x91\xD7\x90 def\xE2\x80\xAC";
    const std::string still = R"([{"selector":[{"type":1,"start":{"value":[0]},"end":{"value":[100]}}],)"
                              R"("position":{"value":[[0,0]]}}])";
    // Hides index 1: the second letter with its accent.
    const std::string hideSecond =
        R"([{"selector":[{"type":1,"start":{"value":[1]},"end":{"value":[2]},"options":{"unit":2}}],)"
        R"("opacity":{"value":[0]}}])";
    const std::vector<TextLayer> layers = {
        {"caf\xC3\xA9", "[]", "TestFace.ttf"},                   // 0
        {"cafe" + acute, "[]", "TestFace.ttf"},                  // 1
        {"cafe" + acute, still, "TestFace.ttf"},                 // 2
        {"e", "[]", "TestFace.ttf"},                             // 3
        {fourMarks, "[]", "TestFace.ttf"},                       // 4
        {mixed, "[]", "TestFace.ttf"},                           // 5
        {visual, "[]", "TestFace.ttf"},                          // 6
        {"e" + acute + "e" + acute, hideSecond, "TestFace.ttf"}, // 7
        {"\xC3\xA9", "[]", "TestFace.ttf"},                      // 8
    };
    constexpr int kWidth = 480;
    constexpr int kRow = 80;
    renderTextLayers(layers, kWidth, kRow, dir.file("tpl.png"));
    ASSERT_FALSE(HasFatalFailure());
    Png drawn(dir.file("tpl.png"));
    ASSERT_NE(drawn.dib, nullptr);
    auto bounds = [&](const Png& png, int row, int height) {
        return inkBounds(rowGreys(png, row, height), png.width);
    };
    auto expectSameBounds = [](const std::vector<int>& a, const std::vector<int>& b) {
        ASSERT_GE(b[0], 0);
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(a[k], b[k], 2) << "side " << k;
        }
    };
    {
        SCOPED_TRACE("template");
        const std::vector<int> precomposed = bounds(drawn, 0, kRow);
        expectSameBounds(bounds(drawn, 1, kRow), precomposed);
        expectSameBounds(bounds(drawn, 2, kRow), precomposed);
        const std::vector<int> e = bounds(drawn, 3, kRow);
        const std::vector<int> marked = bounds(drawn, 4, kRow);
        EXPECT_NEAR(marked[0], e[0], 2);
        EXPECT_NEAR(marked[2], e[2], 2);
        EXPECT_LT(marked[1], e[1] - 5);
        EXPECT_LT(meanDifference(rowGreys(drawn, 5, kRow), rowGreys(drawn, 6, kRow)), 1.0);
        expectSameBounds(bounds(drawn, 7, kRow), bounds(drawn, 8, kRow));
    }

    // The same texts as project text tracks.
    const std::vector<StackedText> rows = {{"caf\xC3\xA9", std::nullopt}, {"cafe" + acute, std::nullopt},
                                           {"e", std::nullopt},           {fourMarks, std::nullopt},
                                           {mixed, std::nullopt},         {visual, std::nullopt}};
    const std::string folder = dir.file("doc");
    ::mkdir(folder.c_str(), 0755);
    ASSERT_TRUE(
        Orvane::Test::writeFileText(folder + "/project.json", stackedTextProject(rows, kWidth, kRow)));
    const CommandRun track =
        runCommand(ORVANE_PLAYER_PATH,
                   {"render", folder + "/project.json", "--frame", "0", "-o", dir.file("tracks.png")}, dir);
    ASSERT_EQ(track.code, 0) << track.err;
    Png tracks(dir.file("tracks.png"));
    ASSERT_NE(tracks.dib, nullptr);
    {
        SCOPED_TRACE("project");
        expectSameBounds(bounds(tracks, 1, kRow), bounds(tracks, 0, kRow));
        const std::vector<int> e = bounds(tracks, 2, kRow);
        const std::vector<int> marked = bounds(tracks, 3, kRow);
        // A track is centred on its text's width.
        EXPECT_NEAR(marked[2] - marked[0], e[2] - e[0], 2);
        EXPECT_LT(marked[1], e[1] - 5);
        EXPECT_LT(meanDifference(rowGreys(tracks, 4, kRow), rowGreys(tracks, 5, kRow)), 1.0);
    }
}

} // namespace
