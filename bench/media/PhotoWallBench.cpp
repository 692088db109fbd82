// Phone photos (4000 x 3000 JPEGs of ffmpeg's testsrc2 with noise, 4.8 MB,
// detail everywhere) shown by orvane-player, each run a whole process
// writing an MP4 (x264 ultrafast, so that the encode weighs little):
//   - one photo in a one-layer 1280x720 template, one frame, beside the
//     ffmpeg tool decoding the same file on one thread (`ffmpeg -threads 1
//     -i photo.jpg -f null -`) and beside the player rendering the same
//     template without the photo: the photo's CPU (the difference of the
//     player's two) against the tool's (goal <= 1.5), and the whole
//     processes' ratio;
//   - walls of 20, 24, 28 and 40 photos in a grid at 1920x1080, rendered for
//     2 and for 12 frames: the CPU a later frame costs (the difference over
//     10 frames; near what a frame without photos costs, printed beside)
//     and, with the counting library the tests preload, the JPEG decodes of
//     the job (goal: one a photo).
// Each case runs three times; the least CPU is kept.
//
//   build/bench/media/orvane_media_photos_bench

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../ChildProcess.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestImage.h"

namespace {

using Orvane::Bench::ChildRun;
using Orvane::Bench::runChild;
using Orvane::Bench::runChildMeasured;

using Orvane::Test::ScopedTempDir;

ScopedTempDir& folder() {
    static ScopedTempDir dir("orvane-photo-bench");
    return dir;
}

const std::string& photo() {
    static std::string path;
    if (path.empty()) {
        path = folder().file("photo.jpg");
        if (!runChild({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=4000x3000:rate=1",
                       "-vf", "noise=alls=20:allf=u", "-frames:v", "1", "-q:v", "2", path})) {
            std::fprintf(stderr, "cannot write the benchmark photo with ffmpeg\n");
            std::exit(1);
        }
    }
    return path;
}

// A template folder of `count` photos (links to one file, each its own
// picture by its name) in a grid over w x h, `frames` long.
std::string photoTemplate(const std::string& name, int count, int w, int h, int frames) {
    const std::string dir = folder().file(name);
    ::mkdir(dir.c_str(), 0755);
    ::mkdir((dir + "/assets").c_str(), 0755);
    int columns = 1;
    while (columns * columns < count) {
        ++columns;
    }
    const double scale =
        std::min(static_cast<double>(w) / columns / 4000.0, static_cast<double>(h) / columns / 3000.0);
    std::string layers;
    std::string assets;
    for (int i = 0; i < count; ++i) {
        const std::string key = "p" + std::to_string(i);
        const std::string file = dir + "/assets/" + key + ".jpg";
        ::unlink(file.c_str());
        if (::link(photo().c_str(), file.c_str()) != 0) {
            std::fprintf(stderr, "cannot link %s\n", file.c_str());
            std::exit(1);
        }
        layers += std::string(i == 0 ? "" : ",") + R"({"type":1,"uuid":")" + key + R"(","source":")" + key +
                  R"(","range":[0,0,)" + std::to_string(frames) + R"(],"transform":{"a":[0,0],"p":[)" +
                  std::to_string(i % columns * w / columns) + "," +
                  std::to_string(i / columns * h / columns) + R"(],"s":[)" + std::to_string(scale) + "," +
                  std::to_string(scale) + "]}}";
        assets += std::string(i == 0 ? "" : ",") + R"({"key":")" + key + R"(","type":1,"name":")" + key +
                  R"(.jpg","size":[4000,3000]})";
    }
    Orvane::Test::writeFileText(
        dir + "/config.json",
        R"({"type":1,"version":"2.0.0","fps":25,"main":"main","comps":[{"name":"main","size":[)" +
            std::to_string(w) + "," + std::to_string(h) + R"(],"duration":)" + std::to_string(frames) +
            R"(,"bg":"#FF000000","layers":[)" + layers + R"(]}],"assets":[)" + assets + "]}");
    return dir;
}

std::map<std::string, double> gCpu;
std::map<std::string, int> gDecodes;

