// A still picture keeps a texture of the size it is drawn at on the output,
// or rather of the smallest mip level not smaller than it (each side
// ceil(side / 2^k)), whatever moves it there: its own scale, a parent's, a
// precomposition drawn smaller; a frame that draws it larger makes it again
// at the larger level. An 800 x 600 photo drawn at 80 x 60 keeps 100 x 75.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>

#include "composition/sources/PictureTextureCache.h"
#include "composition/tree/RenderContext.h"
#include "support/gl/GLTestFixture.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestImage.h"
#include "template/Config.h"

using namespace Orvane::Core;
using Orvane::Test::Rgba8;

namespace {

constexpr int64_t kLevel3Bytes = 100 * 75 * 4;
constexpr int64_t kLevel1Bytes = 400 * 300 * 4;

struct LevelCase {
    const char* name;
    // The main composition's layers; "inner" (800 x 600, the photo at 1:1)
    // is there for those that show it.
    std::string layers;
    // A "datas/zoom.json" of the photo layer, when not empty.
    std::string zoom;
    // The pictures' bytes after frame 0 and after frame 1.
    int64_t afterFirst;
    int64_t afterSecond;
};

std::string photoLayer(const std::string& transform, const std::string& extra = "") {
    return R"({"type":1,"uuid":"photo","source":"photo","range":[0,0,2],"transform":)" + transform + extra +
           "}";
}

class PictureLevelTest : public Orvane::Test::GLTestFixture, public ::testing::WithParamInterface<LevelCase> {
protected:
    Orvane::Test::ScopedTempDir dir{"orvane-picture-level"};
};

TEST_P(PictureLevelTest, KeepsTheLevelItIsDrawnAt) {
    const LevelCase& c = GetParam();
    ::mkdir(dir.file("assets").c_str(), 0755);
    ::mkdir(dir.file("datas").c_str(), 0755);
    ASSERT_TRUE(Orvane::Test::writeTestImage(
        dir.file("assets/photo.jpg"), Orvane::Test::TestImageFormat::JPEG, 800, 600, [](int x, int y) {
            return Rgba8(static_cast<uint8_t>(x % 251), static_cast<uint8_t>(y % 241),
                         static_cast<uint8_t>((x ^ y) & 255), 255);
        }));
    if (!c.zoom.empty()) {
        Orvane::Test::writeFileText(dir.file("datas/zoom.json"), c.zoom);
    }
    Orvane::Test::writeFileText(
        dir.file("config.json"),
        R"({"type":1,"version":"2.0.0","fps":25,"main":"main","comps":[{"name":"main","size":[640,360],"duration":2,)"
        R"("bg":"#FF000000","layers":[)" +
            c.layers + R"(]},{"name":"inner","size":[800,600],"duration":2,"layers":[)" +
            photoLayer(R"({"a":[0,0],"p":[0,0]})") +
            R"(]}],"assets":[{"key":"photo","type":1,"name":"photo.jpg","size":[800,600]},)"
            R"({"key":"inner","type":3,"name":"inner"}]})");
    Config config(dir.path());
    RenderContext player(&config, context(), false, 0u, -1);
    ASSERT_TRUE(player.isTemplateLoaded());
    player.draw(GLTexture());
    EXPECT_EQ(player.pictureTextures()->heldBytes(), c.afterFirst);
    player.stepForward();
    player.draw(GLTexture());
    EXPECT_EQ(player.pictureTextures()->heldBytes(), c.afterSecond);
}

const std::string kTenth = R"({"a":[0,0],"p":[10,10],"s":[0.1,0.1]})";

INSTANTIATE_TEST_SUITE_P(
    Layers, PictureLevelTest,
    ::testing::Values(
        LevelCase{"OwnScale", photoLayer(kTenth), "", kLevel3Bytes, kLevel3Bytes},
        LevelCase{
            "ParentsScale",
            R"({"type":1024,"uuid":"parent","range":[0,0,2],"transform":{"a":[0,0],"p":[0,0],"s":[0.2,0.2]}},)" +
                photoLayer(R"({"a":[0,0],"p":[10,10],"s":[0.5,0.5]})", R"(,"parent":"parent")"),
            "", kLevel3Bytes, kLevel3Bytes},
        LevelCase{"PrecompositionDrawnSmaller",
                  R"({"type":1,"uuid":"pre","source":"inner","range":[0,0,2],"transform":)" + kTenth + "}",
                  "", kLevel3Bytes, kLevel3Bytes},
        // Frame 1 draws it at 3 times: 240 x 180 needs level 1 (400 x 300);
        // the level-3 picture no frame draws stays with the keeper.
        LevelCase{"ZoomedLater", photoLayer(R"("zoom.json")"),
                  R"([{"a":[0,0],"p":[10,10],"s":[0.1,0.1]},{"a":[0,0],"p":[10,10],"s":[0.3,0.3]}])",
                  kLevel3Bytes, kLevel3Bytes + kLevel1Bytes}),
    [](const ::testing::TestParamInfo<LevelCase>& info) { return std::string(info.param.name); });

} // namespace
