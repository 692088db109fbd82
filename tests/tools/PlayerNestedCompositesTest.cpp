// Project documents of nested sub-composites through "orvane-player":
// slow speeds multiplied down many levels, and chains deeper than the
// nesting limit.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/LogCapture.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"
#include "support/media/TestImage.h"
#include "support/media/TestVideo.h"
#include "tools/PlayerTestSupport.h"

namespace {

using Orvane::Test::ScopedTempDir;
using Orvane::Test::Player::CommandRun;
using Orvane::Test::Player::runCommand;

// A media track showing `pack` from `seconds` for one second at `speed`,
// drawn or not.
std::string mediaTrack(const std::string& id, const std::string& pack, double speed = 1.0,
                       double seconds = 0.0, bool enabled = true) {
    return R"({"type":0,"base":{"id":")" + id + R"(","enable":)" + (enabled ? "true" : "false") +
           R"(,"t_sta":)" + std::to_string(seconds) +
           R"(,"t_off":0.0,"t_dur":1.0,"mat":[16,16,1,1,0,1]},)"
           R"("media":{"speed":)" +
           std::to_string(speed) + R"(,"pack":)" + pack + "}}";
}

std::string showing(int level) {
    return R"({"type":2,"comp":"c)" + std::to_string(level) + R"("})";
}

// Composites c0 to c<levels-1> of one second, 32 x 32 at 20 fps: cN shows
// cN-1 at `speed`, c0 holds a red still and a grouped 1 kHz tone (both
// written into `dir`).
std::string chainComposites(const ScopedTempDir& dir, int levels, double speed) {
    Orvane::Test::writeTestImage(dir.file("red.png"), Orvane::Test::TestImageFormat::PNG32, 32, 32,
                                 [](int, int) { return Orvane::Test::Rgba8(255, 0, 0, 255); });
    std::vector<int16_t> pcm(44100 * 2 * 2);
    for (size_t i = 0; i < pcm.size() / 2; ++i) {
        pcm[i * 2] = pcm[i * 2 + 1] = static_cast<int16_t>(std::lround(12000.0 * std::sin(2.0 * M_PI * i / 44.1)));
    }
    Orvane::Test::writePcmWav(dir.file("tone.wav"), pcm, 2, 44100);
    std::string composites =
        R"({"name":"c0","width":32,"height":32,"dur_f":20,"fps":20,"tracks":[)" +
        mediaTrack("red", R"({"type":4,"w":32,"h":32,"path":"red.png"})") +
        R"(,{"type":3,"pack":"tone.wav","id":"tone","start":0.0,"offset":0.0,"dur":1.0}],)"
        R"("groups":[{"id":"g0","tracks":["red","tone"]}]})";
    for (int i = 1; i < levels; ++i) {
        const std::string n = std::to_string(i);
        composites += R"(,{"name":"c)" + n + R"(","width":32,"height":32,"dur_f":20,"fps":20,"tracks":[)" +
                      mediaTrack("t" + n, showing(i - 1), speed) + R"(],"groups":[{"id":"g)" + n +
                      R"(","tracks":["t)" + n + R"("]}]})";
    }
    return composites;
}

// A document of `seconds` whose base holds `tracks`, each in a group of its
// own.
std::string writeNestedProject(const ScopedTempDir& dir, const std::string& composites, double seconds,
                               const std::vector<std::pair<std::string, std::string>>& tracks) {
    std::string list;
    std::string groups;
    for (const auto& track : tracks) {
        list += (list.empty() ? "" : ",") + track.second;
        groups += std::string(groups.empty() ? "" : ",") + R"({"id":"g_)" + track.first + R"(","tracks":[")" +
                  track.first + R"("]})";
    }
    const std::string path = dir.file("nested.json");
    Orvane::Test::writeFileText(
        path, R"({"options":{"width":32,"height":32,"fps":20,"audio":true},"composite":[)" + composites +
                  R"(],"base":{"dur_f":)" + std::to_string(std::lround(seconds * 20)) + R"(,"tracks":[)" +
                  list + R"(],"groups":[)" + groups + "]}}");
    return path;
}

// A 1 s document whose base shows the last of a chain of `levels`.
std::string writeChain(const ScopedTempDir& dir, int levels, double speed) {
    return writeNestedProject(dir, chainComposites(dir, levels, speed), 1.0,
                              {{"top", mediaTrack("top", showing(levels - 1), speed)}});
}

