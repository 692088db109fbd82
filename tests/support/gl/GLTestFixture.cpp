/*
 * Gives each test a frame buffer of its own and turns GL's bottom-first rows into top-first
 * coordinates. SetUp takes the context before it makes the manager and the destination; TearDown
 * goes the other way, so these are gone before the context is given back. clear, pixelAt and
 * readBack bind what they work on themselves, whatever a test left bound.
 */
#include "GLTestFixture.h"

#include "gpu/Driver.h"
#include "gpu/GLContextPool.h"

namespace Orvane {
namespace Test {

using Core::Driver;

static_assert(sizeof(Rgba8) == 4, "Rgba8 must match GL_RGBA/GL_UNSIGNED_BYTE");

Image::Image(int width, int height, std::vector<Rgba8> glRows)
    : mWidth(width), mHeight(height), mPixels(std::move(glRows)) {}

const Rgba8& Image::at(int x, int y) const {
    // In a 64 x 64 image (3, 5) is index 58 * 64 + 3 = 3715. The vector checks the index alone, so
    // x must stay below the width.
    return mPixels.at(static_cast<size_t>(mHeight - 1 - y) * mWidth + x);
}

GLTestFixture::GLTestFixture(int width, int height)
    : mWidth(width), mHeight(height), mContext(nullptr), mManager(nullptr), mDestination(nullptr) {}

GLTestFixture::~GLTestFixture() = default;

void GLTestFixture::SetUp() {
    mContext = Core::GLContextGet(mWidth, mHeight, nullptr);
    ASSERT_NE(mContext, nullptr) << "no OpenGL ES context from the pool";
    Core::GLContextMakeCurrent(mContext);
    ASSERT_EQ(Core::GLContextGetCurrentContext(), mContext);
    mManager = new Core::GLFrameBufferManager();
    mDestination = mManager->pushDestination(mWidth, mHeight);
    clear();
}

void GLTestFixture::TearDown() {
    // GoogleTest runs TearDown even when an ASSERT ended SetUp early, so both pointers may still
    // be null.
    if (mManager != nullptr) {
        // Pop what tests left stacked, down to and including the fixture's.
        while (mManager->destinationCount() > 0) {
            mManager->popDestination(false);
        }
        delete mDestination;
        mDestination = nullptr;
        delete mManager;
        mManager = nullptr;
    }
    if (mContext != nullptr) {
        Core::GLContextDoneUse(mContext);
        mContext = nullptr;
    }
}

void GLTestFixture::clear(float r, float g, float b, float a) {
    Core::OpenGLSuite* gl = Driver::GL();
    mDestination->bindDestination();
    gl->glClearColor(r, g, b, a);
    // glClear obeys the scissor test and colour mask that a test may have left set.
    gl->glClear(GL_COLOR_BUFFER_BIT);
}

Rgba8 GLTestFixture::pixelAt(int x, int y) {
    mDestination->bindDestination();
    return readFrameBuffer(x, readBackRow(y), 1, 1).front();
}

Image GLTestFixture::readBack() {
    return readBack(mDestination);
}

Image GLTestFixture::readBack(Core::GLRenderDestination* destination) {
    destination->bindDestination();
    Image image(destination->width(), destination->height(),
                readFrameBuffer(0, 0, destination->width(), destination->height()));
    if (destination != mDestination) {
        mDestination->bindDestination();
    }
    return image;
}

void GLTestFixture::expectNoGLError(const char* where) {
    // glGetError also returns an error left from before the checked code, and resets it.
    const GLenum error = Driver::GL()->glGetError();
    EXPECT_EQ(error, static_cast<GLenum>(GL_NO_ERROR)) << where << ": " << Core::glErrorString(error);
}

} // namespace Test
} // namespace Orvane
