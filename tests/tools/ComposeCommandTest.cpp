// "orvane-player compose" run as a user runs it: the options reach the
// compositor, the output appears under its final name only on success, bad
// input gives one line, and Ctrl-C leaves nothing behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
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
#include "support/media/TestAudio.h"
#include "support/media/TestGif.h"
#include "support/media/TestImage.h"
#include "support/media/TestVideo.h"

using Orvane::Test::ScopedTempDir;

namespace {

using PlayerRun = Orvane::Test::Player::CommandRun;

// Gives each test two temporary directories: dir for the media it reads and writes, and io_ for
// the helpers that run the player. Keeping them apart means a listing of dir shows just the test's
// files and whatever the player left beside them.
class ComposeCommandTest : public ::testing::Test {
protected:
    // Returns while the player may still be running, which lets a test signal it. Pass the pid to
    // finish before looking at results, since finish collects from the same io_.
    pid_t start(const std::vector<std::string>& args) { return Orvane::Test::Player::startPlayer("compose", args, io_); }
    PlayerRun finish(pid_t pid) { return Orvane::Test::Player::finishPlayer(pid, io_); }

    PlayerRun player(const std::vector<std::string>& args) { return finish(start(args)); }

    // Tests compare this with literal lists in alphabetical order, so they depend on namesIn
    // returning names that way.
    std::vector<std::string> files() const { return Orvane::Test::Player::namesIn(dir.path()); }

    ScopedTempDir dir{"orvane-compose-cmd"};
    ScopedTempDir io_{"orvane-compose-cmd-io"};
};

} // namespace

TEST_F(ComposeCommandTest, OptionsReachTheOutput) {
    Orvane::Test::TestVideoParams params;
    params.width = 64;
    params.height = 48;
    params.fps = 25;
    params.frames = 100;
    params.withAudio = true;
    const std::string in = dir.file("in.mp4");
    ASSERT_TRUE(Orvane::Test::writeTestVideo(in, params));
    const std::string music = dir.file("music.wav");
    ASSERT_TRUE(Orvane::Test::writeTestAudio(music, 1.5));
    const std::string out = dir.file("out.mp4");
    // The range is a start and a length: 2 s from 1 s on, which at 20 fps makes the 40 frames
    // probed below. The input lasts 100 / 25 = 4 s, so the range fits, and the 1.5 s of music has
    // to loop to cover it.
    const PlayerRun run =
        player({in, "-o", out, "--range", "1,2", "--fps", "20", "--size", "32x24", "--meta", "two seconds",
                "--quality", "low", "--music", music, "--loop", "--volume", "0.5"});
    EXPECT_EQ(run.code, 0) << run.err;
    // The carriage return redraws the progress in place, and the newline comes only after 100%, so
    // this matches the final state of that line.
    EXPECT_NE(run.err.find("\rorvane-player: compose 100%\n"), std::string::npos) << run.err;
    EXPECT_EQ(Orvane::Test::Player::probe(out, "v:0", "stream=width,height,r_frame_rate,nb_frames"),
              "32,24,20/1,40\n");
    EXPECT_EQ(Orvane::Test::Player::probe(out, "a:0", "stream=sample_rate,channels"), "44100,2\n");
    EXPECT_EQ(Orvane::Test::Player::probe(out, "v:0", "format_tags=description"), "two seconds\n");
    // The exact list also shows that no temporary file stays beside the finished output.
    EXPECT_EQ(files(), (std::vector<std::string>{"in.mp4", "music.wav", "out.mp4"}));
}

