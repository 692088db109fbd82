// How many video frames a job decodes (the player's debug line "video frames
// decoded: N"), as orvane-player meets it: a grid of more clips than the
// decoders a job used to hold (16) decodes each frame of each clip about
// once, template and project alike; a clip played backwards decodes each
// key-frame interval once and shows, at each time, the very frame playing it
// forwards shows; a clip shown at three times in one frame reads each time
// with a decoder of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "support/media/ScopedTempDir.h"
#include "support/media/TestVideo.h"
#include "tools/PlayerTestSupport.h"

using Orvane::Test::ScopedTempDir;
using namespace Orvane::Test::Player;

namespace {

constexpr int kSide = 64;
constexpr int kHeight = 48;
constexpr int kFps = 10;

// A clip of kSide x kHeight whose frame k shows the index pattern of
// first + k, with one key frame every 10 s.
void writeClip(const std::string& path, int frames, int first) {
    Orvane::Test::TestVideoParams clip;
    clip.width = kSide;
    clip.height = kHeight;
    clip.fps = kFps;
    clip.frames = frames;
    clip.gopSize = 10 * kFps;
    clip.firstIndex = first;
    ASSERT_TRUE(Orvane::Test::writeTestVideo(path, clip));
}

struct Tile {
    std::string file; // under assets/
    int start = 0;    // clip frame shown at the first frame
};

// A template (config.json) and a project (project.json) in `folder` showing
// the tiles side by side at their own size for `frames` frames; the
// project's clips play backwards when `backwards`.
void writeRow(const std::string& folder, const std::vector<Tile>& tiles, int frames, bool backwards = false) {
    std::string layers;
    std::string assets;
    std::string tracks;
    std::string ids;
    std::vector<std::string> listed;
    for (size_t i = 0; i < tiles.size(); ++i) {
        const std::string name = "l" + std::to_string(i);
        const std::string key = tiles[i].file.substr(0, tiles[i].file.find('.'));
        const std::string comma = i == 0 ? "" : ",";
        const int x = static_cast<int>(i) * kSide;
        layers += comma + R"({"type":1,"uuid":")" + name + R"(","source":")" + key + R"(","range":[)" +
                  std::to_string(-tiles[i].start) + ",0," + std::to_string(frames) +
                  R"(],"transform":{"a":[0,0],"p":[)" + std::to_string(x) + ",0]}}";
        if (std::find(listed.begin(), listed.end(), key) == listed.end()) {
            listed.push_back(key);
            assets += std::string(assets.empty() ? "" : ",") + R"({"key":")" + key +
                      R"(","type":1,"name":")" + tiles[i].file + R"(","size":[64,48]})";
        }
        tracks += comma + R"({"type":0,"base":{"id":")" + name + R"(","t_sta":0.0,"t_off":)" +
                  std::to_string(static_cast<double>(tiles[i].start) / kFps) + R"(,"t_dur":)" +
                  std::to_string(static_cast<double>(frames) / kFps) + R"(,"mat":[)" +
                  std::to_string(x + kSide / 2) + R"(,24,1.0,1.0,0.0,1.0]},"media":{"play_b":)" +
                  (backwards ? "true" : "false") + R"(,"pack":{"type":4,"w":64,"h":48,"path":"assets/)" +
                  tiles[i].file + R"("}}})";
        ids += comma + "\"" + name + "\"";
    }
    const std::string width = std::to_string(static_cast<int>(tiles.size()) * kSide);
    Orvane::Test::writeFileText(
        folder + "/config.json",
        R"({"type":1,"version":"2.0.0","fps":10,"main":"main","comps":[{"name":"main",)"
        R"("size":[)" +
            width + R"(,48],"duration":)" + std::to_string(frames) + R"(,"bg":"#FF000000","layers":[)" +
            layers + R"(]}],"assets":[)" + assets + "]}");
    Orvane::Test::writeFileText(folder + "/project.json", R"({"options":{"width":)" + width +
                                                              R"(,"height":48,"fps":10},"composite":[],)"
                                                              R"("base":{"dur_f":)" +
                                                              std::to_string(frames) + R"(,"tracks":[)" +
                                                              tracks + R"(],"groups":[{"id":"g","tracks":[)" +
                                                              ids + "]}]}}");
}

