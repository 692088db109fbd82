/*
 * Runs the orvane-player executable as a child process and checks what its user would see: the
 * exit code, the text on stdout and stderr, and the PNG and MP4 files left behind. A test writes a
 * template folder or a project document into the fixture's temporary folder, starts the player
 * through player() and reads the results back with rapidjson, Png, ffprobe or ffmpeg. Exit code 2
 * is expected for a command line that is refused, 1 for input that can't be used. Data is expected
 * on stdout, messages and progress on stderr. The tests of MP4 files and sound need ffmpeg and
 * ffprobe to be runnable.
 */
#include <gtest/gtest.h>

#include <FreeImage.h>
#include <rapidjson/document.h>

#include <cstdio>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>

#include "foundation/Common.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"
#include "support/media/TestImage.h"
#include "tools/PlayerTestSupport.h"

using Orvane::Test::ScopedTempDir;
using namespace Orvane::Test::Player;

namespace {

class OrvanePlayerTest : public ::testing::Test {
protected:
    // `cwd` matters to tests that pass relative paths; the others name their files in full through
    // `dir` and leave it empty.
    CommandRun player(const std::vector<std::string>& args, const std::string& cwd = "") {
        return runCommand(ORVANE_PLAYER_PATH, args, dir, cwd);
    }

    // A template folder holding config.json.
    std::string writeTemplate(const std::string& name, const std::string& json) {
        // Writing a second template under the same name replaces the first one's config.json, as
        // both share the folder.
        const std::string folder = dir.file(name);
        ::mkdir(folder.c_str(), 0755);
        Orvane::Test::writeFileText(folder + "/config.json", json);
        return folder;
    }

    ScopedTempDir dir{"orvane-player"};
};

// 64 x 48 at 25 fps, 10 frames, a coloured background with a red 16 x 16
// solid in its top-left corner.
const char* kPlainTemplate = R"({"type":1,"version":"2.1.0","fps":25,"main":"main",
    "comps":[{"name":"main","size":[64,48],"duration":10,"bg":"#FF336699","layers":[
        {"type":1,"uuid":"red","source":"red","range":[0,10],"transform":{"a":[0,0],"p":[0,0]}}]}],
    "assets":[{"key":"red","type":4,"name":"#FFFF0000","size":[16,16]}]})";

TEST_F(OrvanePlayerTest, InfoDescribesAValidTemplate) {
    const CommandRun run = player({"info", writeTemplate("plain", kPlainTemplate)});
    EXPECT_EQ(run.code, 0) << run.err;
    rapidjson::Document json;
    json.Parse(run.out.c_str());
    // These two checks are fatal because the lookups below use operator[], which asserts inside
    // rapidjson when the document is no object or the member is absent.
    ASSERT_FALSE(json.HasParseError()) << run.out;
    ASSERT_TRUE(json.IsObject());
    EXPECT_TRUE(json["valid"].GetBool());
    EXPECT_EQ(json["width"].GetInt(), 64);
    EXPECT_EQ(json["height"].GetInt(), 48);
    EXPECT_DOUBLE_EQ(json["fps"].GetDouble(), 25.0);
    // 10 frames at 25 fps last 0.4 s.
    EXPECT_DOUBLE_EQ(json["duration"].GetDouble(), 0.4);
    EXPECT_EQ(json["frames"].GetInt(), 10);
    EXPECT_EQ(json["type"].GetInt(), 1);
    EXPECT_STREQ(json["version"].GetString(), "2.1.0");
    // One line of data and nothing else: the engine's log lines went to stderr.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1);
}

// Covers JSON cut off in the middle, a composition without "size", and a dynamic template that has
// no segments and is given no media. Each must end with 1, a message on stderr and nothing on
// stdout, so that a script reading stdout never takes a failure for data.
TEST_F(OrvanePlayerTest, InfoRefusesBrokenTemplates) {
    const std::map<std::string, std::string> broken = {
        {"truncated", R"({"type":1,"fps":25,"main":"main","comps":[{"name":"main","size":[64,4)"},
        {"nosize", R"({"type":1,"fps":25,"main":"main","comps":[{"name":"main","duration":10}]})"},
        {"dynamic", R"({"type":2,"fps":25,"size":[64,64],"sources":[],"segments":[]})"},
    };
    for (const auto& entry : broken) {
        SCOPED_TRACE(entry.first);
        // The map's key serves as the folder's name and, through SCOPED_TRACE, as the label of a
        // failure.
        const CommandRun run = player({"info", writeTemplate(entry.first, entry.second)});
        EXPECT_EQ(run.code, 1);
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_NE(run.err.find("orvane-player: "), std::string::npos) << run.err;
    }
    const CommandRun missing = player({"info", dir.file("no-such-folder")});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.out.empty());
}

