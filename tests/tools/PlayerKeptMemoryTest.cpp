// What a job keeps between frames, as orvane-player meets it: many texts
// shown one after another are all drawn (each one let go past the job's
// budget is made again when shown), and the job's peak stays bounded for a
// frame of many large GIFs, for a frame of many full-HD videos, and for a
// frame of many large layers, each of which used to keep three things of its
// full size for the whole job: its solid's texture, the output of its one
// effect and its mask picture (with its stencil). Each is now an item of the
// job's one keeper, held between frames to its budget (1 GiB) and made again
// when drawn.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/media/ScopedTempDir.h"
#include "support/media/TestGif.h"
#include "support/media/TestVideo.h"
#include "tools/PlayerTestSupport.h"

using Orvane::Test::ScopedTempDir;
using namespace Orvane::Test::Player;

namespace {

constexpr int kSubtitleWidth = 192;
constexpr int kSubtitleHeight = 108;
constexpr int kSubtitleFps = 10;

// A project of `count` text tracks of one subtitle line each (72 px, a 4 px
// stroke, white on the black background), shown one a frame, centred.
std::string subtitleProject(int count) {
    std::string tracks;
    std::string ids;
    for (int i = 0; i < count; ++i) {
        const std::string id = "s" + std::to_string(i);
        const std::string start = std::to_string(static_cast<double>(i) / kSubtitleFps);
        tracks += std::string(i == 0 ? "" : ",") + R"({"type":2,"base":{"id":")" + id + R"(","t_sta":)" +
                  start + R"(,"t_off":0.0,"t_dur":)" + std::to_string(1.0 / kSubtitleFps) + R"(,"mat":[)" +
                  std::to_string(kSubtitleWidth / 2) + "," + std::to_string(kSubtitleHeight / 2) +
                  R"(,1.0,1.0,0.0,1.0]},"text_o":{"t_attr":{"cont":"HHHH subtitle line )" +
                  std::to_string(i) + R"( of the film HHHH","f_color":4294967295,"f_size":72,"s_width":4,)" +
                  R"("s_color":4278190080},"t_anims":{"t_anims":[]}}})";
        ids += std::string(i == 0 ? "" : ",") + "\"" + id + "\"";
    }
    return R"({"options":{"width":)" + std::to_string(kSubtitleWidth) + R"(,"height":)" +
           std::to_string(kSubtitleHeight) + R"(,"fps":)" + std::to_string(kSubtitleFps) +
           R"(},"composite":[],"base":{"dur_f":)" + std::to_string(count) + R"(,"tracks":[)" + tracks +
           R"(],"groups":[{"id":"g","tracks":[)" + ids + "]}]}}";
}

constexpr int kGifSide = 1000;
constexpr int kGifFrames = 16;

// The colour a GIF's frame `k` fills its whole screen with.
Orvane::Test::TestGifColor gifColour(int k) {
    return {static_cast<uint8_t>(40 + k * 12), static_cast<uint8_t>(200 - k * 8),
            static_cast<uint8_t>(k * 15)};
}

// GIFs of a grid, and the template showing them.
struct GifGrid {
    int width = kGifSide;
    int height = kGifSide;
    // Frame k fills the screen with gifColour(k % 16).
    int frames = kGifFrames;
    int delayCs = 10;
    int fps = 20;
    int duration = 20;
};

