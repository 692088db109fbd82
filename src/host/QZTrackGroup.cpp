/*
 * Carries host calls on a track group to the engine's group and wraps the tracks that come back.
 * Each operation opens a Use, finds the composite by id and then the group in it, and works on
 * that result before the Use ends. Tracks go out through QZTrack::trackWith(), which reads their
 * ids from the engine object, so wrapping has to happen while the Use is held. Only ids and the
 * link stay behind between calls.
 */
#include "host/QZTrackGroup.h"

#include <utility>

#include "edit/model/QZJWEditManager.h"
#include "edit/model/QZTrackGroupImpl.h"
#include "host/QZCommon.h"
#include "host/QZTrack.h"
#include "host/internal/QZCompositeOperations.h"

QZTrackGroup::QZTrackGroup(std::shared_ptr<QZEditLink> link, QZEdit::QZJWTrackGroup* group)
    : mLink(std::move(link)), mGroupId(group->uuid()) {
    // The composite is reached through the implementation class, so the cast comes first. A group
    // of another class, or one with no composite, leaves mCompositeId empty.
    if (auto* impl = dynamic_cast<QZEdit::QZTrackGroupImpl*>(group)) {
        if (QZEdit::QZCompositeImpl* composite = impl->composite()) {
            mCompositeId = composite->uuid();
        }
    }
}

std::shared_ptr<QZTrackGroup> QZTrackGroup::create() {
    QZCommon::printLog("QZTrackGroup init error: Required parameter missing", 5);
    return nullptr;
}

std::shared_ptr<QZTrackGroup> QZTrackGroup::groupWith(const std::shared_ptr<QZEditLink>& link,
                                                      QZEdit::QZJWTrackGroup* group) {
    if (group == nullptr) {
        return nullptr;
    }
    // The constructor is protected, which std::make_shared could not reach; a static member can
    // call it with new.
    return std::shared_ptr<QZTrackGroup>(new QZTrackGroup(link, group));
}

QZEdit::QZJWComposite* QZTrackGroup::getComposite(const QZEditLink::Use& use) const {
    return use.composite(mCompositeId);
}

QZEdit::QZJWTrackGroup* QZTrackGroup::getGroup(const QZEditLink::Use& use) const {
    QZEdit::QZJWComposite* composite = getComposite(use);
    return composite != nullptr ? composite->group(mGroupId) : nullptr;
}

bool QZTrackGroup::addTrack(const std::shared_ptr<QZTrack>& track, double seconds) {
    QZEditLink::Use use = QZEditLink::use(mLink);
    QZEdit::QZJWTrackGroup* group = getGroup(use);
    // The track is looked up under this group's Use, not through its own link. Its ids must
    // therefore resolve in the edit this group belongs to, or the call answers false.
    QZEdit::QZJWTrack* engineTrack = track != nullptr ? track->getTrack(use) : nullptr;
    // The null checks run before the snapping, so use.engine() is reached only once a group has
    // been found. `snapped` is read only after snapToFrame() has succeeded.
    double snapped = 0.0;
    // Display times fall on the edit's frames.
    if (group == nullptr || engineTrack == nullptr ||
        !QZCompositeOperations::snapToFrame(seconds, use.engine()->fps(), snapped)) {
        return false;
    }
    return group->addTrack(engineTrack, snapped);
}

bool QZTrackGroup::removeTrack(const std::string& trackId) {
    QZEditLink::Use use = QZEditLink::use(mLink);
    QZEdit::QZJWTrackGroup* group = getGroup(use);
    // False means either that the group is gone or that the engine did not remove the track.
    return group != nullptr && group->removeTrack(trackId);
}

void QZTrackGroup::clearTracks() {
    QZEditLink::Use use = QZEditLink::use(mLink);
    if (QZEdit::QZJWTrackGroup* group = getGroup(use)) {
        group->clearTracks();
    }
}

std::shared_ptr<QZTrack> QZTrackGroup::findNextTrack(const std::string& trackId) const {
    QZEditLink::Use use = QZEditLink::use(mLink);
    QZEdit::QZJWTrackGroup* group = getGroup(use);
    // No check of the neighbour is needed: trackWith() turns a null track into a null wrapper. The
    // return value is built before `use` is destroyed, so the engine pointer is read in time.
    return group != nullptr ? QZTrack::trackWith(mLink, group->findNextTrack(trackId)) : nullptr;
}

std::shared_ptr<QZTrack> QZTrackGroup::findPreviousTrack(const std::string& trackId) const {
    QZEditLink::Use use = QZEditLink::use(mLink);
    QZEdit::QZJWTrackGroup* group = getGroup(use);
    return group != nullptr ? QZTrack::trackWith(mLink, group->findPreviousTrack(trackId)) : nullptr;
}

std::shared_ptr<QZTrack> QZTrackGroup::splitTrack(const std::string& trackId, double seconds) {
    QZEditLink::Use use = QZEditLink::use(mLink);
    QZEdit::QZJWTrackGroup* group = getGroup(use);
    // `seconds` goes to the engine as given, without the frame snapping that addTrack() applies.
    return group != nullptr ? QZTrack::trackWith(mLink, group->splitTrack(trackId, seconds)) : nullptr;
}

void QZTrackGroup::arrangeTracks(bool overlapTransitions) {
    QZEditLink::Use use = QZEditLink::use(mLink);
    if (QZEdit::QZJWTrackGroup* group = getGroup(use)) {
        group->arrangeTracks(overlapTransitions);
    }
}

double QZTrackGroup::duration() const {
    QZEditLink::Use use = QZEditLink::use(mLink);
    QZEdit::QZJWTrackGroup* group = getGroup(use);
    return group != nullptr ? group->duration(false) : 0.0;
}

std::shared_ptr<QZTrack> QZTrackGroup::track(const std::string& trackId) const {
    QZEditLink::Use use = QZEditLink::use(mLink);
    QZEdit::QZJWTrackGroup* group = getGroup(use);
    return group != nullptr ? QZTrack::trackWith(mLink, group->track(trackId)) : nullptr;
}

std::optional<std::vector<std::shared_ptr<QZTrack>>> QZTrackGroup::tracks() const {
    QZEditLink::Use use = QZEditLink::use(mLink);
    QZEdit::QZJWTrackGroup* group = getGroup(use);
    if (group == nullptr) {
        return std::nullopt;
    }
    std::vector<std::shared_ptr<QZTrack>> wrapped;
    for (QZEdit::QZJWTrack* track : group->tracks()) {
        // A null track or one of a kind without a wrapper class is left out. Three engine tracks
        // with one such kind in the middle give two wrappers, so positions here need not match the
        // engine's.
        if (std::shared_ptr<QZTrack> wrapper = QZTrack::trackWith(mLink, track)) {
            wrapped.push_back(std::move(wrapper));
        }
    }
    return wrapped;
}
