// Memory that cannot be had, as orvane-player meets it: a render target or a
// texture the GL refuses ends render (PNG and MP4) and export with exit 1 and
// one line naming it, leaving no output, part file or temporary folder; and
// the glyph atlases and pictures of many texts with wide strokes stay within
// the job's keeper budget however many texts there are.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/XvfbDisplay.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestPng.h"
#include "tools/PlayerTestSupport.h"

using Orvane::Test::ScopedTempDir;
using namespace Orvane::Test::Player;

namespace {

// 64 x 64 showing a 256 x 256 precomposition that holds a red solid.
const char* kPrecomposition = R"({"type":1,"fps":10,"main":"main","comps":[
    {"name":"main","size":[64,64],"duration":2,"bg":"#FF000000","layers":[
      {"type":1,"uuid":"a","source":"inner","range":[0,2]}]},
    {"name":"inner","size":[256,256],"duration":2,"layers":[
      {"type":1,"uuid":"b","source":"red","range":[0,2]}]}],
    "assets":[{"key":"inner","type":3,"name":"inner"},
              {"key":"red","type":4,"name":"#FFFF0000","size":[32,32]}]})";

// A 64 x 64 project of `count` text tracks of "abc" at `size` with a stroke
// of `stroke`.
std::string textProject(int count, double size, double stroke) {
    std::string tracks;
    std::string ids;
    for (int i = 0; i < count; ++i) {
        const std::string id = "t" + std::to_string(i);
        tracks += std::string(i == 0 ? "" : ",") + R"({"type":2,"base":{"id":")" + id +
                  R"(","t_sta":0.0,"t_off":0.0,"t_dur":1.0,"mat":[32,32,1.0,1.0,0.0,1.0]},)" +
                  R"("text_o":{"t_attr":{"cont":"abc","f_color":4294967295,"f_size":)" +
                  std::to_string(size) + R"(,"s_width":)" + std::to_string(stroke) +
                  R"(,"s_color":4278190335},"t_anims":{"t_anims":[]}}})";
        ids += std::string(i == 0 ? "" : ",") + "\"" + id + "\"";
    }
    return R"({"options":{"width":64,"height":64,"fps":10},"composite":[],"base":{"dur_f":2,"tracks":[)" +
           tracks + R"(],"groups":[{"id":"g","tracks":[)" + ids + "]}]}}";
}

class PlayerAllocationFailureTest : public ::testing::Test {
protected:
    PlayerAllocationFailureTest() {
        ::mkdir(out.c_str(), 0755);
        ::mkdir(temp.c_str(), 0755);
    }

    // The player with the GL refusing every texture of at least `pixels`
    // pixels (0: none), its temporary folder made under `temp`.
    CommandRun playerRefusing(long long pixels, const std::vector<std::string>& args) {
        const char* asan = std::getenv("ASAN_OPTIONS");
        std::vector<std::string> line = {
            "LD_PRELOAD=" ORVANE_GL_TEXTURE_FAILURE_PATH,
            "ORVANE_TEST_FAIL_TEXTURE_PIXELS=" + std::to_string(pixels > 0 ? pixels : (1LL << 40)),
            "TMPDIR=" + temp,
            // The preloaded library comes before the sanitizer's runtime.
            std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") + ":verify_asan_link_order=0",
            "timeout", "60", ORVANE_PLAYER_PATH};
        line.insert(line.end(), args.begin(), args.end());
        return runCommand("env", line, io);
    }

