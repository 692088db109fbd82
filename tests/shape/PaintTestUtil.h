/*
 * Gives each test a framebuffer with a working stencil attachment and undoes it afterwards. SetUp
 * runs the base fixture first, borrows a stencil buffer from the frame buffer manager, attaches it
 * and then creates the layer returned by parent(). TearDown runs the base fixture last, because
 * destination() and frameBuffers() are still needed for the clean-up.
 */
#pragma once

// Helpers of the shape painting tests: a stand-in layer and a GL fixture
// whose 64 x 64 destination has a pooled stencil buffer attached.

#include <cmath>

#include <gtest/gtest.h>

#include "support/gl/GLTestFixture.h"
#include "gpu/Driver.h"
#include "gpu/GLFrameBufferManager.h"
#include "gpu/RenderPassParent.h"
#include "gpu/StencilBuffer.h"

namespace Orvane {
namespace Test {

// A layer of a fixed size at full resolution.
class PaintTestParent : public Core::RenderPassParent {
public:
    PaintTestParent(Core::GLFrameBufferManager* manager, int width, int height)
        : mManager(manager), mWidth(width), mHeight(height) {}
    Core::GLFrameBufferManager* frameBufferManager() override { return mManager; }
    int convertByResolutionRatio(int value) const override { return value; }
    int width(bool) const override { return mWidth; }
    int height(bool) const override { return mHeight; }

private:
    Core::GLFrameBufferManager* mManager;
    int mWidth;
    int mHeight;
};

class StencilGLTest : public GLTestFixture {
protected:
    void SetUp() override {
        GLTestFixture::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so it has to be queried
        // here. Both pointers then stay null, which TearDown accepts.
        if (HasFatalFailure()) {
            return;
        }
        mStencil = frameBuffers()->getStencilBuffer(width(), height());
        destination()->bindDestination();
        destination()->setAttachment(GL_STENCIL_ATTACHMENT, mStencil->renderBuffer(), false);
        // The query looks at the framebuffer currently bound, hence the bindDestination call
        // above.
        ASSERT_EQ(Core::Driver::GL()->glCheckFramebufferStatus(GL_FRAMEBUFFER),
                  static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        mParent = new PaintTestParent(frameBuffers(), width(), height());
    }
    void TearDown() override {
        delete mParent;
        mParent = nullptr;
        if (mStencil != nullptr) {
            destination()->bindDestination();
            // Detach before releasing, so that the manager never gets back a buffer still attached
            // here.
            destination()->removeAttachment(GL_STENCIL_ATTACHMENT);
            frameBuffers()->releaseStencilBuffer(mStencil);
            mStencil = nullptr;
        }
        GLTestFixture::TearDown();
    }

    Core::RenderPassParent* parent() { return mParent; }

    Core::StencilBuffer* mStencil = nullptr;
    PaintTestParent* mParent = nullptr;
};

// Straight-alpha expectations.
inline Rgba8 rgba(float r, float g, float b, float a) {
    return Rgba8::fromFloats(r, g, b, a);
}

} // namespace Test
} // namespace Orvane