// `count` layers of distinct GIF files, each of grid.frames frames covering
// the whole screen, shown at once as a grid of tiles filling the main
// composition of the GIFs' size.
std::string gifGridTemplate(const ScopedTempDir& dir, int count, const GifGrid& grid = GifGrid()) {
    Orvane::Test::TestGifParams gif;
    gif.width = grid.width;
    gif.height = grid.height;
    for (int k = 0; k < kGifFrames; ++k) {
        gif.globalColors.push_back(gifColour(k));
    }
    for (int k = 0; k < grid.frames; ++k) {
        Orvane::Test::TestGifFrame frame;
        frame.fill = k % kGifFrames;
        frame.delayCs = grid.delayCs;
        gif.frames.push_back(frame);
    }
    const std::string folder = dir.file("gifs");
    ::mkdir(folder.c_str(), 0755);
    ::mkdir((folder + "/assets").c_str(), 0755);
    EXPECT_TRUE(Orvane::Test::writeTestGif(folder + "/assets/g0.gif", gif));
    const std::string bytes = Orvane::Test::readFileBytes(folder + "/assets/g0.gif");
    const int columns = gridColumns(count);
    const int tileWidth = grid.width / columns;
    const int tileHeight = grid.height / columns;
    const std::string scale = std::to_string(static_cast<double>(tileWidth) / grid.width);
    const std::string size = std::to_string(grid.width) + "," + std::to_string(grid.height);
    const std::string duration = std::to_string(grid.duration);
    std::string layers;
    std::string assets;
    for (int i = 0; i < count; ++i) {
        const std::string name = "g" + std::to_string(i);
        EXPECT_TRUE(Orvane::Test::writeFileText(folder + "/assets/" + name + ".gif", bytes));
        layers += std::string(i == 0 ? "" : ",") + R"({"type":1,"uuid":")" + name + R"(","source":")" + name +
                  R"(","range":[0,0,)" + duration + R"(],"transform":{"a":[0,0],"p":[)" +
                  std::to_string(i % columns * tileWidth) + "," + std::to_string(i / columns * tileHeight) +
                  R"(],"s":[)" + scale + "," + scale + "]}}";
        assets += std::string(i == 0 ? "" : ",") + R"({"key":")" + name + R"(","type":1,"name":")" + name +
                  R"(.gif","size":[)" + size + "]}";
    }
    Orvane::Test::writeFileText(folder + "/config.json",
                                R"({"type":1,"version":"2.0.0","fps":)" + std::to_string(grid.fps) +
                                    R"(,"main":"main","comps":[{"name":"main",)"
                                    R"("size":[)" +
                                    size + R"(],"duration":)" + duration + R"(,"bg":"#FF000000","layers":[)" +
                                    layers + R"(]}],"assets":[)" + assets + "]}");
    return folder;
}

// Whether every tile of a rendered grid shows the colour of GIF frame k.
void expectTilesShow(const std::string& picture, int count, const GifGrid& grid, int k) {
    const Png png(picture);
    ASSERT_EQ(png.width, grid.width);
    const int columns = gridColumns(count);
    const int tileWidth = grid.width / columns;
    const int tileHeight = grid.height / columns;
    const Orvane::Test::TestGifColor c = gifColour(k % kGifFrames);
    for (int i = 0; i < count; ++i) {
        const std::vector<int> at =
            png.at(i % columns * tileWidth + tileWidth / 2, i / columns * tileHeight + tileHeight / 2);
        EXPECT_TRUE(near(at, {c.r, c.g, c.b, 255}, 2))
            << "tile " << i << ": " << at[0] << "," << at[1] << "," << at[2];
    }
}

// Pixels of a packed RGB frame brighter than mid-grey in every channel.
int brightPixels(const std::string& rgb) {
    int count = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        const auto at = [&](size_t k) { return static_cast<unsigned char>(rgb[k]); };
        count += at(i) > 160 && at(i + 1) > 160 && at(i + 2) > 160 ? 1 : 0;
    }
    return count;
}

} // namespace

// Every text kept its atlas and picture for the whole job, and the texts of
// the process shared a budget of 512 MiB: a text past it was refused and
// drew nothing, so a project of subtitles shown one after another lost every
// one past about the 300th while the export reported success. Texts now go
// through the job's keeper: one let go is made again when shown.
TEST(PlayerKeptMemoryTest, EverySubtitleOfALongProjectIsDrawn) {
    ScopedTempDir dir("orvane-player-subtitles");
    constexpr int kCount = 480;
    const std::string project = dir.file("subtitles.json");
    ASSERT_TRUE(Orvane::Test::writeFileText(project, subtitleProject(kCount)));
    const std::string movie = dir.file("subtitles.mp4");
    const CommandRun run = runPlayerWithin(600, {"export", project, "-o", movie}, dir);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err.find("refused"), std::string::npos) << run.err;
    std::vector<std::string> frames;
    ASSERT_TRUE(
        Orvane::Test::decodeRgbFrames(movie, dir.file("raw.rgb"), kSubtitleWidth, kSubtitleHeight, frames));
    ASSERT_EQ(frames.size(), static_cast<size_t>(kCount));
    // The middle of each line ("line N of the") covers a good part of the
    // frame in white; an empty frame is black.
    const int least = kSubtitleWidth * kSubtitleHeight / 20;
    int missing = 0;
    for (int i = 0; i < kCount; ++i) {
        const int bright = brightPixels(frames[static_cast<size_t>(i)]);
        if (bright < least) {
            ++missing;
            ADD_FAILURE() << "subtitle " << i << " not drawn: " << bright << " bright pixels";
            if (missing > 5) {
                break;
            }
        }
    }
}

