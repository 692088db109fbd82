/*
 * Supplies the defaults for the optional parts of a frame provider: no positioning by time, no
 * owned texture, no upright copy and a fixed time stamp.
 */
#include "media/BaseVideoSourceProvider.h"

namespace Orvane {
namespace Core {

bool BaseVideoSourceProvider::readFrame(RenderManager*, const TimeUnit&) {
    return false;
}

bool BaseVideoSourceProvider::ownTexture() {
    return false;
}

bool BaseVideoSourceProvider::copyCurrentFrameUpright(unsigned char*) {
    return false;
}

TimeUnit BaseVideoSourceProvider::getCurrentTimeStamp() {
    return TimeUnit(0.0, 30.0);
}

BaseVideoSourceProvider::~BaseVideoSourceProvider() = default;

} // namespace Core
} // namespace Orvane