TEST_F(OrvanePlayerTest, UsageErrorsHelpAndVersion) {
    const std::string folder = writeTemplate("plain", kPlainTemplate);
    // In turn: no command, an unknown command, a single frame sent to an .mp4, a range that runs
    // backwards, a name pattern with a conversion besides the frame number's, and an unknown log
    // level. The folder itself is a good template, so the command line is the one thing that can
    // be refused.
    const std::vector<std::vector<std::string>> usage = {
        {},
        {"play", folder},
        {"render", folder, "--frame", "1", "-o", dir.file("a.mp4")},
        {"render", folder, "--frames", "5-2", "-o", dir.file("a%d.png")},
        {"render", folder, "-o", dir.file("a%s%d.png")},
        {"info", folder, "--loglevel", "loud"},
    };
    for (const auto& args : usage) {
        const CommandRun run = player(args);
        EXPECT_EQ(run.code, 2) << (args.empty() ? "" : args[0]) << " " << run.err;
        EXPECT_TRUE(run.out.empty());
        // One newline means one line of message: neither the help text nor log lines may be added
        // to it.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    const CommandRun help = player({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("usage: orvane-player"), std::string::npos);
    const CommandRun version = player({"--version"});
    EXPECT_EQ(version.code, 0);
    // Compares with the version of the engine linked into this test, so the player and the test
    // have to be built from the same engine.
    EXPECT_EQ(version.out, "orvane-player " + Orvane::Core::QZVersion() + "\n");

    // The template's frames are 0 to 9, so frame 10 is one too many. The range itself is well
    // formed and turns out wrong only against the template, hence code 1 and not 2.
    const CommandRun outside = player({"render", folder, "--frames", "5-10", "-o", dir.file("a%d.png")});
    EXPECT_EQ(outside.code, 1);
}

TEST_F(OrvanePlayerTest, RendersOneFrameAsAPng) {
    const std::string out = dir.file("frame.png");
    const CommandRun run =
        player({"render", writeTemplate("plain", kPlainTemplate), "--frame", "3", "-o", out});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(run.out.empty());
    Png png(out);
    ASSERT_NE(png.dib, nullptr);
    EXPECT_EQ(FreeImage_GetBPP(png.dib), 32u);
    EXPECT_EQ(png.width, 64);
    EXPECT_EQ(png.height, 48);
    // Top row first: the red square is in the top-left corner of the file.
    for (auto xy : {std::make_pair(0, 0), std::make_pair(8, 8), std::make_pair(15, 15)}) {
        EXPECT_TRUE(near(png.at(xy.first, xy.second), {255, 0, 0, 255}, 1)) << xy.first << "," << xy.second;
    }
    // The probes at (8, 40) and (40, 8) leave the red square in one direction each. In a picture
    // turned upside down, row 40 would show row 7 and (8, 40) would be red.
    for (auto xy : {std::make_pair(63, 47), std::make_pair(8, 40), std::make_pair(40, 8), std::make_pair(20, 30)}) {
        EXPECT_TRUE(near(png.at(xy.first, xy.second), {0x33, 0x66, 0x99, 255}, 1)) << xy.first << "," << xy.second;
    }

    // Numbered files, the index in the name; a scale halves the size.
    const CommandRun frames = player({"render", dir.file("plain"), "--frames", "2-4", "--scale", "50", "-o",
                               dir.file("seq%03d.png")});
    ASSERT_EQ(frames.code, 0) << frames.err;
    for (const char* name : {"seq002.png", "seq003.png", "seq004.png"}) {
        Png numbered(dir.file(name));
        ASSERT_NE(numbered.dib, nullptr) << name;
        EXPECT_EQ(numbered.width, 32);
        EXPECT_EQ(numbered.height, 24);
    }
    // Frame 1 lies before the range, so nothing may have been written under its name.
    EXPECT_EQ(Orvane::Test::readFileBytes(dir.file("seq001.png")), "");
}

TEST_F(OrvanePlayerTest, MediaFilesGoToTheReplaceableAssets) {
    // The asset names missing.png, which is not in the folder. The file given with --media takes
    // its place, so the render must succeed all the same.
    const std::string folder = writeTemplate("slot", R"({"type":1,"fps":25,"main":"main",
        "comps":[{"name":"main","size":[32,32],"duration":2,"bg":"#FF000000","layers":[
            {"type":1,"uuid":"l","source":"slot","range":[0,2],"transform":{"a":[0,0],"p":[0,0]}}]}],
        "assets":[{"key":"slot","type":1,"name":"missing.png","size":[16,16],"ui":{},"ui_key":"A"}]})");
    const std::string media = dir.file("green.png");
    ASSERT_TRUE(Orvane::Test::writeTestImage(media, Orvane::Test::TestImageFormat::PNG32, 16, 16,
                                             [](int, int) { return Orvane::Test::Rgba8(0, 255, 0, 255); }));
    const std::string out = dir.file("with.png");
    const CommandRun run = player({"render", folder, "--media", media, "--frame", "0", "-o", out});
    ASSERT_EQ(run.code, 0) << run.err;
    Png png(out);
    ASSERT_NE(png.dib, nullptr);
    // The 16 x 16 slot sits in the top-left corner of the 32 x 32 frame: (4, 4) lies inside it,
    // (24, 24) on the black background.
    EXPECT_TRUE(near(png.at(4, 4), {0, 255, 0, 255}, 1));
    EXPECT_TRUE(near(png.at(24, 24), {0, 0, 0, 255}, 1));
}

