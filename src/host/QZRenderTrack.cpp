#include "host/QZRenderTrack.h"

#include "host/QZCommon.h"

std::shared_ptr<QZRenderTrack> QZRenderTrack::create() {
    QZCommon::printLog("QZRenderTrack init error: Required parameter missing", 5);
    return nullptr;
}
