// Render destinations, the destination stack and the stencil-buffer pool.

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "gpu/Driver.h"
#include "gpu/GLFrameBufferManager.h"
#include "gpu/GLRenderDestination.h"
#include "gpu/GLShader.h"
#include "gpu/StencilBuffer.h"
#include "support/gl/GLTestFixture.h"
#include "support/gl/RecordingGLSuite.h"

using namespace Orvane::Core;
using Orvane::Test::GLCall;
using Orvane::Test::GLTestFixture;
using Orvane::Test::Image;
using Orvane::Test::Rgba8;
using Orvane::Test::ScopedGLRecording;
using Orvane::Test::TestTexture;

namespace {

// Starts at -1, which is no frame buffer name, so a query that writes nothing cannot pass for
// binding 0.
int boundFrameBuffer() {
    GLint bound = -1;
    Driver::GL()->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    return bound;
}

// Answers a vector because it compares and prints as a whole in EXPECT_EQ, which a plain array
// does not.
std::vector<int> viewport() {
    GLint v[4] = {-1, -1, -1, -1};
    Driver::GL()->glGetIntegerv(GL_VIEWPORT, v);
    return {v[0], v[1], v[2], v[3]};
}

// Asks the frame buffer that is bound at the moment, so a test must bind the destination it means
// first. The answer is 0 when no colour texture is attached.
int colourAttachment() {
    GLint name = -1;
    Driver::GL()->glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                                        GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    return name;
}

// glClear ignores the viewport but obeys the scissor test and the colour mask, so with both at
// their defaults the whole bound frame buffer gets the colour.
void clearTo(float r, float g, float b, float a) {
    Driver::GL()->glClearColor(r, g, b, a);
    Driver::GL()->glClear(GL_COLOR_BUFFER_BIT);
}

// Whether a delete call of `function` named `name`.
bool deleted(ScopedGLRecording& recording, const char* function, GLuint name) {
    // Looks through the names of every recorded call, since one call may delete several. It
    // answers only whether the name was there; the tests check the number of calls separately.
    for (const GLCall& call : recording->callsTo(function)) {
        if (std::find(call.values.begin(), call.values.end(), static_cast<int64_t>(name)) != call.values.end()) {
            return true;
        }
    }
    return false;
}

class GLRenderDestinationTest : public GLTestFixture {
protected:
    GLRenderDestinationTest() : GLTestFixture(16, 16) {}
};

// Three destinations of different sizes (16 x 16, 8 x 4 and 2 x 3) are stacked, so the viewport
// alone shows which one is in force. Each pop must bring back both the binding and the viewport of
// the one below.
TEST_F(GLRenderDestinationTest, NestedPushPopRestoresBindingAndViewport) {
    GLFrameBufferManager* manager = frameBuffers();
    const int base = destination()->frameBuffer();
    // The fixture's own destination is already at the bottom of the stack, so the last pop of this
    // test returns to it and not to frame buffer 0.
    ASSERT_EQ(manager->currentDestination(), destination());

    GLRenderDestination* outer = manager->pushDestination(8, 4);
    EXPECT_EQ(boundFrameBuffer(), outer->frameBuffer());
    EXPECT_EQ(viewport(), (std::vector<int>{0, 0, 8, 4}));
    // Each destination gets its own colour, so the reads after the pop show that neither clear
    // reached the other's texture.
    clearTo(1.f, 0.f, 0.f, 1.f);

    GLRenderDestination* inner = manager->pushDestination(2, 3);
    EXPECT_EQ(manager->currentDestination(), inner);
    EXPECT_EQ(boundFrameBuffer(), inner->frameBuffer());
    EXPECT_EQ(viewport(), (std::vector<int>{0, 0, 2, 3}));
    clearTo(0.f, 1.f, 0.f, 1.f);

    // Something in between binds another frame buffer and viewport.
    Driver::GL()->glViewport(5, 5, 1, 1);
    // With false the pop hands the destination back undeleted, so it can still be read and pushed
    // again below. The viewport changed above must not survive: the pop sets the outer one anew.
    EXPECT_EQ(manager->popDestination(false), inner);
    EXPECT_EQ(boundFrameBuffer(), outer->frameBuffer());
    EXPECT_EQ(viewport(), (std::vector<int>{0, 0, 8, 4}));
    EXPECT_TRUE(readBack(outer).at(7, 0).near(Rgba8(255, 0, 0, 255), 0));
    EXPECT_TRUE(readBack(inner).at(1, 2).near(Rgba8(0, 255, 0, 255), 0));

    // The same destination may be pushed again by pointer.
    manager->pushDestination(inner);
    EXPECT_EQ(boundFrameBuffer(), inner->frameBuffer());
    // With true each pop deletes what it takes off: first the inner destination, then the outer
    // one.
    manager->popDestination(true);
    manager->popDestination(true);
    EXPECT_EQ(boundFrameBuffer(), base);
    EXPECT_EQ(viewport(), (std::vector<int>{0, 0, 16, 16}));
    EXPECT_EQ(manager->currentDestination(), destination());
    expectNoGLError("nested");
}

TEST_F(GLRenderDestinationTest, PoppingTheLastBindsZeroAndAnEmptyPopDoesNothing) {
    // A manager of its own, with an empty stack: on the fixture's manager the last pop would reach
    // the fixture's destination and never frame buffer 0.
    GLFrameBufferManager manager;
    GLRenderDestination* only = manager.pushDestination(4, 4);
    ASSERT_NE(boundFrameBuffer(), 0);
    EXPECT_EQ(manager.popDestination(false), only);
    EXPECT_EQ(boundFrameBuffer(), 0);
    EXPECT_EQ(manager.currentDestination(), nullptr);
    // Binds something other than 0, so that an empty pop that wrongly bound 0 would be seen in the
    // binding as well as in the number of recorded calls.
    destination()->bindDestination();
    {
        ScopedGLRecording recording;
        EXPECT_EQ(manager.popDestination(true), nullptr);
        EXPECT_EQ(recording->total(), 0u);
    }
    EXPECT_EQ(boundFrameBuffer(), destination()->frameBuffer());
    // The pop with false passed ownership to the caller, so the manager will not delete it.
    delete only;
}

TEST_F(GLRenderDestinationTest, ManagerDeletesWhatIsStillStackedOnce) {
    GLuint texture = 0;
    {
        // Held by pointer so that the manager can be destroyed at a chosen moment, inside the
        // recording.
        auto manager = std::make_unique<GLFrameBufferManager>();
        GLRenderDestination* stacked = manager->pushDestination(4, 4);
        manager->pushDestination(stacked); // pushed again by pointer
        // Copied now, because the destination that knows the name is deleted together with the
        // manager.
        texture = static_cast<GLuint>(stacked->texture());
        // Taking a stencil buffer and giving it back leaves one in the pool, which accounts for
        // the single renderbuffer delete expected below.
        manager->releaseStencilBuffer(manager->getStencilBuffer(4, 4));
        ScopedGLRecording recording;
        manager.reset();
        // The stack holds the same pointer twice. Deleting once per entry would destroy the
        // destination twice, so the manager has to delete each distinct destination once.
        EXPECT_EQ(recording->count("glDeleteTextures"), 1u);
        EXPECT_EQ(recording->count("glDeleteFramebuffers"), 1u);
        EXPECT_EQ(recording->count("glDeleteRenderbuffers"), 1u);
    }
    EXPECT_FALSE(Driver::GL()->glIsTexture(texture));
    destination()->bindDestination();
}

TEST_F(GLRenderDestinationTest, OwnTexturesAreDeletedAndBorrowedOnesNever) {
    OpenGLSuite* gl = Driver::GL();
    // Made by the destination: deleted even when the caller said "not owned".
    auto made = std::make_unique<GLRenderDestination>(4, 4, -1, false, -1);
    EXPECT_TRUE(made->ownsTexture());
    // The names are copied because the destinations are gone when the deletes are checked.
    const GLuint madeTexture = static_cast<GLuint>(made->texture());
    const GLuint madeFrameBuffer = static_cast<GLuint>(made->frameBuffer());
    made->bindDestination();
    EXPECT_EQ(colourAttachment(), static_cast<int>(madeTexture));

    // Borrowed texture on an own frame buffer.
    TestTexture borrowed(4, 4, Rgba8(1, 2, 3, 4));
    auto onBorrowed = std::make_unique<GLRenderDestination>(4, 4, static_cast<int>(borrowed.id()), false, -1);
    onBorrowed->bindDestination();
    EXPECT_EQ(colourAttachment(), static_cast<int>(borrowed.id()));

    // Borrowed frame buffer without a texture: never attached, never deleted.
    GLuint hostFrameBuffer = 0;
    gl->glGenFramebuffers(1, &hostFrameBuffer);
    TestTexture hostTexture(4, 4, Rgba8(0, 0, 0, 0));
    gl->glBindFramebuffer(GL_FRAMEBUFFER, hostFrameBuffer);
    // The host's texture is attached by hand, so that the check after the bind can tell whether
    // the destination replaced it.
    gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, hostTexture.id(), 0);
    auto onHost = std::make_unique<GLRenderDestination>(4, 4, -1, false, static_cast<int>(hostFrameBuffer));
    EXPECT_TRUE(onHost->isCustomFrameBuffer());
    // For a borrowed frame buffer -1 does not lead to a new texture: the destination has none, and
    // a grab answers id 0.
    EXPECT_LT(onHost->texture(), 0);
    EXPECT_EQ(onHost->grabTextureForRead(true).id, 0u);

