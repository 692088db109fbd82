// orvane-player's peak memory for one frame as the count of large
// compositions or effects grows: each run's peak resident size is read from
// the kernel's accounting of the finished child, and the peak of four times
// the items is held to the growth the frame's budget allows over the peak of
// one times them. The software rasteriser keeps every texture in the
// process's memory, so render targets show in the resident size.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "foundation/FrameKeeper.h"
#include "support/media/ScopedTempDir.h"
#include "tools/PlayerTestSupport.h"

using Orvane::Core::FrameKeeper;
using Orvane::Test::ScopedTempDir;
using namespace Orvane::Test::Player;

namespace {

std::string hex2(int value) {
    char text[3];
    std::snprintf(text, sizeof(text), "%02X", value & 0xFF);
    return text;
}

// The colour of composition `i`, distinct for the counts used here.
std::vector<int> tileColor(int i) {
    return {(i * 37 + 20) % 256, (i * 91 + 60) % 256, (i * 13 + 100) % 256, 255};
}

constexpr int kFrameSide = 1024;

// `count` compositions of kFrameSide x kFrameSide, each filled by a small
// solid of its own colour scaled up (its texture stays small), shown scaled
// down as a grid filling the main composition of the same size.
std::string precompGrid(int count) {
    const int side = gridColumns(count);
    const double tile = static_cast<double>(kFrameSide) / side;
    const double scale = 100.0 / side;
    const std::string size = "[" + std::to_string(kFrameSide) + "," + std::to_string(kFrameSide) + "]";
    std::string comps;
    std::string assets;
    std::string tiles;
    for (int i = 0; i < count; ++i) {
        const std::vector<int> c = tileColor(i);
        const std::string name = "c" + std::to_string(i);
        assets += std::string(i == 0 ? "" : ",") + R"({"key":"s)" + std::to_string(i) + R"(","type":4,"name":"#FF)" +
                  hex2(c[0]) + hex2(c[1]) + hex2(c[2]) + R"(","size":[16,16]},{"key":")" + name +
                  R"(","type":3,"name":")" + name + R"("})";
        comps += R"(,{"name":")" + name + R"(","size":)" + size + R"(,"duration":1,"fps":25,"layers":[)" +
                 R"({"type":1,"uuid":"l","source":"s)" + std::to_string(i) +
                 R"(","range":[0,0,1],"transform":{"a":[0,0],"p":[0,0],"s":[6400,6400]}}]})";
        tiles += std::string(i == 0 ? "" : ",") + R"({"type":1,"uuid":"t)" + std::to_string(i) + R"(","source":")" +
                 name + R"(","range":[0,0,1],"transform":{"a":[0,0],"p":[)" + std::to_string((i % side) * tile) +
                 "," + std::to_string((i / side) * tile) + R"(],"s":[)" + std::to_string(scale) + "," +
                 std::to_string(scale) + "]}}";
    }
    return R"({"type":1,"version":"2.0.0","fps":25,"main":"main","comps":[{"name":"main","size":)" + size +
           R"(,"duration":1,"fps":25,"bg":"#FF000000","layers":[)" + tiles + "]}" + comps + R"(],"assets":[)" +
           assets + "]}";
}

// `layers` solid layers of side x side side by side, filling the frame,
// each with `blurs` Gaussian blurs of amount 2.
std::string blurredLayers(int layers, int side, int blurs) {
    std::string effects;
    for (int i = 0; i < blurs; ++i) {
        effects += std::string(i == 0 ? "" : ",") + R"({"name":"JW_Gaussian_Blur","data":2})";
    }
    std::string list;
    for (int i = 0; i < layers; ++i) {
        list += std::string(i == 0 ? "" : ",") + R"({"type":1,"uuid":"l)" + std::to_string(i) +
                R"(","source":"solid","range":[0,0,1],"transform":{"a":[0,0],"p":[)" + std::to_string(i * side) +
                R"(,0]},"effects":[)" + effects + "]}";
    }
    return R"({"type":1,"version":"2.0.0","fps":25,"main":"main","comps":[{"name":"main","size":[)" +
           std::to_string(layers * side) + "," + std::to_string(side) +
           R"(],"duration":1,"fps":25,"bg":"#FF000000","layers":[)" + list +
           R"(]}],"assets":[{"key":"solid","type":4,"name":"#FF3080C0","size":[)" + std::to_string(side) + "," +
           std::to_string(side) + "]}]}";
}

