// Rendering a template to MP4 against transcoding with the ffmpeg tool, in
// turns within one run. The template is 1280x720 at 25 fps; its only layer
// is a 4 s H.264 clip of ffmpeg's testsrc2, full frame. (a) renders it to
// MP4 as orvane-player does (source cache on, the pipelined loop, x264
// medium, crf 18), config load and template set-up included; (b) runs
// "ffmpeg -i clip.mp4 -c:v libx264 -preset medium -crf 18 out.mp4" as a
// whole process. The argument is the number of cores the process (and the
// ffmpeg it starts) may use.
//
// Counters: ratio, the throughput of (a) over that of (b) from the medians
// of the turns (goal 0.8 on 8 cores, 0.6 on 2); a_s and b_s, those medians;
// peak_rss_MiB of this process. Needs the ffmpeg tool on the PATH.
//
//   build/bench/composition/orvane_composition_bench --benchmark_filter=Mp4Export

#include <benchmark/benchmark.h>

#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "composition/tree/Mp4Exporter.h"
#include "composition/tree/RenderContext.h"
#include "foundation/Log.h"
#include "support/gl/GLTestContext.h"
#include "support/media/ScopedTempDir.h"
#include "template/Config.h"
#include "template/RenderSettings.h"

extern char** environ;

using namespace Orvane;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kTurns = 3;

const char* kTemplate = R"({"type":1,"version":"2.1.0","fps":25,"main":"main",
 "comps":[{"name":"main","size":[1280,720],"duration":100,"bg":"#FF000000","layers":[
   {"type":1,"uuid":"clip","source":"clip","range":[0,100],"transform":{"a":[0,0],"p":[0,0]}}]}],
 "assets":[{"key":"clip","type":1,"name":"clip.mp4","size":[1280,720]}]})";

// Runs a program found on the PATH with fixed arguments, no shell; true
// when it exits with 0.
bool runTool(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool useCores(int cores) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c = 0; c < cores; ++c) {
        CPU_SET(c, &set);
    }
    return sched_setaffinity(0, sizeof(set), &set) == 0;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double renderSeconds(const std::string& folder, const std::string& out, void* glContext) {
    const Clock::time_point start = Clock::now();
    Core::Config config(folder);
    config.getSettings()->enableSourceCache(true);
    Core::RenderContext context(&config, glContext, false, 0u, -1);
    Core::Mp4Exporter exporter(context);
    Platform::Mp4VideoSettings video;
    video.width = config.outputWidth();
    video.height = config.outputHeight();
    if (!context.isTemplateLoaded() || !exporter.run(out, video, 0, static_cast<long long>(config.duration()) - 1)) {
        return -1.0;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void Mp4ExportVsFfmpeg(benchmark::State& state) {
    const int cores = static_cast<int>(state.range(0));
    Core::setLoggerLevel(4);
    cpu_set_t before;
    sched_getaffinity(0, sizeof(before), &before);
    if (!useCores(cores)) {
        state.SkipWithError("cannot restrict the cores");
        return;
    }
    Test::ScopedTempDir dir("orvane-export-bench");
    const std::string folder = dir.file("template");
    ::mkdir(folder.c_str(), 0755);
    ::mkdir((folder + "/assets").c_str(), 0755);
    Test::writeFileText(folder + "/config.json", kTemplate);
    const std::string clip = folder + "/assets/clip.mp4";
    if (!runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25", "-t", "4",
                  "-c:v", "libx264", "-pix_fmt", "yuv420p", clip})) {
        state.SkipWithError("the ffmpeg tool is needed");
        sched_setaffinity(0, sizeof(before), &before);
        return;
    }
    Test::ScopedGLContext gl;
    if (!gl.isValid()) {
        state.SkipWithError("no GL context");
        sched_setaffinity(0, sizeof(before), &before);
        return;
    }
    std::vector<double> a;
    std::vector<double> b;
    for (auto _ : state) {
        for (int turn = 0; turn < kTurns; ++turn) {
            const double rendered = renderSeconds(folder, dir.file("a.mp4"), gl.context());
            const Clock::time_point start = Clock::now();
            const bool transcoded = runTool({"ffmpeg", "-v", "error", "-y", "-i", clip, "-c:v", "libx264", "-preset",
                                             "medium", "-crf", "18", dir.file("b.mp4")});
            if (rendered < 0.0 || !transcoded) {
                state.SkipWithError("a render or the transcode failed");
                break;
            }
            a.push_back(rendered);
            b.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
    }
    sched_setaffinity(0, sizeof(before), &before);
    if (a.empty()) {
        return;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["a_s"] = median(a);
    state.counters["b_s"] = median(b);
    state.counters["ratio"] = median(b) / median(a);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

} // namespace

BENCHMARK(Mp4ExportVsFfmpeg)->ArgName("cores")->Arg(8)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond)
    ->UseRealTime();
