// Costs of the CPU geometry on the paths that run every frame (value graphs,
// cached shapes) and of the heavier one-off operations (fitting, reduction,
// polygon offsetting).
#include <cmath>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "foundation/Log.h"
#include "shape/Bezier.h"
#include "shape/Path.h"
#include "shape/Polygon.h"
#include "shape/Shape.h"

using namespace Orvane::Core;

namespace {

// Points lie at even angles, with the radius swinging between 198 and 202 in 37 waves a turn. The
// start is not repeated at the end: with count 100 the last point sits at 99/100 of the turn.
std::vector<Vec2> noisyCircle(int count) {
    std::vector<Vec2> points;
    for (int i = 0; i < count; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(count);
        const float r = 200.0f + 2.0f * std::sin(37.0f * a);
        points.emplace_back(r * std::cos(a), r * std::sin(a));
    }
    return points;
}

void BM_PathGetYForX(benchmark::State& state) {
    Path path;
    path.moveTo(Vec2(0, 0));
    path.bezierTo(Vec2(0.2f, 0), Vec2(0.3f, 0.6f), Vec2(0.5f, 0.6f));
    path.lineTo(Vec2(0.7f, 0.6f));
    path.bezierTo(Vec2(0.8f, 0.6f), Vec2(0.9f, 1), Vec2(1, 1));
    float x = 0.0f;
    float y = 0.0f;
    for (auto _ : state) {
        path.getYForX(x, &y, 200);
        benchmark::DoNotOptimize(y);
        // One sweep is 77 lookups, from 0 to about 0.988; the next step, 1.001, passes 1 and wraps
        // to 0. The figure therefore averages over both curves and the line between them.
        x += 0.013f;
        if (x > 1.0f) {
            x = 0.0f;
        }
    }
}
BENCHMARK(BM_PathGetYForX);

void BM_ShapeCommitUnchanged(benchmark::State& state) {
    std::unique_ptr<Shape> shape(Shape::createRoundRect(0, 0, 400, 300, 24, RoundRectAll));
    shape->ellipse(200, 150, 80, 60);
    // Committed once before timing, so the loop's commits meet a shape with no new changes.
    shape->commitShape();
    for (auto _ : state) {
        benchmark::DoNotOptimize(shape->commitShape());
    }
}
BENCHMARK(BM_ShapeCommitUnchanged);

void BM_ShapeCacheRebuild(benchmark::State& state) {
    std::unique_ptr<Shape> shape(Shape::createRoundRect(0, 0, 400, 300, 24, RoundRectAll));
    shape->ellipse(200, 150, 80, 60);
    for (auto _ : state) {
        // Without this mark, later passes would repeat the unchanged commit measured above.
        shape->markShapeDirty();
        benchmark::DoNotOptimize(shape->commitShape());
    }
}
BENCHMARK(BM_ShapeCacheRebuild);

void BM_SmoothLineStrip(benchmark::State& state) {
    setLoggerLevel(5);
    const std::vector<Vec2> points = noisyCircle(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::unique_ptr<Path> path(Path::smoothLineStrip(points, true, 5.0f));
        benchmark::DoNotOptimize(path.get());
    }
}
BENCHMARK(BM_SmoothLineStrip)->Arg(100)->Arg(1000);

void BM_BezierReduce(benchmark::State& state) {
    // Taken as x, y pairs, the inner control points swap sides (150, then -50), so the curve loops
    // and crosses itself near t = 0.17 and 0.83.
    Bezier curve(0, 0, 150, 100, -50, 100, 100, 0);
    for (auto _ : state) {
        // The caller owns the pieces; deleting them in the loop keeps memory flat and counts the
        // freeing in the time.
        std::vector<Bezier*> pieces;
        curve.reduce(pieces);
        for (Bezier* piece : pieces) {
            delete piece;
        }
    }
}
BENCHMARK(BM_BezierReduce);

void BM_PolygonExpand(benchmark::State& state) {
    Polygon polygon(noisyCircle(500));
    for (auto _ : state) {
        std::vector<Polygon*> out;
        polygon.expandPolygon(out, 16.0f);
        for (Polygon* p : out) {
            delete p;
        }
    }
}
BENCHMARK(BM_PolygonExpand);

} // namespace