double rms(const std::vector<float>& samples) {
    double sum = 0.0;
    for (float s : samples) {
        sum += static_cast<double>(s) * s;
    }
    return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

// The tone's RMS: 12000 / 32768 / sqrt(2).
const double kNestedToneRms = 12000.0 / 32768.0 / std::sqrt(2.0);

// Exports the document and expects each whole second red and the tone (or
// black and silence): the mean red of the picture half a second in, the
// RMS over the second's middle 0.6 s.
void expectNestedSeconds(const ScopedTempDir& dir, const std::string& document,
                         const std::vector<bool>& shown) {
    const std::string out = dir.file("out.mp4");
    const CommandRun run = runCommand(ORVANE_PLAYER_PATH, {"export", document, "-o", out}, dir);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err.find("nests deeper"), std::string::npos) << run.err;
    std::vector<std::string> frames;
    ASSERT_TRUE(Orvane::Test::decodeRgbFrames(out, dir.file("out.rgb"), 32, 32, frames));
    const std::vector<float> sound = Orvane::Test::decodeWithFfmpeg(out);
    ASSERT_EQ(frames.size(), shown.size() * 20);
    ASSERT_GE(sound.size(), (shown.size() * 44100 - 4410) * 2);
    for (size_t second = 0; second < shown.size(); ++second) {
        const std::string& frame = frames[second * 20 + 10];
        double red = 0.0;
        for (size_t i = 0; i < frame.size(); i += 3) {
            red += static_cast<unsigned char>(frame[i]);
        }
        red /= static_cast<double>(frame.size() / 3);
        EXPECT_NEAR(red, shown[second] ? 255.0 : 0.0, 16.0) << "second " << second;
        const auto from = sound.begin() + static_cast<std::ptrdiff_t>((second * 44100 + 8820) * 2);
        const std::vector<float> middle(from, from + 26460 * 2);
        EXPECT_NEAR(rms(middle), shown[second] ? kNestedToneRms : 0.0, 0.1 * kNestedToneRms)
            << "second " << second;
    }
}

} // namespace

TEST(PlayerNestedComposites, SlowSpeedsNestedPastAFloatsRangeKeepTheSound) {
    // (1/16)^38 is 0 as a float: the tone was lost.
    ScopedTempDir dir("orvane-nested-slow");
    const std::string document = writeChain(dir, 38, 1.0 / 16.0);
    const std::string out = dir.file("out.mp4");
    const CommandRun run = runCommand(ORVANE_PLAYER_PATH, {"export", document, "-o", out}, dir);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err.find("refused"), std::string::npos) << run.err;
    const std::vector<float> sound = Orvane::Test::decodeWithFfmpeg(out);
    ASSERT_FALSE(sound.empty());
    EXPECT_GT(rms(sound), 0.1);
}

TEST(PlayerNestedComposites, AChainPastTheNestingLimitIsCutWithOneLine) {
    ScopedTempDir dir("orvane-nested-deep");
    const std::string document = writeChain(dir, 100, 1.0);
    for (const char* command : {"info", "render"}) {
        std::vector<std::string> arguments{command, document};
        if (std::string(command) == "render") {
            arguments.insert(arguments.end(), {"--frame", "0", "-o", dir.file("frame.png")});
        }
        const CommandRun run = runCommand(ORVANE_PLAYER_PATH, arguments, dir);
        ASSERT_EQ(run.code, 0) << command << run.err;
        EXPECT_EQ(Orvane::Test::occurrences(run.out + run.err, "nests deeper than 64 compositions, drawn empty"), 1u)
            << command << run.err;
    }
}

TEST(PlayerNestedComposites, ACompositeShownTwiceIsSeenAndHeardInBoth) {
    // c0 shown from 0 s and from 1 s: each showing plays the tone at its
    // own time, as two media tracks of the clip itself do.
    ScopedTempDir dir("orvane-nested-twice");
    const std::string document = writeNestedProject(
        dir, chainComposites(dir, 1, 1.0), 2.0,
        {{"first", mediaTrack("first", showing(0))}, {"second", mediaTrack("second", showing(0), 1.0, 1.0)}});
    expectNestedSeconds(dir, document, {true, true});
}

TEST(PlayerNestedComposites, AShowingThatIsNotDrawnCountsNothingTowardsTheNestingLimit) {
    // The base shows c5 (c0 drawn 7 deep) and, by a disabled track, c69
    // (71 deep): only the drawn showing counts.
    ScopedTempDir dir("orvane-nested-disabled");
    const std::string document =
        writeNestedProject(dir, chainComposites(dir, 70, 1.0), 1.0,
                           {{"near", mediaTrack("near", showing(5))},
                            {"deep", mediaTrack("deep", showing(69), 1.0, 0.0, false)}});
    expectNestedSeconds(dir, document, {true});
}
