/*
 * Routes the time of a camera template's main composition through the manager, which calls back
 * setTemplateFrame with the frame to show.
 */
#include "replace/CameraMainComp.h"

#include "replace/CameraTemplateManager.h"

namespace Orvane {
namespace Core {

CameraMainComp::CameraMainComp(CameraTemplateManager* manager, RenderComp* parent, std::string name)
    : RenderComp(parent, std::move(name)), mManager(manager) {}

CameraMainComp::~CameraMainComp() = default;

bool CameraMainComp::setCurrentCompTime(const TimeUnit& t) {
    if (mManager != nullptr) {
        mManager->setCurrentTime(this, t);
    }
    return true;
}

// Negative frames become 0, and the frame counts at this composition's own rate.
void CameraMainComp::setTemplateFrame(long long frame) {
    mCurrentTime = TimeUnit(frame < 0 ? 0LL : frame, frameRate());
}

} // namespace Core
} // namespace Orvane