// ffprobe's fields of the first video stream and of the file.
std::map<std::string, std::string> probeVideo(const std::string& path, const ScopedTempDir& dir) {
    // -count_frames makes ffprobe decode the stream and report the frames it really read as
    // nb_read_frames, instead of relying on a number stored in the file. The output format leaves
    // plain key=value lines, which are parsed below.
    const CommandRun probe = runCommand(
        "ffprobe",
        {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
         "stream=codec_name,width,height,nb_read_frames,pix_fmt,color_space,r_frame_rate,time_base:format=duration",
         "-of", "default=noprint_wrappers=1", path},
        dir);
    std::map<std::string, std::string> fields;
    // A failed probe gives an empty map. Looking up a field with operator[] then yields an empty
    // string, so the callers' comparisons fail rather than crash.
    if (probe.code != 0) {
        return fields;
    }
    std::istringstream lines(probe.out);
    std::string line;
    while (std::getline(lines, line)) {
        // Splits at the first "=", so a value may hold further ones; lines without any are
        // skipped.
        const size_t eq = line.find('=');
        if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return fields;
}

// With neither --frame nor --frames the whole template is rendered, and the .mp4 name selects a
// movie. The ultrafast preset changes the encoder's effort, not the size, rate or frame count
// checked here.
TEST_F(OrvanePlayerTest, RendersAnMp4) {
    const std::string out = dir.file("movie.mp4");
    const CommandRun run =
        player({"render", writeTemplate("plain", kPlainTemplate), "--preset", "ultrafast", "-o", out});
    ASSERT_EQ(run.code, 0) << run.err;
    std::map<std::string, std::string> fields = probeVideo(out, dir);
    ASSERT_FALSE(fields.empty());
    EXPECT_EQ(fields["codec_name"], "h264");
    EXPECT_EQ(fields["width"], "64");
    EXPECT_EQ(fields["height"], "48");
    EXPECT_EQ(fields["pix_fmt"], "yuv420p");
    EXPECT_EQ(fields["color_space"], "bt709");
    EXPECT_EQ(fields["r_frame_rate"], "25/1");
    EXPECT_EQ(fields["nb_read_frames"], "10");
    EXPECT_NEAR(std::atof(fields["duration"].c_str()), 0.4, 0.001);
    // Multi-frame work shows its progress on stderr only.
    EXPECT_TRUE(run.out.empty());
    // Progress counts from 1, so the last of the frames 0 to 9 is shown as 10/10.
    EXPECT_NE(run.err.find("frame 10/10"), std::string::npos) << run.err;
}

// 29.97 fps is written as 30000/1001; an odd size loses its last column and
// row, with a warning.
TEST_F(OrvanePlayerTest, OddSizesAndNtscRates) {
    const std::string folder = writeTemplate("odd", R"({"type":1,"fps":29.97,"main":"main",
        "comps":[{"name":"main","size":[63,47],"duration":6,"bg":"#FF000000","layers":[]}]})");
    const CommandRun info = player({"info", folder});
    ASSERT_EQ(info.code, 0) << info.err;
    EXPECT_NE(info.out.find("\"fps\": 29.97,"), std::string::npos) << info.out;

    const std::string out = dir.file("odd.mp4");
    const CommandRun run = player({"render", folder, "--preset", "ultrafast", "-o", out});
    ASSERT_EQ(run.code, 0) << run.err;
    // The encoder's warning, the engine's warnings being shown.
    EXPECT_NE(run.err.find("odd picture size 63x47"), std::string::npos) << run.err;
    std::map<std::string, std::string> fields = probeVideo(out, dir);
    // In yuv420p one chroma sample serves a block of 2 x 2 pixels, which calls for even sizes: 63
    // x 47 becomes 62 x 46.
    EXPECT_EQ(fields["width"], "62");
    EXPECT_EQ(fields["height"], "46");
    EXPECT_EQ(fields["r_frame_rate"], "30000/1001");
    EXPECT_EQ(fields["nb_read_frames"], "6");
    // Six frames of 1001/30000 s each last 0.2002 s.
    EXPECT_NEAR(std::atof(fields["duration"].c_str()), 6 * 1001.0 / 30000.0, 0.001);
}

