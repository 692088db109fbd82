#pragma once

// GL helpers for tests and benchmarks that do not use the GoogleTest fixture.

#include <cstdint>
#include <ostream>
#include <vector>

#include "gpu/GLTexture.h"

namespace Orvane {
namespace Test {

// Takes a context from the process-wide pool and makes it current on the
// calling thread; gives it back (DoneUse) on destruction. Delete GL objects
// made in the context before this dies.
class ScopedGLContext {
public:
    ScopedGLContext();
    ~ScopedGLContext();

    ScopedGLContext(const ScopedGLContext&) = delete;
    ScopedGLContext& operator=(const ScopedGLContext&) = delete;

    // False when no context could be made.
    bool isValid() const { return mContext != nullptr; }
    void* context() const { return mContext; }

private:
    void* mContext;
};

// An 8-bit RGBA pixel.
struct Rgba8 {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;

    Rgba8() = default;
    Rgba8(int vr, int vg, int vb, int va)
        : r(static_cast<uint8_t>(vr)), g(static_cast<uint8_t>(vg)), b(static_cast<uint8_t>(vb)),
          a(static_cast<uint8_t>(va)) {}

    bool operator==(const Rgba8& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const Rgba8& o) const { return !(*this == o); }
    // Largest per-channel difference.
    int maxDifference(const Rgba8& o) const;
    // Each channel within `tolerance` (in 1/255 steps).
    bool near(const Rgba8& o, int tolerance) const { return maxDifference(o) <= tolerance; }
    // From straight-alpha floats in 0..1 (rounded, clamped).
    static Rgba8 fromFloats(float vr, float vg, float vb, float va);
};

std::ostream& operator<<(std::ostream& os, const Rgba8& p);

// An RGBA texture for tests, deleted with the object (a context must be
// current at both ends). Pixels are given in composition order: the first row
// is the top of the image. The texture is uploaded the GL way up (top row last
// in memory), so glTexture() is a GLTexture that is not flipped, like the
// textures the renderer makes; uploadedFlipped() keeps rows as given and
// reports the texture as flipped, like a decoded image.
class TestTexture {
public:
    // Linear filtering, clamp to edge.
    TestTexture(int width, int height, const std::vector<Rgba8>& topRowFirst, bool uploadFlipped = false);
    // A texture filled with one colour.
    TestTexture(int width, int height, const Rgba8& fill);
    ~TestTexture();

    TestTexture(const TestTexture&) = delete;
    TestTexture& operator=(const TestTexture&) = delete;

    unsigned int id() const { return mId; }
    int width() const { return mWidth; }
    int height() const { return mHeight; }
    bool uploadedFlipped() const { return mFlipped; }
    Core::GLTexture glTexture() const { return Core::GLTexture(mId, mFlipped); }

private:
    unsigned int mId;
    int mWidth;
    int mHeight;
    bool mFlipped;
};

// Reads the pixels of the currently bound frame buffer (GL order: the first
// row read back is the bottom of the viewport, y = 0).
std::vector<Rgba8> readFrameBuffer(int x, int y, int width, int height);

} // namespace Test
} // namespace Orvane