    {
        ScopedGLRecording recording;
        onHost->bindDestination();
        EXPECT_EQ(recording->count("glFramebufferTexture2D"), 0u);
        EXPECT_EQ(colourAttachment(), static_cast<int>(hostTexture.id()));
        // Drops the calls made by the bind, so that the counts below cover the three deletions
        // alone.
        recording->clear();

        made.reset();
        onBorrowed.reset();
        onHost.reset();
        EXPECT_TRUE(deleted(recording, "glDeleteTextures", madeTexture));
        EXPECT_TRUE(deleted(recording, "glDeleteFramebuffers", madeFrameBuffer));
        EXPECT_FALSE(deleted(recording, "glDeleteTextures", borrowed.id()));
        EXPECT_FALSE(deleted(recording, "glDeleteFramebuffers", hostFrameBuffer));
        // Of the three destinations only the first made its texture, which gives one texture
        // delete. The first two made their own frame buffers, which gives two frame buffer
        // deletes; the host's adds none.
        EXPECT_EQ(recording->count("glDeleteTextures"), 1u);
        EXPECT_EQ(recording->count("glDeleteFramebuffers"), 2u);
    }
    // Asks GL as well as the recording, so that a borrowed object lost in some other way would
    // also be noticed.
    EXPECT_TRUE(gl->glIsTexture(borrowed.id()));
    EXPECT_TRUE(gl->glIsFramebuffer(hostFrameBuffer));
    EXPECT_TRUE(gl->glIsTexture(hostTexture.id()));
    EXPECT_FALSE(gl->glIsTexture(madeTexture));
    // The host's frame buffer stayed bound: only an own one is unbound on deletion.
    EXPECT_EQ(boundFrameBuffer(), static_cast<int>(hostFrameBuffer));
    gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The frame buffer belongs to the test, which acts as the host here and has to delete it.
    gl->glDeleteFramebuffers(1, &hostFrameBuffer);
}

