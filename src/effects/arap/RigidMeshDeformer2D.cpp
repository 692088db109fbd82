/*
 * Deforms a 2D mesh so that it follows a few pinned vertices while its triangles keep their shape
 * as far as possible. InitializeFromMesh records the rest shape, the handle methods change the
 * pins, and UpdateDeformedMesh solves and writes the result back. ValidateSetup does the costly
 * matrix work, which depends on which vertices are pinned but not on where, so dragging a pin
 * reuses it. Each solve then finds positions that preserve angles, and in rigid mode restores each
 * triangle's size and blends the triangles in a second solve. All matrices share the row order in
 * mVertexMap, free vertices first and handles last, and the vectors of handle positions must
 * follow it.
 */
#include "effects/arap/RigidMeshDeformer2D.h"

#include <cmath>
#include <limits>

#include "effects/arap/TriangleMesh.h"
#include "foundation/Barycentric.h"
#include "foundation/Log.h"
#include "foundation/Vec3.h"

namespace Orvane {
namespace Core {
namespace ARAP {

namespace {

// The largest distance between a corner and its reconstruction from the
// local coordinates that still counts as the same triangle.
constexpr float kMaxReconstructionError = 0.001f;

// (x, y)⊥ = (y, −x): the edge normal the local coordinates are measured on.
Vec2 perpendicular(const Vec2& v) {
    return Vec2(v.y, -v.x);
}

// A factorisation whose matrix is numerically singular gives no usable
// solutions; the condition estimate is NaN or 0 for exactly singular ones.
template <typename Factorisation>
bool isUsable(const Factorisation& lu) {
    const float rcond = lu.rcond();
    return std::isfinite(rcond) && rcond > std::numeric_limits<float>::epsilon();
}

bool isFinite(const Vec2& v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

} // namespace

void RigidMeshDeformer2D::InitializeFromMesh(TriangleMesh* mesh) {
    // mbSetupValid may stay set here without harm to later solves: with the handles gone nothing
    // is solved until two are added, and adding a handle clears the flag.
    mConstraints.clear();
    mInitialVerts.clear();
    mDeformedVerts.clear();
    mTriangles.clear();
    mbSetupFailed = false;
    if (!mesh) {
        return;
    }

    const unsigned vertexCount = mesh->GetNumVertices();
    mInitialVerts.reserve(vertexCount);
    for (unsigned i = 0; i < vertexCount; ++i) {
        Vec3 position;
        mesh->GetVertex(i, position);
        mInitialVerts.push_back(Vertex{Vec2(position.x, position.y)});
    }
    mDeformedVerts = mInitialVerts;

    const unsigned triangleCount = mesh->GetNumTriangles();
    mTriangles.resize(triangleCount);
    for (unsigned t = 0; t < triangleCount; ++t) {
        Triangle& triangle = mTriangles[t];
        unsigned indices[3] = {0, 0, 0};
        mesh->GetTriangle(t, indices);
        std::copy(indices, indices + 3, triangle.nVerts);
        if (indices[0] >= vertexCount || indices[1] >= vertexCount || indices[2] >= vertexCount) {
            continue; // CheckMesh refuses the setup
        }
        for (int j = 0; j < 3; ++j) {
            const Vec2& p0 = mInitialVerts[indices[j]].vPosition;
            const Vec2& p1 = mInitialVerts[indices[(j + 1) % 3]].vPosition;
            const Vec2& p2 = mInitialVerts[indices[(j + 2) % 3]].vPosition;
            const Vec2 e = p1 - p0;
            const Vec2 ePerp = perpendicular(e);
            const Vec2 d = p2 - p0;
            // Stores the third corner in units of the edge and of its normal, so the description
            // survives moving, turning and scaling the triangle. For p0 = (0, 0), p1 = (2, 0), p2
            // = (1, 3): e = (2, 0), ePerp = (0, -2), d = (1, 3), giving x = 2 / 4 = 0.5 and y = -6
            // / 4 = -1.5. Going back, (0, 0) + 0.5 * (2, 0) - 1.5 * (0, -2) = (1, 3).
            triangle.vTriCoords[j] = Vec2(d.dot(e) / e.lengthSquare(), d.dot(ePerp) / ePerp.lengthSquare());
        }
    }
}

void RigidMeshDeformer2D::SetDeformedHandle(unsigned vertex, const Vec2& target) {
    UpdateConstraint(Constraint(vertex, target));
}

void RigidMeshDeformer2D::UpdateConstraint(const Constraint& constraint) {
    if (constraint.nVertex >= mInitialVerts.size()) {
        return;
    }
    auto existing = mConstraints.find(constraint);
    if (existing != mConstraints.end()) {
        // Elements of a set are immutable; the replacement sorts in the same place.
        mConstraints.insert(mConstraints.erase(existing), constraint);
    } else {
        mConstraints.insert(constraint);
        // A new handle moves its vertex from the free rows to the handle rows, so the factorised
        // matrices no longer fit. A moved handle alters just the right-hand side of the solves and
        // keeps them.
        mbSetupValid = false;
    }
    // A move also lifts an earlier failure, since a non-finite target may have caused it; the
    // setup is then tried again.
    mbSetupFailed = false;
    // The solves write free vertices only, so this assignment is what puts the handle at its
    // target in the result.
    mDeformedVerts[constraint.nVertex].vPosition = constraint.vConstrainedPos;
}

void RigidMeshDeformer2D::RemoveHandle(unsigned vertex) {
    // The set compares handles by vertex, so an empty position is enough to find the entry.
    mConstraints.erase(Constraint(vertex, Vec2()));
    if (vertex < mInitialVerts.size()) {
        // The vertex returns to rest at once; if it is still free at the next solve, that gives it
        // its new place.
        mDeformedVerts[vertex] = mInitialVerts[vertex];
    }
    mbSetupValid = false;
    mbSetupFailed = false;
}

void RigidMeshDeformer2D::InvalidateSetup() {
    mbSetupValid = false;
    mbSetupFailed = false;
}

void RigidMeshDeformer2D::FailSetup(const char* reason) {
    JWLogError("Mesh deformer setup failed: %s\n", reason);
    mbSetupValid = false;
    // The flag makes ValidateSetup return early, so a setup that cannot work is not recomputed and
    // logged on each update. Changing a handle or calling InvalidateSetup allows another try.
    mbSetupFailed = true;
}

bool RigidMeshDeformer2D::CheckMesh() const {
    const size_t vertexCount = mInitialVerts.size();
    for (const Triangle& triangle : mTriangles) {
        // All three indices are checked before the second loop, because each of its passes reads
        // all three corners.
        for (int j = 0; j < 3; ++j) {
            if (triangle.nVerts[j] >= vertexCount) {
                return false;
            }
        }
        for (int j = 0; j < 3; ++j) {
            const Vec2& p0 = mInitialVerts[triangle.nVerts[j]].vPosition;
            const Vec2& p1 = mInitialVerts[triangle.nVerts[(j + 1) % 3]].vPosition;
            const Vec2& p2 = mInitialVerts[triangle.nVerts[(j + 2) % 3]].vPosition;
            const Vec2& local = triangle.vTriCoords[j];
            const Vec2 e = p1 - p0;
            const Vec2 rebuilt = p0 + e * local.x + perpendicular(e) * local.y;
            // NaN coordinates (a zero-length edge) fail the comparison too.
            if (!isFinite(local) || !((rebuilt - p2).length() <= kMaxReconstructionError)) {
                return false;
            }
        }
    }
    return true;
}

// Gives each vertex its row: free vertices in index order, then handles in the order of
// mConstraints. With five vertices and handles 1 and 3, vertices 0, 2, 4 get rows 0, 1, 2 and
// vertices 1, 3 get rows 3 and 4. The free block of any matrix is then its top left corner, and
// the k-th handle of the set is row freeCount + k.
void RigidMeshDeformer2D::ComputeVertexRows() {
    const size_t vertexCount = mInitialVerts.size();
    mVertexMap.assign(vertexCount, 0);
    std::vector<bool> isHandle(vertexCount, false);
    for (const Constraint& constraint : mConstraints) {
        isHandle[constraint.nVertex] = true;
    }
    uint32_t row = 0;
    for (size_t i = 0; i < vertexCount; ++i) {
        if (!isHandle[i]) {
            mVertexMap[i] = row++;
        }
    }
    for (const Constraint& constraint : mConstraints) {
        mVertexMap[constraint.nVertex] = row++;
    }
}

void RigidMeshDeformer2D::ValidateSetup() {
    // Two handles are the minimum because a similarity in the plane has four unknowns (shift, turn
    // and scale), and each handle fixes two coordinates. With fewer, the first system would have
    // no unique solution.
    if (mbSetupValid || mbSetupFailed || mConstraints.size() < 2) {
        return;
    }
    JWLogInfo("Computing matrices for mesh with %d verts....this might take a while...\n",
              static_cast<int>(mInitialVerts.size()));
    if (!CheckMesh()) {
        FailSetup("a triangle has a zero-length edge or does not match its local coordinates");
        return;
    }
    if (!PrecomputeOrientationMatrix()) {
        return;
    }
    // These matrices depend on the rest shape alone, not on the handles, but are redone with each
    // setup.
    for (Triangle& triangle : mTriangles) {
        PrecomputeScalingMatrices(triangle);
        if (!triangle.mFitMatrix.allFinite()) {
            FailSetup("a triangle's fit cannot be solved");
            return;
        }
    }
    if (!PrecomputeFittingMatrices()) {
        return;
    }
    JWLogInfo("Done!\n");
    // Set only after all three stages succeeded, so a solve never runs on a partly built setup.
    mbSetupValid = true;
}

// Builds G so that wᵀGw is the total shape error for interleaved positions w. For each corner the
// error is the squared length of p + x(q - p) + y(q - p)⊥ - r, where p, q, r are the triangle's
// corners starting there and (x, y) its local coordinates. Each mixed product is entered once with
// its full factor, so G is not symmetric and users must add the transpose.
Eigen::MatrixXf RigidMeshDeformer2D::BuildOrientationMatrix(const std::vector<uint32_t>& rows) const {
    const Eigen::Index size = 2 * static_cast<Eigen::Index>(mInitialVerts.size());
    Eigen::MatrixXf g = Eigen::MatrixXf::Zero(size, size);
    for (const Triangle& triangle : mTriangles) {
        for (int j = 0; j < 3; ++j) {
            const Eigen::Index px = 2 * rows[triangle.nVerts[j]], py = px + 1;
            const Eigen::Index qx = 2 * rows[triangle.nVerts[(j + 1) % 3]], qy = qx + 1;
            const Eigen::Index rx = 2 * rows[triangle.nVerts[(j + 2) % 3]], ry = rx + 1;
            const float x = triangle.vTriCoords[j].x;
            const float y = triangle.vTriCoords[j].y;

            // For x = 0.5, y = -1.5 the x entries are pp 2.5, pq -4, pr -1, qq 2.5, qr -1 and rr
            // 1. They sum to 0, as they must, since shifting the whole triangle costs nothing.
            g(px, px) += 1 - 2 * x + x * x + y * y;
            g(py, py) += 1 - 2 * x + x * x + y * y;
            g(px, qx) += 2 * x - 2 * x * x - 2 * y * y;
            g(py, qy) += 2 * x - 2 * x * x - 2 * y * y;
            g(px, qy) += 2 * y;
            g(py, qx) += -2 * y;
            g(px, rx) += 2 * x - 2;
            g(py, ry) += 2 * x - 2;
            g(px, ry) += -2 * y;
            g(py, rx) += 2 * y;
            g(qx, qx) += x * x + y * y;
            g(qy, qy) += x * x + y * y;
            g(qx, rx) += -2 * x;
            g(qy, ry) += -2 * x;
            g(qx, ry) += 2 * y;
            g(qy, rx) += -2 * y;
            g(rx, rx) += 1;
            g(ry, ry) += 1;
        }
    }
    return g;
}

void RigidMeshDeformer2D::ExtractSubMatrix(const Eigen::MatrixXf& source, Eigen::Index row, Eigen::Index column,
                                           Eigen::MatrixXf& destination) {
    // The block's size is taken from `destination`, which must therefore be sized before the call.
    destination = source.block(row, column, destination.rows(), destination.cols());
}

bool RigidMeshDeformer2D::PrecomputeOrientationMatrix() {
    ComputeVertexRows();
    const Eigen::MatrixXf g = BuildOrientationMatrix(mVertexMap);

    // Diagnostic: the energy of the rest shape with the handles at their targets.
    Eigen::VectorXf w(g.rows());
    for (size_t i = 0; i < mInitialVerts.size(); ++i) {
        const Vec2& position = mDeformedVerts[i].vPosition;
        const bool isHandle = mConstraints.count(Constraint(static_cast<uint32_t>(i), Vec2())) > 0;
        const Vec2& value = isHandle ? position : mInitialVerts[i].vPosition;
        w(2 * mVertexMap[i]) = value.x;
        w(2 * mVertexMap[i] + 1) = value.y;
    }
    JWLogInfo("    (test) Residual is %f\n", static_cast<double>(w.dot(g * w)));

    const Eigen::Index free2 = 2 * static_cast<Eigen::Index>(mInitialVerts.size() - mConstraints.size());
    const Eigen::Index handles2 = 2 * static_cast<Eigen::Index>(mConstraints.size());
    if (free2 == 0) {
        // With every vertex pinned there is nothing to solve; a matrix with no rows still lets
        // ValidateDeformedMesh form its product, which is then empty.
        mFirstMatrix.resize(0, handles2);
        return true;
    }
    const auto g00 = g.topLeftCorner(free2, free2);
    // Setting the derivative of the error to zero for the free coordinates u gives G′u + Bq = 0,
    // with q the handle coordinates. Both G′ and B add the transposed part because G holds each
    // mixed product on one side only. The stored matrix -G′⁻¹B then turns handle positions
    // straight into free positions.
    Eigen::MatrixXf gPrime = g00 + g00.transpose();
    Eigen::MatrixXf g01(free2, handles2), g10(handles2, free2);
    ExtractSubMatrix(g, 0, free2, g01);
    ExtractSubMatrix(g, free2, 0, g10);
    const Eigen::MatrixXf b = g01 + g10.transpose();

    // Factorised in place: G′ is not needed afterwards.
    const Eigen::PartialPivLU<Eigen::Ref<Eigen::MatrixXf>> lu(gPrime);
    if (!isUsable(lu)) {
        FailSetup("the similarity system is singular");
        return false;
    }
    // G′⁻¹·B through the factorisation: the same matrix as forming the
    // inverse first, at a fraction of the cost.
    mFirstMatrix = -lu.solve(b);
    if (!mFirstMatrix.allFinite()) {
        FailSetup("the similarity system has no finite solution");
        return false;
    }
    return true;
}

// Prepares the least-squares fit of one triangle. The unknowns are the first two fitted corners,
// four numbers; the third follows from the local coordinates. The fit solves f * u + c * d = 0 for
// the six coordinates d of the deformed corners, so u = -f⁻¹ * c * d, and the product is stored to
// leave a single 4 x 6 multiplication per move. The work is done in double and rounded to float at
// the end. A singular f shows up as non-finite entries, which ValidateSetup tests for.
void RigidMeshDeformer2D::PrecomputeScalingMatrices(Triangle& triangle) {
    const double x0 = triangle.vTriCoords[0].x, y0 = triangle.vTriCoords[0].y;
    const double x1 = triangle.vTriCoords[1].x, y1 = triangle.vTriCoords[1].y;
    const double x2 = triangle.vTriCoords[2].x, y2 = triangle.vTriCoords[2].y;

    const double k1 = x1 * y0 + (x0 - 1) * y1;
    const double k2 = x0 * x1 - x1 - y0 * y1;
    const double k3 = x2 * y0 - y0 + x0 * y2;
    const double k4 = x0 * x2 - x0 - y0 * y2;
    const double a = x0 - 1;
    const double a1 = (x0 - 1) * (x0 - 1) + y0 * y0;
    const double a2 = x0 * x0 + y0 * y0;
    const double b = x2 - 1;
    const double b1 = (x2 - 1) * (x2 - 1) + y2 * y2;
    const double c2 = x1 * x1 + y1 * y1;
    const double r1 = 1 + 2 * a * x1 + a1 * x1 * x1 - 2 * y0 * y1 + a1 * y1 * y1;
    const double r2 = -b * x0 - b1 * x0 * x0 + y0 * (y2 - b1 * y0);
    const double r3 = -a * x1 - a1 * x1 * x1 + y1 * (y0 - a1 * y1);
    const double r4 = a * x0 + y0 * y0;
    const double r5 = -b * y0 - x0 * y2;
    const double r6 = 1 + 2 * b * x0 + b1 * x0 * x0 + b1 * y0 * y0 - 2 * y0 * y2;
    const double p = 2 * a1 + 2 * a1 * c2 + 2 * r6;
    const double q = 2 * a2 + 2 * a2 * b1 + 2 * r1;
    const double s = 2 * r2 + 2 * r3 - 2 * r4;
    const double t = -2 * k1 + 2 * k3 - 2 * y0;

    Eigen::Matrix4d f;
    f << p, 0, s, 2 * k1 + 2 * r5 + 2 * y0, //
        0, p, t, s,                          //
        s, t, q, 0,                          //
        -t, s, 0, q;
    Eigen::Matrix<double, 4, 6> c;
    c << 2 * k2, -2 * k1, 2 * (-1 - k4), 2 * k3, 2 * a, -2 * y0, //
        2 * k1, 2 * k2, -2 * k3, 2 * (-1 - k4), 2 * y0, 2 * a,   //
        2 * (-1 - k2), 2 * k1, 2 * k4, 2 * r5, -2 * x0, 2 * y0,  //
        2 * k1, 2 * (-1 - k2), -2 * k3, 2 * k4, -2 * y0, -2 * x0;

    triangle.mF = (-f.inverse()).cast<float>();
    triangle.mC = c.cast<float>();
    triangle.mFitMatrix = (-f.inverse() * c).cast<float>();
}

bool RigidMeshDeformer2D::PrecomputeFittingMatrices() {
    ComputeVertexRows();
    const Eigen::Index vertexCount = static_cast<Eigen::Index>(mInitialVerts.size());
    const Eigen::Index handleCount = static_cast<Eigen::Index>(mConstraints.size());
    const Eigen::Index freeCount = vertexCount - handleCount;

    // One row per vertex is enough here, because x and y do not mix in this step and share the
    // same matrix.
    Eigen::MatrixXf h = Eigen::MatrixXf::Zero(vertexCount, vertexCount);
    for (const Triangle& triangle : mTriangles) {
        for (int j = 0; j < 3; ++j) {
            const Eigen::Index a = mVertexMap[triangle.nVerts[j]];
            const Eigen::Index b = mVertexMap[triangle.nVerts[(j + 1) % 3]];
            // Second derivatives of the squared difference between an edge and its fitted
            // counterpart. A lone triangle gives each vertex 4 on the diagonal and -2 towards both
            // others; an edge shared by two triangles counts twice. Every row sums to 0, so the
            // full matrix is singular, and it is leaving out the handle rows that can make the
            // system solvable.
            h(a, a) += 2;
            h(a, b) -= 2;
            h(b, a) -= 2;
            h(b, b) += 2;
        }
    }
    mHPrime.resize(freeCount, freeCount);
    mD.resize(freeCount, handleCount);
    ExtractSubMatrix(h, 0, 0, mHPrime);
    ExtractSubMatrix(h, 0, freeCount, mD);
    if (freeCount == 0) {
        return true;
    }
    // The factorisation is kept as a member because each later move solves with it twice, once for
    // x and once for y.
    mLUDecomp.compute(mHPrime);
    if (!isUsable(mLUDecomp)) {
        FailSetup("the fitting system is singular (a free vertex in no triangle?)");
        return false;
    }
    return true;
}

void RigidMeshDeformer2D::UpdateScaledTriangle(Triangle& triangle) {
    // Runs for every triangle on every pin move: Eigen's inline small
    // vectors rather than Vec2's out-of-line operators.
    using Point2 = Eigen::Vector2f;
    const auto asPoint = [](const Vec2& v) { return Point2(v.x, v.y); };
    Eigen::Matrix<float, 6, 1> d;
    for (int j = 0; j < 3; ++j) {
        d.segment<2>(2 * j) = asPoint(mDeformedVerts[triangle.nVerts[j]].vPosition);
    }
    // The corners come from the first solve, with handles at their targets. The result holds f0 in
    // its first two numbers and f1 in the last two.
    const Eigen::Vector4f s = triangle.mFitMatrix * d;
    const Point2 f0 = s.head<2>();
    const Point2 f1 = s.tail<2>();
    const Point2 e = f1 - f0;
    const Vec2& local = triangle.vTriCoords[0];
    const Point2 f2 = f0 + local.x * e + local.y * Point2(e.y(), -e.x());

    // A fit collapsed to a point has no size to restore.
    const float fittedLength = e.norm();
    const float restLength = (asPoint(mInitialVerts[triangle.nVerts[1]].vPosition) -
                              asPoint(mInitialVerts[triangle.nVerts[0]].vPosition))
                                 .norm();
    // The fitted triangle has the rest shape at another size, so comparing one edge gives the
    // factor for all three. A rest edge of 10 fitted at length 5 gives 2, and a corner 3 away from
    // the centroid moves to 6.
    const float factor = fittedLength < 1e-12f ? 1.0f : restLength / fittedLength;
    const Point2 centroid = (f0 + f1 + f2) * 0.33333334f;
    const Point2 fitted[3] = {f0, f1, f2};
    for (int j = 0; j < 3; ++j) {
        const Point2 scaled = centroid + (fitted[j] - centroid) * factor;
        triangle.vScaled[j] = Vec2(scaled.x(), scaled.y());
    }
}

// Finds the free vertices whose edges best match the edges of the resized triangles, which
// generally disagree on where their shared corners lie. The derivative gives H′u + Dq + g = 0 for
// the free rows, solved with the factorisation made during setup.
bool RigidMeshDeformer2D::ApplyFittingStep() {
    const Eigen::Index vertexCount = static_cast<Eigen::Index>(mInitialVerts.size());
    const Eigen::Index handleCount = static_cast<Eigen::Index>(mConstraints.size());
    const Eigen::Index freeCount = vertexCount - handleCount;
    if (freeCount == 0) {
        return true;
    }
    // Column 0 holds the x coordinates, column 1 the y coordinates.
    Eigen::MatrixX2f g = Eigen::MatrixX2f::Zero(vertexCount, 2);
    for (const Triangle& triangle : mTriangles) {
        for (int j = 0; j < 3; ++j) {
            const Eigen::Index a = mVertexMap[triangle.nVerts[j]];
            const Eigen::Index b = mVertexMap[triangle.nVerts[(j + 1) % 3]];
            const Vec2& pa = triangle.vScaled[j];
            const Vec2& pb = triangle.vScaled[(j + 1) % 3];
            // Only differences of fitted corners enter, so where a resized triangle lies does not
            // matter, just its size and direction. With pa.x = 1 and pb.x = 4, row a gains 6 and
            // row b gains -6.
            g(a, 0) += -2 * pa.x + 2 * pb.x;
            g(b, 0) += 2 * pa.x - 2 * pb.x;
            g(a, 1) += -2 * pa.y + 2 * pb.y;
            g(b, 1) += 2 * pa.y - 2 * pb.y;
        }
    }
    Eigen::MatrixX2f q(handleCount, 2);
    Eigen::Index k = 0;
    // The set's order is the order in which ComputeVertexRows numbered the handles, so row k of q
    // belongs to column k of mD.
    for (const Constraint& constraint : mConstraints) {
        q(k, 0) = constraint.vConstrainedPos.x;
        q(k, 1) = constraint.vConstrainedPos.y;
        ++k;
    }
    // D is thin (k columns): a plain product beats the blocked one here.
    const Eigen::MatrixX2f rhs = -(mD.lazyProduct(q) + g.topRows(freeCount));
    const Eigen::VectorXf ux = mLUDecomp.solve(rhs.col(0));
    const Eigen::VectorXf uy = mLUDecomp.solve(rhs.col(1));
    for (Eigen::Index i = 0; i < vertexCount; ++i) {
        const Eigen::Index row = mVertexMap[i];
        if (row < freeCount) {
            mDeformedVerts[i].vPosition = Vec2(ux(row), uy(row));
        }
    }
    // The positions are already written at this point; on false the caller fails the setup, and
    // UpdateDeformedMesh then outputs the rest shape instead.
    return ux.allFinite() && uy.allFinite();
}

void RigidMeshDeformer2D::ValidateDeformedMesh(bool rigid) {
    if (mConstraints.size() < 2) {
        return;
    }
    ValidateSetup();
    if (!mbSetupValid) {
        return;
    }
    const Eigen::Index freeCount = static_cast<Eigen::Index>(mInitialVerts.size() - mConstraints.size());
    Eigen::VectorXf q(2 * mConstraints.size());
    Eigen::Index k = 0;
    for (const Constraint& constraint : mConstraints) {
        q(2 * k) = constraint.vConstrainedPos.x;
        q(2 * k + 1) = constraint.vConstrainedPos.y;
        ++k;
    }
    // First step: a single product gives the free positions, x and y interleaved. It keeps angles
    // but lets triangles grow or shrink, and with `rigid` false this is the final shape.
    const Eigen::VectorXf u = mFirstMatrix * q;
    for (size_t i = 0; i < mInitialVerts.size(); ++i) {
        const Eigen::Index row = mVertexMap[i];
        if (row < freeCount) {
            // Written before the finite test because the second step reads its triangle corners
            // from mDeformedVerts.
            mDeformedVerts[i].vPosition = Vec2(u(2 * row), u(2 * row + 1));
        }
    }
    bool finite = u.allFinite();
    if (finite && rigid) {
        for (Triangle& triangle : mTriangles) {
            UpdateScaledTriangle(triangle);
        }
        finite = ApplyFittingStep();
    }
    if (!finite) {
        FailSetup("the solve gave non-finite positions");
    }
}

void RigidMeshDeformer2D::UpdateDeformedMesh(TriangleMesh* mesh, bool rigid) {
    ValidateDeformedMesh(rigid);
    if (!mesh) {
        return;
    }
    // With fewer than two handles or a failed setup the mesh gets its rest positions, so a single
    // handle moves nothing.
    const bool deformed = mConstraints.size() >= 2 && mbSetupValid;
    const std::vector<Vertex>& source = deformed ? mDeformedVerts : mInitialVerts;
    // The smaller count guards against a mesh whose number of vertices differs from the one given
    // to InitializeFromMesh.
    const unsigned count = std::min<unsigned>(mesh->GetNumVertices(), static_cast<unsigned>(source.size()));
    for (unsigned i = 0; i < count; ++i) {
        mesh->SetVertex(i, Vec3(source[i].vPosition.x, source[i].vPosition.y, 0.0f));
    }
}

// Maps a point on the deformed mesh back to the rest shape. It runs no solve, so it sees the
// positions left by the last update plus any handle targets set since. Where the deformed mesh
// overlaps itself, the first triangle in list order wins; a point outside all triangles stays
// unchanged.
void RigidMeshDeformer2D::UnTransformPoint(Vec2& point) const {
    for (const Triangle& triangle : mTriangles) {
        const uint32_t* v = triangle.nVerts;
        if (v[0] >= mDeformedVerts.size() || v[1] >= mDeformedVerts.size() || v[2] >= mDeformedVerts.size()) {
            continue;
        }
        const Barycentric weights(mDeformedVerts[v[0]].vPosition, mDeformedVerts[v[1]].vPosition,
                                  mDeformedVerts[v[2]].vPosition, point);
        const auto inUnit = [](float w) { return w >= 0.0f && w <= 1.0f; };
        // Both bounds are inclusive, so points on an edge or corner are found, and NaN weights
        // fail the test. Weights of 0.5, 0.25 and 0.25 are applied unchanged to the same
        // triangle's rest corners.
        if (inUnit(weights.w1) && inUnit(weights.w2) && inUnit(weights.w3)) {
            point = weights.interpolate(mInitialVerts[v[0]].vPosition, mInitialVerts[v[1]].vPosition,
                                        mInitialVerts[v[2]].vPosition);
            return;
        }
    }
}

} // namespace ARAP
} // namespace Core
} // namespace Orvane
