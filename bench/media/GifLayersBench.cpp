// Many large GIFs shown at once in a template, each as a whole
// `orvane-player render` run: 9, 10 and 12 GIFs of 800 x 600 and 250 frames
// (0.04 s each, a new frame at every output frame of 25 fps), tiled over an
// 800 x 600 output, beside the ffmpeg tool tiling the same 12 GIFs. Each is
// run for 10 and for 210 output frames; the difference is the time of the 200
// later frames. The run ends with the time of a later frame for each count
// and the ratios to 9 GIFs (goal <= 1.5: each GIF past the job's keeper
// budget was decoded again from its first frame at every frame).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "../ChildProcess.h"
#include "../RatioReporter.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestAudio.h"
#include "support/media/TestGif.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kGifFrames = 250;
constexpr int kFps = 25;
constexpr int kShort = 10;
constexpr int kLong = 210;
constexpr int kMaxGifs = 12;

Orvane::Test::ScopedTempDir& folder() {
    static Orvane::Test::ScopedTempDir dir("orvane-gif-layers-bench");
    return dir;
}

// kMaxGifs copies of one GIF under distinct names: every frame a moving
// gradient of narrow bands over the whole screen.
const std::string& gifFolder() {
    static const std::string assets = [] {
        const std::string dir = folder().file("assets");
        ::mkdir(dir.c_str(), 0755);
        Orvane::Test::TestGifParams gif;
        gif.width = kWidth;
        gif.height = kHeight;
        for (int c = 0; c < 256; ++c) {
            gif.globalColors.push_back({static_cast<uint8_t>(c), static_cast<uint8_t>(255 - c),
                                        static_cast<uint8_t>((c * 5) & 255)});
        }
        for (int f = 0; f < kGifFrames; ++f) {
            Orvane::Test::TestGifFrame frame;
            frame.delayCs = 100 / kFps;
            frame.indices.resize(static_cast<size_t>(kWidth) * kHeight);
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    frame.indices[static_cast<size_t>(y) * kWidth + x] =
                        static_cast<uint8_t>(((x + 2 * y) / 8 + f * 3) & 255);
                }
            }
            gif.frames.push_back(std::move(frame));
        }
        if (!Orvane::Test::writeTestGif(dir + "/g0.gif", gif)) {
            std::fprintf(stderr, "cannot write the benchmark GIF\n");
            std::exit(1);
        }
        const std::string bytes = Orvane::Test::readFileBytes(dir + "/g0.gif");
        for (int i = 1; i < kMaxGifs; ++i) {
            Orvane::Test::writeFileText(dir + "/g" + std::to_string(i) + ".gif", bytes);
        }
        return dir;
    }();
    return assets;
}

int columnsFor(int count) {
    int columns = 1;
    while (columns * columns < count) {
        ++columns;
    }
    return columns;
}

// A template of `count` GIF layers tiled over the output, `frames` long.
std::string templateFolder(int count, int frames) {
    const std::string dir = folder().file("t" + std::to_string(count) + "_" + std::to_string(frames));
    ::mkdir(dir.c_str(), 0755);
    const std::string assets = gifFolder();
    ::unlink((dir + "/assets").c_str());
    if (::symlink(assets.c_str(), (dir + "/assets").c_str()) != 0) {
        std::fprintf(stderr, "cannot link the benchmark GIFs\n");
        std::exit(1);
    }
    const int columns = columnsFor(count);
    const double scale = 1.0 / columns;
    std::string layers;
    std::string keys;
    for (int i = 0; i < count; ++i) {
        const std::string name = "g" + std::to_string(i);
        layers += std::string(i == 0 ? "" : ",") + R"({"type":1,"uuid":")" + name + R"(","source":")" + name +
                  R"(","range":[0,0,)" + std::to_string(frames) + R"(],"transform":{"a":[0,0],"p":[)" +
                  std::to_string(i % columns * kWidth / columns) + "," +
                  std::to_string(i / columns * kHeight / columns) + R"(],"s":[)" + std::to_string(scale) +
                  "," + std::to_string(scale) + "]}}";
        keys += std::string(i == 0 ? "" : ",") + R"({"key":")" + name + R"(","type":1,"name":")" + name +
                R"(.gif","size":[)" + std::to_string(kWidth) + "," + std::to_string(kHeight) + "]}";
    }
    Orvane::Test::writeFileText(
        dir + "/config.json",
        R"({"type":1,"version":"2.0.0","fps":)" + std::to_string(kFps) +
            R"(,"main":"main","comps":[{"name":"main","size":[)" + std::to_string(kWidth) + "," +
            std::to_string(kHeight) + R"(],"duration":)" + std::to_string(frames) +
            R"(,"bg":"#FF000000","layers":[)" + layers + R"(]}],"assets":[)" + keys + "]}");
    return dir;
}

