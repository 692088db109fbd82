// Compositing of full-frame 1280x720 layers on Mesa's software rasteriser:
// a composition of 1, 10 or 50 layers drawn by the real layer drawing (matte,
// mask, composite pass over the read texture), in five kinds: Normal
// blending, Normal over an opaque solid (the layers then take the GL
// blending fast path; over the transparent start of a plain composition
// they cannot), a blend mode (Multiply), a mask on every layer, and an
// alpha matte on every layer (the next layer of the list, not drawn itself).
//
// Counters: copy_ratio, the mean time of one composition draw divided by the
// mean time of the same number of full-frame copy passes ping-ponging
// between two frames of the same size (goal 1.5 or less); copy_ms, that
// copy time; layers, the number of layers.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "composition/sources/AVSource.h"
#include "composition/layers/RenderAVLayer.h"
#include "composition/tree/RenderComp.h"
#include "composition/tree/RenderManager.h"
#include "foundation/TimeUnit.h"
#include "gpu/Driver.h"
#include "gpu/FullScreenRenderPass.h"
#include "gpu/GLFrameBufferManager.h"
#include "gpu/GLRenderDestination.h"
#include "shape/Shape.h"
#include "support/gl/GLTestContext.h"
#include "template/Config.h"

namespace {

using namespace Orvane;
using Clock = std::chrono::steady_clock;

// The figures are only comparable on llvmpipe: force it unless the caller
// chose otherwise, before the first EGL call.
[[maybe_unused]] const bool kSoftwareRasteriser = [] {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    setenv("EGL_PLATFORM", "surfaceless", 0);
    return true;
}();

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr double kFps = 25.0;

enum class Kind { Normal, NormalOverOpaque, BlendMode, Mask, Matte };

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Mean seconds of `count` full-frame copy passes, each reading the frame the
// one before wrote, as the layers of a composition read the read texture.
double copySeconds(int count, const Test::TestTexture& first) {
    Core::GLFrameBufferManager frameBuffers;
    Core::GLRenderDestination* frames[2] = {new Core::GLRenderDestination(kWidth, kHeight, -1, true, -1),
                                            new Core::GLRenderDestination(kWidth, kHeight, -1, true, -1)};
    Core::FullScreenRenderPass copy(nullptr, false, 0, -1);
    copy.setJustCopy(true);
    const Core::TimeUnit time;
    auto run = [&] {
        Core::GLTexture input = first.glTexture();
        for (int i = 0; i < count; ++i) {
            Core::GLRenderDestination* target = frames[i % 2];
            frameBuffers.pushDestination(target);
            copy.draw(input, time);
            frameBuffers.popDestination(false);
            input = target->grabTextureForRead(false);
        }
        Core::Driver::GL()->glFinish();
    };
    run(); // builds the shader and the frames
    const int repeats = count >= 50 ? 4 : (count >= 10 ? 12 : 60);
    const Clock::time_point start = Clock::now();
    for (int r = 0; r < repeats; ++r) {
        run();
    }
    const double seconds = secondsSince(start) / repeats;
    copy.unprepare();
    delete frames[0];
    delete frames[1];
    return seconds;
}

// A 1280x720 composition of `count` full-frame layers of one kind.
class Scene {
public:
    Scene(Kind kind, int count)
        : mConfig(kWidth, kHeight, kFps, 100, "main", Core::kTemplateTypeNormal),
          mManager(&mConfig, false, 0u, -1), mContent(kWidth, kHeight, Test::Rgba8(200, 120, 40, 200)),
          mMatte(kWidth, kHeight, Test::Rgba8(128, 128, 128, 160)) {
        mComp = new Core::RenderComp(&mManager, kWidth, kHeight, 100, "bench");
        auto* content = new Core::AVSource("content", &mManager, mContent.glTexture(), Core::ColorFormatRGBA,
                                           kWidth, kHeight);
        auto* matte = new Core::AVSource("matte", &mManager, mMatte.glTexture(), Core::ColorFormatRGBA, kWidth,
                                         kHeight);
        if (kind == Kind::NormalOverOpaque) {
            addLayer(new Core::AVSource("bottom", &mManager, Core::Color(0.1f, 0.2f, 0.3f, 1.0f), kWidth, kHeight));
        }
        for (int i = 0; i < count; ++i) {
            Core::RenderAVLayer* layer = addLayer(content);
            layer->setAlphaAtTime(0.8f, 0);
            switch (kind) {
            case Kind::Normal:
            case Kind::NormalOverOpaque:
                break;
            case Kind::BlendMode:
                layer->setBlendMode(Core::BlendModeMultiply);
                break;
            case Kind::Mask:
                layer->setMaskShapeData({Core::Shape::createRect(64.0f, 36.0f, kWidth - 128.0f, kHeight - 72.0f)},
                                        true);
                break;
            case Kind::Matte:
                layer->setMatteType(Core::kTrackMatteAlpha);
                // The matte is the next layer; as in templates, it is not
                // drawn on its own.
                addLayer(matte)->setEnabled(false);
                break;
            }
        }
        mComp->setCurrentCompTime(Core::TimeUnit(0LL, kFps));
    }

