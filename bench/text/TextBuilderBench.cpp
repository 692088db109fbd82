// Glyph atlas and layout of 200 characters against what a caller would
// otherwise run: FreeType loading and rendering the same glyphs unhinted.
// The run ends with the atlas's time as a multiple of FreeType's, from the
// medians of the repetitions (--benchmark_repetitions=5). A thread keeps
// the glyphs it has drawn with a font: the repeated build draws from them;
// the build of glyphs new to the thread draws every one.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "foundation/Log.h"
#include "text/TextBuilder.h"

using namespace Orvane;
using namespace Orvane::Core;

namespace {

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string sampleText() {
    const std::string sentence = "The quick brown fox jumps over the lazy dog, 0123456789! ";
    std::string text;
    while (text.size() < 200) {
        text += sentence;
    }
    return text.substr(0, 200);
}

void BM_CacheTextureAndLayout(benchmark::State& state) {
    TextBuilder builder(sampleText(), TextBuilder::KeepFace);
    builder.setFontSize(40.0f);
    builder.setStrokeWidth(static_cast<float>(state.range(0)));
    if (!builder.setFontFromFile(kFont, "", "")) {
        state.SkipWithError("font missing");
        return;
    }
    std::vector<TextBuilder::LayoutData> records;
    for (auto _ : state) {
        std::unique_ptr<TextBuilder::ImageDataS> atlas(builder.cacheTextureAndLayout(records));
        benchmark::DoNotOptimize(atlas.get());
    }
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_CacheTextureAndLayout)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

// The atlas of glyphs new to the thread: a freshly loaded face, warmed up
// by an atlas of one other character, at a size not drawn before (within
// 1/256 pixel of 40; face loading and warm-up not timed).
void BM_CacheTextureAndLayoutFirst(benchmark::State& state) {
    std::vector<TextBuilder::LayoutData> records;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<TextBuilder> builder(new TextBuilder("~", TextBuilder::KeepFace));
        builder->setFontSize(40.0f + static_cast<float>(++round % 1024) / 1024.0f / 256.0f);
        builder->setStrokeWidth(static_cast<float>(state.range(0)));
        if (!builder->setFontFromFile(kFont, "", "")) {
            state.SkipWithError("font missing");
            return;
        }
        delete builder->cacheTextureAndLayout(records);
        builder->setContent(sampleText());
        state.ResumeTiming();
        std::unique_ptr<TextBuilder::ImageDataS> atlas(builder->cacheTextureAndLayout(records));
        benchmark::DoNotOptimize(atlas.get());
        state.PauseTiming();
        atlas.reset();
        builder.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_CacheTextureAndLayoutFirst)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_FreeTypeRenderUnhinted(benchmark::State& state) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kFont, 0, &face) != 0) {
        state.SkipWithError("font missing");
        return;
    }
    FT_Set_Pixel_Sizes(face, 0, 40);
    const std::string text = sampleText();
    for (auto _ : state) {
        for (unsigned char c : text) {
            FT_Load_Char(face, c, FT_LOAD_NO_HINTING | FT_LOAD_RENDER);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
    }
    state.SetItemsProcessed(state.iterations() * 200);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeRenderUnhinted)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    setLoggerLevel(4);
    Bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Rates: the time ratio is FreeType's rate over the atlas's.
    const double freeType = reporter.median("BM_FreeTypeRenderUnhinted/");
    const double fill = reporter.median("BM_CacheTextureAndLayout/0");
    const double stroke = reporter.median("BM_CacheTextureAndLayout/2");
    const double firstFill = reporter.median("BM_CacheTextureAndLayoutFirst/0");
    const double firstStroke = reporter.median("BM_CacheTextureAndLayoutFirst/2");
    if (freeType > 0.0 && fill > 0.0) {
        std::printf(
            "glyph atlas of 200 characters in DejaVu Sans 40: %.2f x FreeType loading and rendering them "
            "(goal <= 4)\n",
            freeType / fill);
    }
    if (freeType > 0.0 && stroke > 0.0) {
        std::printf("the same with a stroke of 2: %.2f x (goal <= 10)\n", freeType / stroke);
    }
    if (freeType > 0.0 && firstFill > 0.0 && firstStroke > 0.0) {
        std::printf("glyphs new to the thread: %.2f x, with a stroke of 2: %.2f x\n", freeType / firstFill,
                    freeType / firstStroke);
    }
    return 0;
}
