#include "host/QZMediaTrack.h"

#include "host/QZCommon.h"

std::shared_ptr<QZMediaTrack> QZMediaTrack::create() {
    QZCommon::printLog("QZMediaTrack init error: Required parameter missing", 5);
    return nullptr;
}
