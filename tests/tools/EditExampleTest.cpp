#include <gtest/gtest.h>

#include <FreeImage.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>

#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"
#include "support/media/TestVideo.h"

#if defined(ORVANE_EXAMPLES_DIR) && defined(ORVANE_PLAYER_PATH)

using Orvane::Test::ScopedTempDir;

namespace {

std::string quote(const std::string& text) {
    std::string q = "'";
    for (char c : text) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

int exitCode(const std::string& line) {
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// (r, g, b) of a PNG's pixel, y from the top.
bool pixelAt(const std::string& path, int x, int y, int rgb[3]) {
    FIBITMAP* loaded = FreeImage_Load(FIF_PNG, path.c_str(), PNG_DEFAULT);
    if (loaded == nullptr) {
        return false;
    }
    FIBITMAP* rgba = FreeImage_ConvertTo32Bits(loaded);
    FreeImage_Unload(loaded);
    const int height = static_cast<int>(FreeImage_GetHeight(rgba));
    const BYTE* row = FreeImage_GetScanLine(rgba, height - 1 - y);
    rgb[0] = row[x * 4 + FI_RGBA_RED];
    rgb[1] = row[x * 4 + FI_RGBA_GREEN];
    rgb[2] = row[x * 4 + FI_RGBA_BLUE];
    FreeImage_Unload(rgba);
    return true;
}

// Pixels of a PNG's region [x0, x1) x [y0, y1) (y from the top) for which
// `pick` holds; -1 when the file cannot be read.
int countPixels(const std::string& path, int x0, int y0, int x1, int y1, bool (*pick)(const BYTE* rgba)) {
    FIBITMAP* loaded = FreeImage_Load(FIF_PNG, path.c_str(), PNG_DEFAULT);
    if (loaded == nullptr) {
        return -1;
    }
    FIBITMAP* rgba = FreeImage_ConvertTo32Bits(loaded);
    FreeImage_Unload(loaded);
    const int height = static_cast<int>(FreeImage_GetHeight(rgba));
    int count = 0;
    for (int y = y0; y < y1; ++y) {
        const BYTE* row = FreeImage_GetScanLine(rgba, height - 1 - y);
        for (int x = x0; x < x1; ++x) {
            count += pick(row + x * 4) ? 1 : 0;
        }
    }
    FreeImage_Unload(rgba);
    return count;
}

// A user's copy of examples/edit-effects with its assets made, in `dir`.
bool copyEditEffects(const ScopedTempDir& dir) {
    const std::string source = ORVANE_EXAMPLES_DIR;
    return exitCode("mkdir -p " + quote(dir.file("examples")) + " && cp -r " + quote(source + "/edit-effects") + " " +
                    quote(dir.file("examples")) + " && cp " + quote(source + "/make-assets.py") + " " +
                    quote(dir.file("examples")) + " && python3 " + quote(dir.file("examples/make-assets.py"))) == 0;
}

} // namespace

// A user's steps: make the example assets, then render the project
// document from its folder (its media paths are relative to it).
TEST(EditExample, TheBasicProjectRendersItsClipThenItsPhoto) {
    ScopedTempDir dir("orvane-edit-example");
    const std::string source = ORVANE_EXAMPLES_DIR;
    const std::string folder = dir.file("examples/edit-basic");
    ASSERT_EQ(exitCode("mkdir -p " + quote(folder) + " && cp " + quote(source + "/make-assets.py") + " " +
                       quote(dir.file("examples")) + " && cp " + quote(source + "/edit-basic/project.json") +
                       " " + quote(folder) + " && python3 " + quote(dir.file("examples/make-assets.py"))),
              0);
    const std::string player = "cd " + quote(folder) + " && " + quote(ORVANE_PLAYER_PATH);
    // Frame 10 (0.33 s): the clip's bars, dark and light 20 pixels apart.
    ASSERT_EQ(exitCode(player + " render project.json --frame 10 -o clip.png 2>/dev/null"), 0);
    int rgb[3] = {0, 0, 0};
    int next[3] = {0, 0, 0};
    ASSERT_TRUE(pixelAt(folder + "/clip.png", 70, 45, rgb));
    ASSERT_TRUE(pixelAt(folder + "/clip.png", 90, 45, next));
    EXPECT_GT(std::abs((rgb[0] + rgb[1] + rgb[2]) - (next[0] + next[1] + next[2])), 240);
    // Frame 87 (2.9 s): the photo, fully faded in, has moved most of the way
    // right and up; its disc is at its centre.
    ASSERT_EQ(exitCode(player + " render project.json --frame 87 -o photo.png 2>/dev/null"), 0);
    ASSERT_TRUE(pixelAt(folder + "/photo.png", 96, 41, rgb));
    EXPECT_NEAR(rgb[0], 250, 12);
    EXPECT_NEAR(rgb[1], 200, 12);
    EXPECT_NEAR(rgb[2], 60, 12);
    ASSERT_TRUE(pixelAt(folder + "/photo.png", 10, 80, rgb));
    EXPECT_LT(rgb[0] + rgb[1] + rgb[2], 20);
    // The movie carries the music.
    ASSERT_EQ(exitCode(player + " render project.json --preset ultrafast -o movie.mp4 2>/dev/null"), 0);
    EXPECT_EQ(Orvane::Test::probeAudioEntry(folder + "/movie.mp4", "stream", "codec_name"), "aac");
}

// The motion project: a badge that the "slide" track animation carries 60
// pixels right while it turns, and a red square whose opacity springs from 1
// towards 0.
TEST(EditExample, TheMotionProjectSlidesItsBadgeAndSpringsItsRed) {
    ScopedTempDir dir("orvane-edit-motion");
    const std::string folder = dir.file("examples/edit-effects");
    ASSERT_TRUE(copyEditEffects(dir));
    const std::string player = "cd " + quote(folder) + " && " + quote(ORVANE_PLAYER_PATH);
    struct Case {
        int frame;
        int badgeX; // where the badge's yellow centre is
        int red;    // the red square's red: 255 × the spring's position
    };
    // Frame 15 (0.5 s) lies a third into the 1.5 s slide: 20 px on; the
    // spring is at 0.3153 there, at 0.0396 at 1 s.
    const Case cases[] = {{0, 40, 255}, {15, 60, 80}, {30, 80, 10}, {60, 40, 0}};
    for (const Case& c : cases) {
        const std::string png = "frame" + std::to_string(c.frame) + ".png";
        ASSERT_EQ(exitCode(player + " render motion.json --frame " + std::to_string(c.frame) + " -o " + png +
                           " 2>/dev/null"),
                  0);
        int rgb[3] = {0, 0, 0};
        ASSERT_TRUE(pixelAt(folder + "/" + png, c.badgeX, 45, rgb));
        EXPECT_NEAR(rgb[0], 250, 12) << c.frame;
        EXPECT_NEAR(rgb[1], 210, 12) << c.frame;
        EXPECT_NEAR(rgb[2], 60, 12) << c.frame;
        ASSERT_TRUE(pixelAt(folder + "/" + png, 120, 45, rgb));
        EXPECT_NEAR(rgb[0], c.red, 6) << c.frame;
        EXPECT_LT(rgb[1] + rgb[2], 10) << c.frame;
    }
    ASSERT_EQ(exitCode(player + " render motion.json --preset ultrafast -o motion.mp4 2>/dev/null"), 0);
    struct stat written;
    ASSERT_EQ(::stat((folder + "/motion.mp4").c_str(), &written), 0);
    EXPECT_GT(written.st_size, 1000);
}

// The looks project: a badge under a quarter-strength orange filter that pops
// in from nothing over its first half second, and a spinning gold star
// sticker beside it.
TEST(EditExample, TheLooksProjectWarmsPopsInAndShowsItsStar) {
    ScopedTempDir dir("orvane-edit-looks");
    const std::string folder = dir.file("examples/edit-effects");
    ASSERT_TRUE(copyEditEffects(dir));
    const std::string player = "cd " + quote(folder) + " && " + quote(ORVANE_PLAYER_PATH);
    // The wash is #40FF6000 over the badge's colours.
    const double a = 64.0 / 255.0;
    auto warm = [a](int c, int wash) { return static_cast<int>(c * (1.0 - a) + wash * a + 0.5); };
    const int disc[3] = {warm(250, 255), warm(210, 96), warm(60, 0)};
    const int ground[3] = {warm(40, 255), warm(90, 96), warm(200, 0)};
    struct Probe {
        int x, y;
        const int* rgb; // null: black
    };
    struct Case {
        int frame;
        std::vector<Probe> probes;
    };
    // Frame 0: the pop-in shows nothing yet; frame 7: half size (28 to 52);
    // frame 30: the whole washed badge. The star's centre is gold throughout.
    static const int gold[3] = {255, 215, 0};
    const Case cases[] = {
        {0, {{40, 45, nullptr}, {120, 45, gold}}},
        {7, {{40, 45, disc}, {24, 45, nullptr}, {120, 45, gold}}},
        {30, {{40, 45, disc}, {20, 25, ground}, {120, 45, gold}, {80, 45, nullptr}}},
    };
    for (const Case& c : cases) {
        const std::string png = "looks" + std::to_string(c.frame) + ".png";
        ASSERT_EQ(exitCode(player + " render looks.json --frame " + std::to_string(c.frame) + " -o " + png +
                           " 2>/dev/null"),
                  0);
        for (const Probe& p : c.probes) {
            int rgb[3] = {0, 0, 0};
            ASSERT_TRUE(pixelAt(folder + "/" + png, p.x, p.y, rgb));
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(rgb[k], p.rgb != nullptr ? p.rgb[k] : 0, 6)
                    << "frame " << c.frame << " at (" << p.x << "," << p.y << ") channel " << k;
            }
        }
    }
    ASSERT_EQ(exitCode(player + " render looks.json --preset ultrafast -o looks.mp4 2>/dev/null"), 0);
    struct stat written;
    ASSERT_EQ(::stat((folder + "/looks.mp4").c_str(), &written), 0);
    EXPECT_GT(written.st_size, 1000);
}

// The cuts project: a sunset clip in a white mount wiped into a sea clip
// from the left, over a blurred striped backdrop, with a presenter keyed out
// of a green screen in front.
TEST(EditExample, TheCutsProjectWipesBetweenItsClipsOverItsBackdrop) {
    ScopedTempDir dir("orvane-edit-cuts");
    const std::string folder = dir.file("examples/edit-effects");
    ASSERT_TRUE(copyEditEffects(dir));
    const std::string player = "cd " + quote(folder) + " && " + quote(ORVANE_PLAYER_PATH);
    static const int sunset[3] = {240, 140, 40};
    static const int sea[3] = {40, 160, 200};
    static const int mount[3] = {255, 255, 255};
    static const int head[3] = {214, 160, 128};
    struct Probe {
        int x, y;
        const int* rgb;
    };
    struct Case {
        int frame;
        std::vector<Probe> probes;
    };
    // Frame 15: the mounted sunset (the clip spans 24..135 x 14..76, its
    // picture 80 % of that); the presenter's head at (128, 61) and the
    // screen around it keyed away, so that the sunset shows at (104, 49).
    // Frame 45, half way through the wipe: the sea on the left, the sunset
    // on the right. Frame 75: the sea alone.
    const Case cases[] = {
        {15, {{80, 45, sunset}, {26, 45, mount}, {128, 61, head}, {104, 49, sunset}}},
        {45, {{50, 45, sea}, {115, 30, sunset}}},
        {75, {{80, 45, sea}, {50, 30, sea}}},
    };
    for (const Case& c : cases) {
        const std::string png = "cuts" + std::to_string(c.frame) + ".png";
        ASSERT_EQ(exitCode(player + " render cuts.json --frame " + std::to_string(c.frame) + " -o " + png +
                           " 2>/dev/null"),
                  0);
        for (const Probe& p : c.probes) {
            int rgb[3] = {0, 0, 0};
            ASSERT_TRUE(pixelAt(folder + "/" + png, p.x, p.y, rgb));
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(rgb[k], p.rgb[k], 8)
                    << "frame " << c.frame << " at (" << p.x << "," << p.y << ") channel " << k;
            }
        }
        // The backdrop's hard stripes come out as an even grey.
        int left[3] = {0, 0, 0};
        int right[3] = {0, 0, 0};
        ASSERT_TRUE(pixelAt(folder + "/" + png, 8, 45, left));
        ASSERT_TRUE(pixelAt(folder + "/" + png, 10, 45, right));
        EXPECT_LT(std::abs(left[0] - right[0]), 60) << c.frame;
        EXPECT_GT(left[0], 60) << c.frame;
        EXPECT_LT(left[0], 200) << c.frame;
    }
    ASSERT_EQ(exitCode(player + " render cuts.json --preset ultrafast -o cuts.mp4 2>/dev/null"), 0);
    struct stat written;
    ASSERT_EQ(::stat((folder + "/cuts.mp4").c_str(), &written), 0);
    EXPECT_GT(written.st_size, 1000);
}

