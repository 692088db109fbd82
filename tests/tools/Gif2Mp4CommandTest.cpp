// "orvane-player gif2mp4" run as a user runs it: a GIF in, an MP4 out under
// its final name only on success, one line for every kind of bad input, and
// Ctrl-C leaving nothing behind.

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tools/PlayerTestSupport.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestGif.h"
#include "support/media/TestVideo.h"

using Orvane::Test::ScopedTempDir;
using Orvane::Test::TestGifFrame;
using Orvane::Test::TestGifParams;

namespace {

using PlayerRun = Orvane::Test::Player::CommandRun;

// Runs the player as a child process on GIFs made for each test. Starting and finishing are
// separate steps so that a test can send a signal in between; player() joins them for runs that
// simply end. Inputs and outputs live in one folder and the child's captured output in another, so
// a listing of the work folder shows what the test and the command put there and nothing else.
class Gif2Mp4CommandTest : public ::testing::Test {
protected:
    pid_t start(const std::vector<std::string>& args) { return Orvane::Test::Player::startPlayer("gif2mp4", args, io_); }
    PlayerRun finish(pid_t pid) { return Orvane::Test::Player::finishPlayer(pid, io_); }

    PlayerRun player(const std::vector<std::string>& args) { return finish(start(args)); }

    // Frames are filled with colours 0, 1 and 2 of the palette in turn: red, green, blue, then red
    // again. Neighbouring frames therefore differ. GIF delays count hundredths of a second, so the
    // default of 10 shows each frame for 0.1 s.
    std::string gif(const std::string& name, int width, int height, int frames, int delayCs = 10) {
        TestGifParams params;
        params.width = width;
        params.height = height;
        params.globalColors = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}};
        for (int i = 0; i < frames; ++i) {
            TestGifFrame frame;
            frame.fill = i % 3;
            frame.delayCs = delayCs;
            params.frames.push_back(frame);
        }
        const std::string path = dir.file(name);
        // A failed write is recorded but the path is still returned, so the command's own error
        // then follows in the log.
        EXPECT_TRUE(Orvane::Test::writeTestGif(path, params));
        return path;
    }

    // Names in the work folder, hidden part files included.
    std::vector<std::string> files() const { return Orvane::Test::Player::namesIn(dir.path()); }

    ScopedTempDir dir{"orvane-gif2mp4"};
    ScopedTempDir io_{"orvane-gif2mp4-io"};
};

} // namespace

