// Converting a 480 x 270, 100-frame textured GIF (0.04 s delays) into H.264
// through the compositor's frame writer, beside the ffmpeg tool doing the
// same conversion at the same bit rate, in frames per second. The run ends
// with the ratio of the two.

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "media/HostLog.h"
#include "postprocess/QZVideoCompositor.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestGif.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 270;
// With the 0.04 s delay set below, 100 frames play for 4 s.
constexpr int kFrames = 100;

Orvane::Test::ScopedTempDir& folder() {
    static Orvane::Test::ScopedTempDir dir("orvane-gif2mp4-bench");
    return dir;
}

// Mixes the bits of h without any state, so the same input gives the same grain and each run
// converts the same picture. The multiplication carries only upwards; the last shift brings high
// bits down into the low four that the caller keeps.
uint32_t noise(uint32_t h) {
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

const std::string& gif() {
    static const std::string path = [] {
        Orvane::Test::TestGifParams gif;
        gif.width = kWidth;
        gif.height = kHeight;
        // Red rises and green falls with the index while blue wraps every 37 steps or so: index
        // 100 gives 100, 155 and 700 & 255 = 188.
        for (int c = 0; c < 256; ++c) {
            gif.globalColors.push_back({static_cast<uint8_t>(c), static_cast<uint8_t>(255 - c),
                                         static_cast<uint8_t>((c * 7) & 255)});
        }
        for (int f = 0; f < kFrames; ++f) {
            Orvane::Test::TestGifFrame frame;
            // GIF delays count hundredths of a second, so 4 is 0.04 s.
            frame.delayCs = 4;
            // One byte per pixel, a palette index, stored row by row: 129600 bytes a frame.
            frame.indices.resize(static_cast<size_t>(kWidth) * kHeight);
            // A gradient that moves, with grain: realistic work for x264.
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    // The frame number goes into the hash, so the grain changes from frame to
                    // frame instead of moving with the gradient. The mask keeps it in 0 to 15.
                    const uint32_t grain = noise(static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^ static_cast<uint32_t>(f)) & 15;
                    // The sum wraps at 256 to stay a valid index: x 200, y 100, frame 10 and grain
                    // 7 give 347, stored as 91. Each frame adds 4, which shifts the gradient by
                    // four pixels.
                    frame.indices[static_cast<size_t>(y) * kWidth + x] =
                        static_cast<uint8_t>((x + y + f * 4 + static_cast<int>(grain)) & 255);
                }
            }
            // Moved, so the index buffer is not copied; the next turn of the loop starts with a
            // new frame.
            gif.frames.push_back(std::move(frame));
        }
        const std::string file = folder().file("in.gif");
        if (!Orvane::Test::writeTestGif(file, gif)) {
            std::fprintf(stderr, "cannot write the benchmark GIF\n");
            std::exit(1);
        }
        return file;
    }();
    return path;
}

void BM_FFmpegToolGifToMp4(benchmark::State& state) {
    // What a user would otherwise run, at the bit rate the compositor picks
    // (480 x 270 x 15 x 0.25).
    const std::string command = "ffmpeg -y -v error -i '" + gif() +
                                "' -c:v libx264 -b:v 486000 -pix_fmt yuv420p '" + folder().file("ffmpeg.mp4") + "'";
    // Each pass writes the same output file, which -y lets ffmpeg replace without asking. The time
    // includes starting the shell and the tool.
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("the ffmpeg tool failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_CompositorGifToMp4(benchmark::State& state) {
    for (auto _ : state) {
        auto compositor = QZVideoCompositor::create(gif(), folder().file("unused.mp4"));
        // The null test comes first, so initWithOutputURL is called only on a compositor that
        // exists.
        if (compositor == nullptr || !compositor->initWithOutputURL(folder().file("compositor.mp4"))) {
            state.SkipWithError("the compositor could not start");
            return;
        }
        std::mutex mutex;
        std::condition_variable signal;
        bool done = false;
        bool ok = false;
        // The result arrives through this callback, possibly on another thread. It sets ok before
        // done and under the mutex, so the waiter reads a finished result.
        compositor->writerBuffer([&](bool result) {
            std::lock_guard<std::mutex> lock(mutex);
            ok = result;
            done = true;
            signal.notify_all();
        });
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers both a callback that came before the wait and a spurious wake-up.
        signal.wait(lock, [&] { return done; });
        if (!ok) {
            state.SkipWithError("the conversion failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

// The library repeats the conversion until at least 3 s have passed, so the pass count is not
// fixed and the item count has to use state.iterations().
BENCHMARK(BM_FFmpegToolGifToMp4)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_CompositorGifToMp4)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// Notes the rate of each run on its way to the usual console table, which the base class still
// prints. Aggregates such as mean or median are skipped, and with repetitions the last one
// replaces the earlier ones. A failed run returned before setting its item count, so it has no
// rate to store.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto items = run.counters.find("items_per_second");
            if (items != run.counters.end() && run.run_type == Run::RT_Iteration) {
                mRates[run.benchmark_name()] = items->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Keyed by the full benchmark name, including the suffixes the library adds for options such
    // as the minimum time.
    std::map<std::string, double> mRates;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // Without the compositor's "file has no video track" line per run.
    Orvane::Core::HostLogSetLevel(4);
    gif();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double tool = 0.0;
    double compositor = 0.0;
    for (const auto& rate : reporter.mRates) {
        // Compared as a prefix because of those suffixes.
        if (rate.first.find("BM_FFmpegToolGifToMp4") == 0) {
            tool = rate.second;
        } else if (rate.first.find("BM_CompositorGifToMp4") == 0) {
            compositor = rate.second;
        }
    }
    // A rate stays 0 when its benchmark failed or was filtered out; then no ratio is printed.
    if (tool > 0.0 && compositor > 0.0) {
        std::printf("\n480x270 GIF to H.264: ffmpeg tool %.1f frames/s, compositor %.1f frames/s, ratio %.2f "
                    "(goal >= 0.80)\n",
                    tool, compositor, compositor / tool);
    }
    benchmark::Shutdown();
    return 0;
}
