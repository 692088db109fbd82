#include "host/QZTextTrack.h"

#include "host/QZCommon.h"

std::shared_ptr<QZTextTrack> QZTextTrack::create() {
    QZCommon::printLog("QZTextTrack init error: Required parameter missing", 5);
    return nullptr;
}