TEST_F(GLRenderDestinationTest, DeletingTheBoundDestinationLeavesZeroBound) {
    auto own = std::make_unique<GLRenderDestination>(4, 4, -1, true, -1);
    own->bindDestination();
    // If the destination were not bound at this point, the binding of 0 after its deletion would
    // prove nothing.
    ASSERT_EQ(boundFrameBuffer(), own->frameBuffer());
    own.reset();
    EXPECT_EQ(boundFrameBuffer(), 0);

    // Deleting one that is not bound leaves the binding alone.
    auto other = std::make_unique<GLRenderDestination>(4, 4, -1, true, -1);
    other->bindDestination();
    // Moves the binding away before the deletion, which is the only difference from the first
    // half.
    destination()->bindDestination();
    other.reset();
    EXPECT_EQ(boundFrameBuffer(), destination()->frameBuffer());
}

TEST_F(GLRenderDestinationTest, DetachedTextureIsReattachedOnTheNextBind) {
    GLRenderDestination* target = frameBuffers()->pushDestination(4, 4);
    clearTo(0.f, 0.f, 1.f, 1.f);
    EXPECT_TRUE(target->isTextureAttached());

    // With true the texture is detached from the frame buffer. GL leaves the result undefined when
    // a draw samples a texture that is attached to the frame buffer being drawn into, so a pass
    // that reads its own output has to detach it first.
    const GLTexture texture = target->grabTextureForRead(true);
    EXPECT_EQ(texture.id, static_cast<unsigned int>(target->texture()));
    EXPECT_FALSE(texture.flipped);
    EXPECT_FALSE(target->isTextureAttached());
    // The binding is what it was; the frame buffer has no colour now.
    EXPECT_EQ(boundFrameBuffer(), target->frameBuffer());
    EXPECT_EQ(colourAttachment(), 0);

    // A grab without detaching changes nothing.
    {
        ScopedGLRecording recording;
        // The texture is still detached from the grab above. A grab with false must answer the
        // same reference without one GL call, so it does not attach it again either.
        EXPECT_EQ(target->grabTextureForRead(false), texture);
        EXPECT_EQ(recording->total(), 0u);
    }

    // Binding is what restores the attachment; code that draws again after a detaching grab has to
    // go through it, although the frame buffer itself is still bound.
    target->bindDestination();
    EXPECT_TRUE(target->isTextureAttached());
    EXPECT_EQ(colourAttachment(), static_cast<int>(texture.id));
    // The blue was cleared before the detach. It lives in the texture, so detaching and attaching
    // again must not lose it.
    EXPECT_TRUE(readBack(target).at(0, 0).near(Rgba8(0, 0, 255, 255), 0));
    frameBuffers()->popDestination(true);
}

