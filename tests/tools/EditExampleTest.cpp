#include <gtest/gtest.h>

#include <FreeImage.h>

#include <cstdlib>
#include <string>

#include <sys/wait.h>

#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"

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

#endif
