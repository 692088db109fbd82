#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/Vec2.h"
#include "foundation/Vec3.h"

namespace Orvane {
namespace Core {
namespace ARAP {

// Indexed triangle mesh kept in flat arrays so that GL can take the vertex,
// texture-coordinate and index arrays as they are. Positions, normals and
// colours hold four floats per vertex, texture coordinates two; the optional
// per-vertex arrays only count when they are as long as the vertex array.
// Indices past an array are ignored by every reader and writer.
class TriangleMesh {
public:
    // Selection bits of Reserve, Resize and Clear(mask).
    enum DataMask : unsigned {
        kVertices = 1,
        kNormals = 2,
        kColors = 4,
        kTextureCoords = 8,
        kTriangles = 16,
        kTriangleTextureCoords = 32,
        kAll = 63
    };
    // The iteration interface is kept for callers that expect it; it
    // iterates nothing.
    using VertexIterator = void*;
    using TriangleIterator = void*;

    // The counts are only a capacity hint.
    TriangleMesh(unsigned vertexCount = 0, unsigned triangleCount = 0);

    void Reserve(unsigned mask, unsigned count);
    void Resize(unsigned mask, unsigned count);
    void Clear(unsigned mask);
    void Clear() { Clear(static_cast<unsigned>(kAll)); }

    virtual unsigned AppendVertex(const Vec3& position, const Vec3* normal = nullptr);
    virtual void GetVertex(unsigned i, Vec3& position, Vec3* normal = nullptr) const;
    virtual void GetNormal(unsigned i, Vec3& normal) const;
    virtual unsigned GetVertexCount() const { return GetNumVertices(); }
    virtual unsigned GetMaxVertexID() const { return GetNumVertices(); }
    virtual unsigned AppendTriangle(unsigned a, unsigned b, unsigned c);
    // False when t is not a triangle of the mesh.
    virtual bool SetTriangle(unsigned t, unsigned a, unsigned b, unsigned c);
    virtual void GetTriangle(unsigned t, unsigned indices[3]) const;
    virtual void GetTriangle(unsigned t, Vec3 positions[3], Vec3* normals = nullptr) const;
    virtual unsigned GetTriangleCount() const { return GetNumTriangles(); }
    virtual unsigned GetMaxTriangleID() const { return GetNumTriangles(); }
    virtual void Clear(bool freeMemory);
    virtual VertexIterator ivtx_make_iterator(bool first);
    virtual VertexIterator ivtx_make_iterator(VertexIterator from);
    virtual void ivtx_free_iterator(VertexIterator it);
    virtual void ivtx_set(VertexIterator it, VertexIterator from);
    virtual bool ivtx_goto_next(VertexIterator it);
    virtual bool ivtx_equal(VertexIterator a, VertexIterator b);
    virtual unsigned ivtx_value(VertexIterator it);
    virtual TriangleIterator itri_make_iterator(bool first);
    virtual TriangleIterator itri_make_iterator(TriangleIterator from);
    virtual void itri_free_iterator(TriangleIterator it);
    virtual void itri_set(TriangleIterator it, TriangleIterator from);
    virtual bool itri_goto_next(TriangleIterator it);
    virtual bool itri_equal(TriangleIterator a, TriangleIterator b);
    virtual unsigned itri_value(TriangleIterator it);

    unsigned GetNumVertices() const { return static_cast<unsigned>(mVertices.size() / 4); }
    unsigned GetNumTriangles() const { return static_cast<unsigned>(mTriangles.size() / 3); }
    bool HasVertexTextureCoords() const { return mTextureCoords.size() == size_t(GetNumVertices()) * 2; }
    bool HasTriangleTextureCoords() const {
        return mTriangleTextureCoords.size() == size_t(GetNumTriangles()) * 6;
    }

    void GetTextureCoords(unsigned i, Vec2& uv) const;
    // The per-vertex texture coordinates of the triangle's corners.
    void GetTextureCoords(unsigned t, Vec2 uvs[3]) const;
    void GetTriangleNormals(unsigned t, Vec3 normals[3]) const;
    void GetTriTexCoords(unsigned t, Vec2& uv0, Vec2& uv1, Vec2& uv2) const;

    const float* GetVertexPointer() const { return mVertices.data(); }
    const float* GetNormalPointer() const { return mNormals.data(); }
    const float* GetColorPointer() const { return mColors.data(); }
    const float* GetTextureCoordsPointer() const { return mTextureCoords.data(); }
    const uint32_t* GetTrianglePointer() const { return mTriangles.data(); }
    const std::vector<float>& GetVertices() const { return mVertices; }
    const std::vector<float>& GetTextureCoords() const { return mTextureCoords; }
    const std::vector<uint32_t>& GetTriangles() const { return mTriangles; }

    // Writes x, y, z; the fourth component stays.
    void SetVertex(unsigned i, const Vec3& position);
    void SetNormal(unsigned i, const Vec3& normal);
    bool SetTriangle(unsigned t, const unsigned indices[3]);

    // Each given array (4 floats, 2 for the texture coordinates) overwrites
    // entry i of its array; an array without entry i is left alone.
    void SetVertexData(unsigned i, const float* position, const float* normal, const float* color,
                       const float* texture);
    // As SetVertexData, after growing each given array to hold entry i.
    void AddVertexData(unsigned i, const float* position, const float* normal, const float* color,
                       const float* texture);
    void SetTriangleData(unsigned t, const unsigned indices[3]);
    void AddTriangleData(unsigned t, const unsigned indices[3]);
    void AddTriTexCoordData(unsigned t, const Vec2& uv0, const Vec2& uv1, const Vec2& uv2);

    // Appends to each given array; the index of the new entry of the first
    // given one (the new vertex when all arrays grow together), 0 for none.
    unsigned AppendVertexData(const float* position, const float* normal, const float* color,
                              const float* texture);
    // Appends (x, y, z, 1), the normal (negated when flipNormal) and the
    // colour with a fourth component 1, and (u, v); returns the vertex index.
    unsigned AppendVertexData(const Vec3* position, const Vec3* normal, bool flipNormal, const Vec2* texture,
                              const Vec3* color);
    // 0 when no indices are given.
    unsigned AppendTriangleData(const unsigned* indices);

    // With one flag per triangle, keeps the unflagged triangles in order;
    // any other length changes nothing.
    void EraseTriangles(const std::vector<bool>& erase);

    // min x, max x, min y, max y, min z, max z; an empty mesh leaves the
    // starting box (+max float minima, -max float maxima).
    void GetBoundingBox(float box[6]) const;
    // 0 without triangles.
    float GetMaxEdgeLength() const;

private:
    std::vector<float> mVertices;
    std::vector<float> mNormals;
    std::vector<float> mColors;
    std::vector<float> mTextureCoords;
    std::vector<uint32_t> mTriangles;
    std::vector<float> mTriangleTextureCoords;
};

} // namespace ARAP
} // namespace Core
} // namespace Orvane
