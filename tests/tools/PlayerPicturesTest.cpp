// Pictures and effect values as orvane-player takes them: the up-front
// check of a template's pictures gives the image loader's own verdict (what
// passes it draws), a 16-bit greyscale PNG draws, a VP9 WebM keeps its
// alpha, and an effect whose keyed values are past their bound is refused in
// one line before any is built.

#include <gtest/gtest.h>

#include <FreeImage.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/media/ScopedTempDir.h"
#include "support/media/TestPng.h"
#include "tools/PlayerTestSupport.h"

using Orvane::Test::ScopedTempDir;
using namespace Orvane::Test::Player;

namespace {

class PlayerPicturesTest : public ::testing::Test {
protected:
    CommandRun player(const std::vector<std::string>& args) {
        return runCommand(ORVANE_PLAYER_PATH, args, io);
    }

    // 32 x 16 on opaque blue, the picture asset "photo.png" (a replaceable
    // slot) drawn over the left 16 x 16.
    std::string pictureTemplate(const std::string& name, const std::string& effects = "") {
        return templateFolder(dir, name, R"({"type":1,"fps":10,"main":"main",
            "comps":[{"name":"main","size":[32,16],"duration":2,"bg":"#FF0000FF",
                      "layers":[{"type":1,"uuid":"p","source":"pic","range":[0,2])" +
                                             effects + R"(}]}],
            "assets":[{"key":"pic","type":1,"name":"photo.png","size":[16,16],"ui":{}}]})");
    }

    ScopedTempDir dir{"orvane-player-pictures"};
    ScopedTempDir io{"orvane-player-pictures-io"};
};

} // namespace

// Files the image loader or the video decoder refuses, though their headers
// read: a PNG declaring more pixels than the loader decodes and a Y4M whose
// header declares frames larger than those it holds. As a template's asset
// `info` lists them and `render` refuses them; as `--media` too.
TEST_F(PlayerPicturesTest, PicturesTheLoaderRefusesFailTheJob) {
    const std::string bigPng = Orvane::Test::pngSignature() +
                               Orvane::Test::pngHeaderChunk(20000, 20000, 8, 2, false) +
                               Orvane::Test::pngChunk("IDAT", Orvane::Test::storedZlib(std::string(49, '\0'))) +
                               Orvane::Test::pngChunk("IEND", "");
    const std::string y4m = dir.file("frames.y4m");
    const std::string make = "ffmpeg -v error -y -f lavfi -i color=c=red:s=16x16 -frames:v 2 -pix_fmt yuv420p " +
                             quoted(y4m);
    ASSERT_EQ(std::system(make.c_str()), 0);
    std::string falseY4m = Orvane::Test::readFileBytes(y4m);
    const size_t headerEnd = falseY4m.find('\n');
    ASSERT_NE(headerEnd, std::string::npos);
    falseY4m.replace(0, headerEnd, "YUV4MPEG2 W32 H32 F25:1 Ip A1:1 C420jpeg");

    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {{"declared-size.png", bigPng}, {"false-header.y4m", falseY4m}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = pictureTemplate(std::string("asset-") + c.name);
        std::filesystem::create_directories(folder + "/assets");
        const std::string asset = folder + "/assets/photo.png";
        ASSERT_TRUE(Orvane::Test::writeFileBytes(asset, c.bytes.data(), c.bytes.size()));
        const CommandRun info = player({"info", folder});
        EXPECT_NE(info.out.find(R"("valid": false)"), std::string::npos) << info.out;
        EXPECT_NE(info.out.find(asset), std::string::npos) << info.out;
        const std::string frame = dir.file(std::string(c.name) + "-asset.png");
        CommandRun run = player({"render", folder, "--frame", "0", "-o", frame});
        EXPECT_EQ(run.code, 1) << run.err;
        EXPECT_NE(run.err.find(asset), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(frame));

        const std::string media = dir.file(c.name);
        ASSERT_TRUE(Orvane::Test::writeFileBytes(media, c.bytes.data(), c.bytes.size()));
        const std::string slot = pictureTemplate(std::string("slot-") + c.name);
        run = player({"render", slot, "--media", media, "--frame", "0", "-o", frame});
        EXPECT_EQ(run.code, 1) << run.err;
        EXPECT_NE(run.err.find("cannot use --media " + media), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(frame));
    }
}

// A 16-bit greyscale PNG draws its grey, as an asset and through --media.
TEST_F(PlayerPicturesTest, SixteenBitGreyPngDraws) {
    const std::string grey = dir.file("grey16.png");
    const std::string make = "ffmpeg -v error -y -f lavfi -i color=c=0x808080:s=16x16 -frames:v 1 -pix_fmt gray16be " +
                             quoted(grey);
    ASSERT_EQ(std::system(make.c_str()), 0);
    const std::string folder = pictureTemplate("grey");
    const std::string frame = dir.file("grey-frame.png");
    const CommandRun run = player({"render", folder, "--media", grey, "--frame", "0", "-o", frame});
    ASSERT_EQ(run.code, 0) << run.err;
    const Png png(frame);
    ASSERT_EQ(png.width, 32);
    // The picture's grey on the left, the blue background on the right.
    EXPECT_TRUE(near(png.at(4, 8), {128, 128, 128, 255}, 2)) << png.at(4, 8)[0];
    EXPECT_TRUE(near(png.at(28, 8), {0, 0, 255, 255}, 2));
}

// A VP9 WebM with an alpha channel draws translucent: red at half opacity
// over the blue background.
TEST_F(PlayerPicturesTest, Vp9AlphaBlendsOverWhatIsUnder) {
    const std::string clip = dir.file("alpha.webm");
    const std::string make = "ffmpeg -v error -y -f lavfi -i 'color=c=red@0.5:s=16x16:r=10,format=yuva420p' "
                             "-frames:v 3 -c:v libvpx-vp9 -pix_fmt yuva420p -b:v 0 -crf 10 " +
                             quoted(clip);
    ASSERT_EQ(std::system(make.c_str()), 0);
    const std::string frame = dir.file("alpha-frame.png");
    const CommandRun run = player({"render", pictureTemplate("alpha"), "--media", clip, "--frame", "0", "-o", frame});
    ASSERT_EQ(run.code, 0) << run.err;
    const Png png(frame);
    ASSERT_EQ(png.width, 32);
    EXPECT_TRUE(near(png.at(8, 8), {128, 0, 127, 255}, 6)) << png.at(8, 8)[0] << " " << png.at(8, 8)[2];
    EXPECT_TRUE(near(png.at(28, 8), {0, 0, 255, 255}, 2));
}

// An effect's keyed values past their bound (1048576 together) are refused
// with one line before any is built; the picture still draws. Before the
// bound each value cost half a kilobyte, a few megabytes of document a
// gigabyte.
TEST_F(PlayerPicturesTest, KeyedEffectValuesPastTheirBoundAreRefused) {
    std::string values;
    values.reserve(2 * 1048577);
    for (int i = 0; i < 1048577; ++i) {
        values += i == 0 ? "0" : ",0";
    }
    const std::string folder = pictureTemplate(
        "keyed", R"(,"effects":[{"name":"JW_Lego","data":[{"name":"A","start_frame":0,"type":5,"param_index":1,
        "frames":2,"value":[)" + values + "]}]}]");
    std::filesystem::create_directories(folder + "/assets");
    const std::string picture = dir.file("red.png");
    const std::string make = "ffmpeg -v error -y -f lavfi -i color=c=red:s=16x16 -frames:v 1 " + quoted(picture);
    ASSERT_EQ(std::system(make.c_str()), 0);
    std::filesystem::copy_file(picture, folder + "/assets/photo.png");
    const std::string frame = dir.file("keyed-frame.png");
    const CommandRun run = player({"render", folder, "--frame", "0", "-o", frame});
    EXPECT_EQ(run.code, 0) << run.err.substr(0, 2000);
    const std::string line = "the parameters of effect JW_Lego on layer p hold 1048577 keyed values, past the limit "
                             "of 1048576; the effect is left without parameters";
    size_t count = 0;
    for (size_t at = run.err.find(line); at != std::string::npos; at = run.err.find(line, at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 1u) << run.err.substr(0, 2000);
    EXPECT_TRUE(std::filesystem::exists(frame));
}

