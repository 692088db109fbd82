// "orvane-player reverse" and "extract-audio" run as a user runs them:
// progress lines, exit codes, one line for bad input, and Ctrl-C leaving the
// earlier output alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tools/PlayerTestSupport.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestVideo.h"

using Orvane::Test::ScopedTempDir;

namespace {

using PlayerRun = Orvane::Test::Player::CommandRun;

// Each test launches the player with start(), which captures its output in io_, and gets the exit
// code and stderr text from finish(). Runs share io_, so one is finished before the next starts.
// Media files live apart in dir, so captured output never shows up in files() and a test can
// compare that listing with an exact set of names.
class ReverseCommandTest : public ::testing::Test {
protected:
    pid_t start(const std::string& command, const std::vector<std::string>& args) { return Orvane::Test::Player::startPlayer(command, args, io_); }
    PlayerRun finish(pid_t pid) { return Orvane::Test::Player::finishPlayer(pid, io_); }

    // Hidden names have to be listed too, since InterruptCancels waits for one; the exact
    // comparisons also rely on alphabetical order.
    std::vector<std::string> files() const { return Orvane::Test::Player::namesIn(dir.path()); }

    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void.
    // After a failed write the path is still returned and the test runs on.
    std::string clip(const std::string& name, int frames, bool withAudio) {
        Orvane::Test::TestVideoParams params;
        params.fps = 25;
        params.frames = frames;
        params.withAudio = withAudio;
        const std::string path = dir.file(name);
        EXPECT_TRUE(Orvane::Test::writeTestVideo(path, params));
        return path;
    }

    ScopedTempDir dir{"orvane-reverse-cmd"};
    ScopedTempDir io_{"orvane-reverse-cmd-io"};
};

} // namespace