// The arguments of setTexture are the name, whether the destination owns it, and whether to attach
// it at once. Three distinct colours then show which texture each clear really reached.
TEST_F(GLRenderDestinationTest, SetTextureSwapsPingPongTextures) {
    OpenGLSuite* gl = Driver::GL();
    GLRenderDestination* target = frameBuffers()->pushDestination(4, 4);
    const GLuint first = static_cast<GLuint>(target->texture());
    clearTo(1.f, 0.f, 0.f, 1.f);
    // Setting the owned texture it already has keeps it alive.
    target->setTexture(first, true, true);
    // The destination deletes its owned texture when it is replaced. Given the same name again it
    // must not, or it would be left with a deleted texture.
    EXPECT_TRUE(gl->glIsTexture(first));

    // Both are owned by their TestTexture and are passed on as borrowed, so swapping them must
    // never delete either.
    TestTexture read(4, 4, Rgba8(0, 0, 0, 0));
    TestTexture write(4, 4, Rgba8(0, 0, 0, 0));
    {
        ScopedGLRecording recording;
        // The own texture goes; the new one is attached at once.
        target->setTexture(write.id(), false, true);
        EXPECT_TRUE(deleted(recording, "glDeleteTextures", first));
    }
    EXPECT_EQ(colourAttachment(), static_cast<int>(write.id()));
    clearTo(0.f, 1.f, 0.f, 1.f);

    // Without attachNow the texture waits for the next bind.
    target->setTexture(read.id(), false, false);
    EXPECT_FALSE(target->isTextureAttached());
    // The destination already names the new texture while GL still has the old one attached. A
    // draw between the two calls would therefore land in the old texture.
    EXPECT_EQ(colourAttachment(), static_cast<int>(write.id()));
    target->bindDestination();
    EXPECT_EQ(colourAttachment(), static_cast<int>(read.id()));
    clearTo(0.f, 0.f, 1.f, 1.f);

    // Each texture kept what was drawn into it; borrowed ones survive the destination.
    GLRenderDestination probeWrite(4, 4, static_cast<int>(write.id()), false, -1);
    EXPECT_TRUE(readBack(&probeWrite).at(2, 2).near(Rgba8(0, 255, 0, 255), 0));
    EXPECT_TRUE(readBack(target).at(2, 2).near(Rgba8(0, 0, 255, 255), 0));
    // Deletes the target while it holds a borrowed texture; its own first texture went at the swap
    // above.
    frameBuffers()->popDestination(true);
    EXPECT_TRUE(gl->glIsTexture(read.id()));
    EXPECT_TRUE(gl->glIsTexture(write.id()));
    EXPECT_FALSE(gl->glIsTexture(first));
}

