// A frame of a dynamic template at 1280x720 after the first: one slot showing
// a still photo contained over its blurred back ("expand" 1), set beside the
// full-frame copy pass a host runs on every frame anyway. The photo and its
// blurred back are drawn into the slot once; later frames only composite the
// slot's kept output into the segment and the segment into the frame, so a
// frame should cost about as much as a few copies (two composites and the
// final pass), not the blur (about 30 copies at sigma 20).
//
//   scripts/test-env build/bench/composition/orvane_composition_bench --benchmark_filter=DynamicSlot

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "CopyBaseline.h"
#include "composition/tree/RenderContext.h"
#include "foundation/Log.h"
#include "gpu/Driver.h"
#include "support/gl/GLTestContext.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestImage.h"
#include "template/Config.h"

using namespace Orvane;

namespace {

const char* kSlotTemplate = R"({"type":2,"fps":25,"size":[1280,720],"bg":"#FF000000","expand":1,
  "sources":[{"name":"slot","size":[1280,720],"duration":250,"fps":25,"layers":[
      {"type":1,"uuid":"img","ui_key":"_dynamic_img_","source":"ph","range":[0,0,250]}]}],
  "segments":[{"name":"seg","size":[1280,720],"duration":250,"fps":25,"layers":[
      {"type":1,"uuid":"s","source":"k","range":[0,0,250]}]}],
  "assets":[{"key":"k","type":3,"name":"slot"},{"key":"ph","type":4,"name":"#FF808080","size":[1280,720]}]})";

void DynamicSlotFrame720p(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    Core::setLoggerLevel(4);
    Test::ScopedTempDir dir("orvane-dyn-bench");
    Test::writeFileText(dir.file("config.json"), kSlotTemplate);
    const std::string photo = dir.file("photo.png");
    // A tall photo: contained, it leaves wide bands of blurred back.
    Test::writeTestImage(photo, Test::TestImageFormat::PNG32, 720, 1080, [](int x, int y) {
        return Test::Rgba8(static_cast<uint8_t>(x * 255 / 720), static_cast<uint8_t>(y * 255 / 1080), 90, 255);
    });
    Test::ScopedGLContext gl;
    if (!gl.isValid()) {
        state.SkipWithError("no GL context");
        return;
    }
    Core::Config config(dir.path());
    config.setReplaceableFilePaths({photo}, false);
    const double copySeconds = Bench::measureCopySeconds(1280, 720);
    double frameSeconds = 0.0;
    {
        Core::RenderContext player(&config, gl.context(), false, 0u, -1);
        if (!player.isTemplateLoaded() || player.dynamicConstructResult(0) == nullptr) {
            state.SkipWithError("the template was not built");
            return;
        }
        Core::OpenGLSuite* suite = Core::Driver::GL();
        auto frame = [&] {
            player.draw(Core::GLTexture());
            suite->glFinish();
            if (player.isComeToEnd()) {
                player.setCurrentCompTime(Core::TimeUnit(1LL, player.frameRate()));
            } else {
                player.stepForward();
            }
        };
        frame(); // the slot's one draw of the photo and its blurred back
        for (auto _ : state) {
            const auto start = Clock::now();
            frame();
            frameSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        }
    }
    state.SetItemsProcessed(state.iterations());
    if (state.iterations() > 0 && copySeconds > 0.0) {
        state.counters["copies"] = frameSeconds / static_cast<double>(state.iterations()) / copySeconds;
    }
}

} // namespace

BENCHMARK(DynamicSlotFrame720p)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
