// Pictures a template shows in every frame are decoded and uploaded once per
// job, not once per frame: two phone photos crossfading at 720p, seventeen
// full-HD photos at 1080p (together past what a budget of a few output
// frames would hold), and one file shown in seventeen slots, which shares
// one texture. Every slot shows its photo's colour in every frame.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "composition/sources/PictureTextureCache.h"
#include "composition/sources/SourceManager.h"
#include "composition/tree/RenderContext.h"
#include "media/ImageLoader.h"
#include "support/gl/GLTestFixture.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestImage.h"
#include "template/Config.h"
#include "template/RenderSettings.h"

using namespace Orvane::Core;
using Orvane::Test::Rgba8;

namespace {

// Renders generated templates of single-colour photos and checks both the pixels and how often
// pictures were decoded and uploaded. The template builder writes the PNG files and returns the
// JSON; the test saves that JSON, loads it, draws it four times and compares the counters with the
// number of distinct files. Builder and test both work out a slot's colour and tile from the slot
// index through the same two helpers, so a layout change on one side has to be made on the other.
struct ReuseCase {
    const char* name;
    int width;
    int height;
    int photoWidth;
    int photoHeight;
    int slots;
    // Every slot names the same file (as its own asset).
    bool oneFile;
    // Two full-frame slots, the upper one at half opacity.
    bool crossfade;
};

// The remainders keep each channel within a byte: red 40 to 239, green 30 to 239, blue 20 to 239.
// As 37 and 200 share no factor, red alone differs for the first 200 indices, so a slot showing
// another slot's photo is caught. Index 0 gives (40, 30, 20), index 1 gives (77, 121, 73).
Rgba8 photoColour(int i) {
    return Rgba8(40 + i * 37 % 200, 30 + i * 91 % 210, 20 + i * 53 % 220, 255);
}

// Side of the smallest square grid that holds the slots: 17 gives 5, since 4 x 4 is one short, and
// 8 cells stay empty. Zero or one slot gives 1.
int columnsFor(int slots) {
    int columns = 1;
    while (columns * columns < slots) {
        ++columns;
    }
    return columns;
}

// The template of a case; writes the photos into folder/assets.
std::string reuseTemplate(const ReuseCase& c, const std::string& folder) {
    ::mkdir((folder + "/assets").c_str(), 0755);
    const int files = c.oneFile ? 1 : c.slots;
    for (int i = 0; i < files; ++i) {
        const Rgba8 colour = photoColour(i);
        // EXPECT rather than ASSERT, because a fatal gtest assertion needs a function that returns
        // void.
        EXPECT_TRUE(Orvane::Test::writeTestImage(folder + "/assets/photo" + std::to_string(i) + ".png",
                                                 Orvane::Test::TestImageFormat::PNG32, c.photoWidth,
                                                 c.photoHeight, [colour](int, int) { return colour; }));
    }
    const int columns = c.crossfade ? 1 : columnsFor(c.slots);
    // The smaller ratio fits the whole photo into its tile. Seventeen full-HD photos on five
    // columns get 0.2, tiles of 384 x 216; a 4000 x 3000 photo at 720p gets min(0.32, 0.24) =
    // 0.24, so it covers 960 x 720 from the left edge.
    const double scale = std::min(static_cast<double>(c.width) / columns / c.photoWidth,
                                  static_cast<double>(c.height) / columns / c.photoHeight);
    const double tileWidth = static_cast<double>(c.width) / columns;
    const double tileHeight = static_cast<double>(c.height) / columns;
    std::string layers;
    std::string assets;
    for (int i = 0; i < c.slots; ++i) {
        const std::string key = "slot" + std::to_string(i);
        // Each slot has its own asset key even when the file is shared, so one upload for all
        // slots means sharing across assets.
        const int file = c.oneFile ? 0 : i;
        const double x = c.crossfade ? 0.0 : (i % columns) * tileWidth;
        const double y = c.crossfade ? 0.0 : (i / columns) * tileHeight;
        const std::string opacity = c.crossfade && i == 1 ? R"(,"t":0.5)" : "";
        // Layers later in the list lie above.
        layers += std::string(i == 0 ? "" : ",") + R"({"type":1,"uuid":")" + key + R"(","source":")" + key +
                  R"(","range":[0,0,4],"transform":{"a":[0,0],"p":[)" + std::to_string(x) + "," +
                  std::to_string(y) + R"(],"s":[)" + std::to_string(scale) + "," + std::to_string(scale) + "]" +
                  opacity + "}}";
        assets += std::string(i == 0 ? "" : ",") + R"({"key":")" + key + R"(","type":1,"name":"photo)" +
                  std::to_string(file) + R"(.png","size":[)" + std::to_string(c.photoWidth) + "," +
                  std::to_string(c.photoHeight) + "]}";
    }
    return R"({"type":1,"version":"2.0.0","fps":25,"main":"main","comps":[{"name":"main","size":[)" +
           std::to_string(c.width) + "," + std::to_string(c.height) +
           R"(],"duration":4,"bg":"#FF000000","layers":[)" + layers + R"(]}],"assets":[)" + assets + "]}";
}

