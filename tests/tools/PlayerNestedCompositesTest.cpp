// Project documents of nested sub-composites through "orvane-player":
// slow speeds multiplied down many levels, and chains deeper than the
// nesting limit.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"
#include "support/media/TestImage.h"
#include "tools/PlayerTestSupport.h"

namespace {

using Orvane::Test::ScopedTempDir;
using Orvane::Test::Player::CommandRun;
using Orvane::Test::Player::runCommand;

// A 1 s document of 32 x 32 at 20 fps: composite cN shows cN-1 at `speed`,
// c0 holds a red still and a grouped 1 kHz tone, the base shows the last.
std::string writeChain(const ScopedTempDir& dir, int levels, double speed) {
    Orvane::Test::writeTestImage(dir.file("red.png"), Orvane::Test::TestImageFormat::PNG32, 16, 16,
                                 [](int, int) { return Orvane::Test::Rgba8(255, 0, 0, 255); });
    std::vector<int16_t> pcm(44100 * 2 * 2);
    for (size_t i = 0; i < pcm.size() / 2; ++i) {
        pcm[i * 2] = pcm[i * 2 + 1] = static_cast<int16_t>(std::lround(12000.0 * std::sin(2.0 * M_PI * i / 44.1)));
    }
    Orvane::Test::writePcmWav(dir.file("tone.wav"), pcm, 2, 44100);
    auto track = [speed](const std::string& id, const std::string& pack) {
        return R"({"type":0,"base":{"id":")" + id + R"(","t_sta":0.0,"t_off":0.0,"t_dur":1.0,"mat":[8,8,1,1,0,1]},)"
               R"("media":{"speed":)" + std::to_string(speed) + R"(,"pack":)" + pack + "}}";
    };
    auto shows = [](int level) { return R"({"type":2,"comp":"c)" + std::to_string(level) + R"("})"; };
    std::string composites =
        R"({"name":"c0","width":32,"height":32,"dur_f":20,"fps":20,"tracks":[)" +
        track("red", R"({"type":4,"w":16,"h":16,"path":"red.png"})") +
        R"(,{"type":3,"pack":"tone.wav","id":"tone","start":0.0,"offset":0.0,"dur":1.0}],)"
        R"("groups":[{"id":"g0","tracks":["red","tone"]}]})";
    for (int i = 1; i < levels; ++i) {
        const std::string n = std::to_string(i);
        composites += R"(,{"name":"c)" + n + R"(","width":32,"height":32,"dur_f":20,"fps":20,"tracks":[)" +
                      track("t" + n, shows(i - 1)) + R"(],"groups":[{"id":"g)" + n + R"(","tracks":["t)" + n +
                      R"("]}]})";
    }
    const std::string path = dir.file("nested.json");
    Orvane::Test::writeFileText(path, R"({"options":{"width":32,"height":32,"fps":20,"audio":true},"composite":[)" +
                                          composites + R"(],"base":{"dur_f":20,"tracks":[)" +
                                          track("top", shows(levels - 1)) +
                                          R"(],"groups":[{"id":"gb","tracks":["top"]}]}})");
    return path;
}

double rms(const std::vector<float>& samples) {
    double sum = 0.0;
    for (float s : samples) {
        sum += static_cast<double>(s) * s;
    }
    return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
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
    // The tone's RMS is 12000 / 32768 / sqrt(2), about 0.26.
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
