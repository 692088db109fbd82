// Text layers played by orvane-player: where the glyphs land and how
// animators hide and move characters frame by frame.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "support/media/ScopedTempDir.h"
#include "text/TextTestFonts.h"
#include "tools/PlayerTestSupport.h"

using Orvane::Test::FontTables;
using Orvane::Test::ScopedTempDir;
using namespace Orvane::Test::Player;

namespace {

constexpr double kSize = 40.0;
// Both values follow from the layer transform in kConfig, position minus anchor: 50 - 10 = 40
// across and 120 - 20 = 100 down. Change them together with that transform.
constexpr int kOriginX = 40;
constexpr int kBaseline = 100;

// 320 x 180, black, one text layer whose origin is at (40, 100).
const char* kConfig = R"({"type":513,"version":"2.3.0","fps":25,"main":"main",
    "comps":[{"name":"main","size":[320,180],"duration":10,"bg":"#FF000000","layers":[
        {"type":1,"uuid":"text","source":"text","range":[0,10],"transform":{"a":[10,20],"p":[50,120]}}]}],
    "assets":[{"key":"text","type":6,"text_anim":"text.json","size":[200,60]}]})";

// `animators` is spliced in unquoted, so it must be a complete JSON array, "[]" for none. The
// font_file name has to match the face that render() writes into the fonts folder.
std::string textFile(const std::string& animators) {
    return R"({"description":"test","fps":25,"duration":10,"text_property":{"default":"HHHH","size":40,)"
           R"("fill":"#FFFFFFFF","font_file":"TestFace.ttf"},"animator":)" +
           animators + "}";
}

class OrvanePlayerTextTest : public ::testing::Test {
protected:
    // The expected positions come from the same font file that render() hands to the player, so
    // they hold without hard-coded glyph metrics. The ink box is in font units and needs `scale`;
    // the advance is already asked for at kSize.
    OrvanePlayerTextTest() : font(Orvane::Test::kDejaVuSans) {
        const FT_BBox ink = font.inkBox('H');
        scale = font.scale(kSize);
        inkLeft = ink.xMin * scale;
        inkRight = ink.xMax * scale;
        capTop = ink.yMax * scale;
        advance = font.advance('H', kSize);
    }

    // Renders frames 0 … last of a template with the text file. fontconfig
    // is given no fonts, so the only font is the one in the --fonts folder.
    void render(const std::string& animators, int last) {
        // A failed ASSERT here returns from render() only, not from the calling test, which is why
        // the tests check `png.dib` before reading pixels.
        const std::string folder = dir.file("tpl");
        ::mkdir(folder.c_str(), 0755);
        ::mkdir((folder + "/datas").c_str(), 0755);
        ::mkdir(dir.file("fonts").c_str(), 0755);
        ASSERT_TRUE(Orvane::Test::writeFileText(folder + "/config.json", kConfig));
        ASSERT_TRUE(Orvane::Test::writeFileText(folder + "/datas/text.json", textFile(animators)));
        const std::string face = Orvane::Test::readFileBytes(Orvane::Test::kDejaVuSans);
        ASSERT_TRUE(Orvane::Test::writeFileBytes(dir.file("fonts/TestFace.ttf"), face.data(), face.size()));
        ASSERT_TRUE(Orvane::Test::writeFileText(dir.file("fonts.conf"), "<?xml version=\"1.0\"?><fontconfig/>"));
        ::setenv("FONTCONFIG_FILE", dir.file("fonts.conf").c_str(), 1);
        const CommandRun run = runCommand(ORVANE_PLAYER_PATH,
                                          {"render", folder, "--frames", "0-" + std::to_string(last), "--fonts",
                                           dir.file("fonts"), "-o", dir.file("f%d.png")},
                                          dir);
        ::unsetenv("FONTCONFIG_FILE");
        // Checked after FONTCONFIG_FILE is unset, because a failure returns at once and would
        // leave the variable set for later tests in this process.
        ASSERT_EQ(run.code, 0) << run.err;
    }

    // A pixel in the middle of character i's left stem, `lift` pixels up.
    std::vector<int> stem(const Png& png, int i, int lift = 0) const {
        // inkLeft is the stem's outer edge; 2 more pixels step inside it, clear of the antialiased
        // border. Rows grow downward, so `lift` is subtracted from the row.
        const double x = kOriginX + i * advance + inkLeft + 2.0;
        return png.at(static_cast<int>(x), static_cast<int>(kBaseline - capTop / 2.0) - lift);
    }

    static bool white(const std::vector<int>& p) { return near(p, {255, 255, 255, 255}, 12); }
    // Opaque black is the composition's background. A half-faded or partly covered pixel is
    // neither white() nor black(), so one being false does not imply the other.
    static bool black(const std::vector<int>& p) { return near(p, {0, 0, 0, 255}, 12); }