std::string makeFolder(const ScopedTempDir& dir, const std::string& name) {
    const std::string folder = dir.file(name);
    ::mkdir(folder.c_str(), 0755);
    ::mkdir((folder + "/assets").c_str(), 0755);
    return folder;
}

// The frames the job decoded, from its debug line; -1 when it failed.
long long decodesOf(const std::vector<std::string>& args, const ScopedTempDir& dir) {
    std::vector<std::string> line = args;
    line.insert(line.end(), {"--loglevel", "debug"});
    const CommandRun run = runPlayerWithin(300, line, dir);
    EXPECT_EQ(run.code, 0) << run.err.substr(0, 2000);
    const std::string key = "video frames decoded: ";
    const size_t at = run.err.rfind(key);
    EXPECT_NE(at, std::string::npos) << run.err.substr(0, 2000);
    if (run.code != 0 || at == std::string::npos) {
        return -1;
    }
    return std::stoll(run.err.substr(at + key.size()));
}

// The PNG files of `folder` named out*.png, in order.
std::vector<std::string> framesIn(const std::string& folder) {
    std::vector<std::string> frames;
    for (const std::string& name : namesIn(folder)) {
        if (name.rfind("out", 0) == 0) {
            frames.push_back(folder + "/" + name);
        }
    }
    std::sort(frames.begin(), frames.end());
    return frames;
}

// The RGBA pixels of tile `tile` of a PNG, top row first.
std::vector<uint8_t> tilePixels(const Png& png, int tile) {
    std::vector<uint8_t> pixels(kSide * kHeight * 4);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const std::vector<int> at = png.at(tile * kSide + x, y);
            for (int c = 0; c < 4; ++c) {
                pixels[(y * kSide + x) * 4 + c] = static_cast<uint8_t>(at[c]);
            }
        }
    }
    return pixels;
}

} // namespace

// Seventeen clips in every frame: a job held 16 decoders, so each frame closed
// one and opened it again, decoding from the key frame (10 s before) up to
// the frame shown: about five times the frames shown in ten frames. Every
// decoder a frame shows now stays open while it shows.
TEST(PlayerDecodersTest, AGridOfMoreThanSixteenClipsDecodesEachFrameAboutOnce) {
    ScopedTempDir dir("orvane-player-decoders-grid");
    constexpr int kClips = 17;
    constexpr int kFrames = 10;
    constexpr int kSeconds = 3;
    const std::string folder = makeFolder(dir, "grid");
    std::vector<Tile> tiles;
    for (int i = 0; i < kClips; ++i) {
        const std::string file = "c" + std::to_string(i) + ".mp4";
        writeClip(folder + "/assets/" + file, kSeconds * kFps, 100 * i);
        tiles.push_back({file, 0});
    }
    writeRow(folder, tiles, kFrames);
    for (const std::string& input : {folder, folder + "/project.json"}) {
        SCOPED_TRACE(input);
        const long long decodes = decodesOf({"render", input, "-o", dir.file("grid.mp4")}, dir);
        // Each clip's ten frames, and what read-ahead and a seek's start
        // decode besides: a few frames a clip.
        EXPECT_GE(decodes, kClips * kFrames);
        EXPECT_LE(decodes, kClips * (kFrames + 6))
            << "decodes of " << kClips << " clips x " << kFrames << " frames";
    }
}

