/*
 * Turns an outline and its pins into a triangle mesh, bends it to the pins and draws it. commit()
 * runs the pipeline once: the outline becomes a smoothed, grown contour, the contour and pins are
 * triangulated twice, and the result fills mMesh and the deformer. Later a pin move writes its
 * vertex and sets dirty flags, updateDeformedMesh() solves, and draw() uploads what changed. A
 * failed step leaves an empty mesh, which solving, measuring and drawing all tolerate.
 */
#include "effects/puppet/PuppetMesh.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "effects/arap/ConstrainedTriangulation.h"
#include "foundation/Log.h"
#include "gpu/Driver.h"
#include "gpu/GLShader.h"
#include "shape/Polygon.h"
#include "shape/Shape.h"

namespace Orvane {
namespace Core {

namespace {

// Smoothing tolerance, flattening precision and growth of the contour: the
// mesh reaches a little past the outline so that its edge is not cut hard.
constexpr float kSmoothError = 5.0f;
constexpr float kFlattenPrecision = 10.0f;
constexpr float kContourGrowth = 16.0f;
// Three position floats followed by two texture coordinates, 20 bytes a vertex; updateBuffer() and
// draw() both rely on this layout.
constexpr int kFloatsPerVertex = 5;

// Keeps the first of every group of equal points, in order.
void removeDuplicatedPointsInPolygon(Polygon& polygon) {
    // The survivors are gathered first because clearing the polygon empties the list being read.
    // Their order matters, as it defines the contour's edges.
    std::vector<Vec2> survivors;
    for (const Vec2& p : polygon.points()) {
        if (std::find(survivors.begin(), survivors.end(), p) == survivors.end()) {
            survivors.push_back(p);
        }
    }
    polygon.clear();
    for (const Vec2& p : survivors) {
        polygon.addPoint(p);
    }
}

std::vector<ARAP::TriangulationPoint> toTriangulationPoints(const std::vector<Vec2>& points) {
    std::vector<ARAP::TriangulationPoint> out;
    out.reserve(points.size());
    for (const Vec2& p : points) {
        out.push_back({static_cast<double>(p.x), static_cast<double>(p.y)});
    }
    return out;
}

} // namespace

// The deformation starts dirty so that the first solve after commit() runs without any pin having
// moved.
PuppetMesh::PuppetMesh(Polygon* outline, const Vec2& textureSize)
    : mOutline(std::make_unique<Polygon>()), mTextureSize(textureSize), mCommitted(false),
      mDeformationDirty(true), mBufferDirty(true), mHandlesValid(false) {
    if (outline != nullptr) {
        for (const Vec2& p : outline->points()) {
            mOutline->addPoint(p);
        }
    }
}

PuppetMesh::~PuppetMesh() = default;

void PuppetMesh::addControlPoint(float x, float y) {
    mControlPoints.emplace_back(x, y);
}

void PuppetMesh::commit() {
    if (mCommitted) {
        return;
    }
    // Each step reads what the one before it built, so the order is fixed. The flag is set even if
    // no contour or triangulation came out, so a later commit() does not try again.
    updateContour(mOutline.get());
    updateMeshPoints();
    initDeformMesh();
    mCommitted = true;
}

void PuppetMesh::updateContour(Polygon* outline) {
    mContour.reset();
    // An outline without area has no inside to mesh (and nothing to smooth).
    if (outline == nullptr || outline->getPointCount() < 3 || outline->getArea() == 0.0f) {
        return;
    }
    std::unique_ptr<Shape> shape(outline->smoothToShape(kSmoothError));
    if (!shape) {
        return;
    }
    Polygon smooth;
    smooth.flatFromShape(shape.get(), kFlattenPrecision);
    shape.reset();

    std::vector<Polygon*> results;
    smooth.expandPolygon(results, kContourGrowth);
    for (Polygon* result : results) {
        // Takes ownership of every polygon handed back, so the ones not chosen are freed at the
        // end of their turn. The first with at least four points becomes the contour; that count
        // is taken before duplicates are removed.
        std::unique_ptr<Polygon> grown(result);
        if (!mContour && grown->getPointCount() >= 4) {
            mContour = std::move(grown);
        }
    }
    if (mContour) {
        removeDuplicatedPointsInPolygon(*mContour);
    }
}

// Triangulates contour and pins, adds the centre of each triangle as a further interior point, and
// triangulates again for a finer mesh. With 10 contour points, 2 pins and 12 first triangles,
// vertices 0-9 are the contour, 10 and 11 the pins and 12-23 the centres. The lists are filled
// only after both passes succeed; otherwise they stay empty.
void PuppetMesh::updateMeshPoints() {
    mMeshPoints.clear();
    mMeshTriangles.clear();
    mControlPointVertices.clear();
    if (!mContour) {
        return;
    }
    const std::vector<ARAP::TriangulationPoint> contour = toTriangulationPoints(mContour->points());
    std::vector<ARAP::TriangulationPoint> interior = toTriangulationPoints(mControlPoints);

    std::vector<std::array<uint32_t, 3>> first;
    if (!ARAP::ConstrainedTriangulation::triangulate(contour, interior, first)) {
        JWLogWarn("PuppetMesh: pins must lie strictly inside the contour and apart; the mesh stays empty");
        return;
    }
    // Every point's index in the triangulator's input is its vertex index.
    std::vector<ARAP::TriangulationPoint> all = contour;
    all.insert(all.end(), interior.begin(), interior.end());
    for (const std::array<uint32_t, 3>& t : first) {
        const ARAP::TriangulationPoint& a = all[t[0]];
        const ARAP::TriangulationPoint& b = all[t[1]];
        const ARAP::TriangulationPoint& c = all[t[2]];
        // Centres go behind the pins, so the pins keep their indices in the second pass. Reading
        // from the separate list "all" keeps the corners valid while interior grows.
        interior.push_back({(a.x + b.x + c.x) / 3.0, (a.y + b.y + c.y) / 3.0});
    }

    std::vector<std::array<uint32_t, 3>> second;
    if (!ARAP::ConstrainedTriangulation::triangulate(contour, interior, second)) {
        JWLogWarn("PuppetMesh: the refined triangulation failed; the mesh stays empty");
        return;
    }
    all = contour;
    all.insert(all.end(), interior.begin(), interior.end());
    for (size_t i = 0; i < all.size(); ++i) {
        mMeshPoints.push_back({all[i].x, all[i].y, static_cast<unsigned>(i)});
    }
    for (size_t i = 0; i < mControlPoints.size(); ++i) {
        mControlPointVertices.push_back(static_cast<unsigned>(contour.size() + i));
    }
    for (const std::array<uint32_t, 3>& t : second) {
        mMeshTriangles.push_back({mMeshPoints[t[0]], mMeshPoints[t[1]], mMeshPoints[t[2]]});
    }
}

void PuppetMesh::initDeformMesh() {
    mMesh.Clear();
    // A zero texture side is replaced by 1 to avoid dividing by zero.
    const float tw = mTextureSize.x != 0.0f ? mTextureSize.x : 1.0f;
    const float th = mTextureSize.y != 0.0f ? mTextureSize.y : 1.0f;
    for (const MeshPoint& p : mMeshPoints) {
        const Vec3 position(static_cast<float>(p.x), static_cast<float>(p.y), 0.0f);
        // Taken from the rest position and not clamped: since the contour is grown, a vertex at x
        // = -16 on a 200 pixel wide texture gets u = -0.08.
        const Vec2 uv(static_cast<float>(p.x) / tw, static_cast<float>(p.y) / th);
        mMesh.AppendVertexData(&position, nullptr, false, &uv, nullptr);
    }
    for (const std::array<MeshPoint, 3>& t : mMeshTriangles) {
        mMesh.AppendTriangle(t[0].index, t[1].index, t[2].index);
    }
    // The deformer has to see the rest shape, before any pin is moved, as the shape to preserve.
    mDeformer.InitializeFromMesh(&mMesh);
    mHandlesValid = false;
}

void PuppetMesh::updateControlPoint(unsigned i, const Vec2& position) {
    if (!mCommitted || i >= mControlPoints.size()) {
        return;
    }
    mControlPoints[i] = position;
    // A pin without a vertex still reports its new location but cannot bend the mesh.
    if (i >= mControlPointVertices.size()) {
        return;
    }
    // The vertex itself carries the target: validateConstrains() reads it back as the pin's handle
    // at the next solve.
    mMesh.SetVertex(mControlPointVertices[i], Vec3(position.x, position.y, 0.0f));
    mHandlesValid = false;
    mDeformationDirty = true;
}

Vec2 PuppetMesh::getControlPointLocation(unsigned i) const {
    return i < mControlPoints.size() ? mControlPoints[i] : Vec2(0.0f, 0.0f);
}

void PuppetMesh::validateConstrains() {
    if (mHandlesValid) {
        return;
    }
    // Hands over all pins, not just the moved one, so that pins left alone hold their place in the
    // solve.
    for (unsigned vertex : mControlPointVertices) {
        Vec3 position;
        mMesh.GetVertex(vertex, position);
        mDeformer.SetDeformedHandle(vertex, Vec2(position.x, position.y));
    }
    mDeformer.ForceValidation();
    mHandlesValid = true;
}

void PuppetMesh::updateDeformedMesh() {
    if (!mCommitted || !mDeformationDirty) {
        return;
    }
    if (mMesh.GetNumVertices() > 0) {
        // Handles must be current before solving. The solver writes the bent positions into mMesh,
        // the same mesh that holds the pin targets.
        validateConstrains();
        mDeformer.UpdateDeformedMesh(&mMesh, true);
    }
    mBufferDirty = true;
    mDeformationDirty = false;
}

Rect PuppetMesh::getBoundingBox() const {
    if (!mCommitted || mMesh.GetNumVertices() == 0) {
        return Rect();
    }
    float box[6];
    // The box comes as min x, max x, min y, max y, so (-20, 120, -10, 90) becomes x -20, y -10,
    // width 140, height 100.
    mMesh.GetBoundingBox(box);
    return Rect(box[0], box[2], box[1] - box[0], box[3] - box[2]);
}

// Needs a current GL context. Vertices are uploaded again after each solve, but indices only when
// their buffer is created, because bending moves vertices and leaves the triangles as they were.
void PuppetMesh::updateBuffer() {
    OpenGLSuite* gl = Driver::GL();
    if (!mVertexBuffer) {
        mVertexBuffer = OwnedBuffer::generate();
        mBufferDirty = true;
    }
    gl->glBindBuffer(GL_ARRAY_BUFFER, mVertexBuffer.get());
    if (mBufferDirty) {
        const unsigned count = mMesh.GetNumVertices();
        const std::vector<float>& vertices = mMesh.GetVertices();
        const std::vector<float>& uvs = mMesh.GetTextureCoords();
        mVertexData.resize(size_t(count) * kFloatsPerVertex);
        for (unsigned i = 0; i < count; ++i) {
            float* out = &mVertexData[size_t(i) * kFloatsPerVertex];
            // The mesh stores four floats per position, of which the fourth is dropped, and two
            // per texture coordinate.
            out[0] = vertices[size_t(i) * 4];
            out[1] = vertices[size_t(i) * 4 + 1];
            out[2] = vertices[size_t(i) * 4 + 2];
            out[3] = uvs[size_t(i) * 2];
            out[4] = uvs[size_t(i) * 2 + 1];
        }
        gl->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mVertexData.size() * sizeof(float)),
                         mVertexData.data(), GL_DYNAMIC_DRAW);
        mBufferDirty = false;
    }
    if (!mIndexBuffer) {
        mIndexBuffer = OwnedBuffer::generate();
        gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mIndexBuffer.get());
        const std::vector<uint32_t>& indices = mMesh.GetTriangles();
        gl->glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
                         indices.data(), GL_DYNAMIC_DRAW);
    }
}

void PuppetMesh::draw(GLShader* shader) {
    if (!mCommitted || shader == nullptr || mMesh.GetNumTriangles() == 0) {
        return;
    }
    updateBuffer();
    OpenGLSuite* gl = Driver::GL();
    gl->glBindBuffer(GL_ARRAY_BUFFER, mVertexBuffer.get());
    // updateBuffer() binds the index buffer only on the call that creates it, so it is bound here
    // for every draw.
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mIndexBuffer.get());
    const int stride = kFloatsPerVertex * static_cast<int>(sizeof(float));
    shader->setAttribute3fv(0, reinterpret_cast<const float*>(0), stride);
    // Byte 12 is where the texture coordinate starts, after three 4-byte position floats.
    shader->setAttribute2fv(1, reinterpret_cast<const float*>(12), stride);
    // The count is in indices, three per triangle, and the null pointer means offset 0 in the
    // bound index buffer.
    gl->glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mMesh.GetTriangles().size()), GL_UNSIGNED_INT,
                       nullptr);
    shader->disableVertexAttributeArray(0);
    shader->disableVertexAttributeArray(1);
    // Unbinding keeps later GL calls from reading or writing these buffers by accident.
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

} // namespace Core
} // namespace Orvane
