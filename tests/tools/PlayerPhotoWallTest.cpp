// Phone photos (4000 x 3000 JPEGs, 48 MB each decoded whole) drawn small
// keep a picture near the size they are drawn at, not at the size of their
// file. Whole, 22 or more passed the job's keeper budget (1 GiB), so every
// later frame decoded each photo again; now each is decoded once per job (the player's check before the job
// is that decode, kept for the draw) and 40 of them stay far below 1 GB. A photo zoomed later than its first
// frame is made again at the larger size and draws as it does from its whole decode.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "support/media/ScopedTempDir.h"
#include "support/media/TestImage.h"
#include "tools/PlayerTestSupport.h"

using Orvane::Test::Rgba8;
using Orvane::Test::ScopedTempDir;
using namespace Orvane::Test::Player;

namespace {

// A photo with detail at every scale: fine stripes over gradients.
Rgba8 photoPixel(int x, int y, int width, int height) {
    const int stripe = ((x / 3) + (y / 5)) % 2 == 0 ? 60 : 0;
    return Rgba8(static_cast<uint8_t>(40 + x * 150 / width + stripe),
                 static_cast<uint8_t>(40 + y * 150 / height + (x / 7 % 2) * 50),
                 static_cast<uint8_t>(90 + ((x ^ y) & 31) * 4), 255);
}

std::string writePhoto(const std::string& path, int width, int height) {
    EXPECT_TRUE(Orvane::Test::writeTestImage(
        path, Orvane::Test::TestImageFormat::JPEG, width, height,
        [width, height](int x, int y) { return photoPixel(x, y, width, height); }));
    return path;
}

// A wall of `count` photos in a grid filling w x h, two frames.
std::string wallTemplate(int count, int photoWidth, int photoHeight, int w, int h) {
    const int columns = gridColumns(count);
    const double scale = std::min(static_cast<double>(w) / columns / photoWidth,
                                  static_cast<double>(h) / columns / photoHeight);
    std::string layers;
    std::string assets;
    for (int i = 0; i < count; ++i) {
        const std::string key = "p" + std::to_string(i);
        layers += std::string(i == 0 ? "" : ",") + R"({"type":1,"uuid":")" + key + R"(","source":")" + key +
                  R"(","range":[0,0,2],"transform":{"a":[0,0],"p":[)" +
                  std::to_string(i % columns * w / columns) + "," +
                  std::to_string(i / columns * h / columns) + R"(],"s":[)" + std::to_string(scale) + "," +
                  std::to_string(scale) + "]}}";
        assets += std::string(i == 0 ? "" : ",") + R"({"key":")" + key + R"(","type":1,"name":")" + key +
                  R"(.jpg","size":[)" + std::to_string(photoWidth) + "," + std::to_string(photoHeight) + "]}";
    }
    return R"({"type":1,"version":"2.0.0","fps":25,"main":"main","comps":[{"name":"main","size":[)" +
           std::to_string(w) + "," + std::to_string(h) + R"(],"duration":2,"bg":"#FF000000","layers":[)" +
           layers + R"(]}],"assets":[)" + assets + "]}";
}

// The environment of a player run whose JPEG decodes are counted into a file.
class CountedDecodes {
public:
    explicit CountedDecodes(const std::string& file) : mFile(file) {
        ::unlink(mFile.c_str());
        const char* asan = std::getenv("ASAN_OPTIONS");
        mAsan = asan != nullptr ? asan : "";
        ::setenv("LD_PRELOAD", ORVANE_JPEG_DECODE_COUNT_PATH, 1);
        ::setenv("ORVANE_TEST_JPEG_DECODES", mFile.c_str(), 1);
        // The preloaded library comes before a sanitizer's runtime.
        ::setenv("ASAN_OPTIONS", (mAsan + ":verify_asan_link_order=0").c_str(), 1);
    }
    ~CountedDecodes() {
        ::unsetenv("LD_PRELOAD");
        ::unsetenv("ORVANE_TEST_JPEG_DECODES");
        ::setenv("ASAN_OPTIONS", mAsan.c_str(), 1);
    }
    CountedDecodes(const CountedDecodes&) = delete;
    CountedDecodes& operator=(const CountedDecodes&) = delete;
    int count() const { return std::atoi(Orvane::Test::readFileBytes(mFile).c_str()); }

private:
    std::string mFile;
    std::string mAsan;
};

class PlayerPhotoWallTest : public ::testing::Test {
protected:
    ScopedTempDir dir{"orvane-player-photo-wall"};
    ScopedTempDir io{"orvane-player-photo-wall-io"};
};

} // namespace