// --loglevel sets the engine's threshold: quiet keeps stderr empty, debug
// lets the engine's lines through (to stderr, never stdout).
TEST_F(OrvanePlayerTest, LogLevels) {
    const std::string folder = writeTemplate("plain", kPlainTemplate);
    const CommandRun quiet = player({"render", folder, "--frame", "0", "--loglevel", "quiet", "-o", dir.file("q.png")});
    ASSERT_EQ(quiet.code, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
    // info is the better command for this check, as it prints its data to stdout: a log line that
    // went the wrong way would end up in the middle of that data.
    const CommandRun debug = player({"info", folder, "--loglevel", "debug"});
    ASSERT_EQ(debug.code, 0);
    EXPECT_NE(debug.err.find("[OrvaneCore]"), std::string::npos) << debug.err;
    EXPECT_EQ(debug.out.find("[OrvaneCore]"), std::string::npos) << debug.out;
}

// A template without frames has nothing to describe or render: info and
// render refuse it alike, naming its "duration".
TEST_F(OrvanePlayerTest, ZeroFrameTemplate) {
    const std::string folder = writeTemplate("empty", R"({"type":1,"fps":25,"main":"main",
        "comps":[{"name":"main","size":[16,16],"duration":0,"layers":[]}]})");
    // stderr must equal this text exactly. The folder is passed without a slash at its end, but
    // the message names it with one.
    const std::string line =
        "orvane-player: not a usable template (\"duration\" of composition \"main\" is 0, not a "
        "whole number of frames from 1, so it has no frames): " +
        folder + "/\n";
    const CommandRun info = player({"info", folder});
    EXPECT_EQ(info.code, 1);
    EXPECT_EQ(info.err, line);
    EXPECT_TRUE(info.out.empty());
    const CommandRun render = player({"render", folder, "-o", dir.file("none.mp4")});
    EXPECT_EQ(render.code, 1);
    EXPECT_EQ(render.err, line);
    EXPECT_TRUE(render.out.empty());
}

} // namespace

// A regular file is a project document: the edit takes its size and rate.
TEST_F(OrvanePlayerTest, ProjectDocumentsAreDescribedAndRendered) {
    const std::string project = dir.file("project.json");
    // The edit holds one composite and one group that lists no tracks, so there is nothing to draw
    // and nothing to hear. Its 10 frames come from "dur_f" of the base.
    Orvane::Test::writeFileText(project, R"({"options":{"width":64,"height":48,"fps":25},
        "composite":[{"name":"sub","follow":true,"dur_f":10}],
        "base":{"dur_f":10,"groups":[{"id":"g","tracks":[]}]}})");
    const CommandRun info = player({"info", project});
    ASSERT_EQ(info.code, 0) << info.err;
    // The whole line is compared, so the order of the fields and the spacing count too: a field
    // added to info has to be added here.
    EXPECT_EQ(info.out, "{\"valid\": true, \"project\": true, \"width\": 64, \"height\": 48, \"fps\": 25, "
                        "\"duration\": 0.4, \"frames\": 10, \"content\": 0, \"composites\": 1, \"tracks\": 0, "
                        "\"audio\": 0, \"ungrouped\": 0, \"missing\": []}\n");

    const std::string png = dir.file("edit.png");
    const CommandRun frame = player({"render", project, "--frame", "3", "-o", png});
    ASSERT_EQ(frame.code, 0) << frame.err;
    Png picture(png);
    ASSERT_NE(picture.dib, nullptr);
    EXPECT_EQ(picture.width, 64);
    EXPECT_EQ(picture.height, 48);
    // An edit's background is opaque black until the host sets another.
    EXPECT_TRUE(near(picture.at(10, 10), {0, 0, 0, 255}, 0));

    const std::string movie = dir.file("edit.mp4");
    const CommandRun mp4 = player({"render", project, "--preset", "ultrafast", "-o", movie});
    ASSERT_EQ(mp4.code, 0) << mp4.err;
    // If the probe failed, the map would be empty and both comparisons below would fail.
    std::map<std::string, std::string> fields = probeVideo(movie, dir);
    EXPECT_EQ(fields["nb_read_frames"], "10");
    EXPECT_EQ(fields["width"], "64");
    // Without audio tracks the mixer is empty: no audio stream.
    EXPECT_EQ(Orvane::Test::probeAudioEntry(movie, "stream", "codec_name"), "");
}

