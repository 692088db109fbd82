// What reading clips costs orvane-player, each run a whole process (CPU
// seconds of the child, user and system):
//   grids     16, 17, 20, 25 and 36 distinct clips (320 x 180, 20 fps, 2 s,
//             one key frame every 10 s) in one frame, as a template and as a
//             project: CPU per clip beside the 16-clip grid's (goal <= 1.2).
//   reverse   a 5 s clip of the same kind played backwards ("play_b") beside
//             forwards (goal <= 2).
//   times     one clip shown by three layers at three times beside three
//             files of the same clip (goal <= 1.5).
//   memory    100 full-HD clips in one frame beside the ffmpeg tool's
//             xstack of the same 100 clips: peak resident memory (goal:
//             ours at most the tool's).
// The run ends with the ratios.
//
//   build/bench/composition/orvane_composition_decoders_bench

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

#include "../../ChildProcess.h"
#include "../../RatioReporter.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestImage.h"
#include "support/media/TestVideo.h"

namespace {

using Orvane::Bench::ChildRun;
using Orvane::Bench::runChildMeasured;

// Clip and output are both 16:9 (320 x 180 and 480 x 270), which lets writeGrid fit a clip to its
// tile with one scale for both axes. Changing one of the sizes alone would break that.
constexpr int kClipWidth = 320;
constexpr int kClipHeight = 180;
constexpr int kFps = 20;
constexpr int kGridFrames = 40;
constexpr int kOutWidth = 480;
constexpr int kOutHeight = 270;

// Built at the first call and shared by the whole process: fixture folders and rendered outputs
// all go into it, so their names must not clash.
Orvane::Test::ScopedTempDir& folder() {
    static Orvane::Test::ScopedTempDir dir("orvane-decoder-bench");
    return dir;
}

// The parent is made before assets/ because mkdir creates one level at a time; the clip writers
// expect assets/ to exist.
std::string makeFolder(const std::string& name) {
    const std::string path = folder().file(name);
    ::mkdir(path.c_str(), 0755);
    ::mkdir((path + "/assets").c_str(), 0755);
    return path;
}

// The fixture folder `name`, written by `write` the first time it is asked
// for.
template <typename Write> const std::string& fixture(const std::string& name, Write write) {
    // Each lambda type instantiates this template anew, so each calling function has a map of its
    // own. The folders on disk are still shared, so names must differ between callers too. Map
    // nodes do not move on insertion, which keeps the returned references valid.
    static std::map<std::string, std::string> paths;
    auto found = paths.find(name);
    if (found == paths.end()) {
        const std::string path = makeFolder(name);
        // The name is recorded only after the writer returns, and a clip that cannot be written
        // ends the process, so a name found in the map stands for a folder whose writer has
        // finished.
        write(path);
        found = paths.emplace(name, path).first;
    }
    return found->second;
}

void writeClip(const std::string& path, int width, int height, int frames, int firstIndex) {
    Orvane::Test::TestVideoParams params;
    params.width = width;
    params.height = height;
    params.fps = kFps;
    params.frames = frames;
    // 200 frames, longer than the longest clip written through here (100 frames), so reading from
    // the middle or backwards cannot count on a later key frame.
    params.gopSize = 10 * kFps;
    params.firstIndex = firstIndex;
    if (!Orvane::Test::writeTestVideo(path, params)) {
        std::fprintf(stderr, "cannot write the benchmark clip %s\n", path.c_str());
        std::exit(1);
    }
}

struct Tile {
    std::string file; // under assets/
    // Written negated into the template and as a positive offset in seconds into the project: 30
    // gives the range [-30,0,frames] and a t_off of 1.5, so the layer's time 0 lies 30 frames
    // before the composition begins.
    int start = 0;    // the layer's time 0, in frames of the composition
};

// A template (config.json) and a project (project.json) in `path` showing
// every tile at once in a grid of kOutWidth x kOutHeight for `frames` frames.
void writeGrid(const std::string& path, const std::vector<Tile>& tiles, int frames, bool reverse = false) {
    // The smallest square that holds all tiles: 16 tiles take 4 columns, 17 to 25 take 5, 36 take
    // 6. Cells left over stay empty.
    int columns = 1;
    while (columns * columns < static_cast<int>(tiles.size())) {
        ++columns;
    }
    const double tileWidth = static_cast<double>(kOutWidth) / columns;
    const double tileHeight = static_cast<double>(kOutHeight) / columns;
    // Taken from the width alone: with 4 columns a tile is 120 x 67.5, and 120 / 320 = 67.5 / 180
    // = 0.375.
    const std::string scale = std::to_string(tileWidth / kClipWidth);
    std::string layers;
    std::string assets;
    std::string tracks;
    std::string ids;
    // Keys already in the asset list. Several layers may name one file, as the one-file case of
    // times() does, and the asset must then appear once.
    std::map<std::string, bool> listed;
    for (size_t i = 0; i < tiles.size(); ++i) {
        const Tile& tile = tiles[i];
        const std::string name = "l" + std::to_string(i);
        // The file name up to its first dot ("c3.mp4" gives "c3") links a layer to its asset, so
        // two files differing only in extension would be taken for one.
        const std::string key = tile.file.substr(0, tile.file.find('.'));
        // Tiles fill row by row: tile 6 of 17 is in column 1, row 1 of 5 columns, so its corner is
        // at (96, 54).
        const double x = static_cast<double>(i % columns) * tileWidth;
        const double y = static_cast<double>(i / columns) * tileHeight;
        const std::string comma = i == 0 ? "" : ",";
        // The template places a layer by its top-left corner (anchor 0,0) and counts time in
        // frames.
        layers += comma + R"({"type":1,"uuid":")" + name + R"(","source":")" + key + R"(","range":[)" +
                  std::to_string(-tile.start) + ",0," + std::to_string(frames) +
                  R"(],"transform":{"a":[0,0],"p":[)" + std::to_string(x) + "," + std::to_string(y) +
                  R"(],"s":[)" + scale + "," + scale + "]}}";
        if (!listed[key]) {
            listed[key] = true;
            assets += std::string(assets.empty() ? "" : ",") + R"({"key":")" + key +
                      R"(","type":1,"name":")" + tile.file + R"(","size":[)" + std::to_string(kClipWidth) +
                      "," + std::to_string(kClipHeight) + "]}";
        }
        // The project describes the same picture in other terms: the position is the tile's
        // centre, hence the added half tile, and times are in seconds, so 40 frames become 2.0.
        // Only this form carries the reverse flag.
        tracks += comma + R"({"type":0,"base":{"id":")" + name + R"(","t_sta":0.0,"t_off":)" +
                  std::to_string(static_cast<double>(tile.start) / kFps) + R"(,"t_dur":)" +
                  std::to_string(static_cast<double>(frames) / kFps) + R"(,"mat":[)" +
                  std::to_string(x + tileWidth / 2) + "," + std::to_string(y + tileHeight / 2) + "," + scale +
                  "," + scale + R"(,0.0,1.0]},"media":{"play_b":)" + (reverse ? "true" : "false") +
                  R"(,"pack":{"type":4,"w":)" + std::to_string(kClipWidth) + R"(,"h":)" +
                  std::to_string(kClipHeight) + R"(,"path":"assets/)" + tile.file + R"("}}})";
        // The group refers to tracks by id, so these must be the same names as in each track's
        // base.
        ids += comma + "\"" + name + "\"";
    }
    Orvane::Test::writeFileText(
        path + "/config.json",
        R"({"type":1,"version":"2.0.0","fps":)" + std::to_string(kFps) +
            R"(,"main":"main","comps":[{"name":"main","size":[)" + std::to_string(kOutWidth) + "," +
            std::to_string(kOutHeight) + R"(],"duration":)" + std::to_string(frames) +
            R"(,"bg":"#FF000000","layers":[)" + layers + R"(]}],"assets":[)" + assets + "]}");
    Orvane::Test::writeFileText(path + "/project.json",
                                R"({"options":{"width":)" + std::to_string(kOutWidth) + R"(,"height":)" +
                                    std::to_string(kOutHeight) + R"(,"fps":)" + std::to_string(kFps) +
                                    R"(},"composite":[],"base":{"dur_f":)" + std::to_string(frames) +
                                    R"(,"tracks":[)" + tracks + R"(],"groups":[{"id":"g","tracks":[)" + ids +
                                    "]}]}}");
}

// The template and project benchmarks share this folder; whichever runs first pays for writing the
// clips.
const std::string& grid(int count) {
    return fixture("grid" + std::to_string(count), [count](const std::string& path) {
        std::vector<Tile> tiles;
        for (int i = 0; i < count; ++i) {
            const std::string file = "c" + std::to_string(i) + ".mp4";
            // First indexes step by 50, more than the 40 frames of a clip, to keep the clips
            // distinct from one another.
            writeClip(path + "/assets/" + file, kClipWidth, kClipHeight, kGridFrames, i * 50);
            tiles.push_back({file, 0});
        }
        writeGrid(path, tiles, kGridFrames);
    });
}

constexpr int kLongFrames = 100;

// One 5 s clip, played forwards and backwards.
const std::string& single(bool reverse) {
    // The two folders differ only in the project's "play_b"; their config.json files are alike, so
    // the direction can be compared only by rendering project.json.
    return fixture(reverse ? "backwards" : "forwards", [reverse](const std::string& path) {
        writeClip(path + "/assets/c.mp4", kClipWidth, kClipHeight, kLongFrames, 0);
        writeGrid(path, {{"c.mp4", 0}}, kLongFrames, reverse);
    });
}

constexpr int kTimesFrames = 30;

// Three layers showing one clip 1.5 s apart, or three files of it.
const std::string& times(bool oneFile) {
    return fixture(oneFile ? "onefile" : "threefiles", [oneFile](const std::string& path) {
        std::vector<Tile> tiles;
        for (int i = 0; i < 3; ++i) {
            const std::string file = oneFile ? "c.mp4" : "c" + std::to_string(i) + ".mp4";
            if (i == 0 || !oneFile) {
                writeClip(path + "/assets/" + file, kClipWidth, kClipHeight, kLongFrames, 0);
            }
            // Starts of 0, 30 and 60 with 30 frames shown use clip frames 0-29, 30-59 and 60-89,
            // all inside the 100-frame clip and without overlap.
            tiles.push_back({file, i * 30});
        }
        writeGrid(path, tiles, kTimesFrames);
    });
}

// 100 full-HD clips of 3 frames, each a tile of 96 x 54 in one frame.
const std::string& hundred() {
    // An empty path marks the first call; later calls return at once, which matters because the
    // xstack benchmark calls this for each of its 100 inputs.
    static std::string path;
    if (!path.empty()) {
        return path;
    }
    path = makeFolder("hundred");
    std::string layers;
    std::string assets;
    for (int i = 0; i < 100; ++i) {
        const std::string name = "v" + std::to_string(i);
        Orvane::Test::TestVideoParams clip;
        clip.width = 1920;
        clip.height = 1080;
        clip.fps = kFps;
        clip.frames = 3;
        clip.firstIndex = 4 * i;
        if (!Orvane::Test::writeTestVideo(path + "/assets/" + name + ".mp4", clip)) {
            std::exit(1);
        }
        // Ten columns by ten rows fill 960 x 540, and 0.05 shrinks 1920 x 1080 to 96 x 54. Clip 37
        // lands at (672, 162).
        layers += std::string(i == 0 ? "" : ",") + R"({"type":1,"uuid":")" + name + R"(","source":")" + name +
                  R"(","range":[0,0,3],"transform":{"a":[0,0],"p":[)" + std::to_string(i % 10 * 96) + "," +
                  std::to_string(i / 10 * 54) + R"(],"s":[0.05,0.05]}})";
        assets += std::string(i == 0 ? "" : ",") + R"({"key":")" + name + R"(","type":1,"name":")" + name +
                  R"(.mp4","size":[1920,1080]})";
    }
    Orvane::Test::writeFileText(
        path + "/config.json",
        R"({"type":1,"version":"2.0.0","fps":20,"main":"main","comps":[{"name":"main",)"
        R"("size":[960,540],"duration":3,"bg":"#FF000000","layers":[)" +
            layers + R"(]}],"assets":[)" + assets + "]}");
    return path;
}