    ~Scene() { mComp->unprepare(); }

    void draw() {
        mComp->draw(Core::GLTexture(), Core::TimeUnit(0LL, kFps));
        Core::Driver::GL()->glFinish();
    }

    const Test::TestTexture& content() const { return mContent; }

private:
    Core::RenderAVLayer* addLayer(Core::AVSource* source) {
        auto* layer = new Core::RenderAVLayer(mComp);
        mComp->addLayer(layer, false, Core::kLayerGroupContent);
        layer->setAVSource(source);
        layer->setLayerDuration(Core::TimeUnit(100LL, kFps));
        layer->setTransformAtTime(Core::Vec3(0, 0, 0), Core::Vec3(0, 0, 0), Core::Vec3(0, 0, 0),
                                  Core::Vec3(1, 1, 1), 0);
        return layer;
    }

    Core::Config mConfig;
    Core::RenderManager mManager;
    Test::TestTexture mContent;
    Test::TestTexture mMatte;
    Core::RenderComp* mComp = nullptr; // owned by the manager
};

void runComposite(benchmark::State& state, Kind kind) {
    const int count = static_cast<int>(state.range(0));
    Test::ScopedGLContext context;
    if (!context.isValid()) {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    {
        auto scene = std::make_unique<Scene>(kind, count);
        // The first frames build shaders, textures, masks and stencils.
        scene->draw();
        scene->draw();
        const double copy = copySeconds(count, scene->content());

        double drawn = 0.0;
        for (auto _ : state) {
            const Clock::time_point start = Clock::now();
            scene->draw();
            drawn += secondsSince(start);
        }
        const double mean = drawn / static_cast<double>(state.iterations());
        state.counters["layers"] = count;
        state.counters["copy_ms"] = copy * 1000.0;
        state.counters["copy_ratio"] = mean / copy;
        state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count) * kWidth * kHeight);
    }
}

void BM_CompositeNormal(benchmark::State& state) {
    runComposite(state, Kind::Normal);
}
void BM_CompositeNormalOverOpaque(benchmark::State& state) {
    runComposite(state, Kind::NormalOverOpaque);
}
void BM_CompositeBlendMode(benchmark::State& state) {
    runComposite(state, Kind::BlendMode);
}
void BM_CompositeMask(benchmark::State& state) {
    runComposite(state, Kind::Mask);
}
void BM_CompositeMatte(benchmark::State& state) {
    runComposite(state, Kind::Matte);
}

#define ORVANE_COMPOSITE_BENCH(name) \
    BENCHMARK(name)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()

ORVANE_COMPOSITE_BENCH(BM_CompositeNormal);
ORVANE_COMPOSITE_BENCH(BM_CompositeNormalOverOpaque);
ORVANE_COMPOSITE_BENCH(BM_CompositeBlendMode);
ORVANE_COMPOSITE_BENCH(BM_CompositeMask);
ORVANE_COMPOSITE_BENCH(BM_CompositeMatte);

} // namespace
