#include "gpu/GLRenderDestination.h"

#include <string>

#include "foundation/Log.h"
#include "gpu/Driver.h"
#include "gpu/GLAllocationFailure.h"

namespace Orvane {
namespace Core {

namespace {

void attachToBound(unsigned int point, int name, bool isTexture) {
    OpenGLSuite* gl = Driver::GL();
    if (isTexture) {
        gl->glFramebufferTexture2D(GL_FRAMEBUFFER, point, GL_TEXTURE_2D, static_cast<GLuint>(name), 0);
    } else {
        gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, static_cast<GLuint>(name));
    }
}

} // namespace

GLRenderDestination::GLRenderDestination(int width, int height, int texture, bool ownTexture, int frameBuffer)
    : mFrameBuffer(frameBuffer), mTexture(texture), mWidth(width), mHeight(height), mTextureAttached(false),
      mOwnTexture(ownTexture), mCustomFrameBuffer(frameBuffer >= 0) {
    if (!mCustomFrameBuffer) {
        mOwnedFrameBuffer = OwnedFrameBuffer::generate();
        mFrameBuffer = static_cast<int>(mOwnedFrameBuffer.get());
    }
    if (texture >= 0 || mCustomFrameBuffer) {
        if (texture > 0 && ownTexture) {
            mOwnedTexture.reset(static_cast<unsigned int>(texture));
        }
        return;
    }
    // A texture made here is always deleted here, whatever the caller said.
    mOwnTexture = true;
    mOwnedTexture = OwnedTexture::generate();
    const GLuint name = mOwnedTexture.get();
    mTexture = static_cast<int>(name);
    OpenGLSuite* gl = Driver::GL();
    gl->glBindTexture(GL_TEXTURE_2D, name);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
}

GLRenderDestination::~GLRenderDestination() {
    // Attached depth and stencil objects belong to whoever attached them; the
    // owned texture and frame buffer go with their owners.
    mAttachments.clear();
}

void GLRenderDestination::bindDestination() {
    OpenGLSuite* gl = Driver::GL();
    gl->glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(mFrameBuffer));
    if (!mTextureAttached && !mCustomFrameBuffer && mTexture >= 0) {
        gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, static_cast<GLuint>(mTexture), 0);
        mTextureAttached = true;
    }
    if (gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        // A target of a real size that stays incomplete is one the driver
        // had no memory (or no room past its size limit) for: the frame
        // drawn into it would come out with a part missing, so it fails.
        if (mWidth > 0 && mHeight > 0 && !mCustomFrameBuffer) {
            const std::string what =
                "a " + std::to_string(mWidth) + "x" + std::to_string(mHeight) + " render target";
            if (GLAllocationFailure::note(what)) {
                JWLogInfo("framebuffer incomplete:%d (%s)", mFrameBuffer, what.c_str());
            }
        } else {
            JWLogWarn("framebuffer incomplete:%d", mFrameBuffer);
        }
    }
    gl->glViewport(0, 0, mWidth, mHeight);
}

GLTexture GLRenderDestination::grabTextureForRead(bool detach) {
    if (detach && mTextureAttached && !mCustomFrameBuffer) {
        OpenGLSuite* gl = Driver::GL();
        GLint saved = 0;
        gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &saved);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(mFrameBuffer));
        gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(saved));
        mTextureAttached = false;
    }
    // A destination over a given frame buffer may have no texture: 0 then.
    return GLTexture(mTexture > 0 ? static_cast<unsigned int>(mTexture) : 0u, false);
}

void GLRenderDestination::setTexture(unsigned int texture, bool ownTexture, bool attachNow) {
    OpenGLSuite* gl = Driver::GL();
    // The texture kept keeps its name; an owned previous one is deleted.
    if (texture != 0 && mOwnedTexture.get() == texture) {
        mOwnedTexture.release();
    }
    mOwnedTexture.reset(ownTexture ? texture : 0u);
    mTexture = static_cast<int>(texture);
    mOwnTexture = ownTexture;
    if (attachNow) {
        gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        mTextureAttached = true;
    } else {
        mTextureAttached = false;
    }
}

void GLRenderDestination::setAttachment(unsigned int point, int name, bool isTexture) {
    removeAttachment(point);
    mAttachments[point] = std::make_pair(name, isTexture);
    attachToBound(point, name, isTexture);
}

void GLRenderDestination::removeAttachment(unsigned int point) {
    auto it = mAttachments.find(point);
    if (it == mAttachments.end()) {
        return;
    }
    attachToBound(point, 0, it->second.second);
    mAttachments.erase(it);
}

void GLRenderDestination::copyAttachment(GLRenderDestination* other) {
    if (other == this) {
        return;
    }
    while (!mAttachments.empty()) {
        removeAttachment(mAttachments.begin()->first);
    }
    if (other == nullptr) {
        return;
    }
    for (const auto& entry : other->mAttachments) {
        setAttachment(entry.first, entry.second.first, entry.second.second);
    }
}

} // namespace Core
} // namespace Orvane