// Filled by measure() and read by main() after the run. The keys are plain strings, so a name
// passed to measure() must match the one main() asks for, or its ratio is silently left out.
std::map<std::string, std::vector<double>> gCpu;
std::map<std::string, long> gPeak;

// Sorts a copy, leaving the samples in run order. With an even count it takes the upper of the two
// middle values; 0 means no samples, which main() uses to skip a ratio.
double median(const std::string& name) {
    std::vector<double> values = gCpu[name];
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// CPU seconds of the child as the iteration's time.
void measure(benchmark::State& state, const std::string& name, const std::vector<std::string>& args) {
    for (auto _ : state) {
        // The child's own usage is what counts, so neither this process's work nor time spent
        // waiting enters the figure.
        const ChildRun run = runChildMeasured(args);
        if (!run.ok) {
            state.SkipWithError("the child process failed");
            // The loop must be left after SkipWithError; samples from earlier iterations stay in
            // gCpu.
            return;
        }
        // Needed in each iteration, since the benchmarks are registered with UseManualTime.
        state.SetIterationTime(run.cpuSeconds);
        gCpu[name].push_back(run.cpuSeconds);
        // Keeps the last run's peak, not the highest; the two benchmarks whose peaks are compared
        // run one iteration each.
        gPeak[name] = run.peakKiB;
        state.counters["peak_MiB"] = static_cast<double>(run.peakKiB) / 1024.0;
    }
}

// Every render writes to the same out.mp4, which works because each child is waited for before the
// next one starts.
std::vector<std::string> render(const std::string& input) {
    return {ORVANE_PLAYER_PATH, "render", input, "-o", folder().file("out.mp4")};
}

void BM_TemplateGrid(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    // The fixture is written while the arguments are evaluated, before the timed loop starts. A
    // folder as input renders the template; the project benchmark names project.json instead.
    measure(state, "template" + std::to_string(count), render(grid(count)));
}

void BM_ProjectGrid(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    measure(state, "project" + std::to_string(count), render(grid(count) + "/project.json"));
}

void BM_Reverse(benchmark::State& state) {
    const bool reverse = state.range(0) != 0;
    measure(state, reverse ? "backwards" : "forwards", render(single(reverse) + "/project.json"));
}

void BM_ThreeTimes(benchmark::State& state) {
    const bool oneFile = state.range(0) != 0;
    measure(state, oneFile ? "onefile" : "threefiles", render(times(oneFile)));
}

void BM_HundredFullHd(benchmark::State& state) {
    measure(state, "hundred",
            {ORVANE_PLAYER_PATH, "render", hundred(), "--frame", "1", "-o", folder().file("out.png")});
}

void BM_HundredFullHdXstack(benchmark::State& state) {
    // -y lets ffmpeg overwrite an earlier output without asking.
    std::vector<std::string> args = {"ffmpeg", "-v", "error", "-y"};
    std::string filter;
    std::string stack;
    std::string layout;
    for (int i = 0; i < 100; ++i) {
        args.insert(args.end(), {"-i", hundred() + "/assets/v" + std::to_string(i) + ".mp4"});
        // Each input is scaled to its tile and labelled: input 12 becomes
        // "[12:v]scale=96:54[t12];". The labels are then listed in the same order for xstack,
        // whose layout entries are matched to inputs by position.
        filter += "[" + std::to_string(i) + ":v]scale=96:54[t" + std::to_string(i) + "];";
        stack += "[t" + std::to_string(i) + "]";
        // The same grid as hundred() builds, written as x_y pairs joined by "|": clip 12 is at
        // 192_54.
        layout +=
            std::string(i == 0 ? "" : "|") + std::to_string(i % 10 * 96) + "_" + std::to_string(i / 10 * 54);
    }
    filter += stack + "xstack=inputs=100:layout=" + layout;
    args.insert(args.end(), {"-filter_complex", filter, "-frames:v", "1", folder().file("xstack.png")});
    measure(state, "xstack", args);
}

// Three iterations give three CPU samples, so the median is the middle one; repetitions add to the
// same list. Without the 16-clip run there is no base and main() prints no grid ratios.
BENCHMARK(BM_TemplateGrid)
    ->Arg(16)
    ->Arg(17)
    ->Arg(20)
    ->Arg(25)
    ->Arg(36)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectGrid)
    ->Arg(16)
    ->Arg(17)
    ->Arg(20)
    ->Arg(25)
    ->Arg(36)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reverse)->Arg(0)->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeTimes)->Arg(0)->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HundredFullHd)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HundredFullHdXstack)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // Serves here as the console output only: no benchmark in this program sets an items count, so
    // the ratios below come from gCpu and gPeak.
    Orvane::Bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    for (const char* kind : {"template", "project"}) {
        const double base = median(std::string(kind) + "16") / 16;
        for (const int count : {17, 20, 25, 36}) {
            // Dividing by the clip count makes grids of different sizes comparable: 2.88 s for 16
            // clips is 0.18 each, 3.4 s for 17 is 0.20, and the line shows 1.111.
            const double perClip = median(kind + std::to_string(count)) / count;
            if (base > 0.0 && perClip > 0.0) {
                std::printf("%s grid of %d clips: CPU per clip %.3f x that of 16 (goal <= 1.2)\n", kind,
                            count, perClip / base);
            }
        }
    }
    if (median("forwards") > 0.0 && median("backwards") > 0.0) {
        std::printf("a clip backwards: %.2f x its CPU forwards (goal <= 2)\n",
                    median("backwards") / median("forwards"));
    }
    if (median("threefiles") > 0.0 && median("onefile") > 0.0) {
        std::printf("one clip at three times: %.2f x the CPU of three files (goal <= 1.5)\n",
                    median("onefile") / median("threefiles"));
    }
    // Looking up a name that did not run inserts a 0, so the test also keeps the division below
    // from having a zero divisor when a filter left one side out.
    if (gPeak["hundred"] > 0 && gPeak["xstack"] > 0) {
        std::printf(
            "100 full-HD clips in one frame: peak %.0f MiB, the tool's xstack %.0f MiB (ratio %.2f, goal "
            "<= 1)\n",
            gPeak["hundred"] / 1024.0, gPeak["xstack"] / 1024.0,
            static_cast<double>(gPeak["hundred"]) / gPeak["xstack"]);
    }
    benchmark::Shutdown();
    return 0;
}
