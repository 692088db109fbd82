#pragma once

// GoogleTest fixture for tests that draw with real GL (Mesa llvmpipe on a
// headless EGL display).
//
// SetUp takes a context from the pool, makes it current, makes a
// GLFrameBufferManager and pushes a destination of width() x height() (64 x 64
// unless a derived fixture passes another size), cleared to transparent black.
// TearDown pops and deletes it, deletes the manager and gives the context back.
//
//     class MyPassTest : public Orvane::Test::GLTestFixture {
//     protected:
//         MyPassTest() : GLTestFixture(16, 16) {}
//     };
//     TEST_F(MyPassTest, Fills) {
//         ... draw into destination() (it is bound, viewport set) ...
//         EXPECT_TRUE(pixelAt(0, 0).near(Rgba8(255, 0, 0, 255), 1));   // top-left
//         Image img = readBack();                                      // all of it
//         EXPECT_EQ(img.at(3, 5), pixelAt(3, 5));
//     }
//
// Coordinates: pixelAt, Image::at and readBackRow take composition coordinates
// (origin top-left, y down). The renderer's textures are stored the GL way up,
// so composition row y is frame-buffer row height() - 1 - y.

#include <gtest/gtest.h>

#include <vector>

#include "gpu/GLFrameBufferManager.h"
#include "gpu/GLRenderDestination.h"
#include "GLTestContext.h"

namespace Orvane {
namespace Test {

// A read-back of a destination, addressed in composition coordinates.
class Image {
public:
    Image() = default;
    Image(int width, int height, std::vector<Rgba8> glRows);

    int width() const { return mWidth; }
    int height() const { return mHeight; }
    // Pixel at composition (x, y), origin top-left.
    const Rgba8& at(int x, int y) const;
    // Rows in GL order (first row = bottom), as glReadPixels returns them.
    const std::vector<Rgba8>& glRows() const { return mPixels; }

private:
    int mWidth = 0;
    int mHeight = 0;
    std::vector<Rgba8> mPixels;
};

class GLTestFixture : public ::testing::Test {
protected:
    explicit GLTestFixture(int width = 64, int height = 64);
    ~GLTestFixture() override;

    void SetUp() override;
    void TearDown() override;

    int width() const { return mWidth; }
    int height() const { return mHeight; }
    void* context() const { return mContext; }
    Core::GLFrameBufferManager* frameBuffers() { return mManager; }
    // The destination pushed in SetUp (owned by the fixture).
    Core::GLRenderDestination* destination() { return mDestination; }

    // Binds the fixture's destination again (after code that left something
    // else bound) and clears it to the colour.
    void clear(float r = 0.f, float g = 0.f, float b = 0.f, float a = 0.f);

    // Frame-buffer row of composition row y.
    int readBackRow(int y) const { return mHeight - 1 - y; }
    // Reads one pixel of the fixture's destination at composition (x, y).
    // The destination is bound first; the binding is left that way.
    Rgba8 pixelAt(int x, int y);
    // Reads the whole fixture destination.
    Image readBack();
    // Reads a whole destination (bound by this call, then the fixture's
    // destination is bound again).
    Image readBack(Core::GLRenderDestination* destination);

    // Fails the current test when glGetError reports an error.
    void expectNoGLError(const char* where = "");

private:
    int mWidth;
    int mHeight;
    void* mContext;
    Core::GLFrameBufferManager* mManager;
    Core::GLRenderDestination* mDestination;
};

} // namespace Test
} // namespace Orvane