// A GIF's rate is the one that shows its shortest frame; --fps lowers it as
// it lowers a video's, each picture the one on screen at the output frame's
// time, and the output lasts as long as the GIF.
TEST_F(ComposeCommandTest, AGifIsComposedAtTheRateAsked) {
    // Red 0.2 s, green 0.1 s, blue 0.1 s, white 0.2 s: 10 fps shows each.
    Orvane::Test::TestGifParams gif;
    gif.width = 16;
    gif.height = 16;
    gif.globalColors = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    const int delays[] = {20, 10, 10, 20};
    // The fill is an index into globalColors, so frame i shows colour i. Delays are in hundredths
    // of a second and add up to 60, the 0.6 s expected of every output.
    for (int i = 0; i < 4; ++i) {
        Orvane::Test::TestGifFrame frame;
        frame.fill = i;
        frame.delayCs = delays[i];
        gif.frames.push_back(frame);
    }
    const std::string in = dir.file("in.gif");
    ASSERT_TRUE(Orvane::Test::writeTestGif(in, gif));
    // At 5 fps the output samples 0, 0.2 and 0.4 s, which fall on red, green and white; blue is on
    // screen only from 0.3 to 0.4 s and is passed over. At 10 fps the six samples give two reds,
    // one green, one blue and two whites.
    const struct {
        std::vector<std::string> fps;
        std::string rate;
        // Each output frame's colour: R, G, B, W.
        std::string colours;
        std::string line;
    } cases[] = {
        {{}, "10/1", "RRGBWW", ""},
        {{"--fps", "5"}, "5/1", "RGW", ""},
        {{"--fps", "50"}, "10/1", "RRGBWW",
         "orvane-player: warning: --fps 50 is above the 10 fps of " + in + "; the source's rate is kept\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fps.empty() ? "no --fps" : c.fps[1]);
        std::vector<std::string> args = {in, "-o", dir.file("out.mp4")};
        args.insert(args.end(), c.fps.begin(), c.fps.end());
        const PlayerRun run = player(args);
        ASSERT_EQ(run.code, 0) << run.err;
        // Compares two truth values, so a warning has to appear exactly when the case names one;
        // an unexpected warning fails too.
        EXPECT_EQ(run.err.find("orvane-player: warning:") == std::string::npos, c.line.empty()) << run.err;
        if (!c.line.empty()) {
            EXPECT_NE(run.err.find(c.line), std::string::npos) << run.err;
        }
        EXPECT_EQ(Orvane::Test::Player::probe(dir.file("out.mp4"), "v:0", "stream=r_frame_rate,duration"),
                  c.rate + ",0.600000\n");
        std::vector<std::string> frames;
        ASSERT_TRUE(Orvane::Test::decodeRgbFrames(dir.file("out.mp4"), dir.file("out.rgb"), 16, 16, frames));
        std::string colours;
        for (const std::string& frame : frames) {
            // The centre pixel, each channel clearly on or off.
            const size_t at = (8 * 16 + 8) * 3;
            // The cast matters where char is signed: a full channel of 255 would read as -1 and
            // count as off. The threshold in the middle leaves room for what the codec does to the
            // colours.
            const bool r = static_cast<uint8_t>(frame[at]) > 128;
            const bool g = static_cast<uint8_t>(frame[at + 1]) > 128;
            const bool b = static_cast<uint8_t>(frame[at + 2]) > 128;
            // White has to be tested first, because it also has red, green and blue on. A dark
            // pixel becomes '?', which matches no expected string.
            colours += r && g && b ? 'W' : r ? 'R' : g ? 'G' : b ? 'B' : '?';
        }
        EXPECT_EQ(colours, c.colours);
    }
}

TEST_F(ComposeCommandTest, MusicModifiersPickTheForm) {
    Orvane::Test::TestVideoParams params;
    params.width = 32;
    params.height = 24;
    // 40 frames at 10 fps make the 4 s that looped music has to fill. The durations below hold
    // only if the input brings no sound of its own.
    params.fps = 10;
    params.frames = 40;
    const std::string in = dir.file("in.mp4");
    ASSERT_TRUE(Orvane::Test::writeTestVideo(in, params));
    const std::string music = dir.file("music.wav");
    ASSERT_TRUE(Orvane::Test::writeTestAudio(music, 1.5));
    // Where the sound of a 4 s output ends, by the music's modifiers.
    const struct {
        // With 1.5 s of music, starting at 1 s ends it at 1 + 1.5 = 2.5 s, while cutting from 1 s
        // leaves 1.5 - 1 = 0.5 s. Only looping reaches the end of the picture.
        std::vector<std::string> modifiers;
        double end;
    } cases[] = {
        {{}, 1.5},                           // once from 0, cut to the file
        {{"--volume", "0.5"}, 1.5},          // the same at a volume
        {{"--loop"}, 4.0},                   // repeated to the end
        {{"--loop", "--cut", "0.5,1"}, 4.0}, // a part of it repeated
        {{"--loop", "--at", "1"}, 4.0},      // repeated from 1 s
        {{"--at", "1"}, 2.5},                // once from 1 s
        {{"--cut", "1"}, 0.5},               // its last half second, once
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {in, "-o", dir.file("out.mp4"), "--quality", "low", "--music", music};
        args.insert(args.end(), c.modifiers.begin(), c.modifiers.end());
        const PlayerRun run = player(args);
        ASSERT_EQ(run.code, 0) << run.err;
        // An AAC frame is 1024 samples, about 23 ms at 44100 Hz, so the tolerance covers roughly
        // two frames of rounding.
        EXPECT_NEAR(
            std::atof(Orvane::Test::probeAudioEntry(dir.file("out.mp4"), "stream", "duration").c_str()),
            c.end, 0.05)
            << (c.modifiers.empty() ? "no modifier" : c.modifiers[0]);
    }
}

// A volume goes up to a track's loudest, 16 (+24 dB): "--volume 50", meant
// as 50 %, is held there with a line instead of clipping to a square wave.
TEST_F(ComposeCommandTest, AVolumeIsHeldToTheLoudestATrackTakes) {
    const std::string in = dir.file("in.mp4");
    ASSERT_TRUE(Orvane::Test::writeTestVideo(in, 16, 16, 10.0, 10));
    // 440 Hz at 1 % of full scale.
    std::vector<int16_t> samples;
    for (int k = 0; k < 44100; ++k) {
        // 1 % of 32768 is 327.68. The source has to be this quiet so that sixteen times its level
        // still stays below full scale and the peak can be measured unclipped.
        const auto value = static_cast<int16_t>(std::lround(327.68 * std::sin(2.0 * M_PI * 440.0 * k / 44100.0)));
        // The value goes in twice, once for each channel of interleaved stereo, so 44100 rounds
        // make one second.
        samples.insert(samples.end(), {value, value});
    }
    const std::string music = dir.file("quiet.wav");
    ASSERT_TRUE(Orvane::Test::writePcmWav(music, samples));
    const struct {
        const char* volume;
        // A source peak of 0.01 doubled is 0.02, and at the limit of 16 it is 0.16. Were 50
        // applied as given, the peak would be near 0.5 and fail.
        double peak;
        std::string line;
    } cases[] = {
        {"2", 0.02, ""},
        {"50", 0.16, "orvane-player: warning: --volume 50 held to 16, the loudest a volume goes (1 is the sound as "
                     "recorded)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volume);
        // The source volume of 0 keeps any sound of the video out of the mix, so the peak measured
        // is the music's.
        const PlayerRun run = player({in, "-o", dir.file("out.mp4"), "--source-volume", "0", "--music", music,
                                      "--volume", c.volume});
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.err.find("warning:") == std::string::npos, c.line.empty()) << run.err;
        if (!c.line.empty()) {
            EXPECT_NE(run.err.find(c.line), std::string::npos) << run.err;
        }
        const std::vector<float> sound = Orvane::Test::decodeWithFfmpeg(dir.file("out.mp4"));
        ASSERT_GT(sound.size(), 44100u);
        float peak = 0.0f;
        // Past the encoder's first block, before the last.
        for (size_t i = 8820; i < 70560 && i < sound.size(); ++i) {
            // The samples scanned run from 0.1 s to 0.8 s, counting two channels at 44100 Hz. The
            // absolute value lets either half of the wave supply the peak.
            peak = std::max(peak, std::fabs(sound[i]));
        }
        // AAC at this level: within 10 %.
        EXPECT_NEAR(peak, c.peak, c.peak * 0.1);
    }
}

TEST_F(ComposeCommandTest, ASizeScalesThePictureToFitUnlessATransformIsGiven) {
    // 64 x 32: red left of x = 32, blue from there; and a white 64 x 32
    // recording turned a quarter, upright 32 x 64.
    const std::string bands = dir.file("bands.mp4");
    ASSERT_TRUE(
        Orvane::Test::runFfmpeg({"-f", "lavfi", "-i", "color=c=red:s=32x32:r=10:d=0.3", "-f", "lavfi", "-i",
                                 "color=c=blue:s=32x32:r=10:d=0.3", "-filter_complex", "hstack", "-c:v",
                                 "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", bands}));
    Orvane::Test::TestVideoParams params;
    params.width = 64;
    params.height = 32;
    params.fps = 10;
    params.frames = 3;
    // The frames stay 64 x 32 and the turn makes them upright, so the fit has to be worked out
    // from the turned size, 32 x 64.
    params.rotation = 90;
    params.solidColor = 0xFFFFFF;
    const std::string turned = dir.file("turned.mp4");
    ASSERT_TRUE(Orvane::Test::writeTestVideo(turned, params));
    const int kRed = 0xFF0000, kBlue = 0x0000FF, kBlack = 0, kWhite = 0xFFFFFF;
    const struct {
        std::string input;
        std::vector<std::string> options;
        int width, height;
        // Fitting 64 x 32 into 32 x 32 takes the smaller ratio, 0.5, for a 32 x 16 picture with 8
        // rows of bar above and below; y = 3 and y = 28 lie inside those. The transform moves the
        // unscaled picture 32 pixels left, so its blue half fills the canvas and no bars remain.
        std::vector<std::vector<int>> probes; // x, y, 0xRRGGBB
    } cases[] = {
        // Halved, centred between black bars above and below.
        {bands,
         {"--size", "32x32"},
         32,
         32,
         {{8, 16, kRed}, {24, 16, kBlue}, {16, 3, kBlack}, {16, 28, kBlack}}},
        // Doubled.
        {bands,
         {"--size", "128x64"},
         128,
         64,
         {{8, 8, kRed}, {56, 56, kRed}, {72, 8, kBlue}, {120, 56, kBlue}}},
        // Upright, halved, between bars left and right.
        {turned,
         {"--size", "32x32"},
         32,
         32,
         {{3, 16, kBlack}, {16, 4, kWhite}, {16, 28, kWhite}, {28, 16, kBlack}}},
        // A transform places the picture itself on a canvas of that size.
        {bands,
         {"--size", "32x32", "--transform", "1,0,0,1,-32,0"},
         32,
         32,
         {{8, 16, kBlue}, {24, 16, kBlue}, {16, 3, kBlue}, {16, 28, kBlue}}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {c.input, "-o", dir.file("out.mp4")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const PlayerRun run = player(args);
        ASSERT_EQ(run.code, 0) << run.err;
        std::vector<std::string> frames;
        // Raw RGB carries no dimensions, so the size has to be the case's own for the data to
        // split into frames correctly.
        ASSERT_TRUE(Orvane::Test::decodeRgbFrames(dir.file("out.mp4"), io_.file("out.rgb"), c.width, c.height,
                                                  frames));
        ASSERT_FALSE(frames.empty());
        for (const std::vector<int>& probe : c.probes) {
            // Three bytes a pixel, row by row: the probe (24, 16) on a 32 wide canvas starts at
            // (16 * 32 + 24) * 3 = 1608.
            const size_t at = (static_cast<size_t>(probe[1]) * static_cast<size_t>(c.width) + probe[0]) * 3;
            for (int channel = 0; channel < 3; ++channel) {
                // Shifts of 16, 8 and 0 pick red, green and blue out of 0xRRGGBB, in the byte
                // order of the decoded frame.
                const int want = (probe[2] >> (16 - 8 * channel)) & 0xFF;
                // Lossy coding and the conversion to YUV and back shift the colours, so 40 is
                // allowed; the colours tested differ by 255 in at least one channel.
                EXPECT_NEAR(static_cast<uint8_t>(frames[0][at + channel]), want, 40)
                    << c.options.back() << " at " << probe[0] << "," << probe[1] << " channel " << channel;
            }
        }
    }
}

TEST_F(ComposeCommandTest, BadInputGivesOneLineAndKeepsTheOldOutput) {
    Orvane::Test::TestVideoParams params;
    params.frames = 25;
    const std::string in = dir.file("in.mp4");
    ASSERT_TRUE(Orvane::Test::writeTestVideo(in, params));
    // Named like a video but holding text, so it exists and opens, yet has to be refused for its
    // contents.
    Orvane::Test::writeFileText(dir.file("notes.mp4"), "plain text");
    // A second of music and a badge, for the times that point into them.
    const std::string music = dir.file("music.wav");
    ASSERT_TRUE(Orvane::Test::writeTestAudio(music, 1.0));
    const std::string badge = dir.file("badge.png");
    ASSERT_TRUE(Orvane::Test::writeTestImage(badge, Orvane::Test::TestImageFormat::PNG32, 8, 8,
                                             [](int, int) { return Orvane::Test::Rgba8(255, 0, 0, 255); }));
    // Watermarks that are no usable picture: text, noise, a PNG cut short.
    const std::string text = dir.file("notes.txt");
    Orvane::Test::writeFileText(text, "plain text");
    std::string bytes;
    // A fixed seed gives the same noise on every run. The multiplication wraps, which is defined
    // for unsigned values, and the top byte is taken because the low bits of such a generator
    // repeat after short periods.
    for (uint32_t seed = 11; bytes.size() < 4096;) {
        seed = seed * 1664525u + 1013904223u;
        bytes += static_cast<char>(seed >> 24);
    }
    const std::string noise = dir.file("noise.png");
    Orvane::Test::writeFileText(noise, bytes);
    const std::string cut = dir.file("cut.png");
    const std::string png = Orvane::Test::readFileBytes(badge);
    // Half the file still holds the PNG signature, so it looks like a picture until it is decoded.
    // That separates it from the noise, which fails at the signature.
    Orvane::Test::writeFileText(cut, png.substr(0, png.size() / 2));
    const std::string out = dir.file("out.mp4");
    Orvane::Test::writeFileText(out, "earlier result");
    // Taken after the last input is written; anything created in dir later would make every
    // comparison below fail.
    const std::vector<std::string> before = files();
    const struct {
        std::vector<std::string> args;
        // 1 is for a file that cannot be read, used or written, 2 for arguments that are wrong in
        // themselves or do not fit the input.
        int code;
        // A part of the message, not the whole. The time limit quoted comes from 2^53 =
        // 9007199254740992 µs, or 9007199254 whole seconds. The cut PNG follows a good badge, so a
        // check of the first watermark alone would miss it.
        std::string line;
    } cases[] = {
        {{dir.file("none.mp4"), "-o", out}, 1, "cannot read"},
        {{dir.file("notes.mp4"), "-o", out}, 1, "cannot read"},
        {{in, "-o", out, "--range", "-1,2"}, 2, "--range"},
        // Times past 2^53 µs, or past the end of what they point into.
        {{in, "-o", out, "--range", "5"}, 2, "--range starts at 5 s, at or after the end of " + in},
        {{in, "-o", out, "--range", "1e300"}, 2, "--range takes times up to 9007199254 seconds: 1e300"},
        {{in, "-o", out, "--range", "0,1e300"}, 2, "--range takes times up to"},
        {{in, "-o", out, "--watermark", badge, "--at", "1e300,1"}, 2, "--at takes times up to"},
        {{in, "-o", out, "--watermark", badge, "--at", "7,1"}, 2, "--at starts at 7 s"},
        {{in, "-o", out, "--watermark", text}, 1, "cannot use --watermark " + text + ": not a picture"},
        {{in, "-o", out, "--watermark", noise}, 1, "cannot use --watermark " + noise + ": not a picture"},
        {{in, "-o", out, "--watermark", badge, "--watermark", cut}, 1,
         "cannot use --watermark " + cut + ": not a picture, or a broken one"},
        {{in, "-o", out, "--music", music, "--at", "1e18"}, 2, "--at takes times up to"},
        {{in, "-o", out, "--music", music, "--at", "3"}, 2, "--at starts at 3 s"},
        {{in, "-o", out, "--music", music, "--loop", "--cut", "1e300,1"}, 2, "--cut takes times up to"},
        {{in, "-o", out, "--music", music, "--cut", "2.5"}, 2, "--cut starts at 2.5 s, at or after the end of " + music},
        {{in, "-o", out, "--size", "33x24"}, 2, "--size takes an even"},
        {{in, "-o", out, "--size", "20000x20000"}, 2, "--size takes at most 16384x16384"},
        {{in, "-o", out, "--quality", "best"}, 2, "--quality"},
        {{in, "-o", out, "--volume", "1"}, 2, "follows --music"},
        {{in, "-o", dir.file("missing/out.mp4")}, 1, "cannot write"},
        {{in, "-o", in}, 2, "the output would replace the input"},
        {{in}, 2, "needs"},
    };
    for (const auto& c : cases) {
        const PlayerRun run = player(c.args);
        EXPECT_EQ(run.code, c.code) << c.args.back() << ": " << run.err;
        EXPECT_NE(run.err.find("orvane-player: "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.line), std::string::npos) << run.err;
        // Exactly one newline means no usage text, second message or progress line came with the
        // error.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // Checked after each case, because all of them share one directory and one earlier output:
        // a leftover shows up at the case that made it.
        EXPECT_EQ(files(), before);
        EXPECT_EQ(Orvane::Test::readFileBytes(out), "earlier result");
    }
}

TEST_F(ComposeCommandTest, InterruptCancels) {
    Orvane::Test::TestVideoParams params;
    params.width = 640;
    params.height = 480;
    // 300 frames of 640 x 480 at the highest quality keep the encoder busy long enough for the
    // signal to arrive in the middle of the work.
    params.frames = 300;
    const std::string in = dir.file("in.mp4");
    ASSERT_TRUE(Orvane::Test::writeTestVideo(in, params));
    const std::string out = dir.file("out.mp4");
    Orvane::Test::writeFileText(out, "earlier result");
    const pid_t pid = start({in, "-o", out, "--quality", "highest"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The input and the earlier output make two files, so a third name means the player has begun
    // writing its temporary output. The deadline keeps a player that never gets that far from
    // hanging the test.
    while (files().size() < 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_GE(files().size(), 3u);
    kill(pid, SIGINT);
    // Waiting comes before the listing, since the player removes its partial file while it shuts
    // down.
    const PlayerRun run = finish(pid);
    Orvane::Test::Player::expectCancelled(run, SIGINT);
    EXPECT_EQ(files(), (std::vector<std::string>{"in.mp4", "out.mp4"}));
    // The old bytes under the final name show that the unfinished result never replaced them.
    EXPECT_EQ(Orvane::Test::readFileBytes(out), "earlier result");
}