// Attachments are kept twice: in GL and in the destination's map from attachment point to name and
// flag. The test checks that both change together when one is set, copied or removed.
TEST_F(GLRenderDestinationTest, AttachmentsAreRecordedRemovedAndCopied) {
    OpenGLSuite* gl = Driver::GL();
    GLRenderDestination* a = frameBuffers()->pushDestination(8, 8);
    // One packed depth-stencil renderbuffer at both points, as compositions do.
    GLuint depthStencil = 0;
    gl->glGenRenderbuffers(1, &depthStencil);
    gl->glBindRenderbuffer(GL_RENDERBUFFER, depthStencil);
    gl->glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 8, 8);
    gl->glBindRenderbuffer(GL_RENDERBUFFER, 0);

    {
        ScopedGLRecording recording;
        a->removeAttachment(GL_STENCIL_ATTACHMENT); // never set: nothing
        EXPECT_EQ(recording->total(), 0u);
    }
    // The false is stored in the map beside the name, and tells later calls that this is a
    // renderbuffer: the copy and the removal below both go out as glFramebufferRenderbuffer.
    a->setAttachment(GL_DEPTH_ATTACHMENT, static_cast<int>(depthStencil), false);
    a->setAttachment(GLRenderDestination::kStencilAttachment, static_cast<int>(depthStencil), false);
    EXPECT_EQ(gl->glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    ASSERT_EQ(a->attachments().size(), 2u);
    EXPECT_EQ(a->attachments().at(GL_DEPTH_ATTACHMENT), std::make_pair(static_cast<int>(depthStencil), false));

    // A second destination takes the same attachments, in point order.
    GLRenderDestination* b = frameBuffers()->pushDestination(8, 8);
    {
        ScopedGLRecording recording;
        b->copyAttachment(a);
        const std::vector<GLCall> calls = recording->callsTo("glFramebufferRenderbuffer");
        ASSERT_EQ(calls.size(), 2u);
        // Argument 1 of the call is the attachment point and argument 3 the renderbuffer. Depth
        // comes before stencil because its constant is the smaller one.
        EXPECT_EQ(calls[0].i(1), GL_DEPTH_ATTACHMENT);
        EXPECT_EQ(calls[1].i(1), GL_STENCIL_ATTACHMENT);
        EXPECT_EQ(calls[0].i(3), static_cast<int64_t>(depthStencil));
    }
    EXPECT_EQ(b->attachments(), a->attachments());
    EXPECT_EQ(gl->glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

    // Removing attaches 0 by the recorded kind.
    {
        ScopedGLRecording recording;
        b->removeAttachment(GL_DEPTH_ATTACHMENT);
        const std::vector<GLCall> calls = recording->callsTo("glFramebufferRenderbuffer");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].i(3), 0);
    }
    // The entry is erased and not kept with name 0, so a later copy from this destination would
    // not pass the point on.
    EXPECT_EQ(b->attachments().count(GL_DEPTH_ATTACHMENT), 0u);

    // Destroying the destinations leaves the attached renderbuffer alive.
    frameBuffers()->popDestination(true);
    frameBuffers()->popDestination(true);
    EXPECT_TRUE(gl->glIsRenderbuffer(depthStencil));
    // Neither destination owns the renderbuffer they shared, so the test that made it deletes it
    // after both are gone.
    gl->glDeleteRenderbuffers(1, &depthStencil);
    expectNoGLError("attachments");
}