// Every GIF kept all its frames decoded (a byte a pixel each) and its canvas
// for the whole job: 100 GIFs of 1000 x 1000 with 16 frames, all shown in
// one frame, took 2.4 GB. A GIF's decoded frames and canvas are now kept by
// the job's keeper: past its budget of 1 GiB the ones the frame is done with
// are let go, and decoded again from the first frame when next drawn.
TEST(PlayerKeptMemoryTest, ManyLargeGifsInOneFrameStayWithinTheKeeperBudget) {
    if (!kMeasuresMemory) {
        GTEST_SKIP() << "peak memory is not measured under a sanitizer";
    }
    ScopedTempDir dir("orvane-player-gifs");
    ScopedTempDir io("orvane-player-gifs-io");
    constexpr int kCount = 100;
    const std::string folder = gifGridTemplate(dir, kCount);
    const std::string picture = dir.file("frame.png");
    const PeakRun run = runForPeak({"render", folder, "--frame", "5", "-o", picture}, io, 300);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_LE(run.peakBytes, 2048 * kMiB) << run.peakBytes / kMiB << " MiB";
    // Every tile shows its GIF's frame 2 (0.2 to 0.3 s; frame 5 at 20 fps
    // is 0.25 s).
    expectTilesShow(picture, kCount, GifGrid(), 2);
}

// 12 GIFs of 800 x 600 with 80 frames each decoded to 460 MB when opened,
// all of it kept up to the keeper's budget of 1 GiB (250 frames each: 1.4 GB,
// past the budget, and each GIF let go was decoded again from its first
// frame at every frame). Frames are now decoded from the file when drawn: a
// GIF keeps its canvas and one frame.
TEST(PlayerKeptMemoryTest, LongGifsKeepTheirCanvasesOnly) {
    if (!kMeasuresMemory) {
        GTEST_SKIP() << "peak memory is not measured under a sanitizer";
    }
    ScopedTempDir dir("orvane-player-long-gifs");
    ScopedTempDir io("orvane-player-long-gifs-io");
    constexpr int kCount = 12;
    GifGrid grid;
    grid.width = 800;
    grid.height = 600;
    grid.frames = 80;
    grid.delayCs = 4;
    grid.fps = 25;
    grid.duration = 80;
    const std::string folder = gifGridTemplate(dir, kCount, grid);
    const std::string picture = dir.file("frame.png");
    const PeakRun run = runForPeak({"render", folder, "--frame", "60", "-o", picture}, io, 300);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_LE(run.peakBytes, 400 * kMiB) << run.peakBytes / kMiB << " MiB";
    // Output frame 60 at 25 fps is 2.4 s: GIF frame 60.
    expectTilesShow(picture, kCount, grid, 60);
}

namespace {

// A composition of 4096 x 4096 holds 20 layers, each a distinct colour offset
// by a stripe from the one below; the output shows it at an eighth, and every
// stripe is read back. Each kind alone, held per layer, would take 1.25 GiB
// more than the keeper's budget allows; all three together took 5 GB.

constexpr int kLayerSide = 4096;
constexpr int kOutputSide = 512;
constexpr long long kPeakLimit = 2000LL * 1000 * 1000;

std::vector<int> layerColour(int i) {
    return {(i * 37 + 20) % 256, (i * 91 + 60) % 256, (i * 13 + 100) % 256, 255};
}

// "#FFRRGGBB" of layer i's colour.
std::string solidName(int i) {
    const std::vector<int> c = layerColour(i);
    char text[10];
    std::snprintf(text, sizeof(text), "#FF%02X%02X%02X", c[0] & 0xFF, c[1] & 0xFF, c[2] & 0xFF);
    return text;
}

// `count` solids of kLayerSide square, layer i at x = i * stripe, each with
// an identity gamma and a mask over all of it.
std::string stripedTemplate(int count, int stripe) {
    const std::string side = std::to_string(kLayerSide);
    const std::string m = std::to_string(kLayerSide);
    std::string layers;
    std::string assets;
    for (int i = 0; i < count; ++i) {
        const std::string key = "s" + std::to_string(i);
        layers += std::string(i == 0 ? "" : ",") + R"({"type":1,"uuid":"l)" + std::to_string(i) +
                  R"(","source":")" + key + R"(","range":[0,0,1],"transform":{"a":[0,0],"p":[)" +
                  std::to_string(i * stripe) + ",0]}";
        layers += R"(,"effects":[{"name":"JW_Gamma","data":1.0}])";
        layers += R"(,"mask":[[{"lines":[[[0,0],[)" + m + R"(,0]],[[)" + m + R"(,0],[)" + m + "," + m +
                  R"(]],[[)" + m + "," + m + R"(],[0,)" + m + R"(]],[[0,)" + m + R"(],[0,0]]]}]])";
        layers += "}";
        assets += R"({"key":")" + key + R"(","type":4,"name":")" + solidName(i) + R"(","size":[)" + side +
                  "," + side + "]},";
    }
    const double scale = static_cast<double>(kOutputSide) / kLayerSide;
    return R"({"type":1,"version":"2.0.0","fps":25,"main":"main","comps":[{"name":"main","size":[)" +
           std::to_string(kOutputSide) + "," + std::to_string(kOutputSide) +
           R"(],"duration":1,"bg":"#FF000000","layers":[{"type":1,"uuid":"big","source":"bigc","range":[0,0,1],)" +
           R"("transform":{"a":[0,0],"p":[0,0],"s":[)" + std::to_string(scale) + "," + std::to_string(scale) +
           R"(]}}]},{"name":"big","size":[)" + side + "," + side + R"(],"duration":1,"layers":[)" + layers +
           R"(]}],"assets":[)" + assets + R"({"key":"bigc","type":3,"name":"big"}]})";
}

} // namespace

