// One animated frame of a text layer (frame read plus drawing) of 200
// characters under a moving selector with opacity and position, and a frame
// whose content changed (layout and glyph map made again), against the
// full-frame copy pass of a 1280 x 720 frame on Mesa's software rasteriser.
// Each frame is finished with glFinish; the "x_copy" counter is the text
// frame's time divided by the copy's.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include <rapidjson/document.h>

#include "CopyBaseline.h"
#include "gpu/Driver.h"
#include "gpu/GLFrameBufferManager.h"
#include "support/gl/GLTestContext.h"
#include "template/RenderSettings.h"
#include "foundation/FrameKeeper.h"
#include "text/TextRenderHost.h"
#include "text/TextSourceProvider.h"
#include "text/UserTextData.h"

namespace {

using namespace Orvane;

[[maybe_unused]] const bool kSoftwareRasteriser = [] {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    setenv("EGL_PLATFORM", "surfaceless", 0);
    return true;
}();

const int kWidth = 1280;
const int kHeight = 720;
const int kFrames = 100;

class Host : public Core::TextRenderHost {
public:
    explicit Host(Core::GLFrameBufferManager* frameBuffers) : mFrameBuffers(frameBuffers) {}
    Core::GLFrameBufferManager* frameBufferManager() override { return mFrameBuffers; }
    bool isNeedInterpolate() const override { return false; }
    Core::FrameKeeper* frameKeeper() override { return &mKeeper; }

private:
    Core::GLFrameBufferManager* mFrameBuffers;
    Core::FrameKeeper mKeeper;
};

using Clock = std::chrono::steady_clock;

double copySeconds() {
    static const double seconds = Bench::measureCopySeconds(kWidth, kHeight);
    return seconds;
}

// 200 characters in five lines of 40.
std::string content(char first) {
    std::string text;
    for (int line = 0; line < 5; ++line) {
        if (line > 0) {
            text += "\\n";
        }
        for (int i = 0; i < 40; ++i) {
            text += static_cast<char>(first + (line * 7 + i) % 26);
        }
    }
    return text;
}

// A range selector whose start runs over the text in kFrames frames; the
// characters behind it are transparent and lowered.
std::string animatedTemplate() {
    std::string start;
    for (int f = 0; f <= kFrames; ++f) {
        start += (f ? "," : "") + std::to_string(100.0 * f / kFrames);
    }
    return R"({"fps":25,"duration":100,"text_property":{"default":")" + content('a') +
           R"(","size":28},"animator":[{"selector":[{"type":1,"start":{"value":[)" + start +
           R"(]},"end":{"value":[100]}}],"opacity":{"value":[0]},"position":{"value":[[0,20]]}}]})";
}

// change: whether every frame replaces the content (alternating two texts).
void runTextFrames(benchmark::State& state, bool change) {
    Test::ScopedGLContext context;
    if (!context.isValid()) {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    Core::RenderSettings::setDefaultFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    {
        const double copy = copySeconds();
        Core::GLFrameBufferManager frameBuffers;
        Host host(&frameBuffers);
        rapidjson::Document root;
        root.Parse(animatedTemplate().c_str());
        Core::TextSourceProvider provider(root, &host, true);
        const std::string texts[2] = {content('a'), content('A')};
        long long frame = 0;
        Core::GLTexture texture;
        auto drawFrame = [&]() {
            if (change) {
                Core::UserTextData data;
                // The JSON escape above is a real line feed here.
                std::string text = texts[frame % 2];
                for (size_t p = text.find("\\n"); p != std::string::npos; p = text.find("\\n", p)) {
                    text.replace(p, 2, "\n");
                }
                data.setContent(text);
                provider.setUserTextData(&data);
            }
            provider.readNextFrame(frame % (kFrames + 1), 0.0, true);
            provider.updateTextureWithCurrentFrameData(nullptr, &texture);
            Core::Driver::GL()->glFinish();
            ++frame;
        };
        // The first frame builds the shader, the buffers and the target.
        drawFrame();
        double total = 0.0;
        for (auto _ : state) {
            const auto start = Clock::now();
            drawFrame();
            total += std::chrono::duration<double>(Clock::now() - start).count();
        }
        state.SetItemsProcessed(state.iterations());
        state.counters["copy_ms"] = copy * 1000.0;
        state.counters["x_copy"] = state.iterations() > 0 ? total / state.iterations() / copy : 0.0;
    }
}

void BM_AnimatedTextFrame(benchmark::State& state) {
    runTextFrames(state, false);
}

void BM_TextContentChange(benchmark::State& state) {
    runTextFrames(state, true);
}

BENCHMARK(BM_AnimatedTextFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextContentChange)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
