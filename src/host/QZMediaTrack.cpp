/*
 * Gives the host control of a media track's source, speed, freeze, crop, mask, transition and
 * sound. An operation takes a Use on the edit's link, looks the engine track up through it and
 * forwards the call while the Use is in scope; no engine pointer is kept between calls. When the
 * lookup finds nothing, setters do nothing or answer false, and getters answer a fixed neutral
 * value. The sound calls take one more step through getAudio, so they fall back in the same way on
 * a live track that has no sound.
 */
#include "host/QZMediaTrack.h"

#include <cmath>
#include <limits>

#include "edit/model/QZJWEditManager.h"
#include "edit/model/QZJWTrack.h"
#include "edit/tracks/QZJWAudio.h"
#include "host/QZCommon.h"
#include "host/QZComposite.h"
#include "host/QZShape.h"
#include "host/internal/QZEngineConvert.h"

namespace {

// A whole number of pixels, or false when the value has none (NaN,
// infinite or beyond an int).
bool wholePixels(double value, int& out) {
    // Converting a double outside int's range is undefined, so the range is tested before the
    // cast. The cast drops the fraction towards zero (1079.9 gives 1079), which is why the limits
    // lie one past int's own: 2147483647.5 still fits as 2147483647, while 2147483648.0 is
    // refused. On false, out is left untouched.
    if (!std::isfinite(value) || value >= static_cast<double>(std::numeric_limits<int>::max()) + 1.0 ||
        value <= static_cast<double>(std::numeric_limits<int>::min()) - 1.0) {
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

} // namespace

std::shared_ptr<QZMediaTrack> QZMediaTrack::create() {
    QZCommon::printLog("QZMediaTrack init error: Required parameter missing", 5);
    return nullptr;
}

QZEdit::QZJWMediaTrack* QZMediaTrack::getMediaTrack(const QZEditLink::Use& use) const {
    // The pointer is good only under the caller's Use, so the methods here fetch it anew instead
    // of storing it.
    return getTrackAs<QZEdit::QZJWMediaTrack>(use);
}

QZEdit::QZJWAudio* QZMediaTrack::getAudio(const QZEditLink::Use& use) const {
    QZEdit::QZJWMediaTrack* track = getMediaTrack(use);
    // Null has two causes, no track or a track without sound, and the sound calls below treat both
    // alike.
    return track != nullptr ? track->mediaAudio() : nullptr;
}

// ---- Media ----

std::optional<std::string> QZMediaTrack::getFilePath() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWMediaTrack* track = getMediaTrack(use);
    if (track == nullptr) {
        return std::nullopt;
    }
    const QZEdit::QZJWResource resource = track->resource();
    // A live track whose resource is not valid answers nullopt too, so nullopt does not prove the
    // track is gone.
    if (!resource.isValid()) {
        return std::nullopt;
    }
    return resource.resourcePath();
}

std::optional<std::string> QZMediaTrack::getTranistionResourcePath() const {
    return getFilePath();
}

double QZMediaTrack::resourceDuration() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWMediaTrack* track = getMediaTrack(use);
    if (track == nullptr) {
        return 0.0;
    }
    const QZEdit::QZJWResource resource = track->resource();
    // 0 stands for a gone track and for a resource that is not valid.
    return resource.isValid() ? resource.duration() : 0.0;
}

bool QZMediaTrack::setResourcePath(const std::string& path) {
    // The file is probed before the draw lock is taken: the preview keeps
    // drawing meanwhile.
    const QZEdit::QZJWResource resource(QZEdit::QZJWResourceTypeMedia, path);
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWMediaTrack* track = getMediaTrack(use);
    if (track == nullptr) {
        return false;
    }
    // An invalid file is turned down before the engine is asked, so the track keeps the media it
    // had. The caller gets false for this, for a gone track and for a replacement the engine
    // refuses.
    return resource.isValid() && track->replaceMediaResource(resource, nullptr);
}

std::shared_ptr<QZComposite> QZMediaTrack::composite() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWMediaTrack* track = getMediaTrack(use);
    if (track == nullptr) {
        return nullptr;
    }
    const QZEdit::QZJWResource resource = track->resource();
    // Only media that is itself a composite carries a composite id; for other media the answer is
    // null, as it is for a gone track.
    if (!resource.isValid() || resource.compositeId().empty()) {
        return nullptr;
    }
    // The engine is reached only after the track was found through the same Use, and the wrapper
    // is made while that Use still holds the composite in place.
    return QZComposite::compositeWith(link(), use.engine()->composite(resource.compositeId()));
}

bool QZMediaTrack::isStaticImage() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWMediaTrack* track = getMediaTrack(use);
    // A gone track counts as a still image, unlike the other yes-or-no getters here, which answer
    // false.
    return track == nullptr || track->isStaticImage();
}