    // The player with its address space bounded to `bytes` (its temporary
    // folder made under `temp`), held to 60 s of processor time.
    CommandRun playerBounded(rlim_t bytes, const std::vector<std::string>& args) {
        const pid_t pid = fork();
        if (pid == 0) {
            const int outFd = ::open(io.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int errFd = ::open(io.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(outFd, STDOUT_FILENO);
            dup2(errFd, STDERR_FILENO);
            setenv("TMPDIR", temp.c_str(), 1);
            const rlimit bound{bytes, bytes};
            const rlimit seconds{60, 60};
            setrlimit(RLIMIT_AS, &bound);
            setrlimit(RLIMIT_CPU, &seconds);
            execPlayer(args);
        }
        return finishPlayer(pid, io);
    }

    // The child's peak resident memory in KiB, or -1 when it failed.
    long peakKib(const std::vector<std::string>& args) {
        const std::vector<std::string> rest(args.begin() + 1, args.end());
        const pid_t pid = startPlayer(args.front(), rest, io);
        int status = 0;
        struct rusage usage {};
        if (pid <= 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            ADD_FAILURE() << Orvane::Test::readFileBytes(io.file("err"));
            return -1;
        }
        return usage.ru_maxrss;
    }

    ScopedTempDir dir{"orvane-player-allocation"};
    ScopedTempDir io{"orvane-player-allocation-io"};
    const std::string out = dir.file("out");
    const std::string temp = dir.file("temp");
};

} // namespace

// A render target or texture the GL refuses left its part of the frame black
// with "framebuffer incomplete" logged, and the PNG was written with exit 0.
// Every kind of job now ends with exit 1 and the one line, and leaves its
// output folder and temporary folder empty.
TEST_F(PlayerAllocationFailureTest, ARefusedTextureEndsTheJobWithOneLine) {
    const std::string folder = templateFolder(dir, "precomposition", kPrecomposition);
    const std::string project = dir.file("texts.json");
    ASSERT_TRUE(Orvane::Test::writeFileText(project, textProject(1, 200.0, 0.0)));
    // A 300 x 300 picture shown in 64 x 64: no warning at all was said for it.
    const std::string picture = templateFolder(dir, "picture", R"({"type":1,"fps":10,"main":"main","comps":[
        {"name":"main","size":[64,64],"duration":2,"bg":"#FF000000","layers":[
          {"type":1,"uuid":"a","source":"pic","range":[0,2]}]}],
        "assets":[{"key":"pic","type":1,"name":"p.png","size":[300,300]}]})");
    ::mkdir((picture + "/assets").c_str(), 0755);
    ASSERT_TRUE(Orvane::Test::writeTestImage(picture + "/assets/p.png", Orvane::Test::TestImageFormat::PNG32,
                                             300, 300,
                                             [](int, int) { return Orvane::Test::Rgba8(255, 0, 0, 255); }));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // What the line names.
        std::string what;
    };
    const std::vector<Case> cases = {
        {"template PNG",
         {"render", folder, "--frame", "0", "-o", out + "/frame.png"},
         "a 256x256 render target"},
        {"template MP4", {"render", folder, "-o", out + "/movie.mp4"}, "a 256x256 render target"},
        {"template picture",
         {"render", picture, "--frame", "0", "-o", out + "/frame.png"},
         "a 300x300 picture texture"},
        {"project PNG", {"render", project, "--frame", "0", "-o", out + "/frame.png"}, " render target"},
        {"project export", {"export", project, "-o", out + "/movie.mp4"}, " render target"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandRun run = playerRefusing(256 * 256, c.args);
        EXPECT_EQ(run.code, 1) << run.err;
        const std::string line = "the frame could not be drawn: no memory for a";
        const size_t at = run.err.find(line);
        ASSERT_NE(at, std::string::npos) << run.err;
        const size_t end = run.err.find('\n', at);
        EXPECT_NE(run.err.substr(at, end - at).find(c.what), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("framebuffer incomplete"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(line, at + 1), std::string::npos) << "said once: " << run.err;
        EXPECT_TRUE(namesIn(out).empty()) << run.err;
        EXPECT_TRUE(namesIn(temp).empty()) << run.err;
    }
    // The same jobs draw when the GL makes every texture.
    const CommandRun drawn = playerRefusing(0, cases[2].args);
    EXPECT_EQ(drawn.code, 0) << drawn.err;
    EXPECT_EQ(namesIn(out), std::vector<std::string>{"frame.png"});
}

// The preview played on with the text missing from every frame; it now
// stops at the first with the line.
TEST_F(PlayerAllocationFailureTest, ARefusedTextureEndsThePreview) {
    Orvane::Test::XvfbDisplay display(320, 240);
    if (!display.started()) {
        GTEST_SKIP() << display.reason();
    }
    const std::string project = dir.file("texts.json");
    ASSERT_TRUE(Orvane::Test::writeFileText(project, textProject(1, 200.0, 0.0)));
    const CommandRun run = playerRefusing(256 * 256, {"preview", project});
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_NE(run.err.find("orvane-player: the frame could not be drawn: no memory for a "),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(namesIn(temp).empty()) << run.err;
}

// Each text track kept its glyph atlas, its cells padded by the stroke, and
// its picture for the whole job: with a stroke of 1000, about 62 MB a track
// of three letters, 6.2 GB for 100 tracks and an abort past that. What texts
// keep between frames now goes through the job's keeper: past its budget of
// 1 GiB, the texts a frame is done with are let go (and made again when
// next shown), so the peak grows by at most the budget, and every text is
// still drawn.
TEST_F(PlayerAllocationFailureTest, WideStrokedTextsStayWithinTheirBudget) {
    const std::string one = dir.file("one.json");
    const std::string many = dir.file("many.json");
    ASSERT_TRUE(Orvane::Test::writeFileText(one, textProject(1, 10.0, 1000.0)));
    ASSERT_TRUE(Orvane::Test::writeFileText(many, textProject(16, 10.0, 1000.0)));
    const long single = peakKib({"render", one, "--frame", "0", "-o", out + "/one.png"});
    const long sixteen = peakKib({"render", many, "--frame", "0", "-o", out + "/many.png"});
    ASSERT_GT(single, 0);
    ASSERT_GT(sixteen, 0);
    const std::string err = Orvane::Test::readFileBytes(io.file("err"));
    EXPECT_EQ(err.find("refused"), std::string::npos) << err;
    // The keeper's budget and a little for the driver's own bookkeeping.
    EXPECT_LT(sixteen - single, (1024L + 64L) * 1024) << "KiB, " << single << " KiB for one track";
    // The stroke of the last text drawn covers the whole frame in blue.
    const Png picture(out + "/many.png");
    ASSERT_EQ(picture.width, 64);
    EXPECT_TRUE(near(picture.at(32, 32), {0, 0, 255, 255}, 8)) << picture.at(32, 32)[0];
}

// An allocation that failed (std::bad_alloc) aborted the player (exit 134)
// and left its temporary folder behind. It now ends the job with exit 1 and
// one line, the folders clean. An 8192 x 8192 frame under an address space
// of 900 MB: the GL display fits, the frame's buffers do not. The sanitizers
// reserve terabytes of address space, so they cannot run under the bound.
TEST_F(PlayerAllocationFailureTest, AFailedAllocationEndsTheJobWithOneLine) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "no address-space bound under a sanitizer";
#endif
    const std::string folder = templateFolder(dir, "large", R"({"type":1,"fps":10,"main":"main","comps":[
        {"name":"main","size":[8192,8192],"duration":1,"bg":"#FF000000","layers":[]}]})");
    const CommandRun run =
        runCommand("env",
                   {"TMPDIR=" + temp, "prlimit", "--as=900000000", "timeout", "60", ORVANE_PLAYER_PATH,
                    "render", folder, "--frame", "0", "-o", out + "/frame.png"},
                   io);
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_NE(run.err.find("orvane-player: out of memory: an allocation failed (std::bad_alloc)"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(namesIn(out).empty()) << run.err;
    EXPECT_TRUE(namesIn(temp).empty()) << run.err;
}

// One blurred 2048 x 2048 picture in a 4096 x 4096 composition rendered, and
// the picture shown at a quarter in a 1024 x 1024 project exported, under a
// scan of address-space bounds. Starting the source loader's threads
// threw std::system_error, which aborted the player (exit 134) with its
// temporary folder left; a good PNG whose decode ran out of memory was
// blamed as one that "cannot be decoded", or drawn as missing. Each bound
// now ends the job with exit 0 and the frame, or exit 1 and one line saying
// what could not be had, leaving nothing beside the output or in TMPDIR. A
// crash within the GL driver itself (which does not check its own
// allocations) is the driver's: it may end the player by SIGSEGV, but its
// part file and temporary folder still go.
TEST_F(PlayerAllocationFailureTest, AnAddressSpaceScanEndsEveryJobCleanly) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "no address-space bound under a sanitizer";
#endif
    const std::string folder = templateFolder(dir, "blurred", R"({"type":1,"fps":10,"main":"main","comps":[
        {"name":"main","size":[4096,4096],"duration":1,"bg":"#FF000000","layers":[
          {"type":1,"uuid":"a","source":"pic","range":[0,1],
           "effects":[{"name":"JW_Gaussian_Blur","data":2}]}]}],
        "assets":[{"key":"pic","type":1,"name":"p.png","size":[2048,2048]}]})");
    ::mkdir((folder + "/assets").c_str(), 0755);
    ASSERT_TRUE(Orvane::Test::writeTestImage(
        folder + "/assets/p.png", Orvane::Test::TestImageFormat::PNG32, 2048, 2048, [](int x, int y) {
            return Orvane::Test::Rgba8(static_cast<uint8_t>(x), static_cast<uint8_t>(y), 128, 255);
        }));
    const std::string project = dir.file("quarter.json");
    ASSERT_TRUE(Orvane::Test::writeFileText(
        project, R"({"options": {"width": 1024, "height": 1024, "fps": 10}, "composite": [],
            "base": {"dur_f": 2, "tracks": [{"type": 0, "base": {"id": "p", "t_sta": 0.0, "t_off": 0.0,
              "t_dur": 1.0, "mat": [512, 512, 0.5, 0.5, 0, 1]}, "media": {"speed": 1.0, "pack": {"type": 4,
              "w": 2048, "h": 2048, "path": "blurred/assets/p.png"}}}], "groups": [{"id": "g", "tracks": ["p"]}]}})"));
    const std::vector<std::vector<std::string>> jobs = {
        {"render", folder, "--frame", "0", "-o", out + "/frame.png"},
        {"export", project, "-o", out + "/frame.png.mp4"}};
    // MB: past the GL display, through the loader's threads, the picture's
    // decode, the encoder and the frame's targets, to a bound the job fits in.
    for (const int bound : {520, 650, 800, 1000, 1600}) {
        for (const std::vector<std::string>& job : jobs) {
            SCOPED_TRACE(job[0] + " under " + std::to_string(bound) + " MB");
            const CommandRun run = playerBounded(static_cast<rlim_t>(bound) * 1000000, job);
            const std::string written = job.back().substr(out.size() + 1);
            if (run.signal != SIGSEGV) {
                ASSERT_EQ(run.signal, 0) << run.err;
                ASSERT_TRUE(run.code == 0 || run.code == 1) << run.err;
            }
            if (run.code == 1) {
                std::string text = run.err;
                while (!text.empty() && text.back() == '\n') {
                    text.pop_back();
                }
                // The line is written from the start of a progress line.
                const std::string last = text.substr(text.find_last_of("\n\r") + 1);
                EXPECT_EQ(last.rfind("orvane-player: ", 0), 0u) << run.err;
                EXPECT_TRUE(last.find("memory") != std::string::npos ||
                            last.find("a thread") != std::string::npos)
                    << last;
                EXPECT_EQ(run.err.find("cannot be decoded"), std::string::npos) << run.err;
            }
            EXPECT_EQ(namesIn(out),
                      run.code == 0 ? std::vector<std::string>{written} : std::vector<std::string>{})
                << run.err;
            EXPECT_TRUE(namesIn(temp).empty()) << run.err;
            ::unlink(job.back().c_str());
        }
    }
}
