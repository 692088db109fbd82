/*
 * Tests the shared vertex array in which shapes reserve blocks, and its upload to OpenGL. A Range
 * describes each block: allocating appends it and writes its start, and removing one closes the
 * gap and shifts the starts of later blocks, so the Range objects have to outlive their
 * registration. A dirty flag links the editing side to the GL side, since binding uploads the data
 * only when something was touched since the last upload.
 */
#include <gtest/gtest.h>

#include "foundation/Range.h"
#include "support/gl/GLTestContext.h"
#include "support/gl/RecordingGLSuite.h"
#include "shape/ShapeVertexBuffer.h"

using namespace Orvane::Core;
using Orvane::Test::ScopedGLContext;
using Orvane::Test::ScopedGLRecording;

namespace {

TEST(ShapeVertexBufferTest, SetVertexLayout) {
    ShapeBufferVertex v;
    ShapeBufferVertex::SetVertex(&v, 1.5f, -2.0f, 0.25f, 0.0f);
    // Reads the vertex as six floats in memory order, the order the vertex attributes depend on:
    // x, y, a zero z, u, v and a final 1.
    const float* f = reinterpret_cast<const float*>(&v);
    const float expected[6] = {1.5f, -2.0f, 0.0f, 0.25f, 0.0f, 1.0f};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(f[k], expected[k]) << k;
    }
    EXPECT_EQ(v.getPoint(), Vec3(1.5f, -2.0f, 0.0f));
}

TEST(ShapeVertexBufferTest, RemovingABlockMovesLaterBlocksDown) {
    ShapeVertexBuffer buffer;
    Range first(0, 10);
    Range second(0, 6);
    Range third(0, 3);
    buffer.allocShaderVertices(&first);
    buffer.allocShaderVertices(&second);
    buffer.allocShaderVertices(&third);
    EXPECT_EQ(second.getStart(), 10);
    EXPECT_EQ(third.getStart(), 16);
    ASSERT_EQ(buffer.size(), 19);
    // Marks the first vertex of the second block, so the test can follow the data and not just the
    // block starts.
    ShapeBufferVertex::SetVertex(buffer.getShaderVertex(10), 7.0f, 8.0f, 0.5f, 1.0f);

    buffer.removeShaderVertices(&first);
    EXPECT_EQ(buffer.size(), 9);
    // This offset counts floats, six per vertex, so 9 vertices give 54.
    EXPECT_EQ(buffer.getShaderVertexBufferOffset(), 9 * 6);
    EXPECT_EQ(second.getStart(), 0);
    EXPECT_EQ(third.getStart(), 6);
    // The removed block keeps its own start and size; the data moved with its block.
    EXPECT_EQ(first.getStart(), 0);
    EXPECT_EQ(first.getSize(), 10);
    EXPECT_EQ(buffer.data()[0].x, 7.0f);
    ASSERT_EQ(buffer.ranges().size(), 2u);

    // A block that is not (or no longer) recorded changes nothing.
    buffer.markDirty(false);
    Range stranger(0, 4);
    buffer.removeShaderVertices(&stranger);
    // The removed block still says start 0 and size 10. Had it been matched by these numbers,
    // vertices of the remaining blocks would be cut.
    buffer.removeShaderVertices(&first);
    EXPECT_EQ(buffer.size(), 9);
    EXPECT_FALSE(buffer.isDirty());

    // Re-allocating puts the block at the end.
    buffer.allocShaderVertices(&first);
    EXPECT_EQ(first.getStart(), 9);
    buffer.flush();
    EXPECT_EQ(buffer.size(), 0);
    EXPECT_TRUE(buffer.ranges().empty());
}

TEST(ShapeVertexBufferTest, OutOfRangeAccessIsRefused) {
    ShapeVertexBuffer buffer;
    Range block(0, 3);
    buffer.allocShaderVertices(&block);
    buffer.markDirty(false);
    EXPECT_EQ(buffer.getShaderVertex(-1), nullptr);
    // Asking for a writable vertex sets the dirty flag even when the index is refused.
    EXPECT_TRUE(buffer.isDirty());
    EXPECT_EQ(buffer.getShaderVertex(3), nullptr);
    EXPECT_NE(buffer.getShaderVertex(2), nullptr);

    ShapeBufferVertex src[2];
    ShapeBufferVertex::SetVertex(&src[0], 1, 2, 0, 1);
    ShapeBufferVertex::SetVertex(&src[1], 3, 4, 1, 1);
    buffer.fillShaderVertices(2, src, 2); // would run past the end
    // 2 + 2 exceeds the 3 vertices, so the whole fill is dropped; it is not shortened to the part
    // that would fit.
    EXPECT_EQ(buffer.data()[2].x, 0.0f);
    buffer.fillShaderVertices(1, src, 2);
    EXPECT_EQ(buffer.data()[1].x, 1.0f);
    EXPECT_EQ(buffer.data()[2].y, 4.0f);
}

TEST(ShapeVertexBufferTest, UploadsOncePerChange) {
    // A real context: the buffer owns a real name (an owner never deletes
    // the name 0 a recorder without a GL target hands out).
    ScopedGLContext context;
    ASSERT_TRUE(context.isValid());
    ScopedGLRecording rec;
    {
        // The inner scope ends the buffer's life while the context and the recording still exist,
        // so the GL calls of its destructor are recorded.
        ShapeVertexBuffer buffer;
        Range block(0, 4);
        buffer.allocShaderVertices(&block);
        buffer.bindShaderVertexBuffer();
        buffer.bindShaderVertexBuffer();
        // The first bind creates the GL buffer and uploads; the second one just binds, as nothing
        // changed in between.
        EXPECT_EQ(rec->count("glGenBuffers"), 1u);
        EXPECT_EQ(rec->count("glBindBuffer"), 2u);
        ASSERT_EQ(rec->count("glBufferData"), 1u);
        const auto upload = rec->callsTo("glBufferData").front();
        EXPECT_EQ(upload.i(0), GL_ARRAY_BUFFER);
        // Four vertices of six 4-byte floats, 96 bytes in all.
        EXPECT_EQ(upload.i(1), 4 * 24);
        EXPECT_EQ(upload.i(3), GL_DYNAMIC_DRAW);

        // Fetching a vertex counts as a change, since the caller may write through the pointer, so
        // the next bind uploads again.
        buffer.getShaderVertex(0);
        buffer.bindShaderVertexBuffer();
        EXPECT_EQ(rec->count("glBufferData"), 2u);
        buffer.bindShaderVertexBuffer();
        EXPECT_EQ(rec->count("glBufferData"), 2u);
    }
    // The buffer deletes its GL buffer after unbinding it.
    const auto names = rec->names();
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[names.size() - 2], "glBindBuffer");
    EXPECT_EQ(names.back(), "glDeleteBuffers");
}

} // namespace