// A wall of 40 phone photos (1.9 GB decoded whole) drawn over two frames of
// 640 x 360 (tiles of about 90 x 68): every photo is decoded once in the
// job, every tile shows its photo in both frames, and the job takes less
// than 1 GB at the peak. The photos are links to one file, each its own
// picture by its name.
TEST_F(PlayerPhotoWallTest, EachPhotoIsDecodedOncePerJobAndKeptSmall) {
    constexpr int kCount = 40;
    constexpr int kPhotoW = 4000;
    constexpr int kPhotoH = 3000;
    constexpr int kW = 640;
    constexpr int kH = 360;
    const std::string photo = writePhoto(dir.file("photo.jpg"), kPhotoW, kPhotoH);
    const std::string folder = templateFolder(dir, "wall", wallTemplate(kCount, kPhotoW, kPhotoH, kW, kH));
    ::mkdir((folder + "/assets").c_str(), 0755);
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(::link(photo.c_str(), (folder + "/assets/p" + std::to_string(i) + ".jpg").c_str()), 0);
    }
    PeakRun result;
    int decodes = 0;
    {
        const CountedDecodes counted(io.file("decodes"));
        result = runForPeak({"render", folder, "--frames", "0-1", "-o", dir.file("wall-%d.png")}, io);
        decodes = counted.count();
    }
    ASSERT_EQ(result.code, 0) << result.err.substr(0, 2000);
    EXPECT_EQ(decodes, kCount);
    if (kMeasuresMemory) {
        EXPECT_LT(result.peakBytes, 1000 * kMiB) << result.peakBytes / kMiB << " MiB";
    }
    const int columns = gridColumns(kCount);
    for (int frame = 0; frame < 2; ++frame) {
        const Png png(dir.file("wall-" + std::to_string(frame) + ".png"));
        ASSERT_NE(png.dib, nullptr);
        for (int i = 0; i < kCount; ++i) {
            // A third into the photo: its gradients, under the stripes.
            const std::vector<int> shown = png.at(i % columns * kW / columns + kW / columns / 3,
                                                  i / columns * kH / columns + kH / columns / 3);
            EXPECT_GT(shown[0] + shown[1] + shown[2], 200) << "frame " << frame << " photo " << i;
        }
    }
}

// A 400 x 300 photo drawn at a quarter (100 x 75) in frame 0 and zoomed 3x
// (300 x 225) in frame 1: the zoomed frame matches a job that draws it at
// 3x from the start, from its whole decode, within 2 of 255 a channel at
// every pixel (kept at the quarter and magnified, the stripes would blur by
// far more).
TEST_F(PlayerPhotoWallTest, AZoomDrawsFromEnoughPixels) {
    constexpr int kPhotoW = 400;
    constexpr int kPhotoH = 300;
    constexpr int kW = 320;
    constexpr int kH = 240;
    const auto photoTemplate = [&](const std::string& transform, int frames) {
        return R"({"type":1,"version":"2.0.0","fps":25,"main":"main","comps":[{"name":"main","size":[)" +
               std::to_string(kW) + "," + std::to_string(kH) + R"(],"duration":)" + std::to_string(frames) +
               R"(,"bg":"#FF000000","layers":[{"type":1,"uuid":"l","source":"p","range":[0,0,)" +
               std::to_string(frames) + R"(],"transform":)" + transform +
               R"(}]}],"assets":[{"key":"p","type":1,"name":"p.jpg","size":[400,300]}]})";
    };
    const std::string place = R"("a":[200,150],"p":[160,120])";
    const std::string zoom = templateFolder(dir, "zoom", photoTemplate(R"("zoom.json")", 2));
    ::mkdir((zoom + "/assets").c_str(), 0755);
    ::mkdir((zoom + "/datas").c_str(), 0755);
    writePhoto(zoom + "/assets/p.jpg", kPhotoW, kPhotoH);
    Orvane::Test::writeFileText(zoom + "/datas/zoom.json",
                                "[{" + place + R"(,"s":[0.25,0.25]},{)" + place + R"(,"s":[0.75,0.75]}])");
    const std::string whole =
        templateFolder(dir, "whole", photoTemplate("{" + place + R"(,"s":[0.75,0.75]})", 1));
    ::mkdir((whole + "/assets").c_str(), 0755);
    ASSERT_EQ(::link((zoom + "/assets/p.jpg").c_str(), (whole + "/assets/p.jpg").c_str()), 0);

    const CommandRun zoomed =
        runPlayerWithin(60, {"render", zoom, "--frames", "0-1", "-o", dir.file("zoom-%d.png")}, io);
    ASSERT_EQ(zoomed.code, 0) << zoomed.err;
    const CommandRun reference =
        runPlayerWithin(60, {"render", whole, "--frame", "0", "-o", dir.file("whole.png")}, io);
    ASSERT_EQ(reference.code, 0) << reference.err;
    const Png small(dir.file("zoom-0.png"));
    const Png large(dir.file("zoom-1.png"));
    const Png expected(dir.file("whole.png"));
    ASSERT_NE(small.dib, nullptr);
    ASSERT_NE(large.dib, nullptr);
    ASSERT_NE(expected.dib, nullptr);
    // Frame 0 shows the photo small in the middle, black around it.
    EXPECT_TRUE(near(small.at(10, 10), {0, 0, 0, 255}, 0));
    EXPECT_FALSE(near(small.at(kW / 2, kH / 2), {0, 0, 0, 255}, 20));
    int worst = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const std::vector<int> a = large.at(x, y);
            const std::vector<int> b = expected.at(x, y);
            for (int c = 0; c < 3; ++c) {
                worst = std::max(worst, std::abs(a[c] - b[c]));
            }
        }
    }
    EXPECT_LE(worst, 2);
}
