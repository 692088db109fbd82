// The mesh deformer on the mesh of a 400-pixel disc outline with 4 pins
// (about 500 vertices, built as the puppet mesh builds it: pins, then the
// centroids of the first triangulation). Two costs against what one would
// otherwise run on the same matrix in the same run:
// - the setup after a new handle, against one dense LU factorisation of the
//   similarity matrix G′ ("x_lu");
// - the solve after a handle moved, against one sparse LDLᵀ factorisation of
//   G′ ("x_ldlt"): the cached setup must make a pin move cheaper than
//   factorising again.

#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <Eigen/Sparse>

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "effects/arap/ConstrainedTriangulation.h"
#include "effects/arap/RigidMeshDeformer2D.h"
#include "effects/arap/TriangleMesh.h"
#include "foundation/Log.h"

namespace {

using namespace Orvane::Core;
using namespace Orvane::Core::ARAP;
// The work is single-threaded: the thread's processor time measures it
// without the waits of a shared machine.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

const int kContourPoints = 245;
const double kRadius = 200.0;
const std::vector<TriangulationPoint> kPins = {{-80, -60}, {90, -40}, {-20, 100}, {40, 30}};
// The handle added and removed by the setup benchmark: a contour point.
const unsigned kExtraHandle = 0;

struct DiscMesh {
    TriangleMesh mesh;
    std::vector<unsigned> pinVertices;
};

DiscMesh buildDiscMesh() {
    std::vector<TriangulationPoint> contour;
    for (int i = 0; i < kContourPoints; ++i) {
        const double angle = 2.0 * M_PI * i / kContourPoints;
        contour.push_back({kRadius * std::cos(angle), kRadius * std::sin(angle)});
    }
    std::vector<std::array<uint32_t, 3>> first;
    ConstrainedTriangulation::triangulate(contour, kPins, first);
    std::vector<TriangulationPoint> points = contour;
    points.insert(points.end(), kPins.begin(), kPins.end());
    std::vector<TriangulationPoint> interior = kPins;
    for (const auto& t : first) {
        interior.push_back({(points[t[0]].x + points[t[1]].x + points[t[2]].x) / 3,
                            (points[t[0]].y + points[t[1]].y + points[t[2]].y) / 3});
    }
    std::vector<std::array<uint32_t, 3>> triangles;
    ConstrainedTriangulation::triangulate(contour, interior, triangles);

    DiscMesh disc;
    points = contour;
    points.insert(points.end(), interior.begin(), interior.end());
    for (const TriangulationPoint& p : points) {
        disc.mesh.AppendVertex(Vec3(float(p.x), float(p.y), 0.0f));
    }
    for (const auto& t : triangles) {
        disc.mesh.AppendTriangle(t[0], t[1], t[2]);
    }
    for (unsigned i = 0; i < kPins.size(); ++i) {
        disc.pinVertices.push_back(kContourPoints + i);
    }
    return disc;
}

// The disc mesh with a deformer on it whose handles are the pins at rest;
// the setup's log lines are silenced while it lives.
struct PinnedDisc {
    PinnedDisc() : disc(buildDiscMesh()) {
        setLoggerLevel(0);
        deformer.InitializeFromMesh(&disc.mesh);
        for (unsigned v : disc.pinVertices) {
            deformer.SetDeformedHandle(v, deformer.GetInitialVert(v));
        }
    }
    ~PinnedDisc() { setLoggerLevel(1); }

    DiscMesh disc;
    RigidMeshDeformer2D deformer;
};

// G′ of the similarity step for the given handles, in the deformer's row order.
Eigen::MatrixXf similarityMatrix(const RigidMeshDeformer2D& deformer, const std::vector<unsigned>& handles) {
    const unsigned n = deformer.GetVertexCount();
    std::vector<uint32_t> rows(n);
    std::vector<bool> isHandle(n, false);
    for (unsigned h : handles) {
        isHandle[h] = true;
    }
    uint32_t row = 0;
    for (unsigned i = 0; i < n; ++i) {
        if (!isHandle[i]) {
            rows[i] = row++;
        }
    }
    std::vector<unsigned> sorted = handles;
    std::sort(sorted.begin(), sorted.end());
    for (unsigned h : sorted) {
        rows[h] = row++;
    }
    const Eigen::MatrixXf g = deformer.BuildOrientationMatrix(rows);
    const Eigen::Index free2 = 2 * Eigen::Index(n - handles.size());
    const Eigen::MatrixXf g00 = g.topLeftCorner(free2, free2);
    return g00 + g00.transpose();
}

// The median of several runs: the machine may be shared.
template <typename F>
double secondsOf(F&& work, int repeats) {
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        const double start = threadSeconds();
        work();
        times.push_back(threadSeconds() - start);
    }
    std::nth_element(times.begin(), times.begin() + repeats / 2, times.end());
    return times[repeats / 2];
}

void BM_ArapSetupAfterNewHandle(benchmark::State& state) {
    PinnedDisc pinned;
    RigidMeshDeformer2D& deformer = pinned.deformer;
    DiscMesh& disc = pinned.disc;

    std::vector<unsigned> handles = disc.pinVertices;
    handles.push_back(kExtraHandle);
    const Eigen::MatrixXf gPrime = similarityMatrix(deformer, handles);
    const double lu = secondsOf(
        [&] {
            Eigen::PartialPivLU<Eigen::MatrixXf> factorisation(gPrime);
            benchmark::DoNotOptimize(factorisation.matrixLU().data());
        },
        5);

    double total = 0.0;
    for (auto _ : state) {
        deformer.RemoveHandle(kExtraHandle);
        const double start = threadSeconds();
        deformer.SetDeformedHandle(kExtraHandle, deformer.GetInitialVert(kExtraHandle));
        deformer.ForceValidation();
        total += threadSeconds() - start;
    }
    state.SetLabel("n " + std::to_string(deformer.GetVertexCount()));
    state.counters["lu_ms"] = lu * 1000.0;
    state.counters["x_lu"] = state.iterations() > 0 ? total / state.iterations() / lu : 0.0;
}

void BM_ArapSolveAfterHandleMoved(benchmark::State& state) {
    PinnedDisc pinned;
    RigidMeshDeformer2D& deformer = pinned.deformer;
    DiscMesh& disc = pinned.disc;
    deformer.ForceValidation();

    const Eigen::SparseMatrix<float> gPrime = similarityMatrix(deformer, disc.pinVertices).sparseView();
    const double ldlt = secondsOf(
        [&] {
            Eigen::SimplicialLDLT<Eigen::SparseMatrix<float>> factorisation(gPrime);
            benchmark::DoNotOptimize(factorisation.info());
        },
        51);

    const unsigned moved = disc.pinVertices.front();
    const Vec2 rest = deformer.GetInitialVert(moved);
    int step = 0;
    double total = 0.0;
    for (auto _ : state) {
        const float offset = float(step++ % 20);
        const double start = threadSeconds();
        deformer.SetDeformedHandle(moved, rest + Vec2(offset, -offset));
        deformer.UpdateDeformedMesh(&disc.mesh, true);
        total += threadSeconds() - start;
    }
    state.SetLabel("n " + std::to_string(deformer.GetVertexCount()));
    state.counters["ldlt_ms"] = ldlt * 1000.0;
    state.counters["x_ldlt"] = state.iterations() > 0 ? total / state.iterations() / ldlt : 0.0;
}

BENCHMARK(BM_ArapSetupAfterNewHandle)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ArapSolveAfterHandleMoved)->Unit(benchmark::kMillisecond);

} // namespace