// A motion blur grows its layer by its length on every side: past the
// largest texture (16384) the layer would not be drawn at all. The length is
// held so that the grown area fits, and the layer draws, smeared along its
// row. A wide layer shows it at little cost.
TEST_F(PlayerPicturesTest, AMotionBlurPastTheLargestTextureIsHeldAndDraws) {
    const std::string folder = templateFolder(dir, "blur", R"({"type":1,"fps":10,"main":"main",
        "comps":[{"name":"main","size":[64,48],"duration":2,"bg":"#FFFFFFFF",
                  "layers":[{"type":1,"uuid":"wide","source":"red","range":[0,2],
                             "transform":{"a":[0,0],"p":[0,16]},
                             "effects":[{"name":"ADBE Motion Blur","data":[90,100]}]}]}],
        "assets":[{"key":"red","type":4,"name":"#FFFF0000","size":[16370,16]}]})");
    const std::string frame = dir.file("blur.png");
    const CommandRun run = player({"render", folder, "--frame", "0", "-o", frame, "--loglevel", "warning"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find("(ADBE Motion Blur) length 100 held to 7: the layer grown by it fits the largest "
                           "texture (16384)"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("not drawn"), std::string::npos) << run.err;
    const Png png(frame);
    ASSERT_NE(png.dib, nullptr);
    // Inside the row every sample of the smear is red; above it, white.
    EXPECT_TRUE(near(png.at(32, 24), {255, 0, 0, 255}, 2)) << png.at(32, 24)[1];
    EXPECT_TRUE(near(png.at(32, 8), {255, 255, 255, 255}, 2)) << png.at(32, 8)[1];
}
