/*
 * Implements the placement part of a visual track by forwarding each call to the engine track
 * behind the link. The placement methods share one path: open a Use on the link, look the engine
 * track up under it, then convert between the host's geometry types and the engine's. The Use is a
 * named local, so it lasts until the method returns, and the raw engine pointer never leaves that
 * span. If the lookup gives null, getters return a fallback value and setters do nothing.
 */
#include "host/QZRenderTrack.h"

#include "edit/model/QZJWTrack.h"
#include "host/QZCommon.h"
#include "host/internal/QZEngineConvert.h"

std::shared_ptr<QZRenderTrack> QZRenderTrack::create() {
    QZCommon::printLog("QZRenderTrack init error: Required parameter missing", 5);
    return nullptr;
}

// The pointer belongs to the span of `use`; a caller must keep that Use alive for as long as it
// touches the track.
QZEdit::QZJWRenderTrack* QZRenderTrack::getRenderTrack(const QZEditLink::Use& use) const {
    return getTrackAs<QZEdit::QZJWRenderTrack>(use);
}

QZPoint QZRenderTrack::position() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWRenderTrack* track = getRenderTrack(use);
    if (track == nullptr) {
        return QZPoint();
    }
    return fromEngineVec2(track->trackPosition());
}

void QZRenderTrack::setPosition(const QZPoint& position) {
    QZEditLink::Use use = QZEditLink::use(link());
    if (QZEdit::QZJWRenderTrack* track = getRenderTrack(use)) {
        // Narrowing to float loses digits: a coordinate of 0.1 is passed on as about 0.1000000015,
        // so compare values read back with a tolerance.
        track->setTrackPosition(static_cast<float>(position.x), static_cast<float>(position.y));
    }
}

QZPoint QZRenderTrack::scale() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWRenderTrack* track = getRenderTrack(use);
    if (track == nullptr) {
        // A lost track gives the same default point here as in position(), so the result alone
        // does not tell whether the track still exists.
        return QZPoint();
    }
    return fromEngineVec2(track->trackScale());
}

void QZRenderTrack::setScale(const QZPoint& scale) {
    QZEditLink::Use use = QZEditLink::use(link());
    if (QZEdit::QZJWRenderTrack* track = getRenderTrack(use)) {
        track->setTrackScale(static_cast<float>(scale.x), static_cast<float>(scale.y));
    }
}

double QZRenderTrack::rotation() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWRenderTrack* track = getRenderTrack(use);
    return track != nullptr ? track->trackRotation() : 0.0;
}

void QZRenderTrack::setRotation(double degrees) {
    QZEditLink::Use use = QZEditLink::use(link());
    if (QZEdit::QZJWRenderTrack* track = getRenderTrack(use)) {
        track->setTrackRotation(static_cast<float>(degrees));
    }
}

QZAffineTransform QZRenderTrack::transform() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWRenderTrack* track = getRenderTrack(use);
    if (track == nullptr) {
        // Identity leaves points mapped through the result unchanged, so callers need no special
        // case for a lost track.
        return QZAffineTransform::identity();
    }
    return fromEngineAffine(track->trackTransform());
}

void QZRenderTrack::setTransform(const QZAffineTransform& transform) {
    QZEditLink::Use use = QZEditLink::use(link());
    if (QZEdit::QZJWRenderTrack* track = getRenderTrack(use)) {
        // This replaces whatever setPosition, setScale and setRotation had set, since the
        // transform is composed of the same three values.
        track->setTrackTransform(toEngineAffine(transform));
    }
}

float QZRenderTrack::opacity() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWRenderTrack* track = getRenderTrack(use);
    return track != nullptr ? track->trackOpacity() : 1.0f;
}

void QZRenderTrack::setOpacity(float opacity) {
    QZEditLink::Use use = QZEditLink::use(link());
    if (QZEdit::QZJWRenderTrack* track = getRenderTrack(use)) {
        // The value is handed on as given; no range is applied at this level.
        track->setTrackOpacity(opacity);
    }
}

bool QZRenderTrack::verticalFlip() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWRenderTrack* track = getRenderTrack(use);
    // The null test must come first, as && then skips the call on a missing track. False therefore
    // means either unflipped or gone.
    return track != nullptr && track->verticalFlippedTrack();
}

void QZRenderTrack::setVerticalFlip(bool flip) {
    QZEditLink::Use use = QZEditLink::use(link());
    if (QZEdit::QZJWRenderTrack* track = getRenderTrack(use)) {
        track->setTrackVerticalFlip(flip);
    }
}

bool QZRenderTrack::horizontalFlip() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWRenderTrack* track = getRenderTrack(use);
    return track != nullptr && track->horizontalFlippedTrack();
}

void QZRenderTrack::setHorizontalFlip(bool flip) {
    QZEditLink::Use use = QZEditLink::use(link());
    if (QZEdit::QZJWRenderTrack* track = getRenderTrack(use)) {
        track->setTrackHorizontalFlip(flip);
    }
}

void QZRenderTrack::fitToEditContext(bool fill, int margin) {
    QZEditLink::Use use = QZEditLink::use(link());
    if (QZEdit::QZJWRenderTrack* track = getRenderTrack(use)) {
        track->fitToComposite(fill, margin);
    }
}

QZSize QZRenderTrack::getTrackSize() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWRenderTrack* track = getRenderTrack(use);
    if (track == nullptr) {
        return QZSize();
    }
    // The casts are spelled out because brace initialisation rejects implicit narrowing, and int
    // to double counts as such.
    return QZSize{static_cast<double>(track->trackWidth()), static_cast<double>(track->trackHeight())};
}
