#pragma once

#include <map>
#include <utility>

#include "gpu/GLBase.h"
#include "gpu/GLObject.h"
#include "gpu/GLTexture.h"

namespace Orvane {
namespace Core {

// A frame buffer with a colour texture and optional depth or stencil
// attachments: what every drawing step renders into.
class GLRenderDestination : public GLBase {
public:
    enum Attachment {
        kDepthAttachment = 0x8D00,   // GL_DEPTH_ATTACHMENT
        kStencilAttachment = 0x8D20, // GL_STENCIL_ATTACHMENT
    };

    // texture < 0 without a frame buffer: makes and owns an RGBA texture of
    // the size. frameBuffer < 0: makes its own frame buffer; otherwise the
    // given one is used as it is (the texture is never attached to it, and
    // neither it nor the texture value is deleted unless ownTexture says so).
    GLRenderDestination(int width, int height, int texture, bool ownTexture, int frameBuffer);
    ~GLRenderDestination() override;

    GLRenderDestination(const GLRenderDestination&) = delete;
    GLRenderDestination& operator=(const GLRenderDestination&) = delete;

    int width() const { return mWidth; }
    int height() const { return mHeight; }
    int frameBuffer() const { return mFrameBuffer; }
    int texture() const { return mTexture; }
    bool ownsTexture() const { return mOwnTexture; }
    bool isCustomFrameBuffer() const { return mCustomFrameBuffer; }
    bool isTextureAttached() const { return mTextureAttached; }

    // Binds the frame buffer (attaching the colour texture when needed) and
    // sets the viewport to the whole destination. An own frame buffer of a
    // real size that is not complete is noted as an allocation failure
    // (GLAllocationFailure); another incomplete one logs
    // "framebuffer incomplete:%d".
    void bindDestination();
    // The colour texture, not upside down. With `detach`, an attached texture
    // of an own frame buffer is detached first so it can be sampled while the
    // frame buffer is reused; the next bind attaches it again.
    GLTexture grabTextureForRead(bool detach);
    // Replaces the colour texture (deleting an owned previous one). With
    // `attachNow` it is attached to the currently bound frame buffer, which
    // must be this destination's; otherwise at the next bind.
    void setTexture(unsigned int texture, bool ownTexture, bool attachNow);

    // Attach to the currently bound frame buffer (bind this destination first).
    // `point` is an Attachment or the GL constant (GL_DEPTH_ATTACHMENT, ...).
    void setAttachment(unsigned int point, int name, bool isTexture);
    void removeAttachment(unsigned int point);
    // Drops this destination's attachments, then takes the other's, in point order.
    void copyAttachment(GLRenderDestination* other);
    // Recorded attachments: point -> (name, is a texture).
    const std::map<unsigned int, std::pair<int, bool>>& attachments() const { return mAttachments; }

private:
    int mFrameBuffer;
    int mTexture;
    int mWidth;
    int mHeight;
    bool mTextureAttached;
    bool mOwnTexture;
    bool mCustomFrameBuffer;
    std::map<unsigned int, std::pair<int, bool>> mAttachments;
    // What this destination made or was given to own (empty otherwise).
    OwnedFrameBuffer mOwnedFrameBuffer;
    OwnedTexture mOwnedTexture;
};

} // namespace Core
} // namespace Orvane