TEST_F(ReverseCommandTest, ReversesWithProgressAndExtractsTheSound) {
    const std::string in = clip("in.mp4", 25, true);
    const std::string out = dir.file("out.mp4");
    const PlayerRun run = finish(start("reverse", {in, "-o", out}));
    EXPECT_EQ(run.code, 0) << run.err;
    // The carriage return redraws the progress on one terminal line, so it is part of the text
    // searched for. Only the first and last values are checked, as the steps between depend on the
    // input.
    EXPECT_NE(run.err.find("\rorvane-player: reversing 0%"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("\rorvane-player: reversing 100%"), std::string::npos) << run.err;
    // With no stream selected the probe lists each stream in file order: video first, then sound,
    // and nothing else.
    EXPECT_EQ(Orvane::Test::Player::probe(out, "", "stream=codec_name"), "h264\naac\n");

    const std::string m4a = dir.file("out.m4a");
    const PlayerRun extract = finish(start("extract-audio", {in, "-o", m4a}));
    EXPECT_EQ(extract.code, 0) << extract.err;
    EXPECT_EQ(Orvane::Test::Player::probe(m4a, "", "stream=codec_name"), "aac\n");
    EXPECT_EQ(files(), (std::vector<std::string>{"in.mp4", "out.m4a", "out.mp4"}));
}

TEST_F(ReverseCommandTest, BadInputGivesOneLine) {
    const std::string silent = clip("silent.mp4", 5, false);
    const PlayerRun noSound = finish(start("extract-audio", {silent, "-o", dir.file("a.m4a")}));
    EXPECT_EQ(noSound.code, 1);
    EXPECT_EQ(noSound.err, "orvane-player: no audio track in " + silent + "\n");

    const std::string empty = dir.file("empty.mp4");
    Orvane::Test::writeFileText(empty, "");
    const PlayerRun broken = finish(start("reverse", {empty, "-o", dir.file("b.mp4")}));
    EXPECT_EQ(broken.code, 1);
    EXPECT_EQ(broken.err, "orvane-player: cannot reverse " + empty + ": not a video file, or a broken one\n");

    // Leaving out -o is a usage error, exit code 2, while an input that cannot be processed gives
    // 1.
    EXPECT_EQ(finish(start("reverse", {silent})).code, 2);
    // Neither a.m4a nor b.mp4 may exist: a failed run leaves no empty or partial output.
    EXPECT_EQ(files(), (std::vector<std::string>{"empty.mp4", "silent.mp4"}));
}

TEST_F(ReverseCommandTest, InterruptCancels) {
    Orvane::Test::TestVideoParams params;
    // Ten seconds of textured 640x480 video keep the export busy long enough for the signal to
    // land while it is running.
    params.width = 640;
    params.height = 480;
    params.fps = 25;
    params.frames = 250;
    params.textured = true;
    const std::string in = dir.file("long.mp4");
    ASSERT_TRUE(Orvane::Test::writeTestVideo(in, params));
    const std::string out = dir.file("out.mp4");
    Orvane::Test::writeFileText(out, "earlier result");
    const pid_t pid = start("reverse", {in, "-o", out});
    // The hidden part file appears once the export has started.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The input and the earlier output make two names, so a third means the export is under way.
    // The short sleep keeps the signal close behind it.
    while (files().size() < 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(files().size(), 3u);
    kill(pid, SIGINT);
    const PlayerRun run = finish(pid);
    Orvane::Test::Player::expectCancelled(run, SIGINT);
    // The part file must be gone as well, and the earlier output keeps its name and its content.
    EXPECT_EQ(files(), (std::vector<std::string>{"long.mp4", "out.mp4"}));
    EXPECT_EQ(Orvane::Test::readFileBytes(out), "earlier result");
}

// The sound goes from the decoder to the encoder block by block: with every
// file the player writes held to a few megabytes, 20 seconds of sound (7 MB
// once decoded to float) still come out whole, and the temporary folder is
// left empty.
TEST_F(ReverseCommandTest, ExtractAudioKeepsNoDecodedSoundOnDisk) {
    // At the output's 44100 Hz stereo, 20 s of 4-byte floats take 20 x 44100 x 2 x 4 = 7,056,000
    // bytes, more than the 4,194,304 bytes the larger reading of the limit allows.
    const std::string in = dir.file("long.flac");
    ASSERT_TRUE(Orvane::Test::runFfmpeg(
        {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=20", "-c:a", "flac", in}));
    ScopedTempDir tmp{"orvane-extract-tmp"};
    // This becomes $4 in the script below: the second "sh" fills $0, so the temporary folder is
    // $1. Through exec the player inherits the file limit and its exit code is the one reported.
    const std::string out = dir.file("out.m4a");
    // 4096 blocks: 2 MB or 4 MB as the shell counts them.
    const PlayerRun run = Orvane::Test::Player::runCommand(
        "sh",
        {"-c", "ulimit -f 4096 && TMPDIR=\"$1\" exec \"$2\" extract-audio \"$3\" -o \"$4\" --loglevel quiet", "sh",
         tmp.path(), ORVANE_PLAYER_PATH, in, out},
        io_);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(Orvane::Test::Player::probe(out, "a:0", "stream=codec_name,sample_rate,channels"), "aac,44100,2\n");
    const double seconds = std::atof(Orvane::Test::Player::probe(out, "", "format=duration").c_str());
    // atof turns an empty probe result into 0, which fails here too. The tolerance covers about
    // four AAC frames of 1024 samples, room for encoder padding.
    EXPECT_NEAR(seconds, 20.0, 0.1);
    EXPECT_EQ(Orvane::Test::Player::namesIn(tmp.path()), std::vector<std::string>{});
}

// A cover picture attached to a video is not its picture; sizes the H.264
// encoder cannot take are told at the start, for what they are, rather than
// as an output that could not be written once the work is done.
TEST_F(ReverseCommandTest, CoverPicturesAreSkippedAndUnencodableSizesToldAtTheStart) {
    const std::string in = clip("in.mp4", 10, false);
    const std::string cover = dir.file("cover.png");
    const std::string covered = dir.file("covered.mp4");
    const std::string thin = dir.file("thin.mkv");
    const std::string wide = dir.file("wide.mkv");
    const std::string thinGif = dir.file("thin.gif");
    // The conversion to rgb24 must come before the crop: with subsampled chroma, ffmpeg would
    // round the one-pixel width to an even number.
    const std::string thinSource = "color=c=red:s=2x40:r=10:d=0.3,format=rgb24,crop=1:40:0:0";
    ASSERT_TRUE(Orvane::Test::runFfmpeg({"-f", "lavfi", "-i", "color=c=blue:s=16x16", "-frames:v", "1", cover}));
    // The cover becomes the second video stream, v:1, flagged as an attached picture; the streams
    // are copied, so the real picture is still that of in.mp4.
    ASSERT_TRUE(Orvane::Test::runFfmpeg({"-i", in, "-i", cover, "-map", "0", "-map", "1", "-c", "copy",
                                         "-disposition:v:1", "attached_pic", covered}));
    // FFV1 stores sizes that H.264 cannot, so the refusal concerns the output and not an
    // unreadable input.
    ASSERT_TRUE(Orvane::Test::runFfmpeg({"-f", "lavfi", "-i", thinSource, "-c:v", "ffv1", thin}));
    ASSERT_TRUE(Orvane::Test::runFfmpeg({"-f", "lavfi", "-i", thinSource, thinGif}));
    ASSERT_TRUE(Orvane::Test::runFfmpeg(
        {"-f", "lavfi", "-i", "color=c=red:s=65536x2:r=10:d=0.3", "-c:v", "ffv1", wide}));

    const PlayerRun reversed = finish(start("reverse", {covered, "-o", dir.file("back.mp4")}));
    EXPECT_EQ(reversed.code, 0) << reversed.err;
    EXPECT_EQ(Orvane::Test::Player::probe(dir.file("back.mp4"), "v:0", "stream=width,height"),
              Orvane::Test::Player::probe(in, "v:0", "stream=width,height"));

    const std::string small = "its 1x40 picture is smaller than the 2x2 pixels an H.264 video needs";
    const std::string large = "its 65536x2 picture is larger than the 16384 pixels a side an H.264 video can have";
    // Each line leaves out the program prefix and the newline, which the loop adds. Only compose
    // suggests --size.
    const struct {
        std::string command;
        std::string input;
        std::string line;
    } cases[] = {
        {"reverse", thin, "cannot reverse " + thin + ": " + small},
        {"reverse", wide, "cannot reverse " + wide + ": " + large},
        {"compose", thin, "cannot compose " + thin + ": " + small + "; give --size"},
        {"compose", wide, "cannot compose " + wide + ": " + large + "; give --size"},
        {"gif2mp4", thinGif,
         "cannot convert " + thinGif + ": its 1x40 canvas is smaller than the 2x2 pixels an H.264 video needs"},
    };
    // Taken after back.mp4 was written, so any name a refused run adds, out.mp4 or a part file,
    // breaks the comparison.
    const std::vector<std::string> before = files();
    for (const auto& c : cases) {
        const PlayerRun run = finish(start(c.command, {c.input, "-o", dir.file("out.mp4")}));
        EXPECT_EQ(run.code, 1) << run.err;
        EXPECT_EQ(run.err, "orvane-player: " + c.line + "\n");
        EXPECT_EQ(files(), before);
    }
}

// 4:4:4 H.264 may have odd sides; the output is 4:2:0, written a column and
// a row smaller as compose and gif2mp4 write it, and every frame is kept.
TEST_F(ReverseCommandTest, AnOddSizeIsWrittenEven) {
    const std::string in = dir.file("odd.mp4");
    ASSERT_TRUE(Orvane::Test::writeTestVideo(in, 161, 91, 25.0, 10));
    // Makes sure the input really is odd-sized 4:4:4; otherwise the test would prove nothing.
    ASSERT_EQ(Orvane::Test::Player::probe(in, "v:0", "stream=width,height,pix_fmt"), "161,91,yuv444p\n");
    const std::string out = dir.file("r2.mp4");
    const PlayerRun run = finish(start("reverse", {in, "-o", out}));
    EXPECT_EQ(run.code, 0) << run.err;
    // Searched for rather than compared whole, because progress text shares stderr.
    EXPECT_NE(run.err.find("orvane-player: warning: odd size 161x91; the video is 160x90\n"), std::string::npos)
        << run.err;
    EXPECT_EQ(Orvane::Test::Player::probe(out, "v:0", "stream=width,height,nb_frames"), "160,90,10\n");
}
