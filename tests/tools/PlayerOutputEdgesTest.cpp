// Outputs at the edges of what a file system and the encoder take: a name
// near the longest a folder holds, and pictures so small that the export's
// bit rate rule (width x height x fps / 4) gives less than the encoder's
// 1 kbit/s. Each is written, with nothing left beside it or in TMPDIR.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "support/media/ScopedTempDir.h"
#include "support/media/TestImage.h"
#include "support/media/TestVideo.h"
#include "tools/PlayerTestSupport.h"

namespace {

using Orvane::Test::ScopedTempDir;
using Orvane::Test::Player::CommandRun;
using Orvane::Test::Player::namesIn;
using Orvane::Test::Player::runCommand;

constexpr int kEdgeRed = 200;
constexpr int kEdgeGreen = 60;
constexpr int kEdgeBlue = 30;

class PlayerOutputEdgesTest : public ::testing::Test {
protected:
    PlayerOutputEdgesTest() {
        ::mkdir(out.c_str(), 0755);
        ::mkdir(temp.c_str(), 0755);
    }

    // A project of `frames` frames at width x height and `fps` filled by one
    // still of a solid colour.
    std::string solidProject(int width, int height, int fps, int frames) {
        const std::string name = "solid" + std::to_string(width) + "x" + std::to_string(height);
        Orvane::Test::writeTestImage(
            dir.file(name + ".png"), Orvane::Test::TestImageFormat::PNG32, width, height,
            [](int, int) { return Orvane::Test::Rgba8(kEdgeRed, kEdgeGreen, kEdgeBlue, 255); });
        const std::string path = dir.file(name + ".json");
        const std::string w = std::to_string(width);
        const std::string h = std::to_string(height);
        Orvane::Test::writeFileText(
            path,
            R"({"options": {"width": )" + w + R"(, "height": )" + h + R"(, "fps": )" + std::to_string(fps) +
                R"(}, "composite": [], "base": {"dur_f": )" + std::to_string(frames) +
                R"(, "tracks": [{"type": 0, "base": {"id": "still", "t_sta": 0.0, "t_off": 0.0, "t_dur": 100.0,
                      "mat": [)" +
                std::to_string(width / 2.0) + ", " + std::to_string(height / 2.0) +
                R"(, 1, 1, 0, 1]}, "media": {"speed": 1.0, "pack": {"type": 4, "w": )" + w + R"(, "h": )" +
                h + R"(, "path": ")" + name + R"(.png"}}}], "groups": [{"id": "g", "tracks": ["still"]}]}})");
        return path;
    }

    CommandRun player(const std::vector<std::string>& args) {
        std::vector<std::string> line = {"TMPDIR=" + temp, "timeout", "60", ORVANE_PLAYER_PATH};
        line.insert(line.end(), args.begin(), args.end());
        return runCommand("env", line, io);
    }

    ScopedTempDir dir{"orvane-output-edges"};
    ScopedTempDir io{"orvane-output-edges-io"};
    const std::string out = dir.file("out");
    const std::string temp = dir.file("temp");
};

// A name of 240 bytes was refused with "File name too long": the hidden part
// file beside it took the name and some 40 bytes more. Every name the folder
// takes is now written, the part file's name shortened.
TEST_F(PlayerOutputEdgesTest, ANameNearTheLongestIsWritten) {
    const std::string project = solidProject(16, 16, 10, 3);
    for (const std::string extension : {".mp4", ".png"}) {
        for (const char* command : {"render", "export"}) {
            if (extension == ".png" && std::string(command) == "export") {
                continue;
            }
            SCOPED_TRACE(std::string(command) + " " + extension);
            const std::string name = std::string(240 - extension.size(), 'n') + extension;
            std::vector<std::string> args = {command, project, "-o", out + "/" + name};
            if (extension == ".png") {
                args.insert(args.end(), {"--frame", "1"});
            }
            const CommandRun run = player(args);
            EXPECT_EQ(run.code, 0) << run.err;
            EXPECT_EQ(namesIn(out), std::vector<std::string>{name});
            EXPECT_TRUE(namesIn(temp).empty()) << run.err;
            ::unlink((out + "/" + name).c_str());
        }
    }
}

// 12 x 12 at 25 fps asks for 900 bit/s, which the encoder refused ("Error
// appending pixel mBuffer") while render wrote the same document; a side of
// 1 was refused as an input, and render refused a side of 1 where export
// writes it. Every size renders and exports now, alike: an odd side loses its
// last column or row, a side of 1 is repeated, and the pictures keep their
// colour.
TEST_F(PlayerOutputEdgesTest, TinyPicturesRenderAndExport) {
    struct Case {
        int width, height, fps;
        // The encoded size.
        int encodedWidth, encodedHeight;
    };
    const Case cases[] = {{12, 12, 25, 12, 12}, {2, 2, 25, 2, 2}, {1, 1, 25, 2, 2}, {3, 5, 10, 2, 4}};
    constexpr int kFrames = 3;
    for (const Case& c : cases) {
        for (const char* command : {"export", "render"}) {
            SCOPED_TRACE(std::string(command) + " " + std::to_string(c.width) + "x" +
                         std::to_string(c.height) + " at " + std::to_string(c.fps));
            const std::string movie = out + "/tiny.mp4";
            const CommandRun run =
                player({command, solidProject(c.width, c.height, c.fps, kFrames), "-o", movie});
            ASSERT_EQ(run.code, 0) << run.err;
            EXPECT_EQ(namesIn(out), std::vector<std::string>{"tiny.mp4"});
            EXPECT_TRUE(namesIn(temp).empty()) << run.err;
            std::vector<std::string> frames;
            ASSERT_TRUE(Orvane::Test::decodeRgbFrames(movie, io.file("rgb.raw"), c.encodedWidth,
                                                      c.encodedHeight, frames));
            ASSERT_EQ(frames.size(), static_cast<size_t>(kFrames));
            ASSERT_EQ(Orvane::Test::readFileBytes(io.file("rgb.raw")).size(),
                      static_cast<size_t>(c.encodedWidth * c.encodedHeight * 3 * kFrames));
            // A flat picture at the encoder's lowest rate: within 16 levels.
            for (const std::string& frame : frames) {
                for (size_t at = 0; at + 2 < frame.size(); at += 3) {
                    EXPECT_NEAR(static_cast<uint8_t>(frame[at]), kEdgeRed, 16) << "byte " << at;
                    EXPECT_NEAR(static_cast<uint8_t>(frame[at + 1]), kEdgeGreen, 16) << "byte " << at;
                    EXPECT_NEAR(static_cast<uint8_t>(frame[at + 2]), kEdgeBlue, 16) << "byte " << at;
                }
            }
            ::unlink(movie.c_str());
        }
    }
}

} // namespace
