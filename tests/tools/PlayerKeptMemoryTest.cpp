// orvane-player's peak memory for a frame of many large layers, each of which
// used to keep three things of its full size for the whole job: its solid's
// texture, the output of its one effect and its mask picture (with its
// stencil). Each is now an item of the job's one keeper, held between frames
// to its budget (1 GiB) and made again when drawn. A composition of
// 4096 x 4096 holds 20 such layers, each a distinct colour offset by a
// stripe from the one below; the output shows it at an eighth, and every
// stripe is read back. Each kind alone, held per layer, would take 1.25 GiB
// more than the keeper's budget allows; all three together took 5 GB.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/media/ScopedTempDir.h"
#include "tools/PlayerTestSupport.h"

using Orvane::Test::ScopedTempDir;
using namespace Orvane::Test::Player;

namespace {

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
        assets += R"({"key":")" + key + R"(","type":4,"name":")" + solidName(i) + R"(","size":[)" + side + "," + side + "]},";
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