// Code 2 is for options that do not go with the command or with a project, such as --scale with
// info or --media with a project. Code 1 is for documents that can't be used and for frames
// outside the edit. good.json has to stay valid, or the cases that use it would fail for another
// reason than the one they are meant to show.
TEST_F(OrvanePlayerTest, BadProjectDocumentsFailCleanly) {
    const std::string good = dir.file("good.json");
    Orvane::Test::writeFileText(good, R"({"options":{"width":16,"height":16,"fps":30},"base":{"dur_f":5}})");
    struct Case {
        std::vector<std::string> args;
        int code;
    };
    const std::string broken = dir.file("broken.json");
    Orvane::Test::writeFileText(broken, "{\"options\":");
    const std::string sizeless = dir.file("sizeless.json");
    Orvane::Test::writeFileText(sizeless, R"({"options":{"fps":30},"base":{"dur_f":5}})");
    const std::string empty = dir.file("empty.json");
    Orvane::Test::writeFileText(empty, R"({"options":{"width":16,"height":16,"fps":30},"base":{"dur_f":0}})");
    // good.json has the 5 frames 0 to 4, so the range 2-9 of the last case starts inside the edit
    // and runs past its end.
    const std::vector<Case> cases = {
        {{"info", good, "--scale", "50"}, 2},
        {{"render", good, "--media", good, "--frame", "0", "-o", dir.file("x.png")}, 2},
        {{"info", broken}, 1},
        {{"info", sizeless}, 1},
        {{"render", empty, "-o", dir.file("none.mp4")}, 1},
        {{"render", good, "--frames", "2-9", "-o", dir.file("y%d.png")}, 1},
    };
    for (const Case& c : cases) {
        const CommandRun run = player(c.args);
        EXPECT_EQ(run.code, c.code) << c.args[0] << " " << c.args[1];
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_NE(run.err.find("orvane-player: "), std::string::npos) << run.err;
    }
}

namespace {

// RMS and zero-crossing frequency of the first channel over [from, to) seconds.
void measureTone(const std::vector<float>& interleaved, int channels, double rate, double from, double to,
                 double& rms, double& frequency) {
    // The loop also reads the sample before `first`, so `from` must be at least one sample period
    // after 0. The caller also has to make sure that the data reaches `to`, and that `to` lies
    // after `from`, as both results are divided by the length of the window.
    const size_t first = static_cast<size_t>(from * rate);
    const size_t last = static_cast<size_t>(to * rate);
    double sum = 0;
    int crossings = 0;
    for (size_t i = first; i < last; ++i) {
        // Samples are interleaved, so stepping by `channels` stays on the first channel.
        const float v = interleaved[i * static_cast<size_t>(channels)];
        sum += static_cast<double>(v) * v;
        const float previous = interleaved[(i - 1) * static_cast<size_t>(channels)];
        // Counts a change of sign between neighbours, zero being taken as positive.
        crossings += (previous < 0.0f) != (v < 0.0f) ? 1 : 0;
    }
    rms = std::sqrt(sum / static_cast<double>(last - first));
    // A sine crosses zero twice in each period. At 1000 Hz a window of 1.6 s holds about 3200
    // crossings, and 3200 / 2 / 1.6 gives 1000.
    frequency = crossings / 2.0 / (to - from);
}

// 64 x 64 at 25 fps, 50 frames, with music.wav beside config.json.
const char* kWithMusic = R"({"type":1,"fps":25,"main":"main",
    "comps":[{"name":"main","size":[64,64],"duration":50,"bg":"#FF000000","layers":[]}]})";

