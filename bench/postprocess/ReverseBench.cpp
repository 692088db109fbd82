// Reversing a 1280 x 720 25 fps clip with sound by `orvane-player reverse`
// beside the ffmpeg tool's reverse filters writing the same output, each as
// a child process, one run each: frames per second on a 10 s clip and peak
// resident memory on 10 s and 20 s clips. The tool holds every frame; the
// reverser one window. The run ends with the ratios (throughput goal >= 0.6;
// memory at 20 s <= 0.5 x the tool's and within 10 % of ours at 10 s).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../ChildProcess.h"
#include "../RatioReporter.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestVideo.h"

namespace {

using Orvane::Bench::runChildMeasured;

Orvane::Test::ScopedTempDir& folder() {
    static Orvane::Test::ScopedTempDir dir("orvane-reverse-bench");
    return dir;
}

// Writes one clip per duration and remembers its path, so later calls with the same number of
// seconds cost only a lookup. The returned reference stays valid when another duration is added,
// because a std::map does not move its elements.
const std::string& clip(int seconds) {
    static std::map<int, std::string> paths;
    auto found = paths.find(seconds);
    if (found != paths.end()) {
        return found->second;
    }
    Orvane::Test::TestVideoParams params;
    params.width = 1280;
    params.height = 720;
    params.fps = 25;
    // Must agree with the fps above: 10 s is 250 frames and 20 s is 500. The benchmarks count
    // their items with the same product.
    params.frames = seconds * 25;
    params.textured = true;
    params.withAudio = true;
    const std::string file = folder().file("in" + std::to_string(seconds) + ".mp4");
    if (!Orvane::Test::writeTestVideo(file, params)) {
        std::fprintf(stderr, "cannot write the benchmark clip\n");
        std::exit(1);
    }
    return paths.emplace(seconds, file).first->second;
}

// The reverse and areverse filters must buffer the whole clip before giving out the first frame,
// so the tool's memory grows with the duration. With -g 1 each output frame is a keyframe.
std::vector<std::string> ffmpegArgs(int seconds) {
    return {"ffmpeg",   "-v",      "error",
            "-y",       "-i",      clip(seconds),
            "-vf",      "reverse", "-af",
            "areverse", "-c:v",    "libx264",
            "-preset",  "medium",  "-crf",
            "18",       "-g",      "1",
            "-c:a",     "aac",     "-b:a",
            "128k",     "-ar",     "44100",
            "-ac",      "2",       folder().file("ffmpeg.mp4")};
}

std::vector<std::string> playerArgs(int seconds) {
    return {ORVANE_PLAYER_PATH, "reverse", clip(seconds), "-o", folder().file("player.mp4")};
}

// Peak memory in KiB under the tool's name and the seconds, such as "ffmpeg20". It is global
// because main needs the figures after the benchmarks have returned.
std::map<std::string, long> gPeak;

// Shared body of both benchmarks. The arguments are built by the caller, so making a clip never
// falls into the timed loop.
void runOnce(benchmark::State& state, const std::string& name, const std::vector<std::string>& args,
             int frames) {
    for (auto _ : state) {
        const Orvane::Bench::ChildRun run = runChildMeasured(args);
        const long peak = run.peakKiB;
        if (!run.ok) {
            state.SkipWithError("the child process failed");
            return;
        }
        // Stored only after a successful child, so a failed run leaves no figure under its name.
        gPeak[name] = peak;
        state.counters["peak_MiB"] = peak / 1024.0;
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

void BM_FFmpegToolReverse(benchmark::State& state) {
    const int seconds = static_cast<int>(state.range(0));
    // The name built here must match the keys main looks up.
    runOnce(state, "ffmpeg" + std::to_string(seconds), ffmpegArgs(seconds), seconds * 25);
}

void BM_PlayerReverse(benchmark::State& state) {
    const int seconds = static_cast<int>(state.range(0));
    runOnce(state, "player" + std::to_string(seconds), playerArgs(seconds), seconds * 25);
}

// The 10 s run gives the throughput and the 20 s run shows how memory grows with length.
BENCHMARK(BM_FFmpegToolReverse)
    ->Arg(10)
    ->Arg(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_PlayerReverse)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // Made up front, so a clip that cannot be written ends the program before anything is
    // measured.
    clip(10);
    clip(20);
    Orvane::Bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double tool = reporter.median("BM_FFmpegToolReverse/10");
    const double ours = reporter.median("BM_PlayerReverse/10");
    // Looking up a name that was never stored inserts 0, which fails the test. The rate and the
    // two peaks tested here that later serve as divisors are therefore above zero.
    if (tool > 0.0 && ours > 0.0 && gPeak["ffmpeg20"] > 0 && gPeak["player10"] > 0) {
        std::printf("\n1280x720 25 fps reverse, 10 s: ffmpeg tool %.1f frames/s, orvane-player %.1f frames/s "
                    "(ratio %.2f, goal >= 0.60)\n",
                    tool, ours, ours / tool);
        // The casts to double keep the fraction: 300 over 600 in whole numbers would print as 0.00
        // instead of 0.50.
        std::printf(
            "peak memory at 20 s: ours %.0f MiB, tool %.0f MiB (ratio %.2f, goal <= 0.50); ours at 10 s "
            "%.0f MiB (20 s / 10 s %.2f, goal <= 1.10)\n",
            gPeak["player20"] / 1024.0, gPeak["ffmpeg20"] / 1024.0,
            static_cast<double>(gPeak["player20"]) / gPeak["ffmpeg20"], gPeak["player10"] / 1024.0,
            static_cast<double>(gPeak["player20"]) / gPeak["player10"]);
    }
    benchmark::Shutdown();
    return 0;
}
