// orvane-player's memory over a frame and a job that show many distinct
// pictures: one clip shown at many distinct times (each a full decoded
// frame), and many distinct pictures (each a texture of its full size). The
// frames held decoded stay within the preloader's budget and a picture keeps
// one texture and no decoded copy (docs/formats.md, Limits), frames past the
// budget being decoded again when drawn. Each run's peak resident size is measured at N
// and at several times N pictures: without the budgets the difference grows
// with every picture, with them it stays below the budgets however many
// pictures come. Every tile is read back: each shows its own picture.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/media/ScopedTempDir.h"
#include "support/media/TestImage.h"
#include "support/media/TestVideo.h"
#include "tools/PlayerTestSupport.h"

using Orvane::Test::Rgba8;
using Orvane::Test::ScopedTempDir;
using namespace Orvane::Test::Player;

namespace {

// The preloader's budget in the player, and a bound on what 96 more
// pictures of 1 MiB may add (a texture each, their decoded pixels let go).
constexpr long long kFrameCacheBytes = 300 * kMiB;
constexpr long long kPictureBytes = 64 * kMiB;

std::string tilePlace(int index, int columns, int tile) {
    return R"("p":[)" + std::to_string(index % columns * tile) + "," +
           std::to_string(index / columns * tile) + "]";
}

class PlayerPictureMemoryTest : public ::testing::Test {
protected:
    ScopedTempDir dir{"orvane-player-picture-memory"};
    ScopedTempDir io{"orvane-player-picture-memory-io"};
};

// The tiles of a grid of `count`, `tile` pixels each: layer i shows the
// composition "clipc" (one tile, the clip scaled down into it) frozen at
// frame i of the 25 fps clip.
std::string frozenTimesTemplate(int count, int tile, int clipSide, int clipFrames) {
    const int columns = gridColumns(count);
    std::string layers;
    for (int i = 0; i < count; ++i) {
        layers += std::string(i == 0 ? "" : ",") + R"({"type":1,"uuid":"l)" + std::to_string(i) +
                  R"(","source":"cc","range":[0,0,1],"remap":)" + std::to_string((i + 0.5) / 25.0) +
                  R"(,"transform":{"a":[0,0],)" + tilePlace(i, columns, tile) + "}}";
    }
    const std::string side = std::to_string(columns * tile);
    const std::string scale = std::to_string(static_cast<double>(tile) / clipSide);
    return R"({"type":1,"version":"2.0.0","fps":25,"main":"main","comps":[{"name":"main","size":[)" + side +
           "," + side + R"(],"duration":1,"bg":"#FF000000","layers":[)" + layers +
           R"(]},{"name":"clipc","size":[)" + std::to_string(tile) + "," + std::to_string(tile) +
           R"(],"duration":)" + std::to_string(clipFrames) +
           R"(,"layers":[{"type":1,"uuid":"v","source":"clip","range":[0,0,)" + std::to_string(clipFrames) +
           R"(],"transform":{"a":[0,0],"p":[0,0],"s":[)" + scale + "," + scale +
           R"(]}}]}],"assets":[{"key":"clip","type":1,"name":"clip.mp4","size":[)" +
           std::to_string(clipSide) + "," + std::to_string(clipSide) +
           R"(]},{"key":"cc","type":3,"name":"clipc"}]})";
}

// The frame index the tile at (x0, y0) of `tile` pixels shows (-1 unreadable).
int tileIndex(const Png& png, int x0, int y0, int tile) {
    std::vector<uint8_t> pixels(static_cast<size_t>(tile) * tile * 4);
    for (int y = 0; y < tile; ++y) {
        for (int x = 0; x < tile; ++x) {
            const std::vector<int> c = png.at(x0 + x, y0 + y);
            for (int k = 0; k < 4; ++k) {
                pixels[(static_cast<size_t>(y) * tile + x) * 4 + k] = static_cast<uint8_t>(c[k]);
            }
        }
    }
    return Orvane::Test::readIndexPattern(pixels.data(), tile, tile, tile * 4);
}

// The distinct colour of picture i.
Rgba8 pictureColour(int i) {
    return Rgba8(40 + i * 37 % 200, 30 + i * 91 % 210, 20 + i * 53 % 220, 255);
}

// Pictures p0..p<count-1>.png, `side` pixels square, each of its own colour,
// in a grid of `tile` pixels over two frames.
std::string picturesTemplate(const std::string& folder, int count, int side, int tile) {
    const int columns = gridColumns(count);
    std::string layers;
    std::string assets;
    for (int i = 0; i < count; ++i) {
        const std::string name = "p" + std::to_string(i);
        const Rgba8 colour = pictureColour(i);
        EXPECT_TRUE(Orvane::Test::writeTestImage(folder + "/assets/" + name + ".png",
                                                 Orvane::Test::TestImageFormat::PNG32, side, side,
                                                 [colour](int, int) { return colour; }));
        const std::string scale = std::to_string(static_cast<double>(tile) / side);
        layers += std::string(i == 0 ? "" : ",") + R"({"type":1,"uuid":")" + name + R"(","source":")" + name +
                  R"(","range":[0,0,2],"transform":{"a":[0,0],)" + tilePlace(i, columns, tile) + R"(,"s":[)" +
                  scale + "," + scale + "]}}";
        assets += std::string(i == 0 ? "" : ",") + R"({"key":")" + name + R"(","type":1,"name":")" + name +
                  R"(.png","size":[)" + std::to_string(side) + "," + std::to_string(side) + "]}";
    }
    const std::string size = std::to_string(columns * tile);
    return R"({"type":1,"version":"2.0.0","fps":25,"main":"main","comps":[{"name":"main","size":[)" + size +
           "," + size + R"(],"duration":2,"bg":"#FF000000","layers":[)" + layers + R"(]}],"assets":[)" +
           assets + "]}";
}

} // namespace

