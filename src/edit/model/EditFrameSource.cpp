/*
 * Carries an exporter's frame requests to the edit and leaves a frame buffer bound for reading the
 * picture. Seeking, drawing and stepping pass straight to the edit; the work here is in the
 * reading. When the output texture is to be read, beginRead first tries it in place and falls back
 * to a pass that draws it into a texture made by prepare. So prepare has to succeed before such a
 * read, and its width and height serve both routes.
 */
#include "edit/model/EditFrameSource.h"

#include "edit/model/QZEditManagerInternal.h"
#include "gpu/Driver.h"
#include "gpu/FullScreenRenderPass.h"
#include "gpu/GLRenderDestination.h"

using Orvane::Core::Driver;
using Orvane::Core::FullScreenRenderPass;
using Orvane::Core::GLRenderDestination;
using Orvane::Core::GLTexture;
using Orvane::Core::OpenGLSuite;
using Orvane::Core::OwnedTexture;
using Orvane::Core::TimeUnit;

namespace QZEdit {

EditFrameSource::EditFrameSource(QZEditManagerInternal& edit, bool readOutputTexture)
    : mEdit(edit), mReadOutputTexture(readOutputTexture) {}

EditFrameSource::~EditFrameSource() {
    release();
}

// The copy pass goes before mCopyTexture, because it was built on that texture's id.
void EditFrameSource::release() {
    mCopy.reset();
    mOutputRead.reset();
    mOutputReadTexture = 0;
    mCopyTexture.reset();
}

double EditFrameSource::frameRate() {
    return static_cast<double>(mEdit.fps());
}

void EditFrameSource::seekFrame(long long frame) {
    mEdit.setCurrentFrame(frame);
}

void EditFrameSource::drawFrame() {
    mEdit.draw();
}

void EditFrameSource::stepForward() {
    mEdit.stepForward();
}

unsigned int EditFrameSource::makeCopyTexture(int width, int height) {
    OpenGLSuite* gl = Driver::GL();
    OwnedTexture texture = OwnedTexture::generate();
    gl->glBindTexture(GL_TEXTURE_2D, texture.get());
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Asked before the parameter calls below, so that their errors are not taken for a failed
    // allocation.
    const bool made = gl->glGetError() == GL_NO_ERROR;
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    if (!made) {
        texture.reset();
    }
    // Ownership passes to the caller as a bare id; after the reset above that id is 0, which
    // prepare reports as an error.
    return texture.release();
}

bool EditFrameSource::prepare(int width, int height, std::string& error) {
    // A repeated prepare starts afresh: the old frame buffer and copy were made for the previous
    // size.
    release();
    mWidth = width;
    mHeight = height;
    mCopiedFrames = 0;
    if (!mReadOutputTexture) {
        return true;
    }
    mCopyTexture.reset(makeCopyTexture(width, height));
    if (!mCopyTexture) {
        error = "the texture the frames are copied into cannot be made";
        return false;
    }
    // An upright copy: read bottom row first like the texture in place.
    mCopy.reset(new FullScreenRenderPass(this, false, mCopyTexture.get(), -1));
    mCopy->setJustCopy(true);
    return true;
}

bool EditFrameSource::bindOutputForRead(unsigned int texture) {
    if (texture == 0) {
        return false;
    }
    // The frame buffer is kept while the texture id stays the same: ids 7, 7, 9 make two
    // destinations, not three.
    if (mOutputRead == nullptr || mOutputReadTexture != texture) {
        mOutputRead.reset(new GLRenderDestination(mWidth, mHeight, static_cast<int>(texture), false, -1));
        mOutputReadTexture = texture;
    }
    OpenGLSuite* gl = Driver::GL();
    gl->glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(mOutputRead->frameBuffer()));
    if (!mOutputRead->isTextureAttached()) {
        mOutputRead->bindDestination();
    }
    // The check applies to whichever frame buffer is bound, so the binding above must come first.
    return gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void EditFrameSource::beginRead() {
    // Comes before every return below, so each beginRead is matched by an endRead, whichever route
    // the frame takes.
    mEdit.beginReadContent();
    if (!mReadOutputTexture) {
        return;
    }
    const unsigned int output = mEdit.outputTexture();
    if (bindOutputForRead(output)) {
        return;
    }
    if (mCopy == nullptr) {
        return;
    }
    // Counts blank frames too: with outputs 0, 7, 7 and texture 7 readable in place, the count
    // ends at 1.
    ++mCopiedFrames;
    if (output != 0) {
        mCopy->drawSelf(GLTexture(output, false), TimeUnit());
    }
    GLRenderDestination* copied = mCopy->getDestination();
    if (copied == nullptr) {
        // Nothing was drawn: the copy pass makes its destination on its
        // first draw.
        mCopy->prepareForFrame(TimeUnit());
        copied = mCopy->getDestination();
    }
    // Makes the copy the target of the clear below and the frame buffer the caller then reads.
    copied->bindDestination();
    if (output == 0) {
        // No picture: transparent black, as the copy of nothing.
        OpenGLSuite* gl = Driver::GL();
        gl->glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        gl->glClear(GL_COLOR_BUFFER_BIT);
    }
}

void EditFrameSource::endRead() {
    mEdit.endReadContent();
}

} // namespace QZEdit
