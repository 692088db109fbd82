// Time per frame of slideshows drawn through RenderContext at their output
// size, each against the same template with small pictures that fit any
// memory budget: two phone photos (4000 x 3000) crossfading at 1280x720, and
// seventeen full-HD photos in a grid at 1920x1080. A picture drawn in every
// frame is decoded and uploaded once per job, so each slideshow should cost
// about what its small twin costs (ratio near 1); a cache that let its
// pictures go every frame made the first 50 times dearer.
//
//   scripts/test-env build/bench/composition/orvane_composition_bench --benchmark_filter=PictureSlideshow

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include <sys/stat.h>

#include "PlayerSteps.h"
#include "composition/tree/RenderContext.h"
#include "foundation/Log.h"
#include "gpu/Driver.h"
#include "support/gl/GLTestContext.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestImage.h"
#include "template/Config.h"
#include "template/RenderSettings.h"

using namespace Orvane;

namespace {

struct Slideshow {
    const char* name;
    int width;
    int height;
    int photos;
    bool crossfade;
};

const Slideshow kSlideshows[] = {
    {"crossfade 2 photos 720p", 1280, 720, 2, true},
    {"collage 17 photos 1080p", 1920, 1080, 17, false},
};

// Writes the template of `show` with photos of photoWidth x photoHeight.
void writeSlideshow(const std::string& folder, const Slideshow& show, int photoWidth, int photoHeight) {
    ::mkdir(folder.c_str(), 0755);
    ::mkdir((folder + "/assets").c_str(), 0755);
    int columns = 1;
    while (!show.crossfade && columns * columns < show.photos) {
        ++columns;
    }
    const double scale = std::min(static_cast<double>(show.width) / columns / photoWidth,
                                  static_cast<double>(show.height) / columns / photoHeight);
    std::string layers;
    std::string assets;
    for (int i = 0; i < show.photos; ++i) {
        const std::string key = "photo" + std::to_string(i);
        // A soft gradient of the photo's own tint, so that it is no flat colour.
        Test::writeTestImage(folder + "/assets/" + key + ".jpg", Test::TestImageFormat::JPEG, photoWidth,
                             photoHeight, [i, photoWidth, photoHeight](int x, int y) {
                                 return Test::Rgba8(static_cast<uint8_t>(x * 255 / photoWidth),
                                                    static_cast<uint8_t>(y * 255 / photoHeight),
                                                    static_cast<uint8_t>(i * 40 % 256), 255);
                             });
        const double x = show.crossfade ? 0.0 : (i % columns) * static_cast<double>(show.width) / columns;
        const double y = show.crossfade ? 0.0 : (i / columns) * static_cast<double>(show.height) / columns;
        // The upper photo of a crossfade fades in over the 25 frames.
        const std::string opacity = show.crossfade && i == 1 ? R"(,"t":[[0,0],[24,1]])" : "";
        layers += std::string(i == 0 ? "" : ",") + R"({"type":1,"uuid":")" + key + R"(","source":")" + key +
                  R"(","range":[0,0,25],"transform":{"a":[0,0],"p":[)" + std::to_string(x) + "," +
                  std::to_string(y) + R"(],"s":[)" + std::to_string(scale) + "," + std::to_string(scale) + "]" +
                  opacity + "}}";
        assets += std::string(i == 0 ? "" : ",") + R"({"key":")" + key + R"(","type":1,"name":")" + key +
                  R"(.jpg","size":[)" + std::to_string(photoWidth) + "," + std::to_string(photoHeight) + "]}";
    }
    Test::writeFileText(folder + "/config.json",
                        R"({"type":1,"version":"2.0.0","fps":25,"main":"main","comps":[{"name":"main","size":[)" +
                            std::to_string(show.width) + "," + std::to_string(show.height) +
                            R"(],"duration":25,"bg":"#FF000000","layers":[)" + layers + R"(]}],"assets":[)" +
                            assets + "]}");
}

void PictureSlideshow(benchmark::State& state) {
    const Slideshow& show = kSlideshows[state.range(0)];
    const bool small = state.range(1) != 0;
    Core::setLoggerLevel(4);
    Test::ScopedTempDir dir("orvane-slideshow-bench");
    const std::string folder = dir.file("show");
    const int photoWidth = show.crossfade ? (small ? 640 : 4000) : (small ? 480 : 1920);
    const int photoHeight = show.crossfade ? (small ? 480 : 3000) : (small ? 270 : 1080);
    writeSlideshow(folder, show, photoWidth, photoHeight);
    Test::ScopedGLContext gl;
    if (!gl.isValid()) {
        state.SkipWithError("no GL context");
        return;
    }
    Core::Config config(folder);
    config.getSettings()->enableSourceCache(true);
    {
        Core::RenderContext player(&config, gl.context(), false, 0u, -1);
        if (!player.isTemplateLoaded()) {
            state.SkipWithError("the slideshow did not load");
            return;
        }
        auto frame = [&] {
            player.draw(Core::GLTexture());
            Core::Driver::GL()->glFinish();
            Bench::stepOrRewind(player);
        };
        frame();
        for (auto _ : state) {
            frame();
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(std::string(show.name) + (small ? ", small photos that fit" : ""));
}

} // namespace

BENCHMARK(PictureSlideshow)
    ->ArgNames({"show", "small"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
