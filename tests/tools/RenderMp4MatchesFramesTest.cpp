// The pictures of an MP4 render are the ones the composition draws: the
// frames of `render -o out.mp4` (lossless x264, decoded by the ffmpeg tool)
// against the PNG frames `render --frames` writes of the same template or
// project, within 2/255. Only colour conversion and 4:2:0 chroma stand
// between the two, so pixels whose neighbourhood is one flat colour must
// match within the tolerance, and the frame as a whole nearly so. The
// neighbourhood spans the chroma filter's reach (4 pixels each side): closer
// to a colour edge, chroma from the other side is blended in.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/media/ScopedTempDir.h"
#include "support/media/TestVideo.h"
#include "tools/PlayerTestSupport.h"

using namespace Orvane::Test::Player;

namespace {

constexpr int kMatchWidth = 64;
constexpr int kMatchHeight = 48;
constexpr int kMatchFrames = 4;
constexpr int kMatchTolerance = 2;

struct MatchCase {
    const char* name;
    // Writes the template folder or project document; the clip is given.
    std::string (*write)(const Orvane::Test::ScopedTempDir& dir, const std::string& clip);
};

// The clip alone, full frame: the picture a frame of one untransformed
// opaque layer gives.
std::string clipTemplate(const Orvane::Test::ScopedTempDir& dir, const std::string& clip) {
    const std::string folder =
        templateFolder(dir, "alone", R"({"type":1,"version":"2.1.0","fps":25,"main":"main",
        "comps":[{"name":"main","size":[64,48],"duration":4,"bg":"#FF000000","layers":[
          {"type":1,"uuid":"clip","source":"clip","range":[0,4],"transform":{"a":[0,0],"p":[0,0]}}]}],
        "assets":[{"key":"clip","type":1,"name":"clip.mp4","size":[64,48]}]})");
    ::mkdir((folder + "/assets").c_str(), 0755);
    std::rename(clip.c_str(), (folder + "/assets/clip.mp4").c_str());
    return folder;
}

// The clip under a red solid and half of it moved off the frame, over a
// coloured background: colour beside black and white, and a transform.
std::string layeredTemplate(const Orvane::Test::ScopedTempDir& dir, const std::string& clip) {
    const std::string folder =
        templateFolder(dir, "layered", R"({"type":1,"version":"2.1.0","fps":25,"main":"main",
        "comps":[{"name":"main","size":[64,48],"duration":4,"bg":"#FF336699","layers":[
          {"type":1,"uuid":"red","source":"red","range":[0,4],"transform":{"a":[0,0],"p":[16,16]}},
          {"type":1,"uuid":"clip","source":"clip","range":[0,4],"transform":{"a":[0,0],"p":[32,0]}}]}],
        "assets":[{"key":"red","type":4,"name":"#FFFF0000","size":[16,16]},
                  {"key":"clip","type":1,"name":"clip.mp4","size":[64,48]}]})");
    ::mkdir((folder + "/assets").c_str(), 0755);
    std::rename(clip.c_str(), (folder + "/assets/clip.mp4").c_str());
    return folder;
}

// A project document of the one clip, full frame.
std::string clipProject(const Orvane::Test::ScopedTempDir& dir, const std::string& clip) {
    const std::string project = dir.file("project.json");
    Orvane::Test::writeFileText(project,
                                R"({"options": {"width": 64, "height": 48, "fps": 25}, "composite": [],
        "base": {"dur_f": 4, "tracks": [{"type": 0,
          "base": {"id": "clip", "t_sta": 0.0, "t_off": 0.0, "t_dur": 0.16, "mat": [32, 24, 1, 1, 0, 1]},
          "media": {"speed": 1.0, "pack": {"type": 4, "w": 64, "h": 48, "path": ")" +
                                    clip + R"("}}}],
        "groups": [{"id": "g", "tracks": ["clip"]}]}})");
    return project;
}

// A PNG's pixels as packed RGB, top row first.
std::string pngRgb(const std::string& path) {
    Png png(path);
    std::string rgb;
    if (png.dib == nullptr || png.width != kMatchWidth || png.height != kMatchHeight) {
        return rgb;
    }
    for (int y = 0; y < png.height; ++y) {
        for (int x = 0; x < png.width; ++x) {
            const std::vector<int> p = png.at(x, y);
            rgb += static_cast<char>(p[0]);
            rgb += static_cast<char>(p[1]);
            rgb += static_cast<char>(p[2]);
        }
    }
    return rgb;
}

