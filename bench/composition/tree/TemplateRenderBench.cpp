// Frames per second of the template player drawing an example template at
// 1280x720: the examples are 320x180, drawn at a resolution ratio of 400 %.
// Each frame is drawn through RenderContext as a host does it (draw, then
// stepForward, back to frame 0 at the end); "readback" also binds the frame
// with beginReadContent and reads its pixels, as orvane-player does,
// otherwise the frame is waited for with glFinish. The first frame (shader
// compilation) is drawn before timing.
//
//   scripts/test-env build/bench/composition/orvane_composition_bench --benchmark_filter=TemplateRender

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

const char* const kExamples[] = {"basics", "camera3d"};
constexpr int kScalePercent = 400;

// A copy of an example folder with its generated image asset (the ring that
// examples/make-assets.py writes), so the benchmark needs no setup step.
std::string exampleCopy(const Test::ScopedTempDir& dir, const std::string& name) {
    const std::string folder = dir.file(name);
    ::mkdir(folder.c_str(), 0755);
    ::mkdir((folder + "/assets").c_str(), 0755);
    std::ifstream in(std::string(ORVANE_EXAMPLES_DIR) + "/" + name + "/config.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    Test::writeFileText(folder + "/config.json", text.str());
    Test::writeTestImage(folder + "/assets/logo.png", Test::TestImageFormat::PNG32, 64, 64, [](int x, int y) {
        const double dx = x - 31.5;
        const double dy = y - 31.5;
        const double r2 = dx * dx + dy * dy;
        return r2 >= 14.0 * 14.0 && r2 <= 30.0 * 30.0 ? Test::Rgba8(255, 255, 255, 255) : Test::Rgba8(0, 0, 0, 0);
    });
    return folder;
}

void TemplateRender720p(benchmark::State& state) {
    const std::string name = kExamples[state.range(0)];
    const bool readBack = state.range(1) != 0;
    Core::setLoggerLevel(4); // the engine's info lines would mix with the results
    Test::ScopedTempDir dir("orvane-render-bench");
    const std::string folder = exampleCopy(dir, name);
    Test::ScopedGLContext gl;
    if (!gl.isValid()) {
        state.SkipWithError("no GL context");
        return;
    }
    Core::Config config(folder);
    config.getSettings()->setResolutionRatio(kScalePercent);
    const int width = config.outputWidth();
    const int height = config.outputHeight();
    if (!config.isValid() || width != 1280 || height != 720) {
        state.SkipWithError("the example did not load at 1280x720");
        return;
    }
    {
        Core::RenderContext player(&config, gl.context(), false, 0u, -1);
        if (!player.isTemplateLoaded()) {
            state.SkipWithError("the example did not load");
            return;
        }
        Core::OpenGLSuite* suite = Core::Driver::GL();
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        auto frame = [&] {
            player.draw(Core::GLTexture());
            if (readBack) {
                player.beginReadContent();
                suite->glPixelStorei(GL_PACK_ALIGNMENT, 1);
                suite->glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
                player.endReadContent();
            } else {
                suite->glFinish();
            }
            Bench::stepOrRewind(player);
        };
        frame();
        for (auto _ : state) {
            frame();
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(name + (readBack ? " readback" : " draw"));
}

} // namespace

BENCHMARK(TemplateRender720p)
    ->ArgNames({"example", "readback"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);