// The two sizes, 50 x 100 and 100 x 50, have the same area and the same longer side. Only a pool
// that compares width with width and height with height can tell them apart.
TEST_F(GLRenderDestinationTest, StencilPoolMatchesExactSizes) {
    GLFrameBufferManager* manager = frameBuffers();
    // No renderbuffer has this name, so a query that writes nothing fails the check below.
    GLint before = -7;
    GLuint someRenderbuffer = 0;
    Driver::GL()->glGenRenderbuffers(1, &someRenderbuffer);
    // Allocating renderbuffer storage needs a bind. With a name of the test's own bound
    // beforehand, a new stencil buffer that left itself bound would be noticed.
    Driver::GL()->glBindRenderbuffer(GL_RENDERBUFFER, someRenderbuffer);

    StencilBuffer* tall = manager->getStencilBuffer(50, 100);
    Driver::GL()->glGetIntegerv(GL_RENDERBUFFER_BINDING, &before);
    EXPECT_EQ(before, static_cast<GLint>(someRenderbuffer)); // binding restored
    EXPECT_TRUE(tall->suitable(50, 100));
    EXPECT_FALSE(tall->suitable(100, 50));
    manager->releaseStencilBuffer(tall);
    manager->releaseStencilBuffer(tall); // not twice
    manager->releaseStencilBuffer(nullptr);
    // Three releases, one entry: the repeated pointer and the null were dropped. Pooling it twice
    // would hand the same buffer to two users and delete it twice at the end.
    EXPECT_EQ(manager->pooledStencilBufferCount(), 1u);

    StencilBuffer* wide = manager->getStencilBuffer(100, 50);
    EXPECT_NE(wide, tall);
    EXPECT_EQ(wide->width(), 100);
    EXPECT_EQ(wide->height(), 50);
    // The count is unchanged, so the request neither used up the idle buffer nor put the new one
    // into the pool.
    EXPECT_EQ(manager->pooledStencilBufferCount(), 1u);

    // The exact size comes out of the pool.
    EXPECT_EQ(manager->getStencilBuffer(50, 100), tall);
    EXPECT_EQ(manager->pooledStencilBufferCount(), 0u);

    const GLuint wideName = static_cast<GLuint>(wide->renderBuffer());
    // A buffer that is handed out is not in the pool, so its holder may delete it. A pooled one
    // must not be deleted this way, as the manager would still hold the pointer.
    delete wide;
    EXPECT_FALSE(Driver::GL()->glIsRenderbuffer(wideName));
    manager->releaseStencilBuffer(tall); // the manager deletes it with the pool
    Driver::GL()->glBindRenderbuffer(GL_RENDERBUFFER, 0);
    Driver::GL()->glDeleteRenderbuffers(1, &someRenderbuffer);
}

// Draws a solid colour over the whole bound destination.
void fill(GLShader& shader, float r, float g, float b, float a) {
    // The corners of clip space in strip order: bottom left, bottom right, top left, top right.
    // The two triangles cover the whole viewport whatever its size.
    static const float kQuad[] = {-1.f, -1.f, 1.f, -1.f, -1.f, 1.f, 1.f, 1.f};
    // Comes before the uniform, because GL sets a uniform on the program that is in use.
    shader.useProgram();
    shader.setUniform4f("color", r, g, b, a);
    shader.setAttribute2fv("position", kQuad, 0);
    Driver::GL()->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Switched off after the draw, so that a later draw with another program does not read this
    // array.
    shader.disableVertexAttributeArray("position");
}

