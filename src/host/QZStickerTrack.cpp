#include "host/QZStickerTrack.h"

#include "host/QZCommon.h"

std::shared_ptr<QZStickerTrack> QZStickerTrack::create() {
    QZCommon::printLog("QZStickerTrack init error: Required parameter missing", 5);
    return nullptr;
}
