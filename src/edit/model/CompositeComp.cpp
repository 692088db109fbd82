/*
 * Passes a comp's drawing and its collecting of source times on to the owning composite, which
 * must outlive every such call.
 */
#include "edit/model/CompositeComp.h"

#include "edit/model/QZCompositeImpl.h"

namespace QZEdit {

CompositeComp::CompositeComp(QZCompositeImpl* owner, Orvane::Core::RenderComp* manager, int width, int height,
                             unsigned long frames, const std::string& name)
    : RenderComp(manager, width, height, frames, name), mOwner(owner) {}

// The texture and time are ignored, so the owner draws from its own state.
void CompositeComp::draw(Orvane::Core::GLTexture, const Orvane::Core::TimeUnit&) {
    mOwner->draw();
}

void CompositeComp::generateSourceTime(const Orvane::Core::TimeUnit& time,
                                       std::map<std::string, std::vector<double>>& times) {
    mOwner->generateNestedSourceTime(time, times);
}

} // namespace QZEdit