TEST(PlayerKeptMemoryTest, LargeLayersStayWithinTheJobsBudget) {
    if (!kMeasuresMemory) {
        GTEST_SKIP() << "memory is not measured under sanitizers";
    }
    constexpr int kLayers = 20;
    ScopedTempDir dir{"orvane-player-kept-memory"};
    ScopedTempDir io{"orvane-player-kept-memory-io"};
    const int stripe = kLayerSide / kLayers;
    const std::string folder = templateFolder(dir, "kept", stripedTemplate(kLayers, stripe));
    const std::string out = dir.file("kept.png");
    const PeakRun result = runForPeak({"render", folder, "--frame", "0", "-o", out}, io, 300);
    ASSERT_EQ(result.code, 0) << result.err.substr(0, 2000);
    EXPECT_LE(result.peakBytes, kPeakLimit) << "peak " << result.peakBytes / kMiB << " MiB";
    const Png png(out);
    ASSERT_NE(png.dib, nullptr);
    for (int i = 0; i < kLayers; ++i) {
        const int x = (i * stripe + stripe / 2) * kOutputSide / kLayerSide;
        const std::vector<int> shown = png.at(x, kOutputSide / 2);
        EXPECT_TRUE(near(shown, layerColour(i), 2))
            << "layer " << i << ": " << shown[0] << "," << shown[1] << "," << shown[2];
    }
}

