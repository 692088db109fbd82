// Tessellating and painting a 200-segment shape (100 straight and 100 cubic
// segments, filled and stroked, anti-aliased) at 1280 x 720 on the current GL
// (llvmpipe under the test environment). Three figures per frame:
//   BM_ShapeTessellate  CPU only: flattening and fill + stroke geometry;
//   BM_ShapeDraw        GPU only: painting prebuilt geometry, up to glFinish;
//   BM_ShapeFrame       both, as a frame with a changed shape costs.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "gpu/Driver.h"
#include "gpu/GLFrameBufferManager.h"
#include "gpu/GLRenderDestination.h"
#include "gpu/RenderPassParent.h"
#include "gpu/StencilBuffer.h"
#include "shape/Brush.h"
#include "shape/DrawableShape.h"
#include "shape/Shape.h"
#include "shape/ShapeFillCache.h"
#include "shape/ShapeStrokeCache.h"
#include "support/gl/GLTestContext.h"

using namespace Orvane::Core;

namespace {

const int kWidth = 1280;
const int kHeight = 720;
const int kSegments = 200;

// Gives the drawable a fixed frame size and leaves lengths unscaled, so a stroke width of 6 stays
// 6. The manager is borrowed: Scene creates and deletes it.
class BenchParent : public RenderPassParent {
public:
    explicit BenchParent(GLFrameBufferManager* manager) : mManager(manager) {}
    GLFrameBufferManager* frameBufferManager() override { return mManager; }
    int convertByResolutionRatio(int value) const override { return value; }
    int width(bool) const override { return kWidth; }
    int height(bool) const override { return kHeight; }

private:
    GLFrameBufferManager* mManager;
};

// A wavy closed outline around the frame centre: even segments straight,
// odd ones cubic.
Shape* makeShape() {
    Shape* shape = new Shape();
    const float cx = kWidth * 0.5f;
    const float cy = kHeight * 0.5f;
    // Maps a segment index, whole or fractional, to a point on the outline; kSegments steps make
    // one turn. The radius runs from 260 to 340 in nine waves and y is squashed to 0.9, so the
    // points stay within 300..980 by 54..666.
    auto at = [&](float k) {
        const float a = k / kSegments * 6.2831853f;
        const float r = 300.0f + 40.0f * std::sin(a * 9.0f);
        return Vec2(cx + r * std::cos(a), cy + r * 0.9f * std::sin(a));
    };
    shape->moveTo(at(0));
    for (int k = 0; k < kSegments; ++k) {
        const Vec2 end = at(static_cast<float>(k + 1));
        if (k % 2 == 0) {
            shape->lineTo(end);
        } else {
            const Vec2 start = at(static_cast<float>(k));
            const Vec2 mid = at(static_cast<float>(k) + 0.5f);
            // Both control points move outward by 12% of the midpoint's offset from the centre. At
            // a radius of 300 along x that is 36 pixels, which lifts the middle of the curve by
            // three quarters of it, 27, so each cubic bulges clearly instead of passing for a
            // line.
            const Vec2 out((mid.x - cx) * 0.12f, (mid.y - cy) * 0.12f);
            shape->bezierTo(Vec2(start.x + out.x, start.y + out.y), Vec2(end.x + out.x, end.y + out.y), end);
        }
    }
    shape->closePath();
    return shape;
}

// GL context, a 1280 x 720 destination with stencil, and the drawable shape.
struct Scene {
    Scene()
        : manager(new GLFrameBufferManager()),
          parent(manager),
          shape(makeShape()),
          fill(Brush::solidColor(Color(0.9f, 0.3f, 0.1f, 1.0f))),
          stroke(Brush::solidColor(Color(0.1f, 0.2f, 0.9f, 1.0f))) {
        destination = manager->pushDestination(kWidth, kHeight);
        stencil = manager->getStencilBuffer(kWidth, kHeight);
        destination->setAttachment(GL_STENCIL_ATTACHMENT, stencil->renderBuffer(), false);
        drawable.reset(DrawableShape::create(&parent, false));
        drawable->setContentShape(shape.get());
        drawable->setFillBrush(fill.get());
        drawable->setStrokeBrush(stroke.get());
        drawable->setStrokeWidth(6.0f);
        drawable->setLineJoin(DrawableShapeJoinRound);
        drawable->setAntiAlias(true);
    }
    ~Scene() {
        // The drawable goes first, while the parent, shape and brushes it was given still exist.
        // The destination is popped before it is deleted, and the stencil goes back to the manager
        // before the manager itself is deleted.
        drawable.reset();
        manager->popDestination(false);
        delete destination;
        manager->releaseStencilBuffer(stencil);
        delete manager;
    }
    void draw() {
        drawable->draw(GLTexture(), TimeUnit());
        // Waits until the GL has finished the frame; without it the timing could cover little more
        // than queuing the commands.
        Driver::GL()->glFinish();
    }

    // Declared first so that the context is made before the members that use GL and destroyed
    // after them; members are initialised in this order, whatever the constructor's list says.
    Orvane::Test::ScopedGLContext context;
    GLFrameBufferManager* manager;
    BenchParent parent;
    std::unique_ptr<Shape> shape;
    std::unique_ptr<Brush> fill;
    std::unique_ptr<Brush> stroke;
    GLRenderDestination* destination = nullptr;
    StencilBuffer* stencil = nullptr;
    std::unique_ptr<DrawableShape> drawable;
};

void BM_ShapeTessellate(benchmark::State& state) {
    Scene scene;
    if (!scene.context.isValid()) {
        // SkipWithError only marks the run as failed, so the return is needed to stay out of the
        // loop.
        state.SkipWithError("no GL context");
        return;
    }
    for (auto _ : state) {
        scene.drawable->getFillShapeCache()->cacheShape(true);
        scene.drawable->getStrokeCache()->cacheShape(true);
        benchmark::DoNotOptimize(scene.drawable->getVertexBuffer()->data());
    }
    // Read once after the loop, so it reports the buffer as the last pass left it, not a sum over
    // passes.
    state.counters["vertices"] = scene.drawable->getVertexBuffer()->size();
}
BENCHMARK(BM_ShapeTessellate)->Unit(benchmark::kMicrosecond);

void BM_ShapeDraw(benchmark::State& state) {
    Scene scene;
    if (!scene.context.isValid()) {
        state.SkipWithError("no GL context");
        return;
    }
    scene.draw(); // builds, uploads and compiles once
    for (auto _ : state) {
        scene.draw();
    }
}
// Wall-clock time, because the wait in glFinish and the rasteriser's worker threads would not show
// in this thread's CPU time.
BENCHMARK(BM_ShapeDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShapeFrame(benchmark::State& state) {
    Scene scene;
    if (!scene.context.isValid()) {
        state.SkipWithError("no GL context");
        return;
    }
    // Takes the one-off setup out of the timed frames.
    scene.draw();
    for (auto _ : state) {
        // Makes every frame rebuild its geometry; without it this would measure the same as
        // BM_ShapeDraw.
        scene.drawable->markShapeDirty();
        scene.draw();
    }
}
BENCHMARK(BM_ShapeFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
