/*
 * Stores a mesh as flat vectors and turns item numbers into offsets, item i of an array of width w
 * starting at i·w. Indexed reads and writes go through entry, which gives null past the end, so a
 * bad index becomes a no-op. The Set calls overwrite what exists, the Add calls grow the array
 * first, and the Append calls put an item at the end. The arrays grow independently, so vertex i
 * and normal i match only if the caller supplies both for each vertex. Triangle indices are stored
 * unchecked and are tested only when a reader looks the vertex up.
 */
#include "effects/arap/TriangleMesh.h"

#include <algorithm>
#include <cmath>

namespace Orvane {
namespace Core {
namespace ARAP {

namespace {

constexpr float kMaxFloat = 3.4028235e38f;

// Floats per item of each masked array, in mask-bit order.
constexpr unsigned kFloatsPerItem[] = {4, 4, 4, 2, 3, 6};

// Entry i of an array of `width` floats, or null when the array is too short.
template <typename T>
T* entry(std::vector<T>& array, unsigned i, unsigned width) {
    // The whole item has to fit: with width 4, entry 2 needs 12 floats and starts at offset 8, so
    // an array of 11 gives null. The sum is done in size_t because i + 1 in unsigned would wrap to
    // 0 for the largest index and pass the test.
    return (size_t(i) + 1) * width <= array.size() ? array.data() + size_t(i) * width : nullptr;
}

template <typename T>
const T* entry(const std::vector<T>& array, unsigned i, unsigned width) {
    return (size_t(i) + 1) * width <= array.size() ? array.data() + size_t(i) * width : nullptr;
}

// Only ever lengthens the array. Skipped items are filled with zeros: growing an empty array of
// width 4 for item 2 gives 12 floats, with items 0 and 1 all zero. Growth may reallocate, so
// pointers taken from the array earlier can dangle.
void growTo(std::vector<float>& array, unsigned i, unsigned width) {
    if (array.size() < (size_t(i) + 1) * width) {
        array.resize((size_t(i) + 1) * width, 0.0f);
    }
}

void copyInto(std::vector<float>& array, unsigned i, unsigned width, const float* values) {
    if (float* target = values ? entry(array, i, width) : nullptr) {
        std::copy(values, values + width, target);
    }
}

// The returned index is right only while the array holds whole items. The values must not point
// into the same array, since the insertion may move its storage.
unsigned appendItem(std::vector<float>& array, unsigned width, const float* values) {
    const unsigned index = static_cast<unsigned>(array.size() / width);
    array.insert(array.end(), values, values + width);
    return index;
}

} // namespace

TriangleMesh::TriangleMesh(unsigned vertexCount, unsigned triangleCount) {
    if (vertexCount > 0) {
        mVertices.reserve(size_t(vertexCount) * 4);
    }
    if (triangleCount > 0) {
        mTriangles.reserve(size_t(triangleCount) * 3);
    }
}

// Count is in items of each selected array, not in floats: mask 9 with count 10 reserves 40 vertex
// floats and 20 texture-coordinate floats. Mask bits above the sixth are ignored.
void TriangleMesh::Reserve(unsigned mask, unsigned count) {
    // Slots follow the DataMask bit order. The null at bit 4 stands for the triangles, whose
    // elements are uint32_t and so take the else branch below.
    std::vector<float>* floats[] = {&mVertices, &mNormals, &mColors, &mTextureCoords, nullptr,
                                    &mTriangleTextureCoords};
    for (unsigned bit = 0; bit < 6; ++bit) {
        if ((mask & (1u << bit)) == 0) {
            continue;
        }
        if (floats[bit]) {
            floats[bit]->reserve(size_t(count) * kFloatsPerItem[bit]);
        } else {
            mTriangles.reserve(size_t(count) * 3);
        }
    }
}

// Cuts off or extends each selected array. New vertices are zero in all four components, unlike
// the 1 that the Vec3 form of AppendVertexData stores, and new triangles name vertex 0 three
// times. Shrinking the vertices does not touch triangles that refer to the removed ones.
void TriangleMesh::Resize(unsigned mask, unsigned count) {
    std::vector<float>* floats[] = {&mVertices, &mNormals, &mColors, &mTextureCoords, nullptr,
                                    &mTriangleTextureCoords};
    for (unsigned bit = 0; bit < 6; ++bit) {
        if ((mask & (1u << bit)) == 0) {
            continue;
        }
        if (floats[bit]) {
            floats[bit]->resize(size_t(count) * kFloatsPerItem[bit], 0.0f);
        } else {
            mTriangles.resize(size_t(count) * 3, 0u);
        }
    }
}

void TriangleMesh::Clear(unsigned mask) {
    if (mask & kVertices) {
        mVertices.clear();
    }
    if (mask & kNormals) {
        mNormals.clear();
    }
    if (mask & kColors) {
        mColors.clear();
    }
    if (mask & kTextureCoords) {
        mTextureCoords.clear();
    }
    if (mask & kTriangles) {
        mTriangles.clear();
    }
    if (mask & kTriangleTextureCoords) {
        mTriangleTextureCoords.clear();
    }
}

// The flag makes no difference: vector::clear keeps the capacity either way.
void TriangleMesh::Clear(bool /*freeMemory*/) {
    Clear(static_cast<unsigned>(kAll));
}

unsigned TriangleMesh::AppendVertex(const Vec3& position, const Vec3* normal) {
    return AppendVertexData(&position, normal, false, nullptr, nullptr);
}

// An output whose entry does not exist keeps the caller's value, so initialise it before the call
// if the index may be out of range. Position and normal are looked up separately, and one can be
// filled without the other.
void TriangleMesh::GetVertex(unsigned i, Vec3& position, Vec3* normal) const {
    if (const float* v = entry(mVertices, i, 4)) {
        position = Vec3(v[0], v[1], v[2]);
    }
    if (normal) {
        GetNormal(i, *normal);
    }
}

void TriangleMesh::GetNormal(unsigned i, Vec3& normal) const {
    if (const float* n = entry(mNormals, i, 4)) {
        normal = Vec3(n[0], n[1], n[2]);
    }
}

unsigned TriangleMesh::AppendTriangle(unsigned a, unsigned b, unsigned c) {
    const unsigned indices[3] = {a, b, c};
    return AppendTriangleData(indices);
}

bool TriangleMesh::SetTriangle(unsigned t, unsigned a, unsigned b, unsigned c) {
    uint32_t* target = entry(mTriangles, t, 3);
    if (!target) {
        return false;
    }
    target[0] = a;
    target[1] = b;
    target[2] = c;
    return true;
}

// Forwards to the virtual four-argument form, so an override of that one also handles this call.
bool TriangleMesh::SetTriangle(unsigned t, const unsigned indices[3]) {
    return SetTriangle(t, indices[0], indices[1], indices[2]);
}

void TriangleMesh::GetTriangle(unsigned t, unsigned indices[3]) const {
    if (const uint32_t* tri = entry(mTriangles, t, 3)) {
        std::copy(tri, tri + 3, indices);
    }
}

// Each corner goes through GetVertex, so a corner index past the vertex array leaves only that
// position unchanged.
void TriangleMesh::GetTriangle(unsigned t, Vec3 positions[3], Vec3* normals) const {
    const uint32_t* tri = entry(mTriangles, t, 3);
    if (!tri) {
        return;
    }
    for (int j = 0; j < 3; ++j) {
        GetVertex(tri[j], positions[j], normals ? &normals[j] : nullptr);
    }
}

void TriangleMesh::GetTriangleNormals(unsigned t, Vec3 normals[3]) const {
    if (const uint32_t* tri = entry(mTriangles, t, 3)) {
        for (int j = 0; j < 3; ++j) {
            GetNormal(tri[j], normals[j]);
        }
    }
}

void TriangleMesh::GetTextureCoords(unsigned i, Vec2& uv) const {
    if (const float* c = entry(mTextureCoords, i, 2)) {
        uv = Vec2(c[0], c[1]);
    }
}

// Here t is a triangle number, whereas the single-coordinate overload takes a vertex number; the
// triangle's indices lead from one to the other.
void TriangleMesh::GetTextureCoords(unsigned t, Vec2 uvs[3]) const {
    if (const uint32_t* tri = entry(mTriangles, t, 3)) {
        for (int j = 0; j < 3; ++j) {
            GetTextureCoords(tri[j], uvs[j]);
        }
    }
}

// These coordinates belong to the triangle, six floats each, so a vertex shared by two triangles
// can have different ones in each.
void TriangleMesh::GetTriTexCoords(unsigned t, Vec2& uv0, Vec2& uv1, Vec2& uv2) const {
    if (const float* c = entry(mTriangleTextureCoords, t, 6)) {
        uv0 = Vec2(c[0], c[1]);
        uv1 = Vec2(c[2], c[3]);
        uv2 = Vec2(c[4], c[5]);
    }
}

void TriangleMesh::SetVertex(unsigned i, const Vec3& position) {
    if (float* v = entry(mVertices, i, 4)) {
        v[0] = position.x;
        v[1] = position.y;
        v[2] = position.z;
    }
}

void TriangleMesh::SetNormal(unsigned i, const Vec3& normal) {
    if (float* n = entry(mNormals, i, 4)) {
        n[0] = normal.x;
        n[1] = normal.y;
        n[2] = normal.z;
    }
}

// A null source leaves its array as it is, so one attribute can be updated alone.
void TriangleMesh::SetVertexData(unsigned i, const float* position, const float* normal, const float* color,
                                 const float* texture) {
    copyInto(mVertices, i, 4, position);
    copyInto(mNormals, i, 4, normal);
    copyInto(mColors, i, 4, color);
    copyInto(mTextureCoords, i, 2, texture);
}

// Growing has to come first, since SetVertexData drops a write to an entry that does not exist.
// The sources must not point into this mesh's arrays, which may move while growing.
void TriangleMesh::AddVertexData(unsigned i, const float* position, const float* normal, const float* color,
                                 const float* texture) {
    if (position) {
        growTo(mVertices, i, 4);
    }
    if (normal) {
        growTo(mNormals, i, 4);
    }
    if (color) {
        growTo(mColors, i, 4);
    }
    if (texture) {
        growTo(mTextureCoords, i, 2);
    }
    SetVertexData(i, position, normal, color, texture);
}

void TriangleMesh::SetTriangleData(unsigned t, const unsigned indices[3]) {
    SetTriangle(t, indices);
}

// Any triangles skipped on the way to t become (0, 0, 0), which has no area, until they are set.
void TriangleMesh::AddTriangleData(unsigned t, const unsigned indices[3]) {
    if (mTriangles.size() < (size_t(t) + 1) * 3) {
        mTriangles.resize((size_t(t) + 1) * 3, 0u);
    }
    SetTriangle(t, indices);
}

void TriangleMesh::AddTriTexCoordData(unsigned t, const Vec2& uv0, const Vec2& uv1, const Vec2& uv2) {
    growTo(mTriangleTextureCoords, t, 6);
    const float values[6] = {uv0.x, uv0.y, uv1.x, uv1.y, uv2.x, uv2.y};
    copyInto(mTriangleTextureCoords, t, 6, values);
}

// With 5 vertices and 2 normals stored, passing a position and a normal returns 5 while the normal
// lands at entry 2. Passing only the normal returns 2.
unsigned TriangleMesh::AppendVertexData(const float* position, const float* normal, const float* color,
                                        const float* texture) {
    unsigned index = 0;
    bool first = true;
    const auto append = [&](std::vector<float>& array, unsigned width, const float* values) {
        if (values) {
            const unsigned added = appendItem(array, width, values);
            index = first ? added : index;
            first = false;
        }
    };
    append(mVertices, 4, position);
    append(mNormals, 4, normal);
    append(mColors, 4, color);
    append(mTextureCoords, 2, texture);
    return index;
}

// The index is the vertex count before the append, even when no position is given and the count
// stays the same. Only the three normal components change sign, not the fourth.
unsigned TriangleMesh::AppendVertexData(const Vec3* position, const Vec3* normal, bool flipNormal,
                                        const Vec2* texture, const Vec3* color) {
    const unsigned index = GetNumVertices();
    if (position) {
        const float v[4] = {position->x, position->y, position->z, 1.0f};
        appendItem(mVertices, 4, v);
    }
    if (normal) {
        const float sign = flipNormal ? -1.0f : 1.0f;
        const float n[4] = {sign * normal->x, sign * normal->y, sign * normal->z, 1.0f};
        appendItem(mNormals, 4, n);
    }
    if (color) {
        const float c[4] = {color->x, color->y, color->z, 1.0f};
        appendItem(mColors, 4, c);
    }
    if (texture) {
        const float uv[2] = {texture->x, texture->y};
        appendItem(mTextureCoords, 2, uv);
    }
    return index;
}

unsigned TriangleMesh::AppendTriangleData(const unsigned* indices) {
    if (!indices) {
        return 0;
    }
    const unsigned index = GetNumTriangles();
    mTriangles.insert(mTriangles.end(), indices, indices + 3);
    return index;
}

// Compacts in place. As kept never exceeds t, no triangle is overwritten before it has been read.
// With flags false, true, false, triangle 2 moves to slot 1 and six indices remain, so triangle
// numbers held from before may no longer fit.
void TriangleMesh::EraseTriangles(const std::vector<bool>& erase) {
    if (erase.size() != GetNumTriangles()) {
        return;
    }
    size_t kept = 0;
    for (size_t t = 0; t < erase.size(); ++t) {
        if (!erase[t]) {
            std::copy_n(mTriangles.begin() + t * 3, 3, mTriangles.begin() + kept * 3);
            ++kept;
        }
    }
    mTriangles.resize(kept * 3);
}

// Starting inside out lets the first vertex set both ends of each axis. Every stored vertex
// counts, whether or not a triangle uses it.
void TriangleMesh::GetBoundingBox(float box[6]) const {
    for (int axis = 0; axis < 3; ++axis) {
        box[axis * 2] = kMaxFloat;
        box[axis * 2 + 1] = -kMaxFloat;
    }
    for (size_t i = 0; i + 3 <= mVertices.size(); i += 4) {
        for (int axis = 0; axis < 3; ++axis) {
            box[axis * 2] = std::min(box[axis * 2], mVertices[i + axis]);
            box[axis * 2 + 1] = std::max(box[axis * 2 + 1], mVertices[i + axis]);
        }
    }
}

// Compares squared lengths and takes a single root at the end. For corners (0,0,0), (3,0,0) and
// (0,4,0) the squares are 9, 25 and 16, giving 5.
float TriangleMesh::GetMaxEdgeLength() const {
    float longest = 0.0f;
    Vec3 corners[3];
    for (unsigned t = 0; t < GetNumTriangles(); ++t) {
        GetTriangle(t, corners);
        for (int j = 0; j < 3; ++j) {
            const Vec3 edge = corners[(j + 1) % 3] - corners[j];
            longest = std::max(longest, edge.x * edge.x + edge.y * edge.y + edge.z * edge.z);
        }
    }
    return std::sqrt(longest);
}

// Both makers return null, so there is nothing to free or copy, and the first ivtx_goto_next
// already reports the end.
TriangleMesh::VertexIterator TriangleMesh::ivtx_make_iterator(bool /*first*/) {
    return nullptr;
}

TriangleMesh::VertexIterator TriangleMesh::ivtx_make_iterator(VertexIterator /*from*/) {
    return nullptr;
}

void TriangleMesh::ivtx_free_iterator(VertexIterator /*it*/) {}

void TriangleMesh::ivtx_set(VertexIterator /*it*/, VertexIterator /*from*/) {}

bool TriangleMesh::ivtx_goto_next(VertexIterator /*it*/) {
    return false;
}

// Two null iterators do not compare equal either, so a loop has to stop on ivtx_goto_next and not
// on this test.
bool TriangleMesh::ivtx_equal(VertexIterator /*a*/, VertexIterator /*b*/) {
    return false;
}

// The 0 is a filler and not a sign that vertex 0 exists.
unsigned TriangleMesh::ivtx_value(VertexIterator /*it*/) {
    return 0;
}

// The triangle iterators behave as the vertex ones do: null handles, an immediate end and a value
// of 0.
TriangleMesh::TriangleIterator TriangleMesh::itri_make_iterator(bool /*first*/) {
    return nullptr;
}

TriangleMesh::TriangleIterator TriangleMesh::itri_make_iterator(TriangleIterator /*from*/) {
    return nullptr;
}

void TriangleMesh::itri_free_iterator(TriangleIterator /*it*/) {}

void TriangleMesh::itri_set(TriangleIterator /*it*/, TriangleIterator /*from*/) {}

bool TriangleMesh::itri_goto_next(TriangleIterator /*it*/) {
    return false;
}

bool TriangleMesh::itri_equal(TriangleIterator /*a*/, TriangleIterator /*b*/) {
    return false;
}

unsigned TriangleMesh::itri_value(TriangleIterator /*it*/) {
    return 0;
}

} // namespace ARAP
} // namespace Core
} // namespace Orvane