TEST_F(OrvanePlayerTest, TheTemplatesMusicIsWrittenAsAac) {
    const std::string folder = writeTemplate("sound", kWithMusic);
    // Mono sound of 3 s, longer than the 2 s of the 50 frames. The movie must hold it in two
    // channels and cut to the length of the picture.
    ASSERT_TRUE(Orvane::Test::runFfmpeg({"-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*1000*t):s=44100:d=3", "-c:a",
                                         "pcm_s16le", folder + "/music.wav"}));
    const std::string out = dir.file("sound.mp4");
    const CommandRun run = player({"render", folder, "--preset", "ultrafast", "-o", out});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(Orvane::Test::probeAudioEntry(out, "stream", "codec_name"), "aac");
    EXPECT_EQ(Orvane::Test::probeAudioEntry(out, "stream", "sample_rate"), "44100");
    EXPECT_EQ(Orvane::Test::probeAudioEntry(out, "stream", "channels"), "2");
    EXPECT_NEAR(std::atof(Orvane::Test::probeAudioEntry(out, "stream", "duration").c_str()), 2.0, 0.05);

    const std::vector<float> decoded = Orvane::Test::decodeWithFfmpeg(out);
    // Two channels at 44100 Hz for 1.8 s, the end of the window measured below. The check is fatal
    // because measureTone() does not test its bounds.
    ASSERT_GE(decoded.size(), static_cast<size_t>(2 * 44100 * 1.8));
    double rms = 0, frequency = 0;
    // The window leaves out 0.2 s at either end, so the cut and the codec's start do not weigh on
    // the figures.
    measureTone(decoded, 2, 44100, 0.2, 1.8, rms, frequency);
    // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2) = 0.3536, so this finds a wrong gain as
    // well as missing sound.
    EXPECT_NEAR(rms, 0.3536, 0.3536 * 0.03);
    EXPECT_NEAR(frequency, 1000, 2);
}

TEST_F(OrvanePlayerTest, TheSoundOfAReplacedVideoIsMixedAndSilenceWritesNoAudio) {
    const std::string folder = writeTemplate("clip", R"({"type":1,"fps":25,"main":"main",
        "comps":[{"name":"main","size":[64,64],"duration":50,"bg":"#FF000000","layers":[
            {"type":1,"uuid":"v","source":"v","range":[0,50],"transform":{"a":[0,0],"p":[0,0]}}]}],
        "assets":[{"key":"v","type":1,"name":"v.mp4","size":[64,64],"ui":{},"ui_key":"A"}]})");
    // The clip is mono at 48000 Hz, unlike the stereo sound at 44100 Hz that the movie is measured
    // as. If its samples were passed on without resampling, the 500 Hz tone would come out near
    // 459 Hz.
    const std::string media = dir.file("mono.mp4");
    ASSERT_TRUE(Orvane::Test::runFfmpeg({"-f", "lavfi", "-i", "color=c=red:s=64x64:r=25:d=2", "-f", "lavfi", "-i",
                                         "aevalsrc=0.5*sin(2*PI*500*t):s=48000:d=2", "-ac", "1", "-c:v", "libx264",
                                         "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", media}));
    const std::string out = dir.file("clip.mp4");
    CommandRun run = player({"render", folder, "--media", media, "--preset", "ultrafast", "-o", out});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(Orvane::Test::probeAudioEntry(out, "stream", "channels"), "2");
    const std::vector<float> decoded = Orvane::Test::decodeWithFfmpeg(out);
    ASSERT_GE(decoded.size(), static_cast<size_t>(2 * 44100 * 1.8));
    double rms = 0, frequency = 0;
    measureTone(decoded, 2, 44100, 0.2, 1.8, rms, frequency);
    // The tolerance is wider than in the music test: this sound was already AAC in the clip and is
    // encoded once more for the movie.
    EXPECT_NEAR(rms, 0.3536, 0.3536 * 0.05);
    EXPECT_NEAR(frequency, 500, 2);

    const std::string silent = dir.file("silent.mp4");
    // The plain template has neither music nor a video, so the movie must have no audio stream at
    // all, not a silent one. The probe then finds no codec name.
    run = player({"render", writeTemplate("plain", kPlainTemplate), "--preset", "ultrafast", "-o", silent});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(Orvane::Test::probeAudioEntry(silent, "stream", "codec_name"), "");
}

// 64 x 48 at 25 fps, 50 frames; the base holds a grouped audio track on
// music.wav (beside the document) from 0.5 s on.
const char* kProjectWithMusic = R"({"options":{"width":64,"height":48,"fps":25},
    "base":{"dur_f":50,"tracks":[{"type":3,"pack":"music.wav","id":"m","start":0.5,"offset":0,"dur":3}],
        "groups":[{"id":"g","tracks":["m"]}]}})";

