// The keying and face effects on a 1280 x 720 frame on Mesa's software
// rasteriser, each against the full-frame copy pass in the same run. Every
// draw is finished with glFinish; "x_copy" is the effect's time per frame
// divided by the copy's.

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "EffectBench.h"
#include "composition/effects/RenderEffect.h"
#include "effects/ChromaKeyEffect.h"
#include "effects/FaceReshapeEffect.h"
#include "effects/FaceTouch.h"
#include "foundation/TimeUnit.h"

namespace {

using namespace Orvane;
using Bench::kFrameHeight;
using Bench::kFrameWidth;

// A green screen with a warm figure and some texture, so that keying and
// skin smoothing both have work everywhere.
const std::vector<Test::Rgba8>& framePixels() {
    static const std::vector<Test::Rgba8> pixels = [] {
        std::vector<Test::Rgba8> p(static_cast<size_t>(kFrameWidth) * kFrameHeight);
        for (int y = 0; y < kFrameHeight; ++y) {
            for (int x = 0; x < kFrameWidth; ++x) {
                const int dx = x - kFrameWidth / 2;
                const int dy = y - kFrameHeight / 2;
                const bool figure = dx * dx + dy * dy < 250 * 250;
                const int noise = (x * 7 + y * 13) % 9;
                p[static_cast<size_t>(y) * kFrameWidth + x] = figure ? Test::Rgba8(210 + noise, 150 + noise, 120, 255)
                                                                : Test::Rgba8(30, 200 + noise, 50, 255);
            }
        }
        return p;
    }();
    return pixels;
}

// Times the effect `make` returns, drawn for the whole frame.
void runEffect(benchmark::State& state,
               const std::function<std::unique_ptr<Core::RenderEffect>()>& make) {
    Test::ScopedGLContext context;
    if (!context.isValid()) {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    Core::GLFrameBufferManager frameBuffers;
    Bench::FrameParent parent(&frameBuffers);
    Test::TestTexture source(kFrameWidth, kFrameHeight, framePixels());
    std::unique_ptr<Core::RenderEffect> effect = make();
    effect->setParent(&parent);
    const Core::TimeUnit time;
    Bench::timeAgainstCopy(state, kFrameWidth, kFrameHeight, [&] { effect->draw(source.glTexture(), time); });
    effect->unprepare();
}

// Arg 0: the key pass alone; 1: with edge thin 4 and feather 3.
void BM_ChromaKey(benchmark::State& state) {
    const bool staged = state.range(0) != 0;
    state.SetLabel(staged ? "key, edge thin 4, feather 3" : "key pass");
    runEffect(state, [staged]() {
        auto key = std::make_unique<Core::ChromaKeyEffect>(static_cast<Core::RenderLayer*>(nullptr));
        if (staged) {
            key->setEdgeThin(4.0f);
            key->setEdgeFeather(3);
        }
        return key;
    });
}

void BM_FaceTouch(benchmark::State& state) {
    state.SetLabel("blur 9");
    runEffect(state, []() {
        auto touch = std::make_unique<Core::FaceTouch>(static_cast<Core::RenderLayer*>(nullptr));
        touch->setBlurAmount(9.0f);
        return touch;
    });
}

// Three faces side by side, every strength 1.
void BM_FaceReshape(benchmark::State& state) {
    state.SetLabel("3 faces, strengths 1");
    runEffect(state, []() {
        auto reshape = std::make_unique<Core::FaceReshapeEffect>(static_cast<Core::RenderLayer*>(nullptr));
        for (int face = 0; face < 3; ++face) {
            std::vector<float> points;
            for (int i = 0; i < 68; ++i) {
                // A rough oval per face; the eye corners at 36/39 and 42/45.
                const float t = 6.2831853f * static_cast<float>(i) / 68.0f;
                points.push_back(250.0f + 400.0f * face + 120.0f * std::cos(t));
                points.push_back(360.0f + 150.0f * std::sin(t));
            }
            reshape->addFace(points.data(), static_cast<int>(points.size()));
        }
        for (auto set : {&Core::FaceReshapeEffect::updateFaceShaveStrength,
                         &Core::FaceReshapeEffect::updateEyeEnlargeStrength,
                         &Core::FaceReshapeEffect::updateChinChangeStrength,
                         &Core::FaceReshapeEffect::updateFaceSlimStrength,
                         &Core::FaceReshapeEffect::updateMouthAdjustStrength,
                         &Core::FaceReshapeEffect::updateNoseAdjustStrength,
                         &Core::FaceReshapeEffect::updateNoseWidthStrength,
                         &Core::FaceReshapeEffect::updateForeHeadStrength}) {
            ((*reshape).*set)(1.0f);
        }
        return reshape;
    });
}

BENCHMARK(BM_ChromaKey)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FaceTouch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FaceReshape)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
