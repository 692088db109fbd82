// The render manager's frame: the main composition drawn under the draw
// lock, then the preloader told which frame follows.

#include "composition/tree/RenderManager.h"

#include "composition/sources/AVSource.h"
#include "composition/sources/SourceManager.h"
#include "gpu/Driver.h"

#include <vector>

namespace Orvane {
namespace Core {

// The transparent texture is the neutral input handed to effects and sources.
// (No placeholder picture is made: nothing ever reads it.)
void RenderManager::initDefaultTexture() {
    if (mTransparentTexture) {
        return;
    }
    OpenGLSuite* gl = Driver::GL();
    const unsigned name = AVSource::createEmptyTexture(kTransparentTextureSize, kTransparentTextureSize, true);
    if (name == 0) {
        return;
    }
    mTransparentTexture.reset(name);
    const std::vector<unsigned char> zeros(kTransparentTextureSize * kTransparentTextureSize * 4, 0);
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glBindTexture(GL_TEXTURE_2D, name);
    gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kTransparentTextureSize, kTransparentTextureSize, GL_RGBA,
                        GL_UNSIGNED_BYTE, zeros.data());
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

void RenderManager::draw(GLTexture target) {
    // An invalid manager makes nothing, not even its default textures.
    if (!mValid) {
        return;
    }
    initDefaultTexture();
    draw(target, currentLocalTime());
    if (mSourceManager != nullptr && !isComeToEnd()) {
        mSourceManager->setFrameIndex(mCurrentTime.frame() + 1);
    }
}

void RenderManager::draw(GLTexture target, const TimeUnit& time) {
    // Host threads read the current time under the draw lock.
    mDrawLock.wait();
    mCurrentTime = time;
    Driver::GL()->glDisable(GL_CULL_FACE);
    // One frame of the job: what it holds past the budget is let go after.
    const FrameKeeper::FrameScope frame(frameKeeper());
    RenderComp::draw(target, time);
    mDrawLock.signal();
}

} // namespace Core
} // namespace Orvane
