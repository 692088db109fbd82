/*
 * Reads and changes one sound track of the engine on the host's behalf, storing no values here.
 * Each accessor first takes a Use from the link, then looks the track up again under it, and only
 * then reads or writes. That order matters because the engine pointer is good only while the Use
 * lasts. Getters turn a failed lookup into 0 or nullopt, and setters then do nothing.
 */
#include "host/QZAudioTrack.h"

#include "edit/audio/QZJWAudioTrack.h"
#include "host/QZCommon.h"

std::shared_ptr<QZAudioTrack> QZAudioTrack::create() {
    QZCommon::printLog("QZAudioTrack init error: Required parameter missing", 5);
    return nullptr;
}

// The pointer is borrowed from the engine: callers test it for null and drop it before `use` ends.
QZEdit::QZJWAudioTrack* QZAudioTrack::getAudioTrack(const QZEditLink::Use& use) const {
    return getTrackAs<QZEdit::QZJWAudioTrack>(use);
}

float QZAudioTrack::volume() const {
    // A named local, not a temporary, so that it lasts until the value has been read and the
    // function returns.
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWAudioTrack* track = getAudioTrack(use);
    return track != nullptr ? track->volume() : 0.0f;
}

void QZAudioTrack::setVolume(float volume) {
    QZEditLink::Use use = QZEditLink::use(link());
    // A failed lookup drops the new value: it is not kept for later, and the caller is not told.
    if (QZEdit::QZJWAudioTrack* track = getAudioTrack(use)) {
        track->setVolume(volume);
    }
}

float QZAudioTrack::fadeInDuration() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWAudioTrack* track = getAudioTrack(use);
    // A track without a fade and a track that is gone both read 0, so this value cannot show
    // whether the track still exists.
    return track != nullptr ? static_cast<float>(track->fadeInDuration()) : 0.0f;
}

void QZAudioTrack::setFadeInDuration(float seconds) {
    QZEditLink::Use use = QZEditLink::use(link());
    if (QZEdit::QZJWAudioTrack* track = getAudioTrack(use)) {
        track->setFadeInDuration(seconds);
    }
}

float QZAudioTrack::fadeOutDuration() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWAudioTrack* track = getAudioTrack(use);
    return track != nullptr ? static_cast<float>(track->fadeOutDuration()) : 0.0f;
}

void QZAudioTrack::setFadeOutDuration(float seconds) {
    QZEditLink::Use use = QZEditLink::use(link());
    if (QZEdit::QZJWAudioTrack* track = getAudioTrack(use)) {
        track->setFadeOutDuration(seconds);
    }
}

float QZAudioTrack::speed() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWAudioTrack* track = getAudioTrack(use);
    // The fallback is 0, not 1, so a caller that divides by the speed must rule out 0 first.
    return track != nullptr ? track->speed() : 0.0f;
}

void QZAudioTrack::setSpeed(float speed) {
    QZEditLink::Use use = QZEditLink::use(link());
    if (QZEdit::QZJWAudioTrack* track = getAudioTrack(use)) {
        track->setSpeed(speed);
    }
}

float QZAudioTrack::pitch() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWAudioTrack* track = getAudioTrack(use);
    return track != nullptr ? track->pitch() : 0.0f;
}

void QZAudioTrack::setPitch(float pitch) {
    QZEditLink::Use use = QZEditLink::use(link());
    if (QZEdit::QZJWAudioTrack* track = getAudioTrack(use)) {
        track->setPitch(pitch);
    }
}

// The engine answers its resource by value; one without a path stands for
// none. Validity is not asked: the descriptor says what the track was given.
float QZAudioTrack::resourceDuration() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWAudioTrack* track = getAudioTrack(use);
    return track != nullptr ? static_cast<float>(track->resource().duration()) : 0.0f;
}

std::optional<std::string> QZAudioTrack::filePath() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWAudioTrack* track = getAudioTrack(use);
    if (track == nullptr) {
        return std::nullopt;
    }
    // Kept as a string of its own, because the resource is a temporary that ends with this
    // statement.
    std::string path = track->resource().resourcePath();
    // Turned into nullopt here, so a path that is returned is never empty.
    if (path.empty()) {
        return std::nullopt;
    }
    return path;
}
