#include "gpu/RenderTargetPool.h"

#include "gpu/Driver.h"
#include "gpu/GLRenderDestination.h"

namespace Orvane {
namespace Core {

RenderTargetPool::RenderTargetPool() = default;

RenderTargetPool::~RenderTargetPool() = default;

std::unique_ptr<GLRenderDestination> RenderTargetPool::take(int width, int height) {
    for (auto it = mFree.begin(); it != mFree.end(); ++it) {
        if ((*it)->width() != width || (*it)->height() != height) {
            continue;
        }
        std::unique_ptr<GLRenderDestination> target = std::move(*it);
        mFree.erase(it);
        // A reader may have sampled it otherwise; a new target reads so.
        OpenGLSuite* gl = Driver::GL();
        gl->glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(target->texture()));
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl->glBindTexture(GL_TEXTURE_2D, 0);
        return target;
    }
    return std::make_unique<GLRenderDestination>(width, height, -1, true, -1);
}

void RenderTargetPool::giveBack(std::unique_ptr<GLRenderDestination> target) {
    if (target == nullptr || !target->attachments().empty() || !target->ownsTexture() ||
        target->isCustomFrameBuffer() || target->texture() <= 0) {
        return;
    }
    mFree.push_back(std::move(target));
    while (mFree.size() > kMaxFree) {
        mFree.pop_front();
    }
}

} // namespace Core
} // namespace Orvane