    ScopedTempDir dir{"orvane-player-text"};
    FontTables font;
    // Pixels per font unit at kSize; the ink edges and cap height below are in pixels relative to
    // a glyph's origin.
    double scale = 0.0;
    double inkLeft = 0.0;
    double inkRight = 0.0;
    double capTop = 0.0;
    double advance = 0.0;
};

TEST_F(OrvanePlayerTextTest, GlyphsLandAtTheTextOrigin) {
    render("[]", 0);
    Png png(dir.file("f0.png"));
    ASSERT_NE(png.dib, nullptr);
    ASSERT_EQ(png.width, 320);
    const int right = static_cast<int>(kOriginX + 4 * advance);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(white(stem(png, i)));
        // The gap between this H and the next, away from both inks.
        if (i < 3) {
            // Midpoint between this H's right ink edge and the next one's left edge. With inkRight
            // 26, advance 30 and inkLeft 4, that is (26 + 34) / 2 = 30 pixels past this
            // character's origin.
            const int gap = static_cast<int>(std::lround(kOriginX + i * advance + (inkRight + advance + inkLeft) / 2.0));
            EXPECT_TRUE(black(png.at(gap, static_cast<int>(kBaseline - capTop / 2.0))));
        }
    }
    // Rows 3 px below the baseline and 3 px above the capitals stay black.
    for (int x = kOriginX - 5; x < right + 5; ++x) {
        EXPECT_TRUE(black(png.at(x, kBaseline + 3))) << x;
        // Flooring first rounds the cap line upward on screen: a cap height of 29.2 gives 70.8,
        // then 70, so row 67 is tested.
        EXPECT_TRUE(black(png.at(x, static_cast<int>(std::floor(kBaseline - capTop)) - 3))) << x;
    }
}

TEST_F(OrvanePlayerTextTest, ASelectorHidesCharactersFrameByFrame) {
    // The selector's end runs 0, 25, 50, 75, 100 % over frames 0 … 4; what it
    // covers takes opacity 0.
    render(R"([{"selector":[{"type":1,"start":{"value":[0]},"end":{"index":0,"value":[0,25,50,75,100]}}],)"
           R"("opacity":{"value":[0]}}])",
           4);
    for (int f = 0; f <= 4; ++f) {
        Png png(dir.file("f" + std::to_string(f) + ".png"));
        ASSERT_NE(png.dib, nullptr) << f;
        for (int i = 0; i < 4; ++i) {
            const std::vector<int> p = stem(png, i);
            // Each of the four characters spans 25 %, so frame f hides the first f of them: at
            // frame 2 the end is 50 %, characters 0 and 1 are black, 2 and 3 white.
            EXPECT_TRUE(i < f ? black(p) : white(p)) << "frame " << f << " character " << i;
        }
    }
}

TEST_F(OrvanePlayerTextTest, APositionAnimatorLiftsTheSelectedCharacters) {
    // Index units 1 to 3: characters 1 and 2 move up 20 pixels.
    render(R"([{"selector":[{"type":1,"start":{"value":[1]},"end":{"value":[3]},"options":{"unit":2}}],)"
           R"("position":{"value":[[0,-20]]}}])",
           0);
    Png png(dir.file("f0.png"));
    ASSERT_NE(png.dib, nullptr);
    for (int i = 0; i < 4; ++i) {
        // The end index is exclusive: 1 to 3 covers characters 1 and 2 but leaves 3 in place.
        const bool lifted = i == 1 || i == 2;
        // The 20 pixel lift exceeds half the cap height, so the two samples cannot both hit one
        // glyph. With capitals 29 pixels high, a resting H fills rows 71 to 100 and a lifted one
        // 51 to 80; the samples are at rows 85 and 65.
        EXPECT_EQ(white(stem(png, i)), !lifted) << i;
        EXPECT_EQ(white(stem(png, i, 20)), lifted) << i;
    }
}

} // namespace

#ifdef ORVANE_EXAMPLES_DIR
TEST(OrvanePlayerTextExample, RendersToMp4) {
    ScopedTempDir dir("orvane-text-example");
    const std::string out = dir.file("text.mp4");
    const CommandRun run =
        runCommand(ORVANE_PLAYER_PATH, {"render", std::string(ORVANE_EXAMPLES_DIR) + "/text", "-o", out}, dir);
    ASSERT_EQ(run.code, 0) << run.err;
    // Only the file's size is tested, not its frames: it shows that the encoder wrote more than a
    // token amount of data.
    EXPECT_GT(Orvane::Test::readFileBytes(out).size(), 1000u);
}
#endif