// Runs the case three times; the least CPU is kept (and counted decodes).
void runCase(benchmark::State& state, const std::string& name, const std::vector<std::string>& args,
             bool countDecodes) {
    std::vector<std::string> env;
    const std::string countFile = folder().file("decodes-" + name);
#ifdef ORVANE_JPEG_DECODE_COUNT_PATH
    if (countDecodes) {
        env = {std::string("LD_PRELOAD=") + ORVANE_JPEG_DECODE_COUNT_PATH,
               "ORVANE_TEST_JPEG_DECODES=" + countFile};
    }
#else
    (void)countDecodes;
#endif
    double least = 1e30;
    for (auto _ : state) {
        ::unlink(countFile.c_str());
        const ChildRun run = runChildMeasured(args, env);
        if (!run.ok) {
            state.SkipWithError("the child process failed");
            return;
        }
        least = std::min(least, run.cpuSeconds);
        state.SetIterationTime(run.cpuSeconds);
    }
    gCpu[name] = least;
    if (!env.empty()) {
        FILE* in = std::fopen(countFile.c_str(), "r");
        int count = 0;
        if (in != nullptr && std::fscanf(in, "%d", &count) == 1) {
            gDecodes[name] = count;
        }
        if (in != nullptr) {
            std::fclose(in);
        }
    }
    state.counters["cpu_s"] = least;
}

void BM_FFmpegToolDecodePhoto(benchmark::State& state) {
    runCase(state, "ffmpeg", {"ffmpeg", "-v", "error", "-threads", "1", "-i", photo(), "-f", "null", "-"},
            false);
}

std::vector<std::string> renderArgs(const std::string& dir, const std::string& name) {
    return {ORVANE_PLAYER_PATH, "render", dir, "-o", folder().file(name + ".mp4"), "--preset", "ultrafast"};
}

// One photo (photos = 1) or none (0) in a 1280x720 template of one frame.
void BM_PlayerShowPhoto(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string name = count > 0 ? "one" : "none";
    runCase(state, name, renderArgs(photoTemplate(name, count, 1280, 720, 1), name), count > 0);
}

void BM_PlayerPhotoWall(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const int frames = static_cast<int>(state.range(1));
    const std::string name = "wall" + std::to_string(count) + "x" + std::to_string(frames);
    runCase(state, name, renderArgs(photoTemplate(name, count, 1920, 1080, frames), name), count > 0);
}

BENCHMARK(BM_FFmpegToolDecodePhoto)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_PlayerShowPhoto)
    ->ArgName("photos")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(BM_PlayerPhotoWall)
    ->ArgNames({"photos", "frames"})
    ->ArgsProduct({{0, 20, 24, 28, 40}, {2, 12}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    photo();
    benchmark::RunSpecifiedBenchmarks();
    if (gCpu.count("ffmpeg") != 0 && gCpu.count("one") != 0 && gCpu.count("none") != 0) {
        const double photo = gCpu["one"] - gCpu["none"];
        std::printf(
            "\none 4000x3000 photo shown once at 1280x720: %.2f s CPU (player %.2f s with it, %.2f s "
            "without), ffmpeg -threads 1 decode %.2f s CPU: ratio %.2f (goal <= 1.50); whole processes "
            "%.2f",
            photo, gCpu["one"], gCpu["none"], gCpu["ffmpeg"], photo / gCpu["ffmpeg"],
            gCpu["one"] / gCpu["ffmpeg"]);
        if (gDecodes.count("one") != 0) {
            std::printf("; %d JPEG decode(s)", gDecodes["one"]);
        }
        std::printf("\n");
    }
    for (int count : {0, 20, 24, 28, 40}) {
        const std::string few = "wall" + std::to_string(count) + "x2";
        const std::string many = "wall" + std::to_string(count) + "x12";
        if (gCpu.count(few) == 0 || gCpu.count(many) == 0) {
            continue;
        }
        std::printf("wall of %d photos at 1920x1080: %.3f s CPU a later frame", count,
                    (gCpu[many] - gCpu[few]) / 10.0);
        if (gDecodes.count(many) != 0) {
            std::printf(", %d JPEG decodes in 12 frames (goal %d)", gDecodes[many], count);
        }
        std::printf("\n");
    }
    benchmark::Shutdown();
    return 0;
}