uint8_t channel(const std::string& rgb, int x, int y, int c) {
    return static_cast<uint8_t>(rgb[(static_cast<size_t>(y) * kMatchWidth + x) * 3 + c]);
}

constexpr int kChromaReach = 4;

// Whether the pixels within kChromaReach of (x, y) are all one colour.
bool flatAround(const std::string& rgb, int x, int y) {
    for (int dy = -kChromaReach; dy <= kChromaReach; ++dy) {
        for (int dx = -kChromaReach; dx <= kChromaReach; ++dx) {
            const int u = x + dx;
            const int v = y + dy;
            if (u < 0 || v < 0 || u >= kMatchWidth || v >= kMatchHeight) {
                return false;
            }
            for (int c = 0; c < 3; ++c) {
                if (channel(rgb, u, v, c) != channel(rgb, x, y, c)) {
                    return false;
                }
            }
        }
    }
    return true;
}

class RenderMp4MatchesFramesTest : public ::testing::TestWithParam<MatchCase> {
protected:
    Orvane::Test::ScopedTempDir dir{"orvane-mp4-frames"};
};

TEST_P(RenderMp4MatchesFramesTest, DecodedFramesMatchThePngFrames) {
    // The clip's frames show their index as black and white 16 x 16 cells.
    const std::string clip = dir.file("clip.mp4");
    Orvane::Test::TestVideoParams params;
    params.width = kMatchWidth;
    params.height = kMatchHeight;
    params.fps = 25.0;
    params.frames = kMatchFrames + 2;
    params.firstIndex = 5;
    ASSERT_TRUE(Orvane::Test::writeTestVideo(clip, params));
    const std::string input = GetParam().write(dir, clip);

    const std::string movie = dir.file("out.mp4");
    const CommandRun mp4 = runCommand(
        ORVANE_PLAYER_PATH, {"render", input, "--preset", "ultrafast", "--crf", "0", "-o", movie}, dir);
    ASSERT_EQ(mp4.code, 0) << mp4.err;
    const CommandRun pngs = runCommand(
        ORVANE_PLAYER_PATH,
        {"render", input, "--frames", "0-" + std::to_string(kMatchFrames - 1), "-o", dir.file("f%d.png")},
        dir);
    ASSERT_EQ(pngs.code, 0) << pngs.err;
    std::vector<std::string> decoded;
    ASSERT_TRUE(
        Orvane::Test::decodeRgbFrames(movie, dir.file("raw.rgb"), kMatchWidth, kMatchHeight, decoded));
    ASSERT_EQ(decoded.size(), static_cast<size_t>(kMatchFrames));

    for (int frame = 0; frame < kMatchFrames; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const std::string drawn = pngRgb(dir.file("f" + std::to_string(frame) + ".png"));
        ASSERT_EQ(drawn.size(), decoded[frame].size());
        int flat = 0;
        int worst = 0;
        long long total = 0;
        for (int y = 0; y < kMatchHeight; ++y) {
            for (int x = 0; x < kMatchWidth; ++x) {
                for (int c = 0; c < 3; ++c) {
                    const int d = std::abs(channel(drawn, x, y, c) - channel(decoded[frame], x, y, c));
                    total += d;
                    if (flatAround(drawn, x, y)) {
                        worst = std::max(worst, d);
                    }
                }
                flat += flatAround(drawn, x, y) ? 1 : 0;
            }
        }
        // The cells' insides are a good part of the picture: the comparison
        // is not vacuous.
        EXPECT_GT(flat, kMatchWidth * kMatchHeight / 8);
        EXPECT_LE(worst, kMatchTolerance);
        EXPECT_LE(static_cast<double>(total) / (kMatchWidth * kMatchHeight * 3), kMatchTolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, RenderMp4MatchesFramesTest,
                         ::testing::Values(MatchCase{"clipTemplate", clipTemplate},
                                           MatchCase{"layeredTemplate", layeredTemplate},
                                           MatchCase{"clipProject", clipProject}),
                         [](const ::testing::TestParamInfo<MatchCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