// One clip of 1024 x 1024 (4 MiB a decoded frame), shown frozen at 32 and at
// 160 distinct times in one frame. Each time's frame used to stay decoded for
// the frame: 640 MiB at 160 times. Past the preloader's budget a frame is
// decoded when drawn and not kept, so the larger run holds at most the
// budget more; every tile shows the clip's frame of its own time.
TEST_F(PlayerPictureMemoryTest, FootageAtManyTimesStaysWithinTheFrameCache) {
    constexpr int kClipSide = 1024;
    constexpr int kTile = 32;
    constexpr int kFew = 32;
    constexpr int kMany = 160;
    Orvane::Test::TestVideoParams clip;
    clip.width = kClipSide;
    clip.height = kClipSide;
    clip.fps = 25.0;
    clip.frames = kMany;
    clip.codec = "mpeg4";
    const std::string clipFile = dir.file("clip.mp4");
    ASSERT_TRUE(Orvane::Test::writeTestVideo(clipFile, clip));

    long long peaks[2] = {0, 0};
    const int counts[2] = {kFew, kMany};
    // Without the memory figures only the larger run has something to show.
    for (int run = kMeasuresMemory ? 0 : 1; run < 2; ++run) {
        const int count = counts[run];
        SCOPED_TRACE(std::to_string(count) + " times");
        const std::string folder = templateFolder(dir, "times" + std::to_string(count),
                                                  frozenTimesTemplate(count, kTile, kClipSide, kMany));
        ::mkdir((folder + "/assets").c_str(), 0755);
        ASSERT_EQ(::link(clipFile.c_str(), (folder + "/assets/clip.mp4").c_str()), 0);
        const std::string out = dir.file("times" + std::to_string(count) + ".png");
        const PeakRun result = runForPeak({"render", folder, "--frame", "0", "-o", out}, io);
        ASSERT_EQ(result.code, 0) << result.err.substr(0, 2000);
        peaks[run] = result.peakBytes;
        const Png png(out);
        ASSERT_NE(png.dib, nullptr);
        const int columns = gridColumns(count);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(tileIndex(png, i % columns * kTile, i / columns * kTile, kTile), i) << "tile " << i;
        }
    }
    if (kMeasuresMemory) {
        EXPECT_LT(peaks[1] - peaks[0], kFrameCacheBytes)
            << "peaks " << peaks[0] / kMiB << " and " << peaks[1] / kMiB << " MiB";
    }
}

// 32 and 128 distinct one-colour pictures of 512 x 512 (1 MiB each as a
// texture and as decoded pixels), all shown in both frames of a 2-frame
// render. Each used to keep its decoded pixels and its texture for the whole
// job: 256 MiB at 128 pictures. Now a picture's decoded pixels go once its
// texture holds them, and the textures (all within the job's keeper budget
// here) stay for the second frame, which decodes nothing again: the larger
// run holds at most 128 MiB more. Every tile of both frames shows its
// picture's colour.
TEST_F(PlayerPictureMemoryTest, DistinctPicturesStayWithinThePictureBudget) {
    constexpr int kSide = 512;
    constexpr int kTile = 8;
    long long peaks[2] = {0, 0};
    const int counts[2] = {32, 128};
    for (int run = kMeasuresMemory ? 0 : 1; run < 2; ++run) {
        const int count = counts[run];
        SCOPED_TRACE(std::to_string(count) + " pictures");
        const std::string folder = dir.file("pictures" + std::to_string(count));
        ::mkdir(folder.c_str(), 0755);
        ::mkdir((folder + "/assets").c_str(), 0755);
        Orvane::Test::writeFileText(folder + "/config.json", picturesTemplate(folder, count, kSide, kTile));
        const std::string out = dir.file("pictures" + std::to_string(count) + "-%d.png");
        const PeakRun result = runForPeak({"render", folder, "--frames", "0-1", "-o", out}, io);
        ASSERT_EQ(result.code, 0) << result.err.substr(0, 2000);
        peaks[run] = result.peakBytes;
        const int columns = gridColumns(count);
        for (int frame = 0; frame < 2; ++frame) {
            const Png png(
                dir.file("pictures" + std::to_string(count) + "-" + std::to_string(frame) + ".png"));
            ASSERT_NE(png.dib, nullptr);
            for (int i = 0; i < count; ++i) {
                const Rgba8 c = pictureColour(i);
                const std::vector<int> shown =
                    png.at(i % columns * kTile + kTile / 2, i / columns * kTile + kTile / 2);
                EXPECT_TRUE(near(shown, {c.r, c.g, c.b, 255}, 1))
                    << "frame " << frame << " picture " << i << ": " << shown[0] << "," << shown[1] << ","
                    << shown[2];
            }
        }
    }
    if (kMeasuresMemory) {
        EXPECT_LT(peaks[1] - peaks[0], 2 * kPictureBytes)
            << "peaks " << peaks[0] / kMiB << " and " << peaks[1] / kMiB << " MiB";
    }
}