// A clip played backwards seeked to its key frame for every frame shown,
// decoding up to it: a frame of its second half cost over twenty decodes.
// Each key-frame interval is now decoded once and its frames served
// backwards from what is kept, each the very frame shown playing forwards.
TEST(PlayerDecodersTest, AClipPlayedBackwardsDecodesEachFrameOnceAndShowsTheForwardFrames) {
    ScopedTempDir dir("orvane-player-decoders-backwards");
    constexpr int kFrames = 30;
    const std::string forwards = makeFolder(dir, "forwards");
    const std::string backwards = makeFolder(dir, "backwards");
    writeClip(forwards + "/assets/c.mp4", kFrames, 0);
    writeClip(backwards + "/assets/c.mp4", kFrames, 0);
    writeRow(forwards, {{"c.mp4", 0}}, kFrames, false);
    writeRow(backwards, {{"c.mp4", 0}}, kFrames, true);
    const std::string last = "0-" + std::to_string(kFrames - 1);
    const long long ahead = decodesOf(
        {"render", forwards + "/project.json", "--frames", last, "-o", forwards + "/out%04d.png"}, dir);
    const long long back = decodesOf(
        {"render", backwards + "/project.json", "--frames", last, "-o", backwards + "/out%04d.png"}, dir);
    EXPECT_GT(ahead, 0);
    EXPECT_LE(back, 2 * ahead) << "forwards " << ahead;
    const std::vector<std::string> shownForwards = framesIn(forwards);
    const std::vector<std::string> shownBackwards = framesIn(backwards);
    ASSERT_EQ(shownForwards.size(), static_cast<size_t>(kFrames));
    ASSERT_EQ(shownBackwards.size(), static_cast<size_t>(kFrames));
    std::vector<std::vector<uint8_t>> byIndex(kFrames);
    for (const std::string& path : shownForwards) {
        const std::vector<uint8_t> pixels = tilePixels(Png(path), 0);
        const int index = Orvane::Test::readIndexPattern(pixels.data(), kSide, kHeight, kSide * 4);
        ASSERT_GE(index, 0);
        ASSERT_LT(index, kFrames);
        byIndex[static_cast<size_t>(index)] = pixels;
    }
    int previous = kFrames;
    std::set<int> shown;
    for (const std::string& path : shownBackwards) {
        SCOPED_TRACE(path);
        const std::vector<uint8_t> pixels = tilePixels(Png(path), 0);
        const int index = Orvane::Test::readIndexPattern(pixels.data(), kSide, kHeight, kSide * 4);
        ASSERT_GE(index, 0);
        ASSERT_LT(index, kFrames);
        // The first frames of a reversed track both show its last frame.
        EXPECT_LE(index, previous) << "the clip goes backwards";
        previous = index;
        shown.insert(index);
        ASSERT_FALSE(byIndex[static_cast<size_t>(index)].empty())
            << "frame " << index << " was shown forwards";
        EXPECT_TRUE(pixels == byIndex[static_cast<size_t>(index)]) << "frame " << index;
    }
    EXPECT_GE(shown.size(), static_cast<size_t>(kFrames - 1));
}

// One clip shown by three layers 1.5 s apart: its one reader went back and
// forth between the three times, each time from the key frame. Each time is
// now read by a decoder of its own: about what three files of it cost (a
// frame the drawing thread asks for after the preloader passed it costs one
// decode from the key frame at most, so the bound leaves room for one).
TEST(PlayerDecodersTest, AClipShownAtThreeTimesCostsAboutThreeFilesOfIt) {
    ScopedTempDir dir("orvane-player-decoders-times");
    constexpr int kFrames = 10;
    const std::string one = makeFolder(dir, "one");
    const std::string three = makeFolder(dir, "three");
    std::vector<Tile> oneFile;
    std::vector<Tile> threeFiles;
    for (int i = 0; i < 3; ++i) {
        const std::string file = "c" + std::to_string(i) + ".mp4";
        writeClip(three + "/assets/" + file, 5 * kFps, 0);
        threeFiles.push_back({file, 15 * i});
        oneFile.push_back({"c0.mp4", 15 * i});
    }
    writeClip(one + "/assets/c0.mp4", 5 * kFps, 0);
    writeRow(one, oneFile, kFrames);
    writeRow(three, threeFiles, kFrames);
    const long long apart = decodesOf({"render", three, "-o", dir.file("three.mp4")}, dir);
    const long long shared = decodesOf({"render", one, "-o", dir.file("one.mp4")}, dir);
    EXPECT_GT(apart, 0);
    EXPECT_LE(shared, apart * 2) << "three files " << apart;
}
