/*
 * Draws the edit by running the base composite's own drawing under the render manager's draw lock,
 * and hands source time requests to the same composite.
 */
#include "edit/model/JwEditRender.h"

#include "edit/model/QZEditManagerInternal.h"
#include "gpu/Driver.h"

namespace QZEdit {

JwEditRender::JwEditRender(Orvane::Core::Config* config, QZEditManagerInternal* editManager, bool forceFlip,
                           unsigned int outputTexture, int outputFrameBuffer)
    : RenderManager(config, forceFlip, outputTexture, outputFrameBuffer), mEditManager(editManager) {}

void JwEditRender::draw(Orvane::Core::GLTexture, const Orvane::Core::TimeUnit&) {
    // Paired with the signal at the end: a return added in between would leave the lock taken.
    mDrawLock.wait();
    Orvane::Core::Driver::GL()->glDisable(GL_CULL_FACE);
    const Orvane::Core::FrameKeeper::FrameScope frame(frameKeeper());
    // The qualified name turns off virtual dispatch, so the composite's version runs even where
    // the edit manager overrides draw.
    mEditManager->QZCompositeImpl::draw();
    mDrawLock.signal();
}

void JwEditRender::generateSourceTime(const Orvane::Core::TimeUnit& time,
                                      std::map<std::string, std::vector<double>>& times) {
    mEditManager->QZCompositeImpl::generateSourceTime(time, times);
}

} // namespace QZEdit
