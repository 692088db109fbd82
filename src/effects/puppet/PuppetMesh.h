#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "effects/arap/RigidMeshDeformer2D.h"
#include "effects/arap/TriangleMesh.h"
#include "foundation/Rect.h"
#include "foundation/Vec2.h"
#include "gpu/GLBase.h"
#include "gpu/GLObject.h"

namespace Orvane {
namespace Core {

class GLShader;
class Polygon;

// One outline of a layer turned into a textured triangle mesh that pins bend
// as rigidly as possible. Positions are layer pixels (origin top-left, y
// down); each vertex keeps the texture coordinate of its rest position, so a
// bent mesh carries the picture with it.
//
// Vertex order is fixed at commit: contour points, then the pins in the order
// added, then one refinement point per triangle of a first triangulation.
class PuppetMesh : public GLBase {
public:
    // Copies the outline's points; null gives an empty outline.
    PuppetMesh(Polygon* outline, const Vec2& textureSize);
    PuppetMesh(const PuppetMesh&) = delete;
    PuppetMesh& operator=(const PuppetMesh&) = delete;
    ~PuppetMesh() override;

    // Pins added after commit get no vertex and never move the mesh.
    void addControlPoint(float x, float y);
    unsigned getControlPointCount() const { return static_cast<unsigned>(mControlPoints.size()); }
    // Builds contour, triangulation, mesh and deformer once.
    void commit();
    bool isCommitted() const { return mCommitted; }

    void updateContour(Polygon* outline);
    void updateMeshPoints();
    void initDeformMesh();

    // Ignored before commit, for an index past the pins and for a pin without
    // a vertex.
    void updateControlPoint(unsigned i, const Vec2& position);
    // (0, 0) for an index past the pins.
    Vec2 getControlPointLocation(unsigned i) const;
    void invalidateConstrains() { mHandlesValid = false; }
    void validateConstrains();
    // Solves when a pin moved since the last solve.
    void updateDeformedMesh();
    // The current vertices' box; empty before commit or without vertices.
    Rect getBoundingBox() const;

    void updateBuffer();
    // The caller has bound the program and set its uniforms.
    void draw(GLShader* shader);

    const Polygon* contour() const { return mContour.get(); }
    const ARAP::TriangleMesh& mesh() const { return mMesh; }
    const std::vector<unsigned>& controlPointVertices() const { return mControlPointVertices; }

private:
    struct MeshPoint {
        double x;
        double y;
        unsigned index;
    };

    std::unique_ptr<Polygon> mOutline;
    std::unique_ptr<Polygon> mContour;
    Vec2 mTextureSize;
    std::vector<Vec2> mControlPoints;
    std::vector<unsigned> mControlPointVertices;
    std::vector<MeshPoint> mMeshPoints;
    std::vector<std::array<MeshPoint, 3>> mMeshTriangles;
    ARAP::TriangleMesh mMesh;
    ARAP::RigidMeshDeformer2D mDeformer;
    std::vector<float> mVertexData;
    OwnedBuffer mVertexBuffer;
    OwnedBuffer mIndexBuffer;
    bool mCommitted;
    bool mDeformationDirty;
    bool mBufferDirty;
    bool mHandlesValid;
};

} // namespace Core
} // namespace Orvane