TEST(EditExample, TheTitlesProjectStylesFramesAndTypesItsText) {
    ScopedTempDir dir("orvane-edit-titles");
    const std::string folder = dir.file("examples/edit-effects");
    ASSERT_TRUE(copyEditEffects(dir));
    const std::string player = "cd " + quote(folder) + " && " + quote(ORVANE_PLAYER_PATH);
    auto gold = [](const BYTE* p) { return p[FI_RGBA_RED] > 200 && p[FI_RGBA_GREEN] > 150 && p[FI_RGBA_BLUE] < 100; };
    auto lit = [](const BYTE* p) { return p[FI_RGBA_RED] > 128 && p[FI_RGBA_GREEN] > 128 && p[FI_RGBA_BLUE] > 128; };
    int typed[2] = {0, 0};
    const int frames[2] = {10, 60};
    for (int i = 0; i < 2; ++i) {
        const std::string png = folder + "/titles" + std::to_string(frames[i]) + ".png";
        ASSERT_EQ(exitCode(player + " render titles.json --frame " + std::to_string(frames[i]) + " -o " + quote(png) +
                           " 2>/dev/null"),
                  0);
        // The styled caption around (80, 20) is gold.
        EXPECT_GT(countPixels(png, 30, 5, 130, 35, gold), 40);
        // The bubble's 70 x 30 box centred at (40, 65) is its blue.
        int rgb[3] = {0, 0, 0};
        ASSERT_TRUE(pixelAt(png, 40, 77, rgb));
        EXPECT_NEAR(rgb[0], 0x20, 6);
        EXPECT_NEAR(rgb[1], 0x40, 6);
        EXPECT_NEAR(rgb[2], 0xC0, 6);
        // and frames the track's white text.
        EXPECT_GT(countPixels(png, 5, 50, 75, 80, lit), 10);
        typed[i] = countPixels(png, 85, 50, 150, 80, lit);
    }
    // A third of a second into the type-on fewer characters show than later.
    EXPECT_GT(typed[0], 10);
    EXPECT_GT(typed[1], typed[0] + 20);
    // The bubble's text source is laid out by the edit, and the template's
    // load keeps it without a word about its key.
    const std::string err = dir.file("titles-err.txt");
    ASSERT_EQ(exitCode(player + " render titles.json --frame 0 -o first.png 2>" + quote(err)), 0);
    const std::string log = Orvane::Test::readFileBytes(err);
    EXPECT_EQ(log.find("[WARNING]"), std::string::npos) << log;
    EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
    ASSERT_EQ(exitCode(player + " render titles.json --preset ultrafast -o titles.mp4 2>/dev/null"), 0);
    struct stat written;
    ASSERT_EQ(::stat((folder + "/titles.mp4").c_str(), &written), 0);
    EXPECT_GT(written.st_size, 1000);
    // "export" draws the three texts as "render" does (it drew none of them).
    ASSERT_EQ(exitCode(player + " export titles.json -o exported.mp4 2>/dev/null"), 0);
    std::vector<std::string> rendered;
    std::vector<std::string> exported;
    ASSERT_TRUE(Orvane::Test::decodeRgbFrames(folder + "/titles.mp4", dir.file("rendered.rgb"), 160, 90, rendered));
    ASSERT_TRUE(Orvane::Test::decodeRgbFrames(folder + "/exported.mp4", dir.file("exported.rgb"), 160, 90, exported));
    ASSERT_EQ(exported.size(), rendered.size());
    for (size_t k = 0; k < exported.size(); k += 10) {
        EXPECT_GE(Orvane::Test::psnrRgb(exported[k], rendered[k]), 35.0) << "frame " << k;
    }
}

#endif
