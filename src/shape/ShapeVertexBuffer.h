#pragma once

#include <cstdint>
#include <vector>

#include "foundation/Range.h"
#include "foundation/Vec3.h"
#include "gpu/GLBase.h"
#include "gpu/GLObject.h"
#include "shape/CacheableObject.h"

namespace Orvane {
namespace Core {

// One vertex of the shape renderer: position (x, y, z = 0) for "avertex" and
// coverage coordinates (u, v, w = 1) for "atcoord". u runs across a strip
// (0 and 1 on its outer sides, 0.5 on the centre line or inside a fill); v is
// 1 except on the outer end of a butt cap. The GPU reads it with a stride of
// 24 bytes, so the six floats must stay in this order.
struct ShapeBufferVertex {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
    float w = 0.0f;

    // Writes (x, y, 0, u, v, 1).
    static void SetVertex(ShapeBufferVertex* vertex, float x, float y, float u, float v) {
        vertex->x = x;
        vertex->y = y;
        vertex->z = 0.0f;
        vertex->u = u;
        vertex->v = v;
        vertex->w = 1.0f;
    }
    Vec3 getPoint() const { return Vec3(x, y, z); }
};

static_assert(sizeof(ShapeBufferVertex) == 24, "ShapeBufferVertex is read with a stride of 24 bytes");

// The CPU vertex array of one drawable shape, mirrored into one GL array
// buffer. Each geometry builder owns one contiguous block of it (a Range);
// removing a block closes the gap and moves the later blocks down. The array
// is uploaded whole at bind time, and only after a change.
class ShapeVertexBuffer : public CacheableObject, public GLBase {
public:
    ShapeVertexBuffer();
    // Deletes the GL buffer when one was made (a context must be current).
    ~ShapeVertexBuffer() override;

    ShapeVertexBuffer(const ShapeVertexBuffer&) = delete;
    ShapeVertexBuffer& operator=(const ShapeVertexBuffer&) = delete;

    // Appends block->getSize() zero vertices and records the block, whose
    // start becomes the old array size. Set the size first.
    void allocShaderVertices(Range* block);
    // Erases the block's vertices and moves the blocks after it down; a block
    // that is not recorded changes nothing. The block keeps its start and size.
    void removeShaderVertices(Range* block);
    // Marks the array changed and returns the vertex, or null (with a log
    // line) when the index is outside the array.
    ShapeBufferVertex* getShaderVertex(int index);
    // Copies count vertices to [start, start + count); a run outside the
    // array is refused with a log line.
    void fillShaderVertices(int start, ShapeBufferVertex* vertices, int count);
    // Number of floats held (six per vertex).
    int getShaderVertexBufferOffset() const;
    // Empties the array and the block list; the blocks themselves are untouched.
    void flush();
    // Makes the GL buffer on first use, binds it to GL_ARRAY_BUFFER and
    // uploads the array when it changed since the last upload.
    void bindShaderVertexBuffer();
    // The upload: the whole array, GL_DYNAMIC_DRAW.
    void cache() override;

    int size() const { return static_cast<int>(mShaderVerts.size()); }
    bool empty() const { return mShaderVerts.empty(); }
    const ShapeBufferVertex* data() const { return mShaderVerts.data(); }
    const std::vector<Range*>& ranges() const { return mRanges; }
    // 0xFFFFFFFF until the GL buffer is made.
    uint32_t bufferName() const { return mBuffer ? mBuffer.get() : kNoBuffer; }

    static constexpr uint32_t kNoBuffer = 0xFFFFFFFFu;

private:
    std::vector<ShapeBufferVertex> mShaderVerts;
    // Live blocks in allocation order (not owned).
    std::vector<Range*> mRanges;
    OwnedBuffer mBuffer;
};

} // namespace Core
} // namespace Orvane
