#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include <Eigen/Dense>

#include "foundation/Vec2.h"

namespace Orvane {
namespace Core {
namespace ARAP {

class TriangleMesh;

// Bends a flat triangle mesh so that its handle vertices land on their
// targets while every triangle stays as rigid as possible, in three linear
// least-squares steps over the free vertices: a similarity fit, a per-
// triangle fit rescaled to the rest size, and an edge-matching fit.
// Everything that depends only on the mesh and on which vertices are
// handles (one inverse, two LU factorisations) is set up once and kept while
// handles merely move, so a pin move costs products and back substitutions.
// Single precision throughout, as the meshes are a few hundred vertices.
class RigidMeshDeformer2D {
public:
    struct Vertex {
        Vec2 vPosition;
    };

    struct Triangle {
        uint32_t nVerts[3] = {0, 0, 0};
        // Corner j+2 in the frame of the edge from corner j to corner j+1.
        Vec2 vTriCoords[3];
        // The step-2 fit, rescaled to the rest size.
        Vec2 vScaled[3];
        // −F⁻¹ and C of the step-2 least-squares fit: −F⁻¹·C·d gives the
        // fitted corners 0 and 1 from the deformed corners d.
        Eigen::Matrix4f mF;
        Eigen::Matrix<float, 4, 6> mC;
        // −F⁻¹·C, kept so that a solve does one small product per triangle.
        Eigen::Matrix<float, 4, 6> mFitMatrix;
    };

    // Ordered by vertex only: at most one handle per vertex, iterated in
    // ascending vertex index.
    struct Constraint {
        uint32_t nVertex = 0;
        Vec2 vConstrainedPos;

        Constraint() = default;
        Constraint(uint32_t vertex, const Vec2& position) : nVertex(vertex), vConstrainedPos(position) {}
        bool operator<(const Constraint& other) const { return nVertex < other.nVertex; }
    };

    RigidMeshDeformer2D() = default;

    // Copies the mesh's x, y and triangles and drops every handle.
    void InitializeFromMesh(TriangleMesh* mesh);
    // Adds a handle or moves an existing one; vertices past the mesh are
    // ignored.
    void SetDeformedHandle(unsigned vertex, const Vec2& target);
    void UpdateConstraint(const Constraint& constraint);
    void RemoveHandle(unsigned vertex);
    // Also clears an earlier setup failure so that the next solve retries.
    void InvalidateSetup();
    void ForceValidation() { ValidateSetup(); }
    void ValidateSetup();
    void ValidateDeformedMesh(bool rigid);
    // Solves, then writes (x, y, 0) of every vertex into the mesh: the
    // deformed positions, or the rest positions without a usable setup.
    void UpdateDeformedMesh(TriangleMesh* mesh, bool rigid);
    // Maps a point of the deformed mesh back to rest coordinates; a point
    // outside every deformed triangle stays as it is.
    void UnTransformPoint(Vec2& point) const;

    const Vec2& GetInitialVert(unsigned i) const { return mInitialVerts[i].vPosition; }
    const Vec2& GetDeformedVert(unsigned i) const { return mDeformedVerts[i].vPosition; }
    unsigned GetVertexCount() const { return static_cast<unsigned>(mInitialVerts.size()); }
    const std::vector<Triangle>& GetTriangles() const { return mTriangles; }
    const std::set<Constraint>& GetHandles() const { return mConstraints; }
    bool IsSetupValid() const { return mbSetupValid; }

    // The 2n × 2n matrix G of the similarity step with vertex v's x and y
    // as variables 2·rows[v] and 2·rows[v] + 1: wᵀ·G·w is the summed squared
    // distance of every corner from where its triangle's rest shape puts it.
    Eigen::MatrixXf BuildOrientationMatrix(const std::vector<uint32_t>& rows) const;

    static void ExtractSubMatrix(const Eigen::MatrixXf& source, Eigen::Index row, Eigen::Index column,
                                 Eigen::MatrixXf& destination);

private:
    bool CheckMesh() const;
    void ComputeVertexRows();
    bool PrecomputeOrientationMatrix();
    void PrecomputeScalingMatrices(Triangle& triangle);
    bool PrecomputeFittingMatrices();
    void UpdateScaledTriangle(Triangle& triangle);
    bool ApplyFittingStep();
    void FailSetup(const char* reason);

    std::vector<Vertex> mInitialVerts;
    std::vector<Vertex> mDeformedVerts;
    std::vector<Triangle> mTriangles;
    std::set<Constraint> mConstraints;

    bool mbSetupValid = false;
    // Set when the setup or a solve failed; cleared by the next handle change
    // so that a broken mesh is not retried (and logged) on every solve.
    bool mbSetupFailed = false;

    Eigen::MatrixXf mFirstMatrix;
    std::vector<uint32_t> mVertexMap;
    // The fitting system: the x and y coordinates share one matrix, as every
    // edge couples its two ends alike in both, so one factorisation serves
    // both and a solve handles them together.
    Eigen::MatrixXf mHPrime;
    Eigen::MatrixXf mD;
    Eigen::PartialPivLU<Eigen::MatrixXf> mLUDecomp;
};

} // namespace ARAP
} // namespace Core
} // namespace Orvane
