// Sequential playback of a 720p video through a media source with the source
// manager on: per frame the source brings its texture up to date (taking the
// frame from the cache or decoding it at once) and the manager moves its
// window to the next frame, as the render manager does after each draw.
//
// Counters: hit_rate (frame requests served from the cache once warm, goal
// 0.95), wait_rate (the part of those requests that waited for a worker
// decoding the frame at that moment), fps (frames per second of the whole loop), peak_cache_MiB (largest
// decoded-frame total seen) against budget_MiB, and peak_rss_MiB of the
// process. "paced" runs at the video's 30 fps, as playback does; "unpaced"
// plays as fast as it can.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "composition/sources/AVSource.h"
#include "composition/layers/RenderAVLayer.h"
#include "composition/tree/RenderManager.h"
#include "composition/sources/SourceManager.h"
#include "gpu/Driver.h"
#include "support/gl/GLTestContext.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestVideo.h"
#include "template/Config.h"

using namespace Orvane;

namespace {

constexpr int kFrames = 240;
constexpr int kWarmFrames = 30;
constexpr double kPlaybackFps = 30.0;

const std::string& clip() {
    static Test::ScopedTempDir dir("orvane-source-bench");
    static const std::string path = [] {
        const std::string file = dir.file("clip720p.mp4");
        Test::TestVideoParams params;
        params.width = 1280;
        params.height = 720;
        params.fps = kPlaybackFps;
        params.frames = kFrames;
        params.gopSize = 30;
        params.textured = true;
        if (!Test::writeTestVideo(file, params)) {
            std::fprintf(stderr, "cannot write the benchmark clip\n");
            std::exit(1);
        }
        return file;
    }();
    return path;
}

// The source times of a frame: those of the one layer showing the source.
class PlaybackSourceManager : public Core::SourceManager {
public:
    explicit PlaybackSourceManager(long long cacheSize) : Core::SourceManager(cacheSize) {}
    Core::AVSource* source = nullptr;
    Core::RenderAVLayer* layer = nullptr;

protected:
    void requestSourceTimes(long long frame, std::map<std::string, std::vector<double>>& times) override {
        if (source != nullptr && frame >= 0 && frame < kFrames) {
            source->generateSourceTime(layer, Core::TimeUnit(frame, kPlaybackFps), times);
        }
    }
};

class PlaybackManager : public Core::RenderManager {
public:
    explicit PlaybackManager(Core::Config* config) : Core::RenderManager(config, false, 0u, -1) {}
    PlaybackSourceManager* enableSourceManager(long long cacheSize) {
        auto owned = std::make_unique<PlaybackSourceManager>(cacheSize);
        PlaybackSourceManager* manager = owned.get();
        mSourceManager = std::move(owned);
        manager->loadFromManager(this);
        return manager;
    }
};

double peakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void SequentialPlayback720p(benchmark::State& state) {
    const bool paced = state.range(0) != 0;
    const std::string& path = clip();
    Test::ScopedGLContext gl;
    if (!gl.isValid()) {
        state.SkipWithError("no GL context");
        return;
    }
    double hitRate = 0.0;
    double waitRate = 0.0;
    double fps = 0.0;
    double peakCache = 0.0;
    double budget = 0.0;
    for (auto _ : state) {
        Core::Config config(1280, 720, kPlaybackFps, kFrames, "main", Core::kTemplateTypeNormal);
        auto manager = std::make_unique<PlaybackManager>(&config);
        PlaybackSourceManager* sources = manager->enableSourceManager(0);
        Core::AVSource* source = manager->source(manager->createAVFileSource(path, "clip", "", 0.0));
        auto layer = std::make_unique<Core::RenderAVLayer>(manager.get());
        layer->setAVSource(source);
        sources->source = source;
        sources->layer = layer.get();

        long long hits = 0;
        long long misses = 0;
        long long waits = 0;
        long long peak = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int frame = 0; frame < kFrames; ++frame) {
            if (frame == kWarmFrames) {
                hits = sources->hitCount();
                misses = sources->missCount();
                waits = sources->preloadWaitCount();
            }
            source->update(layer.get(), Core::TimeUnit(static_cast<long long>(frame), kPlaybackFps), true);
            Core::Driver::GL()->glFinish();
            sources->setFrameIndex(frame + 1);
            peak = std::max(peak, sources->usedSize());
            if (paced) {
                std::this_thread::sleep_until(start + std::chrono::microseconds(static_cast<long long>(
                                                          (frame + 1) * 1e6 / kPlaybackFps)));
            }
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double warmHits = static_cast<double>(sources->hitCount() - hits);
        const double warmMisses = static_cast<double>(sources->missCount() - misses);
        hitRate = warmHits + warmMisses > 0 ? warmHits / (warmHits + warmMisses) : 0.0;
        waitRate = warmHits + warmMisses > 0
                       ? static_cast<double>(sources->preloadWaitCount() - waits) / (warmHits + warmMisses)
                       : 0.0;
        fps = kFrames / seconds;
        peakCache = static_cast<double>(peak) / 1048576.0;
        budget = static_cast<double>(sources->cacheSize()) / 1048576.0;
        layer.reset();
        manager.reset();
    }
    state.counters["hit_rate"] = hitRate;
    state.counters["wait_rate"] = waitRate;
    state.counters["fps"] = fps;
    state.counters["peak_cache_MiB"] = peakCache;
    state.counters["budget_MiB"] = budget;
    state.counters["peak_rss_MiB"] = peakRssMiB();
}

} // namespace

BENCHMARK(SequentialPlayback720p)->ArgName("paced")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)
    ->UseRealTime();