// Items are output frames: the rate's inverse is the time of a frame.
void BM_PlayerGifGrid(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const int frames = static_cast<int>(state.range(1));
    const std::string doc = templateFolder(count, frames);
    for (auto _ : state) {
        if (!Orvane::Bench::runChild(
                {ORVANE_PLAYER_PATH, "render", doc, "-o", folder().file("render.mp4")})) {
            state.SkipWithError("orvane-player render failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

// The ffmpeg tool scaling the same GIFs to tiles and stacking them.
void BM_FFmpegToolGifGrid(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const int frames = static_cast<int>(state.range(1));
    const int columns = columnsFor(count);
    std::vector<std::string> args = {"ffmpeg", "-v", "error", "-y"};
    std::string filter;
    std::string layout;
    for (int i = 0; i < count; ++i) {
        args.insert(args.end(), {"-i", gifFolder() + "/g" + std::to_string(i) + ".gif"});
        filter += "[" + std::to_string(i) + ":v]scale=" + std::to_string(kWidth / columns) + ":" +
                  std::to_string(kHeight / columns) + "[t" + std::to_string(i) + "];";
        layout += std::string(i == 0 ? "" : "|") + std::to_string(i % columns * kWidth / columns) + "_" +
                  std::to_string(i / columns * kHeight / columns);
    }
    for (int i = 0; i < count; ++i) {
        filter += "[t" + std::to_string(i) + "]";
    }
    filter += "xstack=inputs=" + std::to_string(count) + ":layout=" + layout + ":fill=black";
    args.insert(args.end(),
                {"-filter_complex", filter, "-frames:v", std::to_string(frames), "-r", std::to_string(kFps),
                 "-c:v", "libx264", "-pix_fmt", "yuv420p", folder().file("ffmpeg.mp4")});
    for (auto _ : state) {
        if (!Orvane::Bench::runChild(args)) {
            state.SkipWithError("the ffmpeg tool failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

BENCHMARK(BM_PlayerGifGrid)
    ->ArgsProduct({{9, 10, 12}, {kShort, kLong}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(BM_FFmpegToolGifGrid)
    ->Args({kMaxGifs, kShort})
    ->Args({kMaxGifs, kLong})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);

// Seconds of a later frame: the longer run's time less the shorter's, over
// the frames between.
double laterFrameSeconds(Orvane::Bench::RatioReporter& reporter, const std::string& name, int count) {
    const std::string prefix = name + "/" + std::to_string(count) + "/";
    const double shortRate = reporter.median(prefix + std::to_string(kShort));
    const double longRate = reporter.median(prefix + std::to_string(kLong));
    if (shortRate <= 0.0 || longRate <= 0.0) {
        return 0.0;
    }
    return (kLong / longRate - kShort / shortRate) / (kLong - kShort);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    gifFolder();
    Orvane::Bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double nine = laterFrameSeconds(reporter, "BM_PlayerGifGrid", 9);
    const double ten = laterFrameSeconds(reporter, "BM_PlayerGifGrid", 10);
    const double twelve = laterFrameSeconds(reporter, "BM_PlayerGifGrid", 12);
    const double tool = laterFrameSeconds(reporter, "BM_FFmpegToolGifGrid", kMaxGifs);
    if (nine > 0.0 && ten > 0.0 && twelve > 0.0) {
        std::printf(
            "\nGIFs of 800x600, 250 frames, a later frame: 9 GIFs %.3f s, 10 GIFs %.3f s, 12 GIFs %.3f s"
            "\n10 / 9 %.2f, 12 / 9 %.2f (goal <= 1.5 each)\n",
            nine, ten, twelve, ten / nine, twelve / nine);
    }
    if (twelve > 0.0 && tool > 0.0) {
        std::printf("12 GIFs: the ffmpeg tool %.3f s a later frame; orvane-player / tool %.2f\n", tool,
                    twelve / tool);
    }
    benchmark::Shutdown();
    return 0;
}
