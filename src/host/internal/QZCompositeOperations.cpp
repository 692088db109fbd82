/*
 * Performs the composite-level operations of the host interface on an engine composite that the
 * caller has already looked up. A null composite is accepted throughout and gives a neutral answer
 * or no change, so callers can pass a lookup's result straight in. No Use is opened here: the
 * caller must hold one for the whole call, because the engine pointers are read while results are
 * wrapped. Creation builds a resource, checks it, asks the composite for a track and wraps that in
 * its kind's class. snapToFrame() stands apart and is plain arithmetic on times.
 */
#include "host/internal/QZCompositeOperations.h"

#include <cfloat>
#include <cmath>

#include "edit/model/MediaChecks.h"
#include "edit/model/QZJWComposite.h"
#include "edit/resources/QZJWResource.h"
#include "host/QZAudioTrack.h"
#include "host/QZComposite.h"
#include "host/QZMediaTrack.h"
#include "host/QZStickerTrack.h"
#include "host/QZTextTrack.h"
#include "host/QZTrack.h"
#include "host/QZTrackGroup.h"
#include "media/HostLog.h"

namespace {

// A track length of 0 asks the edit for the whole source.
constexpr double kWholeSource = 0.0;

// The wrapper of a track the caller expects of one kind; null otherwise.
template <class T>
std::shared_ptr<T> wrapAs(const QZCompositeOperations::Link& link, QZEdit::QZJWTrack* track) {
    // trackWith() chooses the class from the engine's type and the cast then confirms it. On a
    // mismatch only the wrapper is dropped; the engine track is not deleted here.
    return std::dynamic_pointer_cast<T>(QZTrack::trackWith(link, track));
}

// Points the engine's float hit test can take.
bool inFloatRange(const QZPoint& point) {
    // Converting a double beyond float's range to float is undefined, so such points must be
    // stopped before the cast. FLT_MAX is about 3.4e38, so 1e39 fails, as does infinity. NaN fails
    // too, because a comparison with it is false.
    return std::fabs(point.x) <= FLT_MAX && std::fabs(point.y) <= FLT_MAX;
}

} // namespace

int QZCompositeOperations::width(Composite composite) {
    return composite != nullptr ? composite->width() : 0;
}

int QZCompositeOperations::height(Composite composite) {
    return composite != nullptr ? composite->height() : 0;
}

int QZCompositeOperations::fps(Composite composite) {
    // The fallback is 1, not 0, so a caller that divides by the rate still has a usable divisor.
    return composite != nullptr ? composite->fps() : 1;
}

int64_t QZCompositeOperations::frames(Composite composite) {
    return composite != nullptr ? composite->frames() : 0;
}

double QZCompositeOperations::duration(Composite composite) {
    return composite != nullptr ? composite->duration() : 0.0;
}

double QZCompositeOperations::contentMaxTime(Composite composite, bool withoutAudio) {
    return composite != nullptr ? composite->contentMaxTime(withoutAudio) : 0.0;
}

void QZCompositeOperations::setDurationInFrame(Composite composite, int64_t frames) {
    if (composite != nullptr) {
        composite->setDurationInFrame(frames);
    }
}

void QZCompositeOperations::setDuration(Composite composite, double seconds) {
    if (composite != nullptr) {
        composite->setDuration(seconds);
    }
}

std::shared_ptr<QZTrackGroup> QZCompositeOperations::group(const Link& link, Composite composite,
                                                           const std::string& groupId) {
    // An unknown id needs no branch of its own: if the engine answers null, groupWith() passes the
    // null on.
    return composite != nullptr ? QZTrackGroup::groupWith(link, composite->group(groupId)) : nullptr;
}

std::shared_ptr<QZTrackGroup> QZCompositeOperations::insertNewGroupAt(const Link& link, Composite composite,
                                                                      int index) {
    // The index is handed on unchecked; how one outside the list is treated is up to the engine.
    return composite != nullptr ? QZTrackGroup::groupWith(link, composite->addGroupAtIndex(index)) : nullptr;
}

void QZCompositeOperations::deleteGroup(Composite composite, const std::string& groupId) {
    if (composite != nullptr) {
        composite->deleteGroup(groupId);
    }
}

void QZCompositeOperations::moveGroup(Composite composite, const std::string& groupId, int index) {
    if (composite != nullptr) {
        composite->moveGroupTo(groupId, index);
    }
}

std::optional<std::vector<std::shared_ptr<QZTrackGroup>>> QZCompositeOperations::groups(const Link& link,
                                                                                        Composite composite) {
    if (composite == nullptr) {
        return std::nullopt;
    }
    std::vector<std::shared_ptr<QZTrackGroup>> wrapped;
    for (QZEdit::QZJWTrackGroup* group : composite->groups()) {
        // groupWith() answers null only for a null group, so the result keeps the engine's order
        // and drops nothing else.
        if (std::shared_ptr<QZTrackGroup> wrapper = QZTrackGroup::groupWith(link, group)) {
            wrapped.push_back(std::move(wrapper));
        }
    }
    return wrapped;
}

std::shared_ptr<QZMediaTrack> QZCompositeOperations::createMediaTrack(const Link& link, Composite composite,
                                                                      const std::string& path) {
    if (composite == nullptr) {
        return nullptr;
    }
    const QZEdit::QZJWResource resource(QZEdit::QZJWResourceTypeMedia, path);
    // An invalid resource becomes a null track instead of an early return, so that it shares the
    // logging below with a creation the engine refuses.
    QZEdit::QZJWTrack* track =
        resource.isValid() ? composite->createMediaTrack(resource, kWholeSource, nullptr) : nullptr;
    if (track == nullptr) {
        // A null answer alone would leave the host guessing which file and why.
        const std::string why = QZEdit::mediaProblem(path);
        Orvane::Core::HostPrintLogf(4, "no media track for %s: %s", path.c_str(),
                                    why.empty() ? "the edit cannot show it" : why.c_str());
        return nullptr;
    }
    return wrapAs<QZMediaTrack>(link, track);
}

