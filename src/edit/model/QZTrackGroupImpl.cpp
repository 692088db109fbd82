/*
 * Keeps a lane of tracks as a list, which holds their order, and a map from track id to list
 * position for lookup; insertAt, eraseAt and clearTracks change both together. The lane is guarded
 * by mMutex, which is not recursive, so code holding it uses the private helpers and lets go
 * before calling a method that locks. The group stores plain pointers and never deletes a track;
 * joining and leaving are also recorded on the track itself. Loading settles the group's id first
 * and then adds each track through addTrack.
 */
#include "edit/model/QZTrackGroupImpl.h"

#include <algorithm>

#include "edit/model/QZCompositeImpl.h"
#include "edit/model/QZEditManagerInternal.h"
#include "edit/values/QZSkippedMember.h"
#include "foundation/Log.h"
#include "foundation/TimeUnit.h"
#include "foundation/Unique.h"

using namespace Orvane::Core;

namespace QZEdit {

QZTrackGroupImpl::QZTrackGroupImpl(QZCompositeImpl* composite)
    : mComposite(composite), mUuid(Unique::GenerateID()) {}

QZTrackGroupImpl::~QZTrackGroupImpl() {
    // Tells the remaining tracks that they have no group, so none keeps the id of a destroyed one.
    // They must still be alive here.
    clearTracks();
}

// The end of mTracks stands for an unknown id. Callers hold mMutex. Stored positions stay valid
// because inserting, sorting or erasing other elements of a list does not invalidate its
// iterators.
QZTrackGroupImpl::Lane::iterator QZTrackGroupImpl::find(const std::string& trackId) {
    auto it = mPlaces.find(trackId);
    return it == mPlaces.end() ? mTracks.end() : it->second;
}

void QZTrackGroupImpl::insertAt(Lane::iterator at, QZJWTrack* track, const std::string& trackId) {
    mPlaces[trackId] = mTracks.insert(at, track);
}

// trackId must be the id of the track at this position, or the map would keep an iterator to an
// erased element.
void QZTrackGroupImpl::eraseAt(Lane::iterator at, const std::string& trackId) {
    mPlaces.erase(trackId);
    mTracks.erase(at);
}

bool QZTrackGroupImpl::addTrack(const std::string& trackId, double time) {
    QZJWTrack* found = mComposite->track(trackId);
    return found != nullptr && addTrack(found, time);
}

bool QZTrackGroupImpl::addTrack(QZJWTrack* track, double time) {
    if (track == nullptr) {
        return false;
    }
    // Composites are compared by uuid. The check comes first because the track's old group is
    // looked up in this composite below.
    if (track->composite() == nullptr || track->composite()->uuid() != mComposite->uuid()) {
        JWLogWarn("This track is not found in the composition where this group is located");
        return false;
    }
    const std::string id = track->trackId();
    {
        // The lock ends with this block. removeTrack below locks its own group, which would
        // deadlock here if the track's recorded group were this one.
        std::lock_guard<std::mutex> lock(mMutex);
        if (find(id) != mTracks.end()) {
            // Already here: only its time changes, not its place in the lane.
            track->moveToTime(time);
            return true;
        }
    }
    const std::string oldGroup = track->groupId();
    if (!oldGroup.empty()) {
        QZJWTrackGroup* other = mComposite->group(oldGroup);
        if (other != nullptr) {
            // Must come before addToGroup: removeTrack calls removeFromGroup on the track, which
            // would undo the new membership if it ran later.
            other->removeTrack(id);
        }
    }
    track->addToGroup(mUuid);
    track->moveToTime(time);
    std::lock_guard<std::mutex> lock(mMutex);
    insertAt(mTracks.end(), track, id);
    return true;
}

bool QZTrackGroupImpl::removeTrack(const std::string& trackId) {
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = find(trackId);
    if (it == mTracks.end()) {
        return false;
    }
    (*it)->removeFromGroup();
    eraseAt(it, trackId);
    return true;
}

void QZTrackGroupImpl::clearTracks() {
    std::lock_guard<std::mutex> lock(mMutex);
    for (QZJWTrack* t : mTracks) {
        t->removeFromGroup();
    }
    mTracks.clear();
    mPlaces.clear();
}

bool QZTrackGroupImpl::moveTrackTo(const std::string& trackId, int index) {
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = find(trackId);
    if (it == mTracks.end()) {
        return false;
    }
    QZJWTrack* moved = *it;
    eraseAt(it, trackId);
    // The index counts the lane without the moved track. In A B C, moving A to 1 gives B A C, and
    // moving it to 2 reaches n and appends, giving B C A. Display times stay as they are, so a
    // later arrangeTracks sorts by time again.
    const int n = static_cast<int>(mTracks.size());
    insertAt(index < 0 || index >= n ? mTracks.end() : std::next(mTracks.begin(), index), moved, trackId);
    return true;
}

// Next in lane order, which need not be the order of display times. Null for an unknown id and for
// the last track.
QZJWTrack* QZTrackGroupImpl::findNextTrack(const std::string& trackId) {
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = find(trackId);
    if (it == mTracks.end() || std::next(it) == mTracks.end()) {
        return nullptr;
    }
    return *std::next(it);
}

QZJWTrack* QZTrackGroupImpl::findPreviousTrack(const std::string& trackId) {
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = find(trackId);
    if (it == mTracks.end() || it == mTracks.begin()) {
        return nullptr;
    }
    return *std::prev(it);
}

QZJWTrack* QZTrackGroupImpl::track(const std::string& trackId) {
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = find(trackId);
    return it == mTracks.end() ? nullptr : *it;
}

// time counts from the track's start, not from the composite's. A track shown at 10 with offset 2
// and duration 6, split at 4, keeps 10 to 14; the copy gets offset 6 and duration 2 and is shown
// at 14. The lock is taken only for the final reordering, since track and addTrack lock for
// themselves.
QZJWTrack* QZTrackGroupImpl::splitTrack(const std::string& trackId, double time) {
    QZJWTrack* original = track(trackId);
    // Written as "inside" so that a time that is no number fails it too;
    // each part keeps at least a frame, or one of them would show nothing.
    const int fps = mComposite != nullptr ? mComposite->fps() : 0;
    // (less a millionth, for times written in decimals).
    const double frame = fps > 0 ? (1.0 - 1e-6) / fps : 0.0;
    // At 25 fps each part needs 0.03999996 seconds, so a cut at 0.04 passes despite rounding.
    // Without a frame rate the minimum is 0, and the test for time above 0 still refuses an empty
    // first part.
    if (original == nullptr || !(time >= frame && time > 0.0 && original->trackDuration() - time >= frame)) {
        return nullptr;
    }
    QZJWTrack* copy = mComposite->cloneTrack(original);
    if (copy == nullptr) {
        return nullptr;
    }
    const double duration = original->trackDuration();
    copy->setOffsetTime(original->trackOffsetTime() + time);
    copy->setDuration(duration - time);
    original->setDuration(time);
    addTrack(copy, original->trackDisplayTime() + time);
    // The copy joined at the end: put it right after the original.
    const std::string copyId = copy->trackId();
    std::lock_guard<std::mutex> lock(mMutex);
    auto copyIt = find(copyId);
    // The copy is absent if addTrack refused it or another thread removed it in between. It is
    // returned all the same, so a result that is not null does not prove membership.
    if (copyIt == mTracks.end() || *copyIt != copy) {
        return copy;
    }
    eraseAt(copyIt, copyId);
    auto originalIt = find(trackId);
    // The original may have left the lane since it was looked up; the copy then goes to the end.
    insertAt(originalIt == mTracks.end() ? mTracks.end() : std::next(originalIt), copy, copyId);
    return copy;
}

std::vector<QZJWTrack*> QZTrackGroupImpl::tracks() {
    std::lock_guard<std::mutex> lock(mMutex);
    return std::vector<QZJWTrack*>(mTracks.begin(), mTracks.end());
}

// The latest end, not the sum of lengths: tracks at 0 to 5 and 8 to 10 give 10. An empty lane
// gives 0.
double QZTrackGroupImpl::duration(bool withoutAudio) {
    std::lock_guard<std::mutex> lock(mMutex);
    double longest = 0.0;
    for (QZJWTrack* t : mTracks) {
        if (withoutAudio && t->trackType() == QZJWTrackTypeAudio) {
            continue;
        }
        const double end = t->trackDisplayTime() + t->trackDuration();
        if (JwSecondsGreaterThan(end, longest, false)) {
            longest = end;
        }
    }
    return longest;
}

// Sorts the lane by display time, then lays the visual tracks end to end from 0, which closes gaps
// and removes other overlaps. Sorting happens once, before the moves, so audio tracks keep their
// sorted place even when the visual tracks around them shift. The positions in mPlaces survive the
// sort.
void QZTrackGroupImpl::arrangeTracks(bool overlapTransitions) {
    std::lock_guard<std::mutex> lock(mMutex);
    // std::list::sort is stable: equal display times keep their order.
    mTracks.sort([](QZJWTrack* a, QZJWTrack* b) { return a->trackDisplayTime() < b->trackDisplayTime(); });
    // Sound does not take part: it keeps its time.
    std::vector<QZJWTrack*> visual;
    for (QZJWTrack* t : mTracks) {
        if (t->trackType() != QZJWTrackTypeAudio) {
            visual.push_back(t);
        }
    }
    double cursor = 0.0;
    for (size_t i = 0; i < visual.size(); ++i) {
        QZJWTrack* t = visual[i];
        // Runs with mMutex held, so moveToTime must not call back into a locking method of this
        // group.
        t->moveToTime(cursor);
        cursor += t->trackDuration();
        // The overlap is shared with the next visual track.
        if (!overlapTransitions || i + 1 == visual.size() || t->trackType() != QZJWTrackTypeMedia) {
            continue;
        }
        // The track interfaces inherit virtually, and a static_cast cannot go down from a virtual
        // base.
        auto* media = dynamic_cast<QZJWMediaTrack*>(t);
        if (media != nullptr && media->hasTransition() && media->transitionDuration() != 0.0) {
            // Capped by both lengths so that the next track starts no earlier than this one and
            // ends no earlier than this one's end. With 5 seconds, a transition of 1 and a next
            // track of 3, the next starts at 4; a next track of 0.5 starts at 4.5 and ends at 5.
            cursor -= std::min({media->transitionDuration(), t->trackDuration(), visual[i + 1]->trackDuration()});
        }
    }
}

// Writes track ids only, in lane order; that order is what loadFromJson rebuilds the lane from.
void QZTrackGroupImpl::toJson(QZJsonWriter& writer) {
    std::lock_guard<std::mutex> lock(mMutex);
    writer.StartObject();
    writer.Key("id");
    writer.String(mUuid.c_str(), static_cast<rapidjson::SizeType>(mUuid.size()));
    writer.Key("tracks");
    writer.StartArray();
    for (QZJWTrack* t : mTracks) {
        const std::string id = t->trackId();
        writer.String(id.c_str(), static_cast<rapidjson::SizeType>(id.size()));
    }
    writer.EndArray();
    writer.EndObject();
}

// The tracks must be in the composite before this runs, since their ids are looked up there. A
// value that is no object leaves the group unchanged.
void QZTrackGroupImpl::loadFromJson(const rapidjson::Value& value) {
    if (!value.IsObject()) {
        return;
    }
    // The id first, whatever the members' order: the tracks joining take it
    // as their group's, and a track finds its group by it when it moves or
    // goes. An empty id or one another group holds would lose them, so the
    // group keeps its new one.
    QZEditManagerInternal* manager = mComposite->internalEditManager();
    // With keepNewIds the generated id stays; without a manager the document's id is tried.
    const bool keepNewIds = manager != nullptr && manager->jsonLoadAttr().keepNewIds;
    const auto id = value.FindMember("id");
    if (!keepNewIds && id != value.MemberEnd() && id->value.IsString()) {
        const std::string wanted(id->value.GetString(), id->value.GetStringLength());
        QZJWTrackGroup* holder = wanted.empty() ? nullptr : mComposite->group(wanted);
        if (wanted.empty() || (holder != nullptr && holder != this)) {
            JWLogWarn("QZTrackGroupImpl: group id \"%s\" is empty or taken; using %s", wanted.c_str(),
                      mUuid.c_str());
        } else {
            // Saved before it is overwritten, because the composite is told the old id. This
            // happens before any track joins, so that addTrack of another group can find this one
            // by the id its tracks record.
            const std::string oldId = mUuid;
            mUuid = wanted;
            mComposite->groupRenamed(this, oldId);
        }
    }
    const auto tracks = value.FindMember("tracks");
    if (tracks == value.MemberEnd() || !tracks->value.IsArray()) {
        return;
    }
    for (const auto& element : tracks->value.GetArray()) {
        if (!element.IsString()) {
            warnSkippedMember("Group " + mUuid, "tracks", element, "a track id (a string)");
            continue;
        }
        const std::string name(element.GetString(), element.GetStringLength());
        QZJWTrack* found = mComposite->track(name);
        if (found == nullptr) {
            JWLogWarn("Group %s: \"tracks\" names no track \"%s\" (none was read under that id); skipped",
                      mUuid.c_str(), name.c_str());
            continue;
        }
        // A track is in one group: the last group to name it holds it.
        const std::string before = found->groupId();
        if (!before.empty() && before != mUuid) {
            JWLogWarn("Track %s: named by groups %s and %s; a track is in one group, so only %s (the later) "
                      "draws it",
                      name.c_str(), before.c_str(), mUuid.c_str(), mUuid.c_str());
        }
        // Passing the track's own display time keeps it where it was. addTrack also takes it out
        // of an earlier group, and an id listed twice keeps its first place in the lane.
        addTrack(found, found->trackDisplayTime());
    }
}

} // namespace QZEdit