TEST_F(Gif2Mp4CommandTest, ConvertsAndReportsProgress) {
    const std::string in = gif("in.gif", 33, 17, 3);
    const std::string out = dir.file("out.mp4");
    const PlayerRun run = player({in, "-o", out});
    EXPECT_EQ(run.code, 0) << run.err;
    // Both sides are odd and each goes down to the next even number, 33 to 32 and 17 to 16. The
    // probe at the end checks that the file really has the size the warning names.
    EXPECT_NE(run.err.find("orvane-player: warning: odd size 33x17; the video is 32x16\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("\rorvane-player: gif2mp4 100%\n"), std::string::npos) << run.err;
    // Comparing the full list also proves that no part file outlives a successful run.
    EXPECT_EQ(files(), (std::vector<std::string>{"in.gif", "out.mp4"}));
    EXPECT_EQ(Orvane::Test::Player::probe(out, "v:0", "stream=codec_name,width,height"), "h264,32,16\n");
}

TEST_F(Gif2Mp4CommandTest, BadInputGivesOneLineAndLeavesTheOutputAlone) {
    const std::string good = gif("good.gif", 8, 8, 2);
    const std::string bytes = Orvane::Test::readFileBytes(good);
    // Half of a valid file keeps a correct GIF header, so the failure has to be found while
    // reading the frames.
    Orvane::Test::writeFileBytes(dir.file("cut.gif"), bytes.data(), bytes.size() / 2);
    Orvane::Test::writeFileBytes(dir.file("empty.gif"), "", 0);
    Orvane::Test::writeFileText(dir.file("project.json"), "{\"options\": {}}");
    Orvane::Test::writeFileText(dir.file("notes.gif"), "plain text");
    // A header asking for 16384 x 16384: 1 GiB of canvas for one pixel.
    TestGifParams huge;
    huge.width = 1;
    huge.height = 1;
    // The declared canvas differs from the 1 x 1 frame. 16384 * 16384 is 268435456 pixels, about
    // 7.5 times the limit named in the expected message.
    huge.declaredWidth = 16384;
    huge.declaredHeight = 16384;
    huge.globalColors = {{255, 0, 0}, {0, 0, 0}};
    huge.frames = {TestGifFrame{}};
    ASSERT_TRUE(Orvane::Test::writeTestGif(dir.file("huge.gif"), huge));
    Orvane::Test::TestVideoParams video;
    video.frames = 3;
    ASSERT_TRUE(Orvane::Test::writeTestVideo(dir.file("clip.mp4"), video));
    // A cut video: FFmpeg's complaints about it stay out of the one line.
    const std::string clip = Orvane::Test::readFileBytes(dir.file("clip.mp4"));
    Orvane::Test::writeFileBytes(dir.file("broken.gif"), clip.data(), clip.size() / 2);
    ::mkdir(dir.file("template").c_str(), 0755);
    const std::string out = dir.file("out.mp4");
    // The output exists beforehand with known text, so a run that truncates or removes it before
    // failing is noticed.
    Orvane::Test::writeFileText(out, "earlier result");
    // Taken after all inputs are in place; a file created later in the setup would make each
    // comparison in the loop fail.
    const std::vector<std::string> before = files();

    // `line` is a part of the message, not the whole of it. Code 2 goes with mistakes visible in
    // the command line, such as a wrong extension or a missing name, and code 1 with files that
    // cannot be read, converted or written.
    const struct {
        std::vector<std::string> args;
        int code;
        std::string line;
    } cases[] = {
        {{dir.file("none.gif"), "-o", out}, 1, "cannot read"},
        {{dir.file("empty.gif"), "-o", out}, 1, "cannot convert"},
        {{dir.file("cut.gif"), "-o", out}, 1, "cannot convert"},
        {{dir.file("notes.gif"), "-o", out}, 1, "cannot convert"},
        {{dir.file("broken.gif"), "-o", out}, 1, "cannot convert"},
        {{dir.file("huge.gif"), "-o", out},
         1,
         "cannot convert " + dir.file("huge.gif") +
             ": its 16384x16384 canvas, 268435456 pixels, is larger than the 35651584 pixels an H.264 video "
             "can hold"},
        {{good, "-o", dir.file("out.png")}, 2, "gif2mp4 writes MP4: name the output .mp4 or .m4v, not "},
        {{dir.file("clip.mp4"), "-o", out}, 1, "not a GIF file: " + dir.file("clip.mp4")},
        {{good, "-o", dir.file("missing/out.mp4")}, 1, "cannot write " + dir.file("missing/out.mp4") + ": "},
        {{dir.file("template"), "-o", out}, 1, "is a folder"},
        {{dir.file("project.json"), "-o", out}, 1, "is a JSON document"},
        {{good, "-o", good}, 2, "the output would replace the input"},
        {{good}, 2, "needs"},
        {{good, "-o"}, 2, "needs a file name"},
        {{good, "-x", "-o", out}, 2, "unknown option"},
    };
    for (const auto& c : cases) {
        const PlayerRun run = player(c.args);
        EXPECT_EQ(run.code, c.code) << c.args[0] << ": " << run.err;
        EXPECT_NE(run.err.find("orvane-player: "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.line), std::string::npos) << run.err;
        // One newline in total means one message: neither a library's complaints nor a progress
        // line may join it.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(files(), before) << c.args[0];
        EXPECT_EQ(Orvane::Test::readFileBytes(out), "earlier result");
    }
}

TEST_F(Gif2Mp4CommandTest, InterruptCancels) {
    // 150 frames of 320 x 240 keep the encoder busy long enough for the signal to arrive during
    // the conversion.
    const std::string in = gif("long.gif", 320, 240, 150, 4);
    const std::string out = dir.file("out.mp4");
    Orvane::Test::writeFileText(out, "earlier result");
    const pid_t pid = start({in, "-o", out});
    // The hidden part file appears once the command has taken over Ctrl-C.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The input and the earlier output are two names, so a third is the part file. The deadline
    // keeps a player that never creates it from blocking the test.
    while (files().size() < 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Without the part file the signal would not test a cancelled conversion, so the test stops
    // here.
    ASSERT_EQ(files().size(), 3u);
    kill(pid, SIGINT);
    const PlayerRun run = finish(pid);
    Orvane::Test::Player::expectCancelled(run, SIGINT);
    // The part file is gone and the earlier output keeps its text, so cancelling touches neither
    // the input nor the final name.
    EXPECT_EQ(files(), (std::vector<std::string>{"long.gif", "out.mp4"}));
    EXPECT_EQ(Orvane::Test::readFileBytes(out), "earlier result");
}
