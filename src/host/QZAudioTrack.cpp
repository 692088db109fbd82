#include "host/QZAudioTrack.h"

#include "host/QZCommon.h"

std::shared_ptr<QZAudioTrack> QZAudioTrack::create() {
    QZCommon::printLog("QZAudioTrack init error: Required parameter missing", 5);
    return nullptr;
}
