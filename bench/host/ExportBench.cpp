// A 10 s 1280 x 720 30 fps project of one grouped clip (test pattern and a
// 440 Hz stereo tone), taking turns in one run: (a) the edit manager's
// export from creation to renderFinished, (b) the ffmpeg tool transcoding
// the clip with the export's settings, (c) `orvane-player render` of the
// document. The run ends with the ratios a/b (goal >= 0.8 on 8 threads,
// >= 0.6 on 2) and a/c (goal >= 0.95).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "../ChildProcess.h"
#include "../RatioReporter.h"
#include "host/QZEditManager.h"
#include "host/QZEditOptions.h"
#include "host/internal/QZEditManagerAccess.h"
#include "platform/MainQueue.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"

namespace {

using Orvane::Bench::runChild;

// Renders one ten-second clip by three routes and compares their speeds. The clip and the project
// file are made before the first benchmark starts, so their cost stays out of the figures. The
// export takes the document as text in this process, while the player and the ffmpeg tool run as
// child processes that read it, or just the clip, from the shared temporary folder. Every route
// counts the same number of output frames as its items, so the medians collected by the reporter
// are frames per second and their quotients compare speeds directly.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFps = 30;
constexpr int kSeconds = 10;
// 30 x 10 = 300, used both as the document's dur_f and as the items of an iteration, so the edit's
// length and the reported rates stay in step.
constexpr int kFrames = kFps * kSeconds;

// Made on the first call and kept until the process ends, so the clip, the document and the
// outputs share one folder for the whole run.
Orvane::Test::ScopedTempDir& folder() {
    static Orvane::Test::ScopedTempDir dir("orvane-export-bench");
    return dir;
}

std::string clipPath() {
    return folder().file("clip.mp4");
}

// The clip and the document, made once.
const std::string& documentText() {
    static std::string text;
    // A filled text marks the clip as already written, so later calls return at once and encode
    // nothing inside a benchmark.
    if (!text.empty()) {
        return text;
    }
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    // The sine source is mono, hence -ac 2 for a stereo track. Without the clip no route has any
    // input, so a failure ends the whole program.
    if (!Orvane::Test::runFfmpeg(
            {"-f", "lavfi", "-i",
             "testsrc2=s=" + size + ":r=" + std::to_string(kFps) + ":d=" + std::to_string(kSeconds), "-f",
             "lavfi", "-i", "sine=f=440:d=" + std::to_string(kSeconds), "-ac", "2", "-c:v", "libx264",
             "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", clipPath()})) {
        std::fprintf(stderr, "cannot write the benchmark clip\n");
        std::exit(1);
    }
    const std::string seconds = std::to_string(kSeconds);
    // Both tracks read the same file, and the group refers to them by the ids "clip" and "sound",
    // which must match the tracks' own. The first two numbers of mat are half the frame size, 640
    // and 360.
    text = "{\"options\": {\"width\": " + std::to_string(kWidth) +
           ", \"height\": " + std::to_string(kHeight) + ", \"fps\": " + std::to_string(kFps) +
           ", \"audio\": true}, \"composite\": [], \"base\": {\"dur_f\": " + std::to_string(kFrames) +
           ", \"tracks\": [{\"type\": 0, \"base\": {\"id\": \"clip\", \"t_sta\": 0.0, \"t_off\": 0.0, "
           "\"t_dur\": " +
           seconds + ", \"mat\": [" + std::to_string(kWidth / 2) + ", " + std::to_string(kHeight / 2) +
           ", 1, 1, 0, 1]}, \"media\": {\"speed\": 1.0, \"pack\": {\"type\": 4, \"w\": " +
           std::to_string(kWidth) + ", \"h\": " + std::to_string(kHeight) + ", \"path\": \"" + clipPath() +
           "\"}}}, {\"type\": 3, \"pack\": \"" + clipPath() +
           "\", \"id\": \"sound\", \"start\": 0.0, \"offset\": 0.0, \"dur\": " + seconds +
           "}], \"groups\": [{\"id\": \"g\", \"tracks\": [\"clip\", \"sound\"]}]}}";
    // The player reads this file while the edit manager gets the returned string, so both render
    // the same document.
    Orvane::Test::writeFileText(folder().file("project.json"), text);
    return text;
}

// Any of the three outcomes sets ended, which stops the wait at once after a failure or a cancel;
// finished then tells success from the other two.
class FinishDelegate : public QZEditManagerDelegate {
public:
    void renderStarted() override {}
    void renderProgress(float) override {}
    void renderFinished(const std::string&) override { ended = finished = true; }
    void renderFailed(const Orvane::Core::JWError&) override { ended = true; }
    void renderCancelled() override { ended = true; }
    bool ended = false;
    bool finished = false;
};

void BM_EditManagerExport(benchmark::State& state) {
    const std::string& document = documentText();
    auto queue = std::make_shared<Orvane::Platform::ManualMainQueue>();
    Orvane::Platform::MainQueue::install(queue);
    for (auto _ : state) {
        // Timing already covers the options, the manager's creation and the loading. A new
        // delegate for each iteration starts with both flags false.
        auto delegate = std::make_shared<FinishDelegate>();
        std::shared_ptr<QZEditOptions> options = QZEditOptions::create();
        options->setWidth(kWidth);
        options->setHeight(kHeight);
        options->setFps(kFps);
        std::shared_ptr<QZEditManager> manager = QZEditManager::create(options);
        if (manager == nullptr || !QZEditManagerAccess::loadDocument(*manager, document)) {
            state.SkipWithError("the edit could not be made");
            break;
        }
        manager->setDelegate(delegate);
        // The order matters: a refused start skips the wait, a wait of ten minutes without an
        // outcome counts as a failure, and finished is read only once an outcome is known.
        if (!manager->startRender() ||
            !queue->runUntil([&delegate] { return delegate->ended; }, std::chrono::minutes(10)) ||
            !delegate->finished) {
            state.SkipWithError("the export failed");
            break;
        }
        // Teardown is left out of the time. The manager goes first, so that work its destruction
        // puts on the queue is drained here and not in the next iteration.
        state.PauseTiming();
        manager.reset();
        queue->drain();
        state.ResumeTiming();
    }
    // The error paths break instead of returning, so the queue is uninstalled after a failed
    // export too.
    Orvane::Platform::MainQueue::install(nullptr);
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_FFmpegToolTranscode(benchmark::State& state) {
    documentText();
    // 1280 x 720 x 30 / 4 / 1000 gives "6912k". The product before the division is 27,648,000,
    // well within an int.
    const std::string bitRate = std::to_string(kWidth * kHeight * kFps / 4 / 1000) + "k";
    for (auto _ : state) {
        // The time is that of the whole process, start-up included. -y lets a further iteration
        // overwrite the earlier output without a prompt.
        if (!runChild({"ffmpeg", "-v",      "error",
                       "-y",     "-i",      clipPath(),
                       "-c:v",   "libx264", "-preset",
                       "medium", "-b:v",    bitRate,
                       "-c:a",   "aac",     "-b:a",
                       "64k",    "-ar",     "44100",
                       "-ac",    "2",       folder().file("ffmpeg.mp4")})) {
            state.SkipWithError("the ffmpeg tool failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_PlayerRender(benchmark::State& state) {
    documentText();
    for (auto _ : state) {
        if (!runChild({ORVANE_PLAYER_PATH, "render", folder().file("project.json"), "-o",
                       folder().file("render.mp4")})) {
            state.SkipWithError("orvane-player render failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

// One iteration is one whole export; --benchmark_repetitions gives the medians more than one run.
// Real time is used because the work happens largely outside the benchmark's own thread.
BENCHMARK(BM_EditManagerExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FFmpegToolTranscode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PlayerRender)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    documentText();
    Orvane::Bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The library appends parts such as "/iterations:1/real_time" to each name, hence the trailing
    // slash in the prefix.
    const double ours = reporter.median("BM_EditManagerExport/");
    const double tool = reporter.median("BM_FFmpegToolTranscode/");
    const double render = reporter.median("BM_PlayerRender/");
    // A benchmark left out by a filter or failed leaves no positive rate, and the summary is then
    // skipped rather than divided by zero.
    if (ours > 0.0 && tool > 0.0 && render > 0.0) {
        std::printf(
            "\n1280x720 30 fps, 10 s: export %.1f frames/s, ffmpeg tool %.1f frames/s, orvane-player render "
            "%.1f frames/s\nexport / tool %.2f (goal >= 0.80 on 8 threads, >= 0.60 on 2); export / render "
            "%.2f (goal >= 0.95)\n",
            ours, tool, render, ours / tool, ours / render);
    }
    benchmark::Shutdown();
    return 0;
}
