// Applying a replace description against loading the template it fills, in
// one run. The template is 640x360 with 20 image placeholders of 64x64;
// the description gives each a 128x64 image with adapt type 1 (a fit
// composition each). Loading: Config and RenderContext from the folder.
// Applying: handleConfigReplaceJson on a freshly loaded context (the load is
// paused out). An entry opens one file and registers one source as loading
// does for an asset, plus a one-layer composition; loading also parses
// config.json and builds every layer. Goal: applying <= 1.5 x loading.
//
//   build/bench/replace/orvane_replace_bench

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "RatioReporter.h"
#include "composition/tree/RenderContext.h"
#include "foundation/Log.h"
#include "replace/ReplaceSourceManager2.h"
#include "support/gl/GLTestContext.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestImage.h"
#include "template/Config.h"

using namespace Orvane;

namespace {

constexpr int kSlots = 20;

struct Fixture {
    Fixture() {
        ::mkdir(dir.file("assets").c_str(), 0755);
        Test::writeTestImage(dir.file("assets/slot.png"), Test::TestImageFormat::PNG32, 64, 64,
                             [](int, int) { return Test::Rgba8(128, 128, 128, 255); });
        std::ostringstream json;
        json << R"({"type":1,"fps":25,"main":"main","comps":[{"name":"main","size":[640,360],"duration":50,)"
             << R"("layers":[)";
        std::ostringstream assets;
        std::ostringstream description;
        description << "[";
        for (int i = 0; i < kSlots; ++i) {
            const std::string media = dir.file("m" + std::to_string(i) + ".png");
            Test::writeTestImage(media, Test::TestImageFormat::PNG32, 128, 64,
                                 [i](int x, int) { return Test::Rgba8(x * 2, i * 10, 0, 255); });
            json << (i ? "," : "") << R"({"type":1,"uuid":"l)" << i << R"(","source":"s)" << i
                 << R"(","range":[0,50],"transform":{"a":[0,0],"p":[)" << (i % 10) * 64 << "," << (i / 10) * 64
                 << "]}}";
            assets << (i ? "," : "") << R"({"key":"s)" << i
                   << R"(","type":1,"name":"slot.png","size":[64,64],"ui":{}})";
            description << (i ? "," : "") << R"({"main_file":")" << media << R"(","attr":{"adapt_type":1}})";
        }
        description << "]";
        json << R"(]}],"assets":[)" << assets.str() << "]}";
        Test::writeFileText(dir.file("config.json"), json.str());
        replaceJson = description.str();
    }

    Test::ScopedTempDir dir{"orvane-replace-bench"};
    Test::ScopedGLContext gl;
    std::string replaceJson;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_LoadTemplate(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        Core::Config config(f.dir.path());
        Core::RenderContext context(&config, f.gl.context(), false, 0u, -1);
        benchmark::DoNotOptimize(context.isTemplateLoaded());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ApplyDescription(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        auto config = std::make_unique<Core::Config>(f.dir.path());
        config->setReplaceableConfig(f.replaceJson, false);
        auto context = std::make_unique<Core::RenderContext>(config.get(), f.gl.context(), false, 0u, -1);
        state.ResumeTiming();
        context->handleConfigReplaceJson(nullptr);
        state.PauseTiming();
        context.reset();
        config.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_LoadTemplate)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(3);
BENCHMARK(BM_ApplyDescription)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    Core::setLoggerLevel(0);
    fixture();
    Bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double load = reporter.median("BM_LoadTemplate/");
    const double apply = reporter.median("BM_ApplyDescription/");
    if (load > 0.0 && apply > 0.0) {
        std::printf("%d placeholders: applying takes %.3f x loading (goal <= 1.5)\n", kSlots, load / apply);
    }
    benchmark::Shutdown();
    return 0;
}