std::shared_ptr<QZMediaTrack>
QZCompositeOperations::createMediaTrackWithComposite(const Link& link, const QZEditLink::Use& use,
                                                     Composite composite,
                                                     const std::shared_ptr<QZComposite>& shown) {
    if (composite == nullptr || shown == nullptr) {
        return nullptr;
    }
    // The shown composite is resolved with the caller's Use, since its wrapper holds no engine
    // pointer that could be used directly.
    QZEdit::QZJWComposite* shownComposite = shown->getComposite(use);
    if (shownComposite == nullptr) {
        return nullptr;
    }
    // The resource is built from the composite object and not from a path, and it is checked like
    // one built from a file.
    const QZEdit::QZJWResource resource(shownComposite);
    if (!resource.isValid()) {
        return nullptr;
    }
    return wrapAs<QZMediaTrack>(link, composite->createMediaTrack(resource, kWholeSource, nullptr));
}

std::shared_ptr<QZStickerTrack> QZCompositeOperations::createStickerTrack(const Link& link,
                                                                          Composite composite,
                                                                          const std::string& path,
                                                                          double seconds) {
    if (composite == nullptr) {
        return nullptr;
    }
    // An invalid package ends in null without a log line, unlike createMediaTrack(). The length
    // comes from the caller rather than from the source.
    const QZEdit::QZJWResource resource(QZEdit::QZJWResourceTypeSticker, path);
    if (!resource.isValid()) {
        return nullptr;
    }
    return wrapAs<QZStickerTrack>(link, composite->createStickerTrack(resource, seconds, nullptr));
}

std::shared_ptr<QZTextTrack> QZCompositeOperations::createTextTrack(const Link& link, Composite composite,
                                                                    double seconds) {
    if (composite == nullptr) {
        return nullptr;
    }
    // Text has no source file, so there is no resource to check and `seconds` goes straight to the
    // engine.
    return wrapAs<QZTextTrack>(link, composite->createTextTrack(seconds, nullptr));
}

std::shared_ptr<QZAudioTrack> QZCompositeOperations::createAudioTrack(const Link& link, Composite composite,
                                                                      const std::string& path) {
    if (composite == nullptr) {
        return nullptr;
    }
    const QZEdit::QZJWResource resource(QZEdit::QZJWResourceTypeAudio, path);
    if (!resource.isValid()) {
        return nullptr;
    }
    // As with media, the length is left to the edit, so the track runs as long as the file.
    return wrapAs<QZAudioTrack>(link, composite->createAudioTrack(resource, kWholeSource, nullptr));
}

void QZCompositeOperations::deleteTrack(Composite composite, const std::string& trackId) {
    if (composite != nullptr) {
        composite->deleteTrack(trackId);
    }
}

std::shared_ptr<QZTrack> QZCompositeOperations::cloneTrack(const Link& link, Composite composite,
                                                           const std::string& trackId) {
    // The copy's kind is not known beforehand, so the result stays a QZTrack whose actual class
    // trackWith() selects.
    return composite != nullptr ? QZTrack::trackWith(link, composite->cloneTrack(trackId)) : nullptr;
}

std::shared_ptr<QZTrack> QZCompositeOperations::hitPoint(const Link& link, Composite composite,
                                                         const QZPoint& point) {
    // The range check has to come before the casts to float in the return statement.
    if (composite == nullptr || !inFloatRange(point)) {
        return nullptr;
    }
    return QZTrack::trackWith(link,
                              composite->hitTest(static_cast<float>(point.x), static_cast<float>(point.y)));
}

std::shared_ptr<QZTrack> QZCompositeOperations::hitPoint(const Link& link, Composite composite,
                                                         const QZPoint& point, unsigned int type) {
    if (composite == nullptr || !inFloatRange(point)) {
        return nullptr;
    }
    // The host's number is cast directly to the engine's enum, so both must use the same values;
    // QZTrack::type() hands out numbers from that same enum.
    return QZTrack::trackWith(link,
                              composite->hitTest(static_cast<float>(point.x), static_cast<float>(point.y),
                                                 static_cast<QZEdit::QZJWTrackType>(type)));
}

// Rounds a time to a frame boundary of the given rate. `snapped` is written only on success, so a
// caller must test the result before using it.
bool QZCompositeOperations::snapToFrame(double seconds, int fps, double& snapped) {
    // Testing the product covers more than testing `seconds`: NaN and infinity carry through, and
    // a finite time such as 1e308 at 30 fps overflows to infinity and is refused as well. The
    // magnitude limit keeps the cast to int64_t below defined, and the test of fps rules out a
    // division by zero.
    const double frame = seconds * fps;
    // 2^63: the first frame index past 64 bits.
    if (!std::isfinite(frame) || fps <= 0 || std::fabs(frame) >= 9223372036854775808.0) {
        return false;
    }
    // The cast drops the fraction. At 30 fps, 1.05 s is frame 31.5, which becomes 31 and gives
    // about 1.0333 s. Negative times move toward zero: -0.05 s is frame -1.5, which becomes -1 and
    // gives about -0.0333 s.
    snapped = static_cast<double>(static_cast<int64_t>(frame)) / fps;
    return true;
}