class PictureReuseTest : public Orvane::Test::GLTestFixture, public ::testing::WithParamInterface<ReuseCase> {
protected:
    Orvane::Test::ScopedTempDir dir{"orvane-picture-reuse"};
};

TEST_P(PictureReuseTest, EachPictureIsDecodedAndUploadedOncePerJob) {
    const ReuseCase& c = GetParam();
    Orvane::Test::writeFileText(dir.file("config.json"), reuseTemplate(c, dir.path()));
    Config config(dir.path());
    config.getSettings()->enableSourceCache(true);
    // The counter is not tied to this player, so only the difference counts. It is read before the
    // player exists so that decodes made while loading are included.
    const unsigned long long decodesBefore = ImageLoader::pixelDecodeCount();
    RenderContext player(&config, context(), false, 0u, -1);
    ASSERT_TRUE(player.isTemplateLoaded());
    ASSERT_NE(player.sourceManager(), nullptr);
    const int files = c.oneFile ? 1 : c.slots;
    const int columns = c.crossfade ? 1 : columnsFor(c.slots);
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        player.draw(GLTexture());
        player.beginReadContent();
        const std::vector<Rgba8> rows = Orvane::Test::readFrameBuffer(0, 0, c.width, c.height);
        player.endReadContent();
        const Orvane::Test::Image image(c.width, c.height, rows);
        for (int i = 0; i < c.slots; ++i) {
            // Four pixels inside the tile's top-left corner, clear of its edges: slot 7 of 17 is
            // column 2, row 1, read at (772, 220). The crossfade is read at (640, 360), which its
            // 960 pixel wide photos still cover.
            const int x = c.crossfade ? c.width / 2 : (i % columns) * c.width / columns + 4;
            const int y = c.crossfade ? c.height / 2 : (i / columns) * c.height / columns + 4;
            const Rgba8 own = photoColour(c.oneFile ? 0 : i);
            Rgba8 expected = own;
            if (c.crossfade) {
                const Rgba8 lower = photoColour(0);
                const Rgba8 upper = photoColour(1);
                // Half of the upper photo over the opaque lower one is their mean, rounded up at a
                // half: (40, 30, 20) and (77, 121, 73) give (59, 76, 47).
                expected = Rgba8((lower.r + upper.r + 1) / 2, (lower.g + upper.g + 1) / 2, (lower.b + upper.b + 1) / 2,
                                 255);
            }
            EXPECT_TRUE(image.at(x, y).near(expected, 2)) << "slot " << i << ": " << image.at(x, y);
            // Both crossfading slots share the one sample point, so a second pass would repeat the
            // same check.
            if (c.crossfade) {
                break;
            }
        }
    }
    // Background work has to finish before the counters are read, or a late decode would go
    // unnoticed.
    player.sourceManager()->waitForIdle();
    EXPECT_EQ(player.pictureTextures()->uploadCount(), static_cast<uint64_t>(files));
    // Once, by the first frame, at the size it is drawn (no worker decodes
    // a still ahead).
    EXPECT_EQ(ImageLoader::pixelDecodeCount() - decodesBefore, static_cast<unsigned long long>(files));
    EXPECT_EQ(player.sourceManager()->stillDecodeCount(), 0);
}

// The last two values are oneFile and crossfade. The names become part of the gtest test names, so
// they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Templates, PictureReuseTest,
    ::testing::Values(ReuseCase{"TwoPhonePhotosCrossfadingAt720p", 1280, 720, 4000, 3000, 2, false, true},
                      ReuseCase{"SeventeenFullHdPhotosAt1080p", 1920, 1080, 1920, 1080, 17, false, false},
                      ReuseCase{"OneFileInSeventeenSlots", 1920, 1080, 1920, 1080, 17, true, false}),
    [](const ::testing::TestParamInfo<ReuseCase>& info) { return std::string(info.param.name); });

} // namespace
