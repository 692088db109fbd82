// MP4 export throughput: 1280x720 RGBA frames encoded by Mp4Writer (H.264,
// libx264 preset medium, crf 18, yuv420p) beside the ffmpeg tool encoding the
// same raw frames, piped to it, with the same x264 settings, in frames per
// second. The run ends with the ratio writer / ffmpeg (goal >= 0.9).
//
// On a busy machine, interleave the runs:
//   orvane_platform_bench --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/Mp4Writer.h"
#include "RatioReporter.h"
#include "support/media/ScopedTempDir.h"

using namespace Orvane;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kDistinctFrames = 30;
constexpr int kFramesPerRun = 60; // the distinct frames forth and back
constexpr size_t kFrameBytes = static_cast<size_t>(kWidth) * kHeight * 4;

// A template-like picture: a gradient, a fine texture scrolling 3 pixels a
// frame and three solid boxes moving over it; rows top first.
std::vector<uint8_t> makeFrame(int t) {
    std::vector<uint8_t> pixels(kFrameBytes);
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* row = &pixels[static_cast<size_t>(y) * kWidth * 4];
        for (int x = 0; x < kWidth; ++x) {
            uint32_t hash = static_cast<uint32_t>(x + 3 * t) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
            hash = (hash ^ (hash >> 13)) * 0x5bd1e995u;
            const int grain = static_cast<int>((hash >> 24) & 15) - 8;
            row[x * 4 + 0] = static_cast<uint8_t>(std::clamp(40 + y * 160 / kHeight + grain, 0, 255));
            row[x * 4 + 1] = static_cast<uint8_t>(std::clamp(60 + x * 120 / kWidth + grain, 0, 255));
            row[x * 4 + 2] = static_cast<uint8_t>(std::clamp(180 - y * 100 / kHeight + grain, 0, 255));
            row[x * 4 + 3] = 255;
        }
    }
    const struct {
        int x, y, w, h, dx, dy;
        uint8_t r, g, b;
    } boxes[] = {{100, 100, 240, 160, 9, 4, 230, 60, 40}, {700, 300, 200, 200, -7, 3, 30, 200, 90},
                 {400, 500, 360, 120, 5, -6, 250, 240, 230}};
    for (const auto& box : boxes) {
        const int left = box.x + box.dx * t;
        const int top = box.y + box.dy * t;
        for (int y = std::max(0, top); y < std::min(kHeight, top + box.h); ++y) {
            for (int x = std::max(0, left); x < std::min(kWidth, left + box.w); ++x) {
                uint8_t* p = &pixels[(static_cast<size_t>(y) * kWidth + x) * 4];
                p[0] = box.r;
                p[1] = box.g;
                p[2] = box.b;
            }
        }
    }
    return pixels;
}

struct Fixture {
    Test::ScopedTempDir dir{"orvane-platform-bench"};
    std::vector<std::vector<uint8_t>> frames;

    Fixture() {
        for (int t = 0; t < kDistinctFrames; ++t) {
            frames.push_back(makeFrame(t));
        }
    }
    // Frame k of a run: the distinct frames forth, then back.
    const uint8_t* frame(int k) const {
        const int index = k < kDistinctFrames ? k : 2 * kDistinctFrames - 1 - k;
        return frames[static_cast<size_t>(index)].data();
    }
};

const Fixture& fixture() {
    static const Fixture instance;
    return instance;
}

double fileKiloBytes(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? info.st_size / 1024.0 : 0.0;
}

void BM_FFmpegToolEncode(benchmark::State& state) {
    const Fixture& f = fixture();
    const std::string out = f.dir.file("ffmpeg.mp4");
    const std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt rgba -s " + std::to_string(kWidth) + "x" +
                                std::to_string(kHeight) +
                                " -r 25 -i - -c:v libx264 -preset medium -crf 18 -pix_fmt yuv420p -f mp4 '" + out +
                                "'";
    for (auto _ : state) {
        FILE* pipe = popen(command.c_str(), "w");
        if (pipe == nullptr) {
            state.SkipWithError("cannot start ffmpeg");
            return;
        }
        bool written = true;
        for (int k = 0; k < kFramesPerRun && written; ++k) {
            written = std::fwrite(f.frame(k), 1, kFrameBytes, pipe) == kFrameBytes;
        }
        if (pclose(pipe) != 0 || !written) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kFramesPerRun);
    state.counters["file_kB"] = fileKiloBytes(out);
}

// topRowFirst = 0 hands the same buffers over as bottom-row-first (the GL
// read-back order): the picture is upside down but costs the same to encode.
void BM_Mp4WriterEncode(benchmark::State& state) {
    const Fixture& f = fixture();
    const bool topRowFirst = state.range(0) != 0;
    const std::string out = f.dir.file("writer.mp4");
    Platform::Mp4VideoSettings video;
    video.width = kWidth;
    video.height = kHeight;
    video.fpsNum = 25;
    video.fpsDen = 1;
    for (auto _ : state) {
        Platform::Mp4Writer writer;
        bool ok = writer.open(out, video, Platform::Mp4AudioSettings());
        for (int k = 0; k < kFramesPerRun && ok; ++k) {
            ok = writer.appendVideoFrame(f.frame(k), kWidth * 4, topRowFirst, k);
        }
        if (!writer.finish() || !ok) {
            state.SkipWithError("the writer failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kFramesPerRun);
    state.counters["file_kB"] = fileKiloBytes(out);
}

BENCHMARK(BM_FFmpegToolEncode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Mp4WriterEncode)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Mp4WriterEncode)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    fixture();
    Bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ffmpeg = reporter.median("BM_FFmpegToolEncode/");
    const double topFirst = reporter.median("BM_Mp4WriterEncode/1");
    const double bottomFirst = reporter.median("BM_Mp4WriterEncode/0");
    if (ffmpeg > 0.0 && topFirst > 0.0) {
        std::printf("\n1280x720 H.264 medium crf 18: ffmpeg tool %.1f frames/s, Mp4Writer %.1f frames/s "
                    "(bottom row first %.1f), ratio %.2f (goal >= 0.90)\n",
                    ffmpeg, topFirst, bottomFirst, topFirst / ffmpeg);
    }
    benchmark::Shutdown();
    return 0;
}
