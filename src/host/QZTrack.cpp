/*
 * Turns host calls on a track into calls on the engine's track object, which is never stored.
 * trackWith() picks the wrapper class from the engine track's type, and the constructor copies out
 * the two ids that later lookups depend on. From then on each operation opens a Use on the link,
 * resolves composite and then track through getTrack(), and makes its engine call while that Use
 * is still in scope. The ids and the link are the only state, so wrappers of one track see each
 * other's changes through the engine.
 */
#include "host/QZTrack.h"

#include <utility>

#include "edit/model/QZJWComposite.h"
#include "edit/model/QZJWTrack.h"
#include "host/QZAudioTrack.h"
#include "host/QZCommon.h"
#include "host/QZMediaTrack.h"
#include "host/QZStickerTrack.h"
#include "host/QZTextTrack.h"

namespace {

constexpr int kErrorLevel = 5;

} // namespace

// Dereferences `track` at once, so it must not be null; trackWith() checks that before it
// constructs a wrapper.
QZTrack::QZTrack(std::shared_ptr<QZEditLink> link, QZEdit::QZJWTrack* track)
    : mLink(std::move(link)), mTrackId(track->trackId()) {
    // A track without a composite leaves mCompositeId empty until setCompositeId() is called.
    if (QZEdit::QZJWComposite* composite = track->composite()) {
        mCompositeId = composite->uuid();
    }
}

std::shared_ptr<QZTrack> QZTrack::create() {
    QZCommon::printLog("QZTrack init error: Required parameter missing", kErrorLevel);
    return nullptr;
}

std::shared_ptr<QZTrack> QZTrack::trackWith(const std::shared_ptr<QZEditLink>& link, QZEdit::QZJWTrack* track) {
    if (track == nullptr) {
        return nullptr;
    }
    // The engine's type decides the class, so a caller may downcast the result to the class of
    // that kind.
    switch (track->trackType()) {
    case QZEdit::QZJWTrackTypeMedia:
        return std::shared_ptr<QZTrack>(new QZMediaTrack(link, track));
    case QZEdit::QZJWTrackTypeSticker:
        return std::shared_ptr<QZTrack>(new QZStickerTrack(link, track));
    case QZEdit::QZJWTrackTypeText:
        return std::shared_ptr<QZTrack>(new QZTextTrack(link, track));
    case QZEdit::QZJWTrackTypeAudio:
        return std::shared_ptr<QZTrack>(new QZAudioTrack(link, track));
    default:
        // A type without a wrapper class gives null, so callers that wrap lists must be ready to
        // skip entries.
        return nullptr;
    }
}

QZEdit::QZJWComposite* QZTrack::getComposite(const QZEditLink::Use& use) const {
    return use.composite(mCompositeId);
}

// Both ids take part: the composite is found first and then asked for the track. A change through
// setTrackId() or setCompositeId() therefore takes effect at the next call. The pointer belongs to
// the given Use and must not be kept beyond it.
QZEdit::QZJWTrack* QZTrack::getTrack(const QZEditLink::Use& use) const {
    QZEdit::QZJWComposite* composite = getComposite(use);
    return composite != nullptr ? composite->track(mTrackId) : nullptr;
}

bool QZTrack::isValid() const {
    // The Use is a named local so that it lives until the function returns and covers both the
    // lookup and the engine call; the other operations follow the same pattern.
    QZEditLink::Use use = QZEditLink::use(mLink);
    QZEdit::QZJWTrack* track = getTrack(use);
    return track != nullptr && track->isValid();
}

bool QZTrack::enabled() const {
    QZEditLink::Use use = QZEditLink::use(mLink);
    QZEdit::QZJWTrack* track = getTrack(use);
    return track != nullptr && track->enabled();
}

void QZTrack::setEnabled(bool enabled) {
    QZEditLink::Use use = QZEditLink::use(mLink);
    if (QZEdit::QZJWTrack* track = getTrack(use)) {
        track->setEnable(enabled);
    }
}

bool QZTrack::loop() const {
    QZEditLink::Use use = QZEditLink::use(mLink);
    QZEdit::QZJWTrack* track = getTrack(use);
    return track != nullptr && track->loop();
}

void QZTrack::setLoop(bool loop) {
    QZEditLink::Use use = QZEditLink::use(mLink);
    if (QZEdit::QZJWTrack* track = getTrack(use)) {
        track->setLoop(loop);
    }
}

double QZTrack::displayTime() const {
    QZEditLink::Use use = QZEditLink::use(mLink);
    QZEdit::QZJWTrack* track = getTrack(use);
    // 0.0 is also a real display time; isValid() helps tell a track that is gone from one shown at
    // the start.
    return track != nullptr ? track->trackDisplayTime() : 0.0;
}

void QZTrack::setDisplayTime(double seconds) {
    QZEditLink::Use use = QZEditLink::use(mLink);
    if (QZEdit::QZJWTrack* track = getTrack(use)) {
        // Solves display = start + offset for the offset. With a start of 2.0, asking for 5.0 sets
        // an offset of 3.0, and asking for 1.0 sets -1.0; nothing is clamped here.
        track->setOffsetTime(seconds - track->trackStartTime());
    }
}

double QZTrack::startTime() const {
    QZEditLink::Use use = QZEditLink::use(mLink);
    QZEdit::QZJWTrack* track = getTrack(use);
    return track != nullptr ? track->trackStartTime() : 0.0;
}

void QZTrack::setStartTime(double seconds) {
    QZEditLink::Use use = QZEditLink::use(mLink);
    if (QZEdit::QZJWTrack* track = getTrack(use)) {
        // Only the start is handed on; no offset is adjusted here to hold the display time.
        track->setStartTime(seconds);
    }
}

double QZTrack::offsetTime() const {
    QZEditLink::Use use = QZEditLink::use(mLink);
    QZEdit::QZJWTrack* track = getTrack(use);
    return track != nullptr ? track->trackOffsetTime() : 0.0;
}

void QZTrack::setOffsetTime(double seconds) {
    QZEditLink::Use use = QZEditLink::use(mLink);
    if (QZEdit::QZJWTrack* track = getTrack(use)) {
        track->setOffsetTime(seconds);
    }
}

double QZTrack::duration() const {
    QZEditLink::Use use = QZEditLink::use(mLink);
    QZEdit::QZJWTrack* track = getTrack(use);
    return track != nullptr ? track->trackDuration() : 0.0;
}

void QZTrack::setDuration(double seconds) {
    QZEditLink::Use use = QZEditLink::use(mLink);
    if (QZEdit::QZJWTrack* track = getTrack(use)) {
        track->setDuration(seconds);
    }
}

unsigned int QZTrack::type() const {
    QZEditLink::Use use = QZEditLink::use(mLink);
    QZEdit::QZJWTrack* track = getTrack(use);
    // Media is 0 as well, so this number alone does not show that the track is gone.
    return track != nullptr ? static_cast<unsigned int>(track->trackType()) : 0u;
}

std::optional<std::string> QZTrack::groupId() const {
    QZEditLink::Use use = QZEditLink::use(mLink);
    QZEdit::QZJWTrack* track = getTrack(use);
    if (track == nullptr) {
        return std::nullopt;
    }
    return track->groupId();
}

bool QZTrack::visibleAtTime(double seconds) const {
    QZEditLink::Use use = QZEditLink::use(mLink);
    QZEdit::QZJWTrack* track = getTrack(use);
    return track != nullptr && track->visibleAtTime(seconds);
}