unsigned int QZMediaTrack::blendMode() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWMediaTrack* track = getMediaTrack(use);
    return track != nullptr ? static_cast<unsigned int>(track->blendMode()) : 0u;
}

void QZMediaTrack::setBlendMode(unsigned int mode) {
    QZEditLink::Use use = QZEditLink::use(link());
    if (QZEdit::QZJWMediaTrack* track = getMediaTrack(use)) {
        track->setBlendMode(static_cast<int>(mode));
    }
}

// ---- Speed and freeze ----

double QZMediaTrack::speed() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWMediaTrack* track = getMediaTrack(use);
    // 1 is normal speed, so a caller that scales times by this value leaves them unchanged when
    // the track is gone.
    return track != nullptr ? track->speed() : 1.0;
}

void QZMediaTrack::setSpeed(double speed) {
    QZEditLink::Use use = QZEditLink::use(link());
    if (QZEdit::QZJWMediaTrack* track = getMediaTrack(use)) {
        track->setSpeed(speed);
    }
}

void QZMediaTrack::setSpeedByCurve(const std::optional<QZBezierPath>& curve, double ratio) {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWMediaTrack* track = getMediaTrack(use);
    if (track == nullptr) {
        return;
    }
    // No curve means normal speed, not the speed from before the curve: a track set to 2.0 and
    // then given nullopt plays at 1.0. The ratio is ignored in this case.
    if (!curve) {
        // A constant speed drops the curve too.
        track->setSpeed(1.0);
        return;
    }
    track->setSpeedByCurve(QZShape::convertUIPathToJWPath(*curve), ratio);
}

std::optional<QZBezierPath> QZMediaTrack::speedCurvePath() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWMediaTrack* track = getMediaTrack(use);
    // The curve is asked for only when the track has one, so a constant speed reads as nullopt and
    // not as some path.
    if (track == nullptr || !track->hasSpeedCurve()) {
        return std::nullopt;
    }
    return QZShape::convertJWPathToUIPath(track->speedCurvePath());
}

double QZMediaTrack::speedCurveRatio() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWMediaTrack* track = getMediaTrack(use);
    return track != nullptr ? track->speedCurveRatio() : 1.0;
}

bool QZMediaTrack::hasSpeedCurve() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWMediaTrack* track = getMediaTrack(use);
    return track != nullptr && track->hasSpeedCurve();
}

void QZMediaTrack::setFreezeTime(double seconds) {
    QZEditLink::Use use = QZEditLink::use(link());
    if (QZEdit::QZJWMediaTrack* track = getMediaTrack(use)) {
        track->setFreezeTime(seconds);
    }
}

bool QZMediaTrack::hasFreeze() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWMediaTrack* track = getMediaTrack(use);
    return track != nullptr && track->hasFreeze();
}

void QZMediaTrack::cancelFreeze() {
    QZEditLink::Use use = QZEditLink::use(link());
    if (QZEdit::QZJWMediaTrack* track = getMediaTrack(use)) {
        track->cancelFreeze();
    }
}

double QZMediaTrack::freezeTime() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWMediaTrack* track = getMediaTrack(use);
    // 0 is also the answer for a gone track; hasFreeze tells whether there is a freeze at all.
    return track != nullptr ? track->freezeTime() : 0.0;
}

// ---- Crop and mask ----

void QZMediaTrack::cropMediaWithSize(const QZSize& size, const QZAffineTransform& transform) {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWMediaTrack* track = getMediaTrack(use);
    int width = 0;
    int height = 0;
    // Both sides must convert or the whole call is dropped, leaving the old crop and transform as
    // they were: 720.9 by 1280 crops to 720 by 1280, but a NaN height changes nothing. Zero and
    // negative sizes pass this test and go on to the engine.
    if (track != nullptr && wholePixels(size.width, width) && wholePixels(size.height, height)) {
        track->setCropData(width, height, toEngineAffine(transform));
    }
}

QZAffineTransform QZMediaTrack::cropTransform() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWMediaTrack* track = getMediaTrack(use);
    // The identity leaves points where they are, so a caller may apply the result without checking
    // for the track.
    return track != nullptr ? fromEngineAffine(track->cropTransform()) : QZAffineTransform::identity();
}

void QZMediaTrack::setMaskShape(const std::shared_ptr<QZShape>& shape) {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWMediaTrack* track = getMediaTrack(use);
    if (track == nullptr) {
        return;
    }
    QZEdit::QZJWShape* engineShape = shape != nullptr ? shape->getShape() : nullptr;
    // A null shape is how the host clears the mask; a wrapper that holds no engine shape does the
    // same.
    if (engineShape == nullptr) {
        track->removeMaskShape();
        return;
    }
    // Closed before it is handed over, so the track receives a complete outline. This works on the
    // shape the host passed in, not on a copy made here, so that shape is closed afterwards as
    // well.
    engineShape->closePath();
    track->setMaskShape(*engineShape);
}