class PlayerFrameMemoryTest : public ::testing::Test {
protected:
    // Renders frame 0 of the template `json` (folder `name`) to `name`.png,
    // which `png` then reads: the run's peak in bytes, 0 when it failed.
    long long renderedPeak(const std::string& name, const std::string& json, std::unique_ptr<Png>& png) {
        const std::string folder = templateFolder(dir, name, json);
        const std::string out = dir.file(name + ".png");
        const PeakRun measured = runForPeak({"render", folder, "--frame", "0", "-o", out}, io, 60);
        EXPECT_EQ(measured.code, 0) << measured.err;
        png = std::make_unique<Png>(out);
        EXPECT_NE(png->dib, nullptr);
        return measured.code == 0 && png->dib != nullptr ? measured.peakBytes : 0;
    }

    ScopedTempDir dir{"orvane-player-frame-memory"};
    ScopedTempDir io{"orvane-player-frame-memory-io"};
};

} // namespace

// A composition keeps its picture (two colour textures and a depth buffer,
// 12 MiB at 1024 x 1024) so that every layer showing it takes it without a
// second draw; the job's keeper holds them with everything else it keeps
// between frames to its one budget (1 GiB). 160 such compositions would hold
// 1.9 GiB; from 10 of them (120 MiB) the peak may grow by the budget and a
// margin at most (the pool of free picture textures and depth buffers, the
// picture drawn just past the budget before others go, allocator slack), and
// every tile shows its composition's colour: a picture let go is drawn again.
TEST_F(PlayerFrameMemoryTest, ManyLargePrecompositionsHoldABudgetOfPictures) {
    constexpr long long kMargin = 128 * kMiB;
    long long peaks[2] = {0, 0};
    const int counts[2] = {10, 160};
    for (int run = 0; run < 2; ++run) {
        const int count = counts[run];
        SCOPED_TRACE(std::to_string(count) + " compositions");
        std::unique_ptr<Png> png;
        peaks[run] = renderedPeak("grid" + std::to_string(count), precompGrid(count), png);
        ASSERT_GT(peaks[run], 0);
        const int side = gridColumns(count);
        const int tile = kFrameSide / side;
        for (int i = 0; i < count; ++i) {
            const int x = (i % side) * kFrameSide / side + tile / 2;
            const int y = (i / side) * kFrameSide / side + tile / 2;
            EXPECT_TRUE(near(png->at(x, y), tileColor(i), 0)) << "tile " << i;
        }
    }
    EXPECT_TRUE(!kMeasuresMemory || peaks[1] - peaks[0] < FrameKeeper::kDefaultBudgetBytes + kMargin)
        << "peak " << peaks[0] / kMiB << " MiB for 10 compositions, " << peaks[1] / kMiB << " MiB for 160";
}

// A layer's effects draw one after another, each reading the output of the
// one before: the chain takes its targets from a pool, and an output read
// goes back there, so a chain of any length holds a few targets of the
// layer's size (the last output, the one being drawn, a blur's
// intermediate one and up to four free ones). Four times the blurs, on one
// layer or on each of several, may grow the peak by eight targets at most;
// a blur keeps the middle of a large solid its colour however many there are.
TEST_F(PlayerFrameMemoryTest, LongEffectChainsShareAFewTargets) {
    const struct {
        int layers;
        int side;
        int blurs;
    } cases[] = {{1, 512, 8}, {4, 256, 6}};
    for (const auto& c : cases) {
        const long long target = static_cast<long long>(c.side) * c.side * 4;
        long long peaks[2] = {0, 0};
        for (int run = 0; run < 2; ++run) {
            const int blurs = c.blurs * (run == 0 ? 1 : 4);
            SCOPED_TRACE(std::to_string(c.layers) + " layers of " + std::to_string(blurs) + " blurs");
            std::unique_ptr<Png> png;
            peaks[run] = renderedPeak(std::to_string(c.layers) + "x" + std::to_string(blurs),
                                      blurredLayers(c.layers, c.side, blurs), png);
            ASSERT_GT(peaks[run], 0);
            for (int i = 0; i < c.layers; ++i) {
                EXPECT_TRUE(near(png->at(i * c.side + c.side / 2, c.side / 2), {0x30, 0x80, 0xC0, 255}, 1))
                    << "layer " << i;
            }
        }
        EXPECT_TRUE(!kMeasuresMemory || peaks[1] - peaks[0] < 8 * target + 8 * kMiB)
            << c.layers << " layers: peak " << peaks[0] / kMiB << " MiB for " << c.blurs << " blurs, "
            << peaks[1] / kMiB << " MiB for " << 4 * c.blurs;
    }
}
