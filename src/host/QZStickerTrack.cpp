/*
 * Refuses sticker tracks made by the host and reads the package length of an engine one.
 */
#include "host/QZStickerTrack.h"

#include "edit/model/QZJWTrack.h"
#include "host/QZCommon.h"

std::shared_ptr<QZStickerTrack> QZStickerTrack::create() {
    QZCommon::printLog("QZStickerTrack init error: Required parameter missing", 5);
    return nullptr;
}

double QZStickerTrack::resourceDuration() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWStickerTrack* track = getTrackAs<QZEdit::QZJWStickerTrack>(use);
    if (track == nullptr) {
        return 0.0;
    }
    const QZEdit::QZJWResource resource = track->resource();
    // Both calls ask the same local copy, so validity and length belong together.
    return resource.isValid() ? resource.duration() : 0.0;
}