TEST_F(OrvanePlayerTest, AProjectsGroupedMusicIsWrittenAsAacFromItsInPoint) {
    const std::string folder = dir.file("project");
    ::mkdir(folder.c_str(), 0755);
    Orvane::Test::writeFileText(folder + "/project.json", kProjectWithMusic);
    ASSERT_TRUE(Orvane::Test::runFfmpeg({"-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*1000*t):s=44100:d=3", "-c:a",
                                         "pcm_s16le", folder + "/music.wav"}));
    // Run from the temporary folder: the document's relative path resolves
    // beside it, the relative output name where the command was started.
    const CommandRun info = player({"info", "project/project.json"}, dir.path());
    ASSERT_EQ(info.code, 0) << info.err;
    // The track belongs to group "g", hence none ungrouped, and its music.wav was found beside the
    // document, hence none missing.
    EXPECT_NE(info.out.find("\"tracks\": 1, \"audio\": 1, \"ungrouped\": 0, \"missing\": []}"), std::string::npos)
        << info.out;

    const CommandRun run = player({"render", "project/project.json", "--preset", "ultrafast", "-o", "music.mp4"},
                                  dir.path());
    ASSERT_EQ(run.code, 0) << run.err;
    // The movie is looked for in the folder the command was started in, not in project/ beside the
    // document.
    const std::string out = dir.file("music.mp4");
    EXPECT_EQ(Orvane::Test::probeAudioEntry(out, "stream", "codec_name"), "aac");
    EXPECT_EQ(Orvane::Test::probeAudioEntry(out, "stream", "sample_rate"), "44100");
    EXPECT_EQ(Orvane::Test::probeAudioEntry(out, "stream", "channels"), "2");
    // The track starts at 0.5 s and asks for 3 s, which would end at 3.5 s; the 50 frames of the
    // base cut it at 2 s.
    EXPECT_NEAR(std::atof(Orvane::Test::probeAudioEntry(out, "stream", "duration").c_str()), 2.0, 0.05);
    std::map<std::string, std::string> fields = probeVideo(out, dir);
    EXPECT_EQ(fields["nb_read_frames"], "50");

    const std::vector<float> decoded = Orvane::Test::decodeWithFfmpeg(out);
    ASSERT_GE(decoded.size(), static_cast<size_t>(2 * 44100 * 1.9));
    double rms = 0, frequency = 0;
    // The track starts at 0.5 s, so the window before it must be nearly silent. The limit is not
    // zero, as a lossy codec may leave traces. The second window starts at 0.6 s, clear of the
    // tone's onset.
    measureTone(decoded, 2, 44100, 0.05, 0.45, rms, frequency);
    EXPECT_LT(rms, 0.01);
    measureTone(decoded, 2, 44100, 0.6, 1.9, rms, frequency);
    EXPECT_NEAR(rms, 0.3536, 0.3536 * 0.03);
    EXPECT_NEAR(frequency, 1000, 2);
}

