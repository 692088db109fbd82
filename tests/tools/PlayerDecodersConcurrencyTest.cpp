// A template and a project of 40 clips mixed with GIFs and image sequences
// (in the project, their first pictures), rendered by orvane-player: more clips than the
// preloader's workers and the drawing thread used to share decoders for, so
// that workers and the drawing thread reach the job's keeper at once. Built
// with ThreadSanitizer, the run must report nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/media/ScopedTempDir.h"
#include "support/media/TestGif.h"
#include "support/media/TestImage.h"
#include "support/media/TestVideo.h"
#include "tools/PlayerTestSupport.h"

using Orvane::Test::ScopedTempDir;
using namespace Orvane::Test::Player;

namespace {

// Must stay a multiple of kColumns: 40 tiles in rows of 8 fill exactly 5 rows, and the canvas
// height comes from an integer division, so a 41st tile would fall below the canvas.
constexpr int kTiles = 40;
constexpr int kColumns = 8;
// The JSON below also spells this size out as 32, so both must change together.
constexpr int kTile = 32;

enum class Kind { Clip, Gif, Sequence };

// Every run of five indexes gives clip, GIF, clip, sequence, clip; the 40 tiles are thus 24 clips,
// 8 GIFs and 8 sequences, with the kinds interleaved in layer order.
Kind kindOf(int i) {
    if (i % 5 == 1) {
        return Kind::Gif;
    }
    return i % 5 == 3 ? Kind::Sequence : Kind::Clip;
}

// Returns void because the ASSERT macros need it. A failed write leaves only this function:
// writeGrid goes on, and the test is still marked as failed.
void writeMedia(const std::string& assets, int i) {
    const std::string name = "m" + std::to_string(i);
    switch (kindOf(i)) {
    case Kind::Clip: {
        Orvane::Test::TestVideoParams clip;
        clip.width = kTile;
        clip.height = kTile;
        clip.fps = 10;
        clip.frames = 6;
        // Longer than the clip's 6 frames, so no second key frame falls due inside it.
        clip.gopSize = 100;
        clip.firstIndex = i;
        ASSERT_TRUE(Orvane::Test::writeTestVideo(assets + "/" + name + ".mp4", clip));
        break;
    }
    case Kind::Gif: {
        Orvane::Test::TestGifParams gif;
        gif.width = kTile;
        gif.height = kTile;
        for (int k = 0; k < 3; ++k) {
            // The frame filled with k below goes with the k-th colour pushed here; the largest GIF
            // index, 36, gives 180, which still fits a byte.
            gif.globalColors.push_back({static_cast<uint8_t>(40 * k), static_cast<uint8_t>(i * 5), 200});
            Orvane::Test::TestGifFrame frame;
            frame.fill = k;
            frame.delayCs = 10;
            gif.frames.push_back(frame);
        }
        ASSERT_TRUE(Orvane::Test::writeTestGif(assets + "/" + name + ".gif", gif));
        break;
    }
    case Kind::Sequence:
        for (int k = 0; k < 3; ++k) {
            ASSERT_TRUE(Orvane::Test::writeTestImage(
                assets + "/" + name + "_" + std::to_string(k) + ".png", Orvane::Test::TestImageFormat::PNG32,
                kTile, kTile, [i, k](int x, int y) {
                    // The blue sum may pass 255 and wrap: tile 38, picture 2 gives 308, stored as
                    // 52. The three pictures of a sequence still differ, being 40 apart.
                    return Orvane::Test::Rgba8(static_cast<uint8_t>(x * 8), static_cast<uint8_t>(y * 8),
                                               static_cast<uint8_t>(i * 6 + k * 40), 255);
                }));
        }
        break;
    }
}

std::string fileOf(int i, bool project) {
    const std::string name = "m" + std::to_string(i);
    switch (kindOf(i)) {
    case Kind::Gif:
        return name + ".gif";
    case Kind::Sequence:
        // A project shows the sequence's first picture.
        return project ? name + "_0.png" : name + ".png";
    case Kind::Clip:
        break;
    }
    return name + ".mp4";
}

// The template (config.json) and project (project.json) of the grid.
std::string writeGrid(const ScopedTempDir& dir) {
    const std::string folder = dir.file("mixed");
    ::mkdir(folder.c_str(), 0755);
    ::mkdir((folder + "/assets").c_str(), 0755);
    std::string layers;
    std::string assets;
    std::string tracks;
    std::string ids;
    for (int i = 0; i < kTiles; ++i) {
        writeMedia(folder + "/assets", i);
        const std::string name = "m" + std::to_string(i);
        const std::string comma = i == 0 ? "" : ",";
        // Tile 13 lands in column 5, row 1, so x is 160 and y is 32. The division for y must come
        // before the multiplication to drop the column part.
        const int x = i % kColumns * kTile;
        const int y = i / kColumns * kTile;
        const std::string count = kindOf(i) == Kind::Sequence ? R"(,"num":3,"fps":10)" : "";
        layers += comma + R"({"type":1,"uuid":")" + name + R"(","source":")" + name +
                  R"(","range":[0,0,6],"transform":{"a":[0,0],"p":[)" + std::to_string(x) + "," +
                  std::to_string(y) + "]}}";
        assets += comma + R"({"key":")" + name + R"(","type":1,"name":")" + fileOf(i, false) +
                  R"(","size":[32,32])" + count + "}";
        // The project places a tile by its centre, the template by its top left corner, hence the
        // added half tile: tile 13 is at 176,48 here. The 0.6 s equal the template's 6 frames at
        // 10 fps.
        tracks += comma + R"({"type":0,"base":{"id":")" + name +
                  R"(","t_sta":0.0,"t_off":0.0,"t_dur":0.6,"mat":[)" + std::to_string(x + kTile / 2) + "," +
                  std::to_string(y + kTile / 2) +
                  R"(,1.0,1.0,0.0,1.0]},"media":{"pack":{"type":4,"w":32,"h":32,"path":"assets/)" +
                  fileOf(i, true) + R"("}}})";
        // The group refers to tracks by id, so these must match the ids written in the tracks.
        ids += comma + "\"" + name + "\"";
    }
    const std::string width = std::to_string(kColumns * kTile);
    const std::string height = std::to_string(kTiles / kColumns * kTile);
    Orvane::Test::writeFileText(
        folder + "/config.json",
        R"({"type":1,"version":"2.0.0","fps":10,"main":"main","comps":[{"name":"main",)"
        R"("size":[)" +
            width + "," + height + R"(],"duration":6,"bg":"#FF000000","layers":[)" + layers +
            R"(]}],"assets":[)" + assets + "]}");
    Orvane::Test::writeFileText(folder + "/project.json",
                                R"({"options":{"width":)" + width + R"(,"height":)" + height +
                                    R"(,"fps":10},"composite":[],"base":{"dur_f":6,"tracks":[)" + tracks +
                                    R"(],"groups":[{"id":"g","tracks":[)" + ids + "]}]}}");
    return folder;
}

} // namespace

TEST(PlayerDecodersConcurrencyTest, FortyMixedMediaRenderWithoutARace) {
    ScopedTempDir dir("orvane-player-decoders-race");
    const std::string folder = writeGrid(dir);
    // The folder stands for the template, the JSON path for the project.
    for (const std::string& input : {folder, folder + "/project.json"}) {
        SCOPED_TRACE(input);
        const CommandRun run =
            runPlayerWithin(600, {"render", input, "--frames", "0-3", "-o", dir.file("out.mp4")}, dir);
        EXPECT_EQ(run.code, 0) << run.err.substr(0, 4000);
        // Checked besides the exit code, since the sanitizer's exit code can be configured and a
        // report could otherwise go unnoticed.
        EXPECT_EQ(run.err.find("ThreadSanitizer"), std::string::npos) << run.err.substr(0, 4000);
    }
}