TEST_F(GLRenderDestinationTest, StencilBufferMasksDrawing) {
    OpenGLSuite* gl = Driver::GL();
    GLShader shader("attribute vec2 position;\nvoid main() { gl_Position = vec4(position, 0.0, 1.0); }\n",
                    "uniform vec4 color;\nvoid main() { gl_FragColor = color; }\n");
    // Fixed before the first fill, since GL applies a chosen attribute location only when the
    // program is linked.
    shader.addAttributeBinding("position", 0);
    GLRenderDestination* target = frameBuffers()->pushDestination(16, 16);
    StencilBuffer* stencil = frameBuffers()->getStencilBuffer(16, 16);
    target->setAttachment(GLRenderDestination::kStencilAttachment, stencil->renderBuffer(), false);
    target->bindDestination();
    // Checked first, because draws into an incomplete frame buffer have no effect and the pixel
    // checks would then fail for a misleading reason.
    ASSERT_EQ(gl->glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

    // Mark the left half (composition x < 8) in the stencil, then fill where marked.
    gl->glClearColor(0.f, 0.f, 0.f, 1.f);
    // New storage has undefined contents, so the stencil is cleared to 0 over its full size. This
    // happens before the scissor is switched on; otherwise the right half would keep whatever it
    // had.
    gl->glClearStencil(0);
    gl->glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gl->glEnable(GL_STENCIL_TEST);
    gl->glEnable(GL_SCISSOR_TEST);
    // Limits the marking draw to columns 0 to 7, although the quad itself covers all 16.
    gl->glScissor(0, 0, 8, 16);
    // The test passes everywhere, and the REPLACE below then writes the reference value 1 wherever
    // the quad is drawn.
    gl->glStencilFunc(GL_ALWAYS, 1, 0xFF);
    gl->glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    // The marking draw is white but must leave only stencil values behind, so colour writes are
    // off while it runs.
    gl->glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    fill(shader, 1.f, 1.f, 1.f, 1.f);
    // From here the stencil is the only limit. With the scissor still on, the right half would
    // stay black even if the stencil test did nothing.
    gl->glDisable(GL_SCISSOR_TEST);
    gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Passes only where the stencil holds 1. The KEEP operations leave the marks as they are
    // during this draw.
    gl->glStencilFunc(GL_EQUAL, 1, 0xFF);
    gl->glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    fill(shader, 1.f, 0.f, 0.f, 1.f);
    gl->glDisable(GL_STENCIL_TEST);
    shader.unuseProgram();
    expectNoGLError("stencil");

    const Image image = readBack(target);
    // Columns 7 and 8 lie on either side of the edge: 7 was marked and turns red, 8 kept stencil 0
    // and shows the black of the clear. The probes in the top and bottom rows show that the edge
    // runs the full height.
    EXPECT_EQ(image.at(0, 0), Rgba8(255, 0, 0, 255));
    EXPECT_EQ(image.at(7, 15), Rgba8(255, 0, 0, 255));
    EXPECT_EQ(image.at(8, 0), Rgba8(0, 0, 0, 255));
    EXPECT_EQ(image.at(15, 15), Rgba8(0, 0, 0, 255));

    // The read back may have changed the binding, and removing an attachment acts on the frame
    // buffer that is bound.
    target->bindDestination();
    target->removeAttachment(GLRenderDestination::kStencilAttachment);
    frameBuffers()->popDestination(true);
    // Given back only after it has been detached, so the next user of the pooled buffer does not
    // share it with this target.
    frameBuffers()->releaseStencilBuffer(stencil);
}

TEST_F(GLRenderDestinationTest, IncompleteFrameBufferIsLoggedAndViewportStillSet) {
    // A zero-sized texture cannot complete a frame buffer.
    GLRenderDestination broken(0, 0, -1, true, -1);
    // The capture has to start before the bind, because that is the call that checks the frame
    // buffer and logs.
    testing::internal::CaptureStderr();
    broken.bindDestination();
    std::cout.flush();
    const std::string out = testing::internal::GetCapturedStderr();
    // The message carries the frame buffer's number, so a complaint about some other frame buffer
    // would not satisfy the check.
    EXPECT_NE(out.find("framebuffer incomplete:" + std::to_string(broken.frameBuffer())), std::string::npos) << out;
    // The fixture's viewport was 16 x 16, so four zeros show that the bind went on to set the
    // viewport after logging.
    EXPECT_EQ(viewport(), (std::vector<int>{0, 0, 0, 0}));
    // `broken` is destroyed at the end of the test; binding the fixture's destination first means
    // that its deletion does not leave frame buffer 0 bound.
    destination()->bindDestination();
}

} // namespace