TEST_F(OrvanePlayerTest, MissingProjectFilesAreListedAndStopARender) {
    const std::string folder = dir.file("project");
    ::mkdir(folder.c_str(), 0755);
    ::mkdir((folder + "/folder.wav").c_str(), 0755);
    // An empty file exists but holds no sound, which sets it apart from the files that are gone.
    Orvane::Test::writeFileText(folder + "/here.wav", "");
    // Audio tracks, a media track and a sequence's clip name files that are
    // gone, a folder, or no local file at all.
    const std::string project = folder + "/project.json";
    // The composite comes first in the expected list, then the base, each in the order of its
    // tracks. The pack of track "s" is JSON inside a JSON string, hence the escaped quotes.
    // gone.wav is named by two tracks but expected once.
    Orvane::Test::writeFileText(project, R"({"options":{"width":16,"height":16,"fps":25},
        "composite":[{"name":"sub","follow":true,"dur_f":5,
            "tracks":[{"type":3,"pack":"pipe:0","id":"p"},{"type":3,"pack":"folder.wav","id":"f"},
                {"type":3,"id":"s",
                 "pack":"{\"width\":16,\"height\":16,\"list\":[{\"duration\":1,\"path\":\"seq.mp4\"}]}"}]}],
        "base":{"dur_f":5,"tracks":[
            {"type":3,"pack":"gone.wav","id":"a"},
            {"type":0,"media":{"pack":{"type":4,"w":16,"h":16,"path":"clips/none \"1\".mp4"}}},
            {"type":3,"pack":"here.wav","id":"h"},
            {"type":3,"pack":"gone.wav","id":"b"}]}})");
    const CommandRun info = player({"info", project});
    // Missing files do not make info fail: it lists them and ends with 0. Only the render below
    // refuses the project.
    ASSERT_EQ(info.code, 0) << info.err;
    rapidjson::Document document;
    // One of the paths contains quotation marks, so the output parses only if the player escapes
    // them.
    document.Parse(info.out.c_str());
    ASSERT_TRUE(document.IsObject()) << info.out;
    ASSERT_TRUE(document["missing"].IsArray()) << info.out;
    std::vector<std::string> missing;
    for (const auto& path : document["missing"].GetArray()) {
        missing.emplace_back(path.GetString());
    }
    // here.wav is there but empty: listed after them, as it cannot be decoded.
    const std::vector<std::string> expected = {"pipe:0", "folder.wav", "seq.mp4", "gone.wav", "clips/none \"1\".mp4",
                                               "here.wav"};
    EXPECT_EQ(missing, expected);
    // None of the audio tracks has a file that can be played, so none is counted.
    EXPECT_EQ(document["audio"].GetInt(), 0);

    const std::string out = dir.file("never.mp4");
    const CommandRun render = player({"render", project, "--preset", "ultrafast", "-o", out});
    EXPECT_EQ(render.code, 1);
    EXPECT_TRUE(render.out.empty());
    // The message gives the paths joined by commas, in the same order as info's list.
    EXPECT_NE(render.err.find("pipe:0, folder.wav, seq.mp4, gone.wav, clips/none \"1\".mp4"), std::string::npos)
        << render.err;
    struct stat written;
    // stat() has to fail: a refused render must not leave an output file behind, not even an empty
    // one.
    EXPECT_NE(::stat(out.c_str(), &written), 0);
}

TEST_F(OrvanePlayerTest, TemplateFoldersWithoutConfigAreListedAndStopARender) {
    const std::string folder = dir.file("templates");
    ::mkdir(folder.c_str(), 0755);
    ::mkdir((folder + "/empty").c_str(), 0755);
    ::mkdir((folder + "/slide").c_str(), 0755);
    Orvane::Test::writeFileText(folder + "/slide/config.json", R"({"mod_type":5})");
    // Track animations of two tracks name a folder without config.json, one
    // that is gone and one that is fine; the first comes twice.
    const std::string anim = R"({"base":{"type":7,"dur":1.0},"t_anim":{"pack":{"type":13,"w":64,"h":64,"path":"%s","ext":{}}}})";
    auto effect = [&anim](const std::string& path) {
        // The mark %s is replaced by searching for it in a copy of the text, not by printf, so
        // each call starts again from the unchanged pattern.
        std::string text = anim;
        text.replace(text.find("%s"), 2, path);
        return text;
    };
    const std::string project = folder + "/project.json";
    // The paths are relative and are looked up beside the document, where the folders were made.
    // The first track names "empty" and "gone", the second "slide" and "empty".
    Orvane::Test::writeFileText(project, R"({"options":{"width":16,"height":16,"fps":25},"base":{"dur_f":5,"tracks":[
            {"type":0,"base":{"ta_eff":{"t_anims":[)" + effect("empty") + "," + effect("gone") + R"(]}}},
            {"type":0,"base":{"ta_eff":{"t_anims":[)" + effect("slide") + "," + effect("empty") + R"(]}}}]}})");
    const CommandRun info = player({"info", project});
    ASSERT_EQ(info.code, 0) << info.err;
    rapidjson::Document document;
    document.Parse(info.out.c_str());
    ASSERT_TRUE(document.IsObject()) << info.out;
    std::vector<std::string> missing;
    for (const auto& path : document["missing"].GetArray()) {
        missing.emplace_back(path.GetString());
    }
    // Each folder is listed once, in the order first met, and "slide" is left out because it has
    // its config.json. The parentheses are needed: without them the comma inside the braces would
    // split the macro's arguments.
    EXPECT_EQ(missing, (std::vector<std::string>{"empty", "gone"}));

    const CommandRun render = player({"render", project, "--preset", "ultrafast", "-o", dir.file("never.mp4")});
    EXPECT_EQ(render.code, 1);
    EXPECT_NE(render.err.find("cannot be read: empty, gone"), std::string::npos) << render.err;
}

} // namespace
