/*
 * Turns a closed outline into a ring of vertices straddling it, with a fourth coordinate that runs
 * from 0 on the outer side to 1 on the inner. The setters keep only pointers to the caller's
 * points and coordinates, so both vectors must still exist when build() reads them. build()
 * offsets each point both ways along its miter, then interleaves the two rings into one flat float
 * array.
 */
#include "gpu/PolygonEdgeBuilder.h"

#include <cmath>

namespace Orvane {
namespace Core {

namespace {

void appendVertex(std::vector<float>& out, const Vec2& p, const Vec4& c) {
    out.push_back(p.x);
    out.push_back(p.y);
    out.push_back(c.x);
    out.push_back(c.y);
    out.push_back(c.z);
    out.push_back(c.w);
}

} // namespace

PolygonEdgeBuilder::PolygonEdgeBuilder() : mInputOutline(nullptr), mInputCoords(nullptr), mEdgeWidth(1.0f) {}

// The stored width is 1% larger than asked: 2 becomes 2.02, so each side moves 1.01.
void PolygonEdgeBuilder::setEdgeWidth(float width) {
    mEdgeWidth = width * 1.01f;
}

void PolygonEdgeBuilder::setVertexBuffer(std::vector<Vec2>* outline) {
    mInputOutline = outline;
}

void PolygonEdgeBuilder::setTextureCoordsBuffer3(std::vector<Vec3>* coords) {
    mInputCoords = coords;
    mInnerCoords.clear();
    mOuterCoords.clear();
}

size_t PolygonEdgeBuilder::textureCoordSize() const {
    return mInputCoords != nullptr ? mInputCoords->size() : 0;
}

// Drops the results only; the input pointers and the width stay for the next build().
void PolygonEdgeBuilder::clear() {
    mInnerVertices.clear();
    mOuterVertices.clear();
    mInnerCoords.clear();
    mOuterCoords.clear();
    mResult.clear();
}

void PolygonEdgeBuilder::build() {
    clear();
    // The negated comparison also turns away a NaN width. Rejected input leaves the result empty.
    if (!(mEdgeWidth > 2e-6f) || mInputOutline == nullptr || mInputCoords == nullptr ||
        mInputCoords->empty() || mInputCoords->size() != mInputOutline->size() ||
        mInputOutline->size() <= 2) {
        return;
    }
    const std::vector<Vec2>& outline = *mInputOutline;
    const std::vector<Vec3>& coords = *mInputCoords;
    const size_t n = outline.size();
    const float half = mEdgeWidth * 0.5f;

    mInnerVertices.reserve(n);
    mOuterVertices.reserve(n);
    mInnerCoords.reserve(n);
    mOuterCoords.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const Vec2& p = outline[i];
        const Vec2& prev = outline[i == 0 ? n - 1 : i - 1];
        const Vec2& next = outline[i + 1 == n ? 0 : i + 1];
        // Left of travel counts as inside, so the outline must run counterclockwise with y up.
        Vec2 d1 = p - prev;
        d1.normalize();
        Vec2 d2 = next - p;
        d2.normalize();
        // Left normals of the incoming and outgoing edges, and the miter.
        const Vec2 a(-d1.y, d1.x);
        const Vec2 b(-d2.y, d2.x);
        Vec2 m = a + b;
        m.normalize();
        // Keeps both new points at exactly `half` from each edge line. Where
        // the outline doubles back the miter is unbounded; the outgoing
        // edge's normal at `half` keeps the ring finite there.
        float cosine = m.dot(b);
        if (std::fabs(cosine) < 1e-6f) {
            m = b;
            cosine = 1.0f;
        }
        // At a square's corner the cosine is about 0.707, so the point moves about 1.414 times
        // half along the diagonal.
        const float k = half / cosine;
        mInnerVertices.push_back(p + m * k);
        mOuterVertices.push_back(p - m * k);
        mInnerCoords.push_back(Vec4(coords[i], 1.0f));
        mOuterCoords.push_back(Vec4(coords[i], 0.0f));
    }

    // Six floats for each of 2(n + 1) vertices: 60 for a square.
    mResult.reserve(12 * n + 12);
    for (size_t i = 0; i < n; ++i) {
        appendVertex(mResult, mOuterVertices[i], mOuterCoords[i]);
        appendVertex(mResult, mInnerVertices[i], mInnerCoords[i]);
    }
    // Repeating the first pair closes the ring.
    appendVertex(mResult, mOuterVertices[0], mOuterCoords[0]);
    appendVertex(mResult, mInnerVertices[0], mInnerCoords[0]);
}

} // namespace Core
} // namespace Orvane
