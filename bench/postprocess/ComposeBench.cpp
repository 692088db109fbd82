// Re-exporting a 10 s 1280 x 720 25 fps clip with AAC sound at medium
// quality through the video compositor, beside the ffmpeg tool doing the
// same transcode, one run each, in frames per second; then the compositor
// again with a full-frame watermark. The run ends with the ratios
// (goals >= 0.8 plain, >= 0.7 with the watermark).

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "../RatioReporter.h"
#include "media/HostLog.h"
#include "postprocess/QZVideoCompositor.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"
#include "support/media/TestImage.h"
#include "support/media/TestVideo.h"

namespace {

// The clip and the watermark are both made at this size, so the mark covers the whole picture.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// At 25 fps, 250 frames last 10 s. The same number is the item count of one pass, so it must
// follow the clip's real length or the printed frames per second go wrong.
constexpr int kFrames = 250;

// A local static: made on the first call and kept until exit, so the paths under it stay usable
// through each run.
Orvane::Test::ScopedTempDir& folder() {
    static Orvane::Test::ScopedTempDir dir("orvane-compose-bench");
    return dir;
}

// The lambda runs on the first call only; later calls return the same string. Both benchmarks call
// this inside their timed loops, so the first call has to come earlier, from main.
const std::string& clip() {
    static const std::string path = [] {
        Orvane::Test::TestVideoParams params;
        params.width = kWidth;
        params.height = kHeight;
        params.fps = 25;
        params.frames = kFrames;
        params.textured = true;
        params.withAudio = true;
        params.fastStart = true;
        const std::string file = folder().file("in.mp4");
        if (!Orvane::Test::writeTestVideo(file, params)) {
            std::fprintf(stderr, "cannot write the benchmark clip\n");
            std::exit(1);
        }
        return file;
    }();
    return path;
}

// A full-frame watermark: a translucent band over an otherwise clear picture.
const std::string& watermark() {
    static const std::string path = [] {
        const std::string file = folder().file("mark.png");
        Orvane::Test::writeTestImage(file, Orvane::Test::TestImageFormat::PNG32, kWidth, kHeight,
                                     [](int, int y) {
                                         // 720 * 3 / 4 is 540, so rows 541 to 719 are white at
                                         // alpha 128, about half opaque, and rows 0 to 540 are
                                         // fully transparent.
                                         return y > kHeight * 3 / 4 ? Orvane::Test::Rgba8{255, 255, 255, 128}
                                                                    : Orvane::Test::Rgba8{0, 0, 0, 0};
                                     });
        return file;
    }();
    return path;
}

void BM_FFmpegToolCompose(benchmark::State& state) {
    for (auto _ : state) {
        if (!Orvane::Test::runFfmpeg({"-i", clip(), "-c:v", "libx264", "-preset", "medium", "-crf", "23",
                                      "-c:a", "aac", "-b:a", "128k", "-ar", "44100", "-ac", "2",
                                      folder().file("ffmpeg.mp4")})) {
            state.SkipWithError("the ffmpeg tool failed");
            return;
        }
    }
    // Reached only when no pass failed. The library divides this count by the elapsed time to get
    // the frames per second that main compares.
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_CompositorCompose(benchmark::State& state) {
    const bool withWatermark = state.range(0) != 0;
    for (auto _ : state) {
        // Created anew in each pass and inside the timed loop, so opening the clip counts towards
        // the compositor's time, as process start does for the tool.
        auto compositor = QZVideoCompositor::create(clip(), folder().file("compositor.mp4"));
        if (compositor == nullptr) {
            state.SkipWithError("the compositor could not read the clip");
            return;
        }
        if (withWatermark) {
            compositor->addWatermark(watermark());
        }
        // The callback holds references to these four locals, so the pass must not end before the
        // callback has run.
        std::mutex mutex;
        std::condition_variable signal;
        bool done = false;
        bool ok = false;
        compositor->finish(1, [&](bool result) {
            std::lock_guard<std::mutex> lock(mutex);
            ok = result;
            done = true;
            // Notified with the mutex still held: the waiting thread cannot go on and destroy the
            // condition variable until the callback lets go of the lock.
            signal.notify_all();
        });
        // Locked only after finish returns, so a callback run on this same thread would not
        // deadlock. If done is already true, the wait returns at once.
        std::unique_lock<std::mutex> lock(mutex);
        signal.wait(lock, [&] { return done; });
        if (!ok) {
            state.SkipWithError("the export failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

// UseRealTime matters here: the work happens in a child process, which the default CPU time of
// this thread would not include.
BENCHMARK(BM_FFmpegToolCompose)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_CompositorCompose)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_CompositorCompose)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    Orvane::Core::HostLogSetLevel(5);
    // Both input files are made before the first timed pass, which would otherwise include their
    // cost.
    clip();
    watermark();
    Orvane::Bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double tool = reporter.median("BM_FFmpegToolCompose/");
    const double plain = reporter.median("BM_CompositorCompose/0");
    const double marked = reporter.median("BM_CompositorCompose/1");
    // A missed goal is only visible in the printed ratio; the exit code stays 0.
    if (tool > 0.0 && plain > 0.0 && marked > 0.0) {
        std::printf(
            "\n1280x720 25 fps compose at medium: ffmpeg tool %.1f frames/s, compositor %.1f frames/s "
            "(ratio %.2f, goal >= 0.80), with a full-frame watermark %.1f frames/s (ratio %.2f, goal >= "
            "0.70)\n",
            tool, plain, plain / tool, marked, marked / tool);
    }
    benchmark::Shutdown();
    return 0;
}