std::shared_ptr<QZShape> QZMediaTrack::getMaskShape() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWMediaTrack* track = getMediaTrack(use);
    return track != nullptr ? QZShape::shapeWith(track->maskShape()) : nullptr;
}

void QZMediaTrack::setInverseMaskShape(bool inverse) {
    QZEditLink::Use use = QZEditLink::use(link());
    if (QZEdit::QZJWMediaTrack* track = getMediaTrack(use)) {
        track->setMaskShapeInverse(inverse);
    }
}

bool QZMediaTrack::isInverseMaskShape() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWMediaTrack* track = getMediaTrack(use);
    return track != nullptr && track->isMaskShapeInverse();
}

// ---- Transition ----

bool QZMediaTrack::setTransition(const std::string& path, double seconds) {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWMediaTrack* track = getMediaTrack(use);
    if (track == nullptr) {
        return false;
    }
    // Built after the track check, so a gone track costs no work on the template. Unlike in
    // setResourcePath, this happens while the Use is held.
    const QZEdit::QZJWResource resource(QZEdit::QZJWResourceTypeTransition, path);
    // An invalid template is refused before the engine sees it, and any transition already set is
    // not touched by this call.
    return resource.isValid() && track->setTransition(resource, seconds, nullptr);
}

void QZMediaTrack::setTransitionDuration(double seconds) {
    QZEditLink::Use use = QZEditLink::use(link());
    if (QZEdit::QZJWMediaTrack* track = getMediaTrack(use)) {
        track->setTransitionDuration(seconds);
    }
}

double QZMediaTrack::getTransitionDuration() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWMediaTrack* track = getMediaTrack(use);
    return track != nullptr ? track->transitionDuration() : 0.0;
}

void QZMediaTrack::removeTransition() {
    QZEditLink::Use use = QZEditLink::use(link());
    if (QZEdit::QZJWMediaTrack* track = getMediaTrack(use)) {
        track->removeTransition();
    }
}

bool QZMediaTrack::hasTransition() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWMediaTrack* track = getMediaTrack(use);
    return track != nullptr && track->hasTransition();
}

// ---- The media's sound ----

bool QZMediaTrack::hasAudio() const {
    QZEditLink::Use use = QZEditLink::use(link());
    // Asks only whether the sound exists: one switched off with setAudioEnable still counts as
    // long as the track returns it.
    return getAudio(use) != nullptr;
}

void QZMediaTrack::setAudioEnable(bool enable) {
    QZEditLink::Use use = QZEditLink::use(link());
    if (QZEdit::QZJWAudio* audio = getAudio(use)) {
        audio->setEnable(enable);
    }
}

bool QZMediaTrack::audioEnabled() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWAudio* audio = getAudio(use);
    // False means switched off, no sound or no track; hasAudio separates the first case from the
    // others.
    return audio != nullptr && audio->enabled();
}

void QZMediaTrack::setFadeInDuration(double seconds) {
    QZEditLink::Use use = QZEditLink::use(link());
    if (QZEdit::QZJWAudio* audio = getAudio(use)) {
        audio->setFadeInDuration(seconds);
    }
}

double QZMediaTrack::fadeInDuration() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWAudio* audio = getAudio(use);
    return audio != nullptr ? audio->fadeInDuration() : 0.0;
}

void QZMediaTrack::setFadeOutDuration(double seconds) {
    QZEditLink::Use use = QZEditLink::use(link());
    if (QZEdit::QZJWAudio* audio = getAudio(use)) {
        audio->setFadeOutDuration(seconds);
    }
}

double QZMediaTrack::fadeOutDuration() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWAudio* audio = getAudio(use);
    return audio != nullptr ? audio->fadeOutDuration() : 0.0;
}

void QZMediaTrack::setVolume(float volume) {
    QZEditLink::Use use = QZEditLink::use(link());
    if (QZEdit::QZJWAudio* audio = getAudio(use)) {
        audio->setVolume(volume);
    }
}

float QZMediaTrack::volume() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWAudio* audio = getAudio(use);
    // Falls back to silence and not to full volume, in keeping with there being nothing to hear.
    return audio != nullptr ? audio->volume() : 0.0f;
}

void QZMediaTrack::setPitch(float pitch) {
    QZEditLink::Use use = QZEditLink::use(link());
    if (QZEdit::QZJWAudio* audio = getAudio(use)) {
        audio->setPitch(pitch);
    }
}

float QZMediaTrack::pitch() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWAudio* audio = getAudio(use);
    // 0 is also what a track without sound answers, so check hasAudio before reading it as a
    // setting.
    return audio != nullptr ? audio->pitch() : 0.0f;
}
