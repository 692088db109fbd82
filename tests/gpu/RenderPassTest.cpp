/*
 * Drives RenderPass through a probe subclass that logs its hooks and reads the GL state while it
 * draws. A pass takes its size from its own values or its parent, and draw() runs prepareForFrame
 * before drawSelf, either inside a destination of its own or in the one already current. Source
 * and output textures change meaning once draw() returns, so the probe stores what it saw for the
 * tests to compare with what the pass reports afterwards. The size test runs without the GL
 * fixture; the drawing tests share its frame buffer manager through a fake parent.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeRenderPassParent.h"
#include "foundation/TimeUnit.h"
#include "gpu/Driver.h"
#include "gpu/GLFrameBufferManager.h"
#include "gpu/GLRenderDestination.h"
#include "gpu/RenderPass.h"
#include "support/gl/GLTestFixture.h"

namespace Orvane {
namespace Core {
namespace {

using Test::Image;
using Test::Rgba8;

using FakeParent = Test::FakeRenderPassParent;

// Records what it sees while it draws; optionally fills the bound target.
class ProbePass : public RenderPass {
public:
    using RenderPass::RenderPass;

    void prepareForFrame(const TimeUnit&) override { mSteps.push_back("prepare"); }
    void drawSelf(GLTexture source, const TimeUnit&) override {
        mSteps.push_back("drawSelf");
        mSeenSource = source;
        // Has to be asked for here: once draw() has returned, getSourceTexture() is expected to be
        // empty again.
        mSeenSourceTexture = getSourceTexture();
        mSeenOutput = getOutputTexture();
        OpenGLSuite* gl = Driver::GL();
        // Asks GL itself, so the tests see the binding really in force and not just what the
        // manager believes is current.
        gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &mSeenFrameBuffer);
        gl->glGetIntegerv(GL_VIEWPORT, mSeenViewport);
        if (mFill) {
            // glClear ignores the viewport, so the fill covers the whole bound target; the
            // viewport has to be checked through mSeenViewport.
            gl->glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
            gl->glClear(GL_COLOR_BUFFER_BIT);
        }
    }

    bool mFill = false;
    std::vector<std::string> mSteps;
    GLTexture mSeenSource;
    GLTexture mSeenSourceTexture;
    GLTexture mSeenOutput;
    // Starts at -1 so that a drawSelf that never ran cannot be mistaken for one that saw frame
    // buffer 0.
    GLint mSeenFrameBuffer = -1;
    GLint mSeenViewport[4] = {0, 0, 0, 0};
};

TEST(RenderPassSizeTest, OwnSizeElseParentsScaledByTheRatio) {
    FakeParent parent;
    parent.mWidth = 640;
    parent.mHeight = 360;
    parent.mRatio = 50;

    // A size of 0 means the pass has none of its own on that side and asks the parent. The flag
    // chooses between the plain size and the one scaled by the ratio: 640 x 50 / 100 = 320.
    ProbePass inherits(&parent, false, 0, 0);
    EXPECT_EQ(inherits.width(false), 640);
    EXPECT_EQ(inherits.width(true), 320);
    EXPECT_EQ(inherits.height(false), 360);
    EXPECT_EQ(inherits.height(true), 180);

    // 1001 x 50 % = 500.5: cut down to 500.
    ProbePass own(&parent, false, 1001, 0);
    EXPECT_EQ(own.width(false), 1001);
    EXPECT_EQ(own.width(true), 500);
    // Each side is resolved separately: the width is the pass's own, while the height still comes
    // from the parent, 360 x 50 / 100 = 180.
    EXPECT_EQ(own.height(true), 180);

    // Without a parent there is no ratio to apply, so 77 stays 77 even when the scaled size is
    // asked for, and a missing width is 0.
    ProbePass orphan(nullptr, false, 0, 77);
    EXPECT_EQ(orphan.width(true), 0);
    EXPECT_EQ(orphan.width(false), 0);
    EXPECT_EQ(orphan.height(true), 77);

    // The parent is consulted when the size is asked for, so attaching it later takes effect at
    // once.
    orphan.setParent(&parent);
    EXPECT_EQ(orphan.parent(), &parent);
    EXPECT_EQ(orphan.width(false), 640);
    EXPECT_FALSE(orphan.hasAnimation());
}

class RenderPassTest : public Test::GLTestFixture {
protected:
    // 32 x 32 differs from both the parent's 40 x 20 and its scaled 20 x 10, so a viewport tells
    // which target was bound.
    RenderPassTest() : GLTestFixture(32, 32) {}

    void SetUp() override {
        GLTestFixture::SetUp();
        mParent.mManager = frameBuffers();
        mParent.mWidth = 40;
        mParent.mHeight = 20;
        mParent.mRatio = 50;
    }

    // GoogleTest makes a new fixture object for each test, so a ratio changed in one test does not
    // reach the next.
    FakeParent mParent;
};

TEST_F(RenderPassTest, OwnDestinationIsPushedClearedAndPopped) {
    ProbePass pass(&mParent, true, 0, 0);
    EXPECT_EQ(pass.getOutputTexture(), GLTexture());
    EXPECT_EQ(pass.getDestination(), nullptr);

    pass.mFill = true;
    // The name 1234 is only handed through and compared; the probe never samples it.
    const GLTexture source(1234, true);
    pass.draw(source, TimeUnit());

    // prepareForFrame runs first, then drawSelf inside the own destination,
    // made at the parent's scaled size (40 x 20 at 50 %).
    EXPECT_EQ(pass.mSteps, (std::vector<std::string>{"prepare", "drawSelf"}));
    GLRenderDestination* own = pass.getDestination();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->width(), 20);
    EXPECT_EQ(own->height(), 10);
    EXPECT_EQ(pass.mSeenFrameBuffer, own->frameBuffer());
    EXPECT_EQ(pass.mSeenViewport[2], 20);
    EXPECT_EQ(pass.mSeenViewport[3], 10);
    EXPECT_EQ(pass.mSeenSource, source);
    EXPECT_EQ(pass.mSeenSourceTexture, source);

    // The pop rebinds the fixture's destination and viewport.
    GLint frameBuffer = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    Driver::GL()->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &frameBuffer);
    Driver::GL()->glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(frameBuffer, destination()->frameBuffer());
    EXPECT_EQ(viewport[2], 32);
    EXPECT_EQ(frameBuffers()->currentDestination(), destination());

    EXPECT_EQ(pass.getSourceTexture(), GLTexture());
    EXPECT_EQ(pass.getOutputTexture(), GLTexture(static_cast<unsigned int>(own->texture()), false));
    // (19, 9) is the far corner of the 20 x 10 destination. The fixture's own pixel must stay
    // transparent, which shows the fill went nowhere else.
    EXPECT_EQ(readBack(own).at(19, 9), Rgba8(255, 0, 0, 255));
    EXPECT_EQ(pixelAt(0, 0), Rgba8(0, 0, 0, 0));

    // A draw that draws nothing still leaves the destination cleared.
    pass.mFill = false;
    // The destination still holds red from the first draw, so transparent pixels afterwards prove
    // that the pass clears it on reuse, not just when it is made.
    pass.draw(source, TimeUnit());
    EXPECT_EQ(pass.getDestination(), own);
    const Image cleared = readBack(own);
    EXPECT_EQ(cleared.at(0, 0), Rgba8(0, 0, 0, 0));
    EXPECT_EQ(cleared.at(19, 9), Rgba8(0, 0, 0, 0));
    expectNoGLError();
}

TEST_F(RenderPassTest, WithoutOwnDestinationDrawsIntoTheCurrentOne) {
    ProbePass pass(&mParent, false, 0, 0);
    pass.mFill = true;
    const GLTexture source(77, false);
    pass.draw(source, TimeUnit());
    // During drawSelf the output is the source; afterwards nothing.
    EXPECT_EQ(pass.mSeenOutput, source);
    EXPECT_EQ(pass.getOutputTexture(), GLTexture());
    EXPECT_EQ(pass.mSeenFrameBuffer, destination()->frameBuffer());
    EXPECT_EQ(pass.getDestination(), nullptr);
    EXPECT_EQ(pixelAt(5, 5), Rgba8(255, 0, 0, 255));
}

TEST_F(RenderPassTest, UnprepareThenDrawMakesADestinationOfTheCurrentSize) {
    ProbePass pass(&mParent, true, 0, 0);
    pass.draw(GLTexture(5, false), TimeUnit());
    ASSERT_NE(pass.getDestination(), nullptr);
    EXPECT_EQ(pass.getDestination()->width(), 20);

    // The size doubles to 40 x 20 at 100 %. Dropping the destination first makes the next draw
    // create one at the new size.
    mParent.mRatio = 100;
    pass.unprepare();
    EXPECT_EQ(pass.getDestination(), nullptr);
    EXPECT_EQ(pass.getOutputTexture(), GLTexture());
    pass.draw(GLTexture(5, false), TimeUnit());
    ASSERT_NE(pass.getDestination(), nullptr);
    EXPECT_EQ(pass.getDestination()->width(), 40);
    EXPECT_EQ(pass.getDestination()->height(), 20);
}

TEST_F(RenderPassTest, OwnDestinationWithoutParentOrManagerDrawsNothing) {
    FakeParent noManager;
    noManager.mWidth = 8;
    noManager.mHeight = 8;
    // The orphan has a size of its own, so it is the missing parent, not an empty size, that stops
    // it.
    ProbePass orphan(nullptr, true, 8, 8);
    ProbePass managerless(&noManager, true, 0, 0);
    for (ProbePass* pass : {&orphan, &managerless}) {
        pass->mFill = true;
        pass->draw(GLTexture(3, false), TimeUnit());
        // prepareForFrame still runs, but drawSelf must not: its red fill would land in the
        // fixture's destination.
        EXPECT_EQ(pass->mSteps, std::vector<std::string>{"prepare"});
        EXPECT_EQ(pass->getDestination(), nullptr);
        EXPECT_EQ(pass->getSourceTexture(), GLTexture());
    }
    EXPECT_EQ(frameBuffers()->currentDestination(), destination());
    EXPECT_EQ(pixelAt(0, 0), Rgba8(0, 0, 0, 0));
}

TEST_F(RenderPassTest, CopySharesNoGLObjects) {
    ProbePass pass(&mParent, true, 12, 6);
    // Drawing first gives the original a destination, without which the copy's null would prove
    // nothing. The copy takes over the parent, the flag and the size, and makes GL objects only
    // for itself.
    pass.draw(GLTexture(5, false), TimeUnit());
    ASSERT_NE(pass.getDestination(), nullptr);

    ProbePass copy(pass);
    EXPECT_EQ(copy.getDestination(), nullptr);
    EXPECT_EQ(copy.parent(), &mParent);
    EXPECT_TRUE(copy.useNewDestination());
    EXPECT_EQ(copy.width(false), 12);
    EXPECT_EQ(copy.height(false), 6);
    EXPECT_EQ(copy.getOutputTexture(), GLTexture());
}

} // namespace
} // namespace Core
} // namespace Orvane
