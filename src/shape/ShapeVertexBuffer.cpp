/*
 * Keeps the CPU copy of a shape's vertices and brings its GL buffer up to date at bind time.
 * Builders reserve blocks, write vertices through a pointer or a bulk copy, and later give the
 * blocks back; these edits touch one shared array and mark it changed. The GL upload waits for the
 * next bind.
 */
#include "shape/ShapeVertexBuffer.h"

#include <algorithm>

#include "foundation/Log.h"
#include "gpu/Driver.h"

namespace Orvane {
namespace Core {

ShapeVertexBuffer::ShapeVertexBuffer() {
    markDirty();
}

ShapeVertexBuffer::~ShapeVertexBuffer() {
    // Unbound before its owner deletes it.
    if (mBuffer) {
        Driver::GL()->glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
}

void ShapeVertexBuffer::allocShaderVertices(Range* block) {
    if (block == nullptr) {
        return;
    }
    block->setStart(static_cast<int>(mShaderVerts.size()));
    mShaderVerts.resize(mShaderVerts.size() + static_cast<size_t>(std::max(block->getSize(), 0)));
    mRanges.push_back(block);
    markDirty();
}

void ShapeVertexBuffer::removeShaderVertices(Range* block) {
    auto found = std::find(mRanges.begin(), mRanges.end(), block);
    if (found == mRanges.end()) {
        return;
    }
    // The list is in allocation order, so the blocks after this one also lie after it in the array
    // and move down by its size. With sizes 4, 6 and 2 at starts 0, 4 and 10, removing the second
    // puts the third at 4. A block's size must not change between allocation and removal, or the
    // later starts no longer match the array.
    const int size = std::max(block->getSize(), 0);
    for (auto it = found + 1; it != mRanges.end(); ++it) {
        (*it)->setStart((*it)->getStart() - size);
    }
    mRanges.erase(found);
    const size_t first = std::min(static_cast<size_t>(std::max(block->getStart(), 0)), mShaderVerts.size());
    const size_t last = std::min(first + static_cast<size_t>(size), mShaderVerts.size());
    mShaderVerts.erase(mShaderVerts.begin() + static_cast<std::ptrdiff_t>(first),
                       mShaderVerts.begin() + static_cast<std::ptrdiff_t>(last));
    markDirty();
}

ShapeBufferVertex* ShapeVertexBuffer::getShaderVertex(int index) {
    markDirty();
    // A negative index becomes a huge unsigned value, so one comparison rejects both ends: -1
    // turns into 4294967295.
    if (static_cast<size_t>(static_cast<unsigned int>(index)) < mShaderVerts.size()) {
        return &mShaderVerts[static_cast<size_t>(index)];
    }
    JWLogInfo("mShaderVerts out of range");
    return nullptr;
}

void ShapeVertexBuffer::fillShaderVertices(int start, ShapeBufferVertex* vertices, int count) {
    if (count <= 0) {
        return;
    }
    if (vertices == nullptr || start < 0 || static_cast<size_t>(start) + static_cast<size_t>(count) > mShaderVerts.size()) {
        JWLogInfo("mShaderVerts out of range");
        return;
    }
    std::copy(vertices, vertices + count, mShaderVerts.begin() + start);
    markDirty();
}

int ShapeVertexBuffer::getShaderVertexBufferOffset() const {
    return static_cast<int>(mShaderVerts.size()) * 6;
}

void ShapeVertexBuffer::flush() {
    mShaderVerts.clear();
    mRanges.clear();
    markDirty();
}

void ShapeVertexBuffer::bindShaderVertexBuffer() {
    OpenGLSuite* gl = Driver::GL();
    if (!mBuffer) {
        mBuffer = OwnedBuffer::generate();
        // A new GL buffer has no contents, so the array must count as changed even if nothing was
        // edited.
        markDirty();
    }
    // The bind comes first because cache() uploads into whatever is bound to GL_ARRAY_BUFFER.
    gl->glBindBuffer(GL_ARRAY_BUFFER, mBuffer.get());
    updateCache();
}

void ShapeVertexBuffer::cache() {
    Driver::GL()->glBufferData(GL_ARRAY_BUFFER,
                               static_cast<GLsizeiptr>(mShaderVerts.size() * sizeof(ShapeBufferVertex)),
                               mShaderVerts.empty() ? nullptr : mShaderVerts.data(), GL_DYNAMIC_DRAW);
}

} // namespace Core
} // namespace Orvane
