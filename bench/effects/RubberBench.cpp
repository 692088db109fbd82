// A rubber frame at 1280 x 720 on Mesa's software rasteriser, against the
// full-frame copy pass in the same run: a 1280 x 720 layer bent inside a
// 1000-px-wide ellipse by four wobbling points, one of them dragged each
// frame. "x_copy" is prepare + draw per frame over one copy; "solve_x_copy"
// is one deformer solve after a pin move over one copy.

#include <chrono>
#include <cmath>
#include <string>

#include "EffectBench.h"
#include "composition/layers/RenderLayer.h"
#include "composition/tree/RenderManager.h"
#include "effects/puppet/PuppetMesh.h"
#include "effects/puppet/RubberEffect.h"
#include "foundation/TimeUnit.h"
#include "gpu/Driver.h"
#include "shape/Polygon.h"
#include "template/Config.h"

namespace {

using namespace Orvane;

const int kRubberWidth = Bench::kFrameWidth;
const int kRubberHeight = Bench::kFrameHeight;

void BM_RubberFrame(benchmark::State& state) {
    Test::ScopedGLContext context;
    if (!context.isValid()) {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    {
        Test::TestTexture source(kRubberWidth, kRubberHeight, Bench::rampPixels(kRubberWidth, kRubberHeight));

        Core::Config config(kRubberWidth, kRubberHeight, 30.0, 100000, "main", Core::kTemplateTypeNormal);
        Core::RenderManager manager(&config, false, 0u, -1);
        Core::RenderLayer layer(&manager, Core::kLayerTypeAV, false);
        layer.layerSizeExtendData().setSourceSize(Core::Vec2i(kRubberWidth, kRubberHeight));
        layer.setWidth(kRubberWidth);
        layer.setHeight(kRubberHeight);
        layer.setAnchorAtTime(Core::Vec3(640, 360, 0), 0);

        auto* effect = new Core::RubberEffect(&layer);
        Core::Polygon ellipse;
        for (int i = 0; i < 64; ++i) {
            const double a = 2.0 * M_PI * i / 64.0;
            ellipse.addPoint(static_cast<float>(640 + 500 * std::cos(a)), static_cast<float>(360 + 300 * std::sin(a)));
        }
        effect->setOutlinePolygon(&ellipse);
        const float points[] = {1, 400, 360, 1, 880, 360, 1, 640, 200, 1, 640, 520};
        effect->addRubberPoints(points, 12);
        effect->finishAddRubberPoints();
        layer.addEffect(effect);
        Core::PuppetMesh* mesh = effect->mesh(0);

        long long frame = 0;
        auto drawFrame = [&] {
            // The layer swings sideways so that every point wobbles.
            layer.setPositionAtTime(Core::Vec3(640.0f + 80.0f * std::sin(frame * 0.3f), 360, 0), frame);
            const Core::TimeUnit time(frame, 30.0);
            manager.setCurrentCompTime(time);
            effect->updateRubberPoint(0, Core::Vec2(400.0f + 40.0f * std::sin(frame * 0.2f), 360.0f));
            layer.draw(source.glTexture(), time);
            Core::Driver::GL()->glFinish();
            ++frame;
        };
        effect->startDrag(0);
        Bench::timeAgainstCopy(state, kRubberWidth, kRubberHeight, drawFrame);

        // One solve after a pin move, without drawing.
        const int solves = 50;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < solves; ++i) {
            mesh->updateControlPoint(1, Core::Vec2(880.0f + (i % 2), 360.0f));
            mesh->updateDeformedMesh();
        }
        const double solve =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / solves;

        state.SetLabel("rubber, " + std::to_string(mesh->mesh().GetNumVertices()) + " vertices");
        state.counters["solve_x_copy"] = solve / Bench::copySeconds();
        layer.unprepare();
    }
}

BENCHMARK(BM_RubberFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