namespace {

constexpr int kVideoTile = 96; // a 1920 x 1080 clip at a twentieth
constexpr int kVideoTileHeight = 54;
constexpr int kVideoColumns = 10;

// `count` distinct full-HD H.264 clips of 3 frames, clip i's frame k showing
// the index pattern of 4i + k, laid as tiles of a grid shown at once, by a
// template (the folder) and by a project document ("project.json" in it).
std::string videoGrid(const ScopedTempDir& dir, int count) {
    const std::string folder = dir.file("videos");
    ::mkdir(folder.c_str(), 0755);
    ::mkdir((folder + "/assets").c_str(), 0755);
    std::string layers;
    std::string assets;
    std::string tracks;
    std::string ids;
    const std::string scale = std::to_string(static_cast<double>(kVideoTile) / 1920);
    for (int i = 0; i < count; ++i) {
        const std::string name = "v" + std::to_string(i);
        Orvane::Test::TestVideoParams clip;
        clip.width = 1920;
        clip.height = 1080;
        clip.fps = 20;
        clip.frames = 3;
        clip.firstIndex = 4 * i;
        EXPECT_TRUE(Orvane::Test::writeTestVideo(folder + "/assets/" + name + ".mp4", clip));
        layers += std::string(i == 0 ? "" : ",") + R"({"type":1,"uuid":")" + name + R"(","source":")" + name +
                  R"(","range":[0,0,3],"transform":{"a":[0,0],"p":[)" +
                  std::to_string(i % kVideoColumns * kVideoTile) + "," +
                  std::to_string(i / kVideoColumns * kVideoTileHeight) + R"(],"s":[)" + scale + "," + scale +
                  "]}}";
        assets += std::string(i == 0 ? "" : ",") + R"({"key":")" + name + R"(","type":1,"name":")" + name +
                  R"(.mp4","size":[1920,1080]})";
        tracks += std::string(i == 0 ? "" : ",") + R"({"type":0,"base":{"id":")" + name +
                  R"(","t_sta":0.0,"t_off":0.0,"t_dur":0.15,"mat":[)" +
                  std::to_string(i % kVideoColumns * kVideoTile + kVideoTile / 2) + "," +
                  std::to_string(i / kVideoColumns * kVideoTileHeight + kVideoTileHeight / 2) + "," + scale +
                  "," + scale + R"(,0.0,1.0]},"media":{"pack":{"type":4,"w":1920,"h":1080,"path":"assets/)" +
                  name + R"(.mp4"}}})";
        ids += std::string(i == 0 ? "" : ",") + "\"" + name + "\"";
    }
    const int rows = (count + kVideoColumns - 1) / kVideoColumns;
    Orvane::Test::writeFileText(
        folder + "/config.json",
        R"({"type":1,"version":"2.0.0","fps":20,"main":"main","comps":[{"name":"main",)"
        R"("size":[)" +
            std::to_string(kVideoColumns * kVideoTile) + "," + std::to_string(rows * kVideoTileHeight) +
            R"(],"duration":3,"bg":"#FF000000","layers":[)" + layers + R"(]}],"assets":[)" + assets + "]}");
    Orvane::Test::writeFileText(folder + "/project.json",
                                R"({"options":{"width":)" + std::to_string(kVideoColumns * kVideoTile) +
                                    R"(,"height":)" + std::to_string(rows * kVideoTileHeight) +
                                    R"(,"fps":20},"composite":[],"base":{"dur_f":3,"tracks":[)" + tracks +
                                    R"(],"groups":[{"id":"g","tracks":[)" + ids + "]}]}}");
    return folder;
}

} // namespace

// Every decoder a frame shows stays open while it shows (single-threaded
// beside the others): the hundred decoders (a template's preloader and
// drawing thread may hold two a clip), and in a project each clip's
// full-size texture with its decoder, measured 2.0 GB from the template and
// 2.45 GB from the project.
constexpr long long kShownDecodersPeakLimit = 2600LL * 1000 * 1000;

// A hundred distinct full-HD clips shown in one frame kept a decoder each,
// with its reference pictures, besides their frames and textures: 4 GB from a
// template, 4.5 GB from a project. A clip's decoder is an item of the job's
// keeper too: past its budget the decoders the frame is done with are closed
// (after everything cheaper to make again), and opened again when the clip
// is next drawn.
TEST(PlayerKeptMemoryTest, ManyFullHdVideosInOneFrameStayWithinTheJobsBudget) {
    if (!kMeasuresMemory) {
        GTEST_SKIP() << "peak memory is not measured under a sanitizer";
    }
    ScopedTempDir dir("orvane-player-videos");
    ScopedTempDir io("orvane-player-videos-io");
    constexpr int kCount = 100;
    const std::string folder = videoGrid(dir, kCount);
    for (const std::string& input : {folder, folder + "/project.json"}) {
        SCOPED_TRACE(input);
        const std::string picture = dir.file("frame.png");
        const PeakRun run = runForPeak({"render", input, "--frame", "1", "-o", picture}, io, 300);
        ASSERT_EQ(run.code, 0) << run.err.substr(0, 2000);
        EXPECT_LE(run.peakBytes, kShownDecodersPeakLimit) << run.peakBytes / kMiB << " MiB";
        const Png png(picture);
        ASSERT_NE(png.dib, nullptr);
        for (int i = 0; i < kCount; ++i) {
            std::vector<uint8_t> tile(kVideoTile * kVideoTileHeight * 4);
            for (int y = 0; y < kVideoTileHeight; ++y) {
                for (int x = 0; x < kVideoTile; ++x) {
                    const std::vector<int> at =
                        png.at(i % kVideoColumns * kVideoTile + x, i / kVideoColumns * kVideoTileHeight + y);
                    for (int c = 0; c < 4; ++c) {
                        tile[(y * kVideoTile + x) * 4 + c] = static_cast<uint8_t>(at[c]);
                    }
                }
            }
            EXPECT_EQ(
                Orvane::Test::readIndexPattern(tile.data(), kVideoTile, kVideoTileHeight, kVideoTile * 4),
                4 * i + 1)
                << "tile " << i;
        }
    }
}
