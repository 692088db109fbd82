/*
 * Holds one composite of an edit: its tracks, the groups that order them and the render
 * composition they are drawn in. Tracks are made or copied first and then adopted into a map by
 * id, which owns them; groups only refer to them, and a track in no group is neither drawn nor
 * heard. Media tracks can show other composites, and that graph is walked parents first from the
 * base to settle where each composite is heard and how deep it nests. mMutex guards the groups,
 * while the sound showings have a lock of their own. Teardown runs from groups to tracks, drawing
 * objects and the render composition.
 */
#include "edit/model/QZCompositeImpl.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>
#include <tuple>
#include <unordered_set>

#include "audio/PlaybackFactors.h"
#include "composition/tree/RenderComp.h"
#include "edit/audio/QZAudioManagerImpl.h"
#include "edit/model/CompositeComp.h"
#include "edit/model/JwEditRender.h"
#include "edit/model/QZEditManagerInternal.h"
#include "edit/model/QZTrackGroupImpl.h"
#include "edit/tracks/QZMediaAudio.h"
#include "edit/tracks/QZMediaTrackImpl.h"
#include "edit/tracks/QZStickerTrackImpl.h"
#include "edit/tracks/QZTextTrackImpl.h"
#include "edit/values/QZSkippedMember.h"
#include "foundation/JsonRead.h"
#include "foundation/Log.h"
#include "foundation/Unique.h"
#include "template/TemplateJson.h"

using namespace Orvane::Core;

namespace QZEdit {

namespace {

// Bounds a composite object of the document is held to.
constexpr int64_t kMaxDocumentFrames = 1000000000;
constexpr double kMaxDocumentFps = 1000.0;

bool usableSize(int value) {
    return value >= 1 && value <= kMaxTemplateTextureSize;
}

// A document without "fps" leaves the loader's rate at 0, which is refused here; the upper bound
// itself is allowed.
bool usableFps(double value) {
    return value > 0.0 && value <= kMaxDocumentFps;
}

} // namespace

// Lets settleShowings tell a real change from rounding noise, so that sound is not marked dirty
// for nothing. Speeds 1.0 and 1.0000005 count as equal; times are left to JwSecondsEqual.
bool QZCompositeImpl::QZAudioExtraData::operator==(const QZAudioExtraData& other) const {
    return JwSecondsEqual(offset, other.offset, true) && JwSecondsEqual(start, other.start, true) &&
           JwSecondsEqual(end, other.end, true) && std::fabs(speed - other.speed) <= 1e-6;
}

QZCompositeImpl::QZCompositeImpl(QZEditManagerInternal* manager, int width, int height, double fps, int64_t frames)
    : mManager(manager) {
    makeCompositeComp(width, height, frames, fps, Unique::GenerateID());
    setDurationInFrame(frames);
}

// Follows the edit: size and rate come from the manager, which must not be null here, and mFollow
// makes needRescale answer true.
QZCompositeImpl::QZCompositeImpl(QZEditManagerInternal* manager, int64_t frames) : mManager(manager), mFollow(true) {
    makeCompositeComp(manager->width(), manager->height(), frames, manager->fps(), Unique::GenerateID());
    setDurationInFrame(frames);
}

// The base: its sound plays on the edit's own timeline, from the start.
QZCompositeImpl::QZCompositeImpl(QZEditManagerInternal* manager) : mAudioShowings(1), mManager(manager) {}

QZCompositeImpl::QZCompositeImpl(QZEditManagerInternal* manager, const rapidjson::Value& value) : mManager(manager) {
    loadFromJson(value);
}

// Copies another composite under a new id. Tracks are copied first and remembered by their old
// ids, since a copy may have an id of its own; the groups are then rebuilt in order through that
// table. A track that could not be copied, such as one that would close a loop, is missing from
// its group as well.
QZCompositeImpl::QZCompositeImpl(QZEditManagerInternal* manager, QZCompositeImpl* source) : mManager(manager) {
    mFollow = source->mFollow;
    // A source without a render composition gives a copy without one, which holds tracks but draws
    // nothing.
    if (source->mRenderComp != nullptr) {
        makeCompositeComp(source->width(), source->height(), source->frames(), source->fps(),
                          Unique::GenerateID());
        setDurationInFrame(source->frames());
    }
    std::map<std::string, QZJWTrack*> copies;
    for (const auto& entry : source->mTracks) {
        QZJWTrack* copy = copyOfTrack(entry.second.get());
        if (copy != nullptr && adoptTrack(copy)) {
            copies[entry.first] = copy;
        }
    }
    int index = 0;
    for (QZJWTrackGroup* sourceGroup : source->groups()) {
        QZJWTrackGroup* group = addGroupAtIndex(index++);
        for (QZJWTrack* t : sourceGroup->tracks()) {
            auto it = copies.find(t->trackId());
            if (it != copies.end()) {
                group->addTrack(it->second->trackId(), it->second->trackDisplayTime());
            }
        }
    }
}

QZCompositeImpl::~QZCompositeImpl() {
    clear();
}

// Without a renderer mRenderComp stays as it was, so the other methods test it for null. A
// composition made here is deleted by clear(). Negative lengths become 0 before the cast, where
// they would wrap to huge ones.
void QZCompositeImpl::makeCompositeComp(int width, int height, int64_t frames, double fps, const std::string& name) {
    JwEditRender* render = mManager != nullptr ? mManager->render() : nullptr;
    if (render == nullptr) {
        JWLogError("QZCompositeImpl: the edit has no renderer; the composite draws nothing");
        return;
    }
    auto* comp = new CompositeComp(this, render, width, height, static_cast<unsigned long>(std::max<int64_t>(frames, 0)),
                                   name);
    comp->setFrameRate(fps);
    mRenderComp = comp;
}

std::string QZCompositeImpl::freeCompositeId(const std::string& id) {
    JwEditRender* render = mManager != nullptr ? mManager->render() : nullptr;
    // An id is taken when it is the renderer's own name, a render composition's or a registered
    // composite's. An empty id also counts as taken, but is replaced without a warning because
    // nothing in the document asked for it.
    const bool taken = id.empty() || (render != nullptr && (render->name() == id || render->comp(id) != nullptr)) ||
                       (mManager != nullptr && mManager->composite(id) != nullptr);
    if (!taken) {
        return id;
    }
    const std::string fresh = Unique::GenerateID();
    if (!id.empty()) {
        JWLogWarn("QZCompositeImpl: composite id %s is taken; using %s", id.c_str(), fresh.c_str());
    }
    return fresh;
}

QZJWEditManager* QZCompositeImpl::editManager() {
    return mManager != nullptr ? mManager->editManager() : nullptr;
}

int QZCompositeImpl::width() {
    return mRenderComp != nullptr ? mRenderComp->width(false) : 0;
}

int QZCompositeImpl::height() {
    return mRenderComp != nullptr ? mRenderComp->height(false) : 0;
}

int QZCompositeImpl::fps() {
    // Rounded to a whole rate: a composition at 29.97 reports 30. toJson and setDuration work with
    // this rounded value.
    return mRenderComp != nullptr ? static_cast<int>(std::lround(mRenderComp->frameRate())) : 0;
}

int64_t QZCompositeImpl::frames() {
    return mRenderComp != nullptr ? static_cast<int64_t>(mRenderComp->durationFrame()) : 0;
}

double QZCompositeImpl::duration() {
    return mRenderComp != nullptr ? mRenderComp->duration() : 0.0;
}

// The end of the longest group, 0 without groups. It is measured from the content and can differ
// from duration(), which is the length set on the composition.
double QZCompositeImpl::contentMaxTime(bool withoutAudio) {
    std::lock_guard<std::mutex> lock(mMutex);
    double longest = 0.0;
    for (const auto& group : mGroups) {
        longest = std::max(longest, group->duration(withoutAudio));
    }
    return longest;
}

std::string QZCompositeImpl::uuid() {
    return mRenderComp != nullptr ? mRenderComp->name() : std::string();
}

QZJWTrackGroup* QZCompositeImpl::addGroupAtIndex(int index) {
    std::unique_ptr<QZTrackGroupImpl> group(new QZTrackGroupImpl(this));
    QZTrackGroupImpl* added = group.get();
    const std::string id = added->uuid();
    std::lock_guard<std::mutex> lock(mMutex);
    // An index outside the list appends: with three groups, 1 inserts before the second, while 3
    // or -1 goes to the end.
    const bool inside = index >= 0 && index < static_cast<int>(mGroups.size());
    const auto place = mGroups.insert(inside ? std::next(mGroups.begin(), index) : mGroups.end(), std::move(group));
    // The index keeps list iterators, which stay valid while other groups are inserted, moved or
    // erased. List and index change under one lock, so that neither is seen without the other.
    mGroupPlaces.emplace(id, place);
    return added;
}

QZJWTrackGroup* QZCompositeImpl::group(const std::string& id) {
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = mGroupPlaces.find(id);
    return it == mGroupPlaces.end() ? nullptr : it->second->get();
}

// To be called once the group already has its new id, which is read from it here. The old entry
// must lead to this very group; otherwise nothing changes, so a group not in the list cannot take
// over another's place.
void QZCompositeImpl::groupRenamed(QZTrackGroupImpl* group, const std::string& oldId) {
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = mGroupPlaces.find(oldId);
    if (it == mGroupPlaces.end() || it->second->get() != group) {
        return;
    }
    const GroupList::iterator place = it->second;
    mGroupPlaces.erase(it);
    mGroupPlaces.emplace(group->uuid(), place);
}

QZJWTrackGroup* QZCompositeImpl::groupAtIndex(int index) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (index < 0 || index >= static_cast<int>(mGroups.size())) {
        return nullptr;
    }
    return std::next(mGroups.begin(), index)->get();
}

// Puts a group where `index` of the other groups come before it. An index of 0 or less makes it
// first, one at or past the number of the others makes it last, and an unknown id changes nothing.
void QZCompositeImpl::moveGroupTo(const std::string& id, int index) {
    std::lock_guard<std::mutex> lock(mMutex);
    auto found = mGroupPlaces.find(id);
    if (found == mGroupPlaces.end()) {
        return;
    }
    // Spliced: the group keeps its node, so its place in the index holds.
    const GroupList::iterator moved = found->second;
    // The index counts the other groups.
    const int others = static_cast<int>(mGroups.size()) - 1;
    GroupList::iterator before = index >= others ? mGroups.end() : mGroups.begin();
    // With A B C D and A moved to 1: A itself is stepped over without counting, B is counted, and
    // the walk stops at C, giving B A C D. The moved group is never the stopping place, as splice
    // needs a position other than the node itself.
    for (int i = 0; before != mGroups.end() && (before == moved || i < index); ++before) {
        if (before != moved) {
            ++i;
        }
    }
    mGroups.splice(before, mGroups, moved);
}

void QZCompositeImpl::deleteGroup(const std::string& id) {
    std::unique_ptr<QZTrackGroupImpl> removed;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        auto found = mGroupPlaces.find(id);
        if (found == mGroupPlaces.end()) {
            return;
        }
        const GroupList::iterator it = found->second;
        // The iterator was copied out first, because erasing the index entry destroys the one
        // stored there.
        mGroupPlaces.erase(found);
        removed = std::move(*it);
        mGroups.erase(it);
    }
    // Out of the lock: the group's tracks stay in the composite and forget
    // the group.
    removed.reset();
}

// A snapshot of borrowed pointers: later inserts or moves do not show in it, and a pointer ends
// with its group. Callers can walk it without holding mMutex.
std::list<QZJWTrackGroup*> QZCompositeImpl::groups() {
    std::lock_guard<std::mutex> lock(mMutex);
    std::list<QZJWTrackGroup*> borrowed;
    for (const auto& group : mGroups) {
        borrowed.push_back(group.get());
    }
    return borrowed;
}

void QZCompositeImpl::setDurationInFrame(int64_t frames) {
    if (mRenderComp == nullptr) {
        return;
    }
    // Clamped before the cast to unsigned, where -1 would become an enormous length.
    mRenderComp->setCompDuration(static_cast<unsigned long>(std::max<int64_t>(frames, 0)));
    // The base's showing ends with it.
    showingsChanged();
}

void QZCompositeImpl::setDuration(double seconds) {
    setDurationInFrame(JwSeconds2Frames(seconds, fps(), true));
}

bool QZCompositeImpl::setCurrentTime(double seconds) {
    if (mRenderComp == nullptr) {
        return false;
    }
    return mRenderComp->setCurrentCompTime(TimeUnit(seconds, mRenderComp->frameRate()));
}

bool QZCompositeImpl::setCurrentFrame(int64_t frame) {
    if (mRenderComp == nullptr) {
        return false;
    }
    return mRenderComp->setCurrentCompTime(TimeUnit(static_cast<long long>(frame), mRenderComp->frameRate()));
}

bool QZCompositeImpl::isComeToEnd() {
    // Frames count from 0, so with 100 frames the end is reached at frame 99. No composition, or
    // one of no frames, is at its end at once, which lets a loop that steps until the end finish.
    return mRenderComp == nullptr || mRenderComp->currentLocalTime().frame() >= frames() - 1;
}

bool QZCompositeImpl::stepForward() {
    if (mRenderComp == nullptr) {
        return false;
    }
    // Does not stop at the last frame by itself; a caller tests isComeToEnd().
    return setCurrentFrame(mRenderComp->currentLocalTime().frame() + 1);
}

int64_t QZCompositeImpl::currentFrame() {
    return mRenderComp != nullptr ? mRenderComp->currentLocalTime().frame() : 0;
}

unsigned int QZCompositeImpl::outputTexture() {
    return mRenderComp != nullptr ? mRenderComp->getOutputTexture().id : 0u;
}

// Takes ownership of `track` whatever the outcome. On true the map owns it; on false for a second
// track with a used id it has already been discarded, so the caller must not touch the pointer
// again. Adopting a track the map already holds is accepted and creates no second owner.
bool QZCompositeImpl::adoptTrack(QZJWTrack* track) {
    if (track == nullptr) {
        return false;
    }
    const std::string id = track->trackId();
    auto it = mTracks.find(id);
    if (it != mTracks.end() && it->second.get() != track) {
        JWLogWarn("QZCompositeImpl: a second track with id %s replaces nothing and is dropped", id.c_str());
        discardTrack(std::unique_ptr<QZJWTrack>(track));
        return false;
    }
    if (it == mTracks.end()) {
        mTracks.emplace(id, std::unique_ptr<QZJWTrack>(track));
    }
    return true;
}

// Turns adoption into the create methods' answer. The result has to be used in place of `created`,
// which may be gone when this gives null.
QZJWTrack* QZCompositeImpl::adoptCreatedTrack(QZJWTrack* created, QZJW_ERROR_CODE* error) {
    const bool kept = adoptTrack(created);
    if (error != nullptr) {
        *error = kept ? QZJW_ERROR_NONE : QZJW_ERROR_FAILED;
    }
    return kept ? created : nullptr;
}

void QZCompositeImpl::discardTrack(std::unique_ptr<QZJWTrack> track) {
    if (track->trackType() == QZJWTrackTypeAudio) {
        // The mixer lets go of it under its own lock, so it can go at once.
        if (QZAudioManagerImpl* audio = editAudioManager()) {
            // The mixer must drop its pointer before the track is destroyed on return.
            audio->removeTrack(track.get());
        }
        return;
    }
    // The render thread may still hold a visual track: it goes at the next draw.
    releaseOnRenderThread(mManager, std::move(track));
}

// The group lets go while the map still owns the track, then the map entry goes, then the track
// itself. An unknown id does nothing.
void QZCompositeImpl::deleteTrack(const std::string& id) {
    auto it = mTracks.find(id);
    if (it == mTracks.end()) {
        return;
    }
    QZJWTrack* removed = it->second.get();
    const std::string groupId = removed->groupId();
    if (!groupId.empty()) {
        QZJWTrackGroup* holder = group(groupId);
        if (holder != nullptr) {
            holder->removeTrack(id);
        }
    }
    std::unique_ptr<QZJWTrack> owned = std::move(it->second);
    mTracks.erase(it);
    auto* media = dynamic_cast<QZMediaTrackImpl*>(owned.get());
    // Read before discardTrack takes the track away; afterwards there is nothing left to ask.
    const bool showedComposite = media != nullptr && media->nestedComposite() != nullptr;
    discardTrack(std::move(owned));
    // What it showed may now nest shallowly enough to be drawn and heard.
    if (showedComposite) {
        showingsChanged();
    }
}

QZJWTrack* QZCompositeImpl::cloneTrack(const std::string& id) {
    auto it = mTracks.find(id);
    if (it == mTracks.end()) {
        return nullptr;
    }
    return cloneTrack(it->second.get());
}

// The copy is owned by this composite but is put in no group here, so it is neither drawn nor
// heard until it is added to one. Null when the copy was refused or its id was already used.
QZJWTrack* QZCompositeImpl::cloneTrack(QZJWTrack* source) {
    if (source == nullptr) {
        return nullptr;
    }
    QZJWTrack* copy = copyOfTrack(source);
    return copy != nullptr && adoptTrack(copy) ? copy : nullptr;
}

// If A shows B, asking whether B may show A looks up A, finds that A reaches B and refuses. A
// composite showing itself is refused too, since reaches() begins with its own starting point. An
// id the manager does not know closes no loop.
bool QZCompositeImpl::closesLoop(const std::string& shownId) {
    QZCompositeImpl* shown = mManager != nullptr ? mManager->composite(shownId) : nullptr;
    if (shown == nullptr || !shown->reaches(this)) {
        return false;
    }
    JWLogWarn("QZCompositeImpl: composite %s cannot show composite %s, which shows it; refused", uuid().c_str(),
              shownId.c_str());
    return true;
}

// Gives a copy that no map owns yet, so the caller has to adopt it. The loop test comes before
// copying, because a media track's copy would show the same composite from here.
QZJWTrack* QZCompositeImpl::copyOfTrack(QZJWTrack* source) {
    if (source->trackType() != QZJWTrackTypeAudio) {
        auto* media = dynamic_cast<QZMediaTrackImpl*>(source);
        QZCompositeImpl* nested = media != nullptr ? media->nestedComposite() : nullptr;
        if (nested != nullptr && closesLoop(nested->uuid())) {
            return nullptr;
        }
        return source->copyInto(this);
    }
    // Audio copies must reach the mixer, which only the audio manager does.
    QZAudioManagerImpl* audio = editAudioManager();
    auto* audioSource = dynamic_cast<QZAudioTrackImpl*>(source);
    // Without an audio manager audio tracks are not copied at all, and a copied composite lacks
    // them.
    if (audio == nullptr || audioSource == nullptr) {
        return nullptr;
    }
    return audio->addTrackByCopy(this, audioSource, nullptr);
}

QZAudioManagerImpl* QZCompositeImpl::editAudioManager() const {
    return mManager != nullptr ? mManager->audioManager() : nullptr;
}

QZJWAudioTrack* QZCompositeImpl::createAudioTrack(const QZJWResource& resource, double duration,
                                                  QZJW_ERROR_CODE* error) {
    QZAudioManagerImpl* audio = editAudioManager();
    if (audio == nullptr) {
        if (error != nullptr) {
            *error = QZJW_ERROR_AUDIO_DISABLED;
        }
        return nullptr;
    }
    QZAudioTrackImpl* created = audio->addAudioTrack(this, resource, duration, error);
    // When the audio manager gives no track, `error` is left as that call set it; only an adoption
    // result overwrites it.
    return created != nullptr && adoptCreatedTrack(created, error) != nullptr ? created : nullptr;
}

// Marks the audio tracks and the sound of media tracks of this composite alone. Nested composites
// are not entered: settleShowings and markNesting call this on each composite whose own state
// changed.
void QZCompositeImpl::markOwnSoundChanged() {
    for (auto& entry : mTracks) {
        if (auto* audio = dynamic_cast<QZAudioTrackImpl*>(entry.second.get())) {
            audio->markDirty(true);
        } else if (auto* media = dynamic_cast<QZMediaTrackImpl*>(entry.second.get())) {
            if (media->mediaSound() != nullptr) {
                media->mediaSound()->audioTrack()->markDirty(true);
            }
        }
    }
}

QZJWTrack* QZCompositeImpl::track(const std::string& id) {
    auto it = mTracks.find(id);
    return it == mTracks.end() ? nullptr : it->second.get();
}

// Borrowed pointers in a map of the caller's own, so tracks can be looped over while the
// composite's map changes; a pointer ends with its track.
std::map<std::string, QZJWTrack*> QZCompositeImpl::tracks() {
    std::map<std::string, QZJWTrack*> borrowed;
    for (const auto& entry : mTracks) {
        borrowed.emplace_hint(borrowed.end(), entry.first, entry.second.get());
    }
    return borrowed;
}

// Walks groups and tracks from last to first, the reverse of drawing order, so the topmost hit
// comes first. Disabled and audio tracks are passed over. With anyType true `type` is not looked
// at, and firstOnly stops at the first hit. mMutex is held throughout, so trackHitTest must not
// call back into a method that locks it.
std::vector<QZJWTrack*> QZCompositeImpl::hitCandidates(float x, float y, bool anyType, QZJWTrackType type,
                                                       bool firstOnly) {
    std::vector<QZJWTrack*> hits;
    if (!anyType && type == QZJWTrackTypeAudio) {
        return hits;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    for (auto g = mGroups.rbegin(); g != mGroups.rend(); ++g) {
        const std::vector<QZJWTrack*> lane = (*g)->tracks();
        for (auto t = lane.rbegin(); t != lane.rend(); ++t) {
            QZJWTrack* candidate = *t;
            if (!candidate->enabled() || candidate->trackType() == QZJWTrackTypeAudio ||
                (!anyType && candidate->trackType() != type)) {
                continue;
            }
            auto* visual = dynamic_cast<QZJWRenderTrack*>(candidate);
            if (visual != nullptr && visual->trackHitTest(x, y)) {
                hits.push_back(candidate);
                if (firstOnly) {
                    return hits;
                }
            }
        }
    }
    return hits;
}

QZJWTrack* QZCompositeImpl::hitTest(float x, float y) {
    // The type is only a filler here, since any type is accepted.
    const auto hits = hitCandidates(x, y, true, QZJWTrackTypeMedia, true);
    return hits.empty() ? nullptr : hits.front();
}

QZJWTrack* QZCompositeImpl::hitTest(float x, float y, QZJWTrackType type) {
    const auto hits = hitCandidates(x, y, false, type, true);
    return hits.empty() ? nullptr : hits.front();
}

std::vector<QZJWTrack*> QZCompositeImpl::hitTestEx(float x, float y) {
    return hitCandidates(x, y, true, QZJWTrackTypeMedia, false);
}

std::vector<QZJWTrack*> QZCompositeImpl::hitTestEx(float x, float y, QZJWTrackType type) {
    return hitCandidates(x, y, false, type, false);
}

// Changing the composition empties the composite first: groups, tracks and drawing objects belong
// to the old one, which clear() deletes too unless it is the main composition. The first
// composition set clears nothing.
void QZCompositeImpl::setCurrentComp(RenderComp* comp) {
    if (mRenderComp != nullptr) {
        clear();
    }
    mRenderComp = comp;
}

// True only for the base, where the manager is the composite itself. The cast makes both sides
// pointers to the same base class, so the addresses can be compared.
bool QZCompositeImpl::isEditManager() {
    return mManager != nullptr && static_cast<QZCompositeImpl*>(mManager) == this;
}

// A composite with a size of its own is left alone when the edit changes size.
bool QZCompositeImpl::needRescale() {
    return mFollow || isEditManager();
}

namespace {

// A showing of a composite is drawn, and heard, while the media track
// showing it is enabled and a group holds it.
bool drawnShowing(QZMediaTrackImpl* media) {
    return media->enabled() && !media->groupId().empty();
}

} // namespace

// Chooses the showings in which a composite is heard, trimming the list in place. With a limit of
// two at once, 0-10 and 2-5 are kept, 3-8 is dropped because both still sound at 3, and 6-9 is
// kept because 2-5 has ended. Sorting by all four values makes the choice the same whatever order
// the showings were gathered in.
QZCompositeImpl::ShowingsCut QZCompositeImpl::heardShowings(std::vector<QZAudioExtraData>& showings) {
    std::sort(showings.begin(), showings.end(), [](const QZAudioExtraData& a, const QZAudioExtraData& b) {
        return std::tie(a.start, a.end, a.offset, a.speed) < std::tie(b.start, b.end, b.offset, b.speed);
    });
    ShowingsCut cut = ShowingsCut::None;
    // The ends of the showings kept that still sound, soonest on top: in
    // start order, those that overlap a showing's start are all that
    // overlap it anywhere.
    std::priority_queue<double, std::vector<double>, std::greater<double>> sounding;
    size_t kept = 0;
    for (const QZAudioExtraData& showing : showings) {
        // A showing that ends exactly where the next starts does not overlap it, hence <=.
        while (!sounding.empty() && sounding.top() <= showing.start) {
            sounding.pop();
        }
        if (sounding.size() >= kMaxSoundShowingsAtOnce) {
            cut = ShowingsCut::AtOnce;
            continue;
        }
        // The list is in start order, so everything after this point starts no earlier and the
        // loop can end. This cut replaces an AtOnce noted before it.
        if (kept == kMaxSoundShowings) {
            cut = ShowingsCut::InAll;
            break;
        }
        sounding.push(showing.end);
        // Compacts in place: `kept` never passes the element being read, so only slots already
        // looked at are overwritten.
        showings[kept++] = showing;
    }
    showings.resize(kept);
    return cut;
}

// Copied under the lock, so a reader keeps one consistent set while settleShowings puts in
// another.
std::vector<QZCompositeImpl::QZAudioExtraData> QZCompositeImpl::audioShowings() const {
    std::lock_guard<std::mutex> lock(mAudioMappingMutex);
    return mAudioShowings;
}

void QZCompositeImpl::showingsChanged() {
    QZEditManagerInternal* edit = mManager;
    // While loading nothing is settled here, as the base settles everything once at the end. A
    // composite the manager does not find under its id, such as one still being constructed, has
    // no showings to change yet.
    if (edit == nullptr || edit->loading() || (!isEditManager() && edit->composite(uuid()) != this)) {
        return;
    }
    edit->settleShowings();
}

// Silences the composite. An empty list returns early so that its tracks are not marked dirty for
// nothing, and the marking waits until the lock is released.
void QZCompositeImpl::dropShowings() {
    {
        std::lock_guard<std::mutex> lock(mAudioMappingMutex);
        if (mAudioShowings.empty()) {
            return;
        }
        mAudioShowings.clear();
    }
    markOwnSoundChanged();
}

// Runs on the base. It carries the base's one showing down through the enabled, grouped media
// tracks, so each composite ends with the windows it is heard in, then stores those that differ
// and passes the depths found to markNesting. A composite that is not reached ends with none and
// is silent.
void QZCompositeImpl::settleShowings() {
    if (mManager == nullptr || mTearingDown) {
        return;
    }
    using Showings = std::vector<QZAudioExtraData>;
    std::unordered_map<QZCompositeImpl*, Showings> showings;
    std::unordered_map<QZCompositeImpl*, int> depths{{this, 1}};
    std::unordered_map<QZCompositeImpl*, ShowingsCut> cuts;
    // The base's sound ends with the edit; an edit of no length yet cuts
    // nothing short.
    QZAudioExtraData whole;
    if (duration() > 0.0) {
        whole.end = duration();
    }
    showings[this].push_back(whole);
    // Parents first: a composite's showings are whole before any of its
    // tracks hands them on.
    for (QZCompositeImpl* composite : showingOrder({this}, true)) {
        // Every showing of this composite is known by now: those heard are
        // chosen before they are handed on.
        Showings& mine = showings[composite];
        const ShowingsCut cut = heardShowings(mine);
        // Only a real cut is written: one noted earlier, while the list was gathering, must not be
        // erased because the shortened list now fits.
        if (cut != ShowingsCut::None) {
            cuts[composite] = cut;
        }
        // Walked as a copy, since a track that showed this very composite would append to the list
        // during the walk.
        const Showings outer = mine;
        const int depth = depths[composite];
        for (const auto& entry : composite->mTracks) {
            auto* media = dynamic_cast<QZMediaTrackImpl*>(entry.second.get());
            QZCompositeImpl* nested = media != nullptr ? media->nestedComposite() : nullptr;
            if (nested == nullptr || !drawnShowing(media)) {
                continue;
            }
            // The longest way down counts: a composite shown by the base and also by a
            // sub-composite of the base gets max(2, 3) = 3.
            int& nestedDepth = depths[nested];
            nestedDepth = std::max(nestedDepth, depth + 1);
            Showings& into = showings[nested];
            // One window for each pairing of outer showing and track: a composite heard three
            // times whose two tracks show the same inner one gives that inner one up to six.
            for (const QZAudioExtraData& through : outer) {
                const QZAudioExtraData shown = media->nestedShowing(through);
                // An empty window plays nothing.
                if (!(shown.end > shown.start)) {
                    continue;
                }
                into.push_back(shown);
                // Held while they gather: beyond what can be heard, only
                // the earliest could ever be chosen.
                if (into.size() >= 2 * kMaxSoundShowings) {
                    // Trimming leaves at most kMaxSoundShowings, so at least half the room is free
                    // again and the next sort comes only after many more are added. Without it the
                    // lists could multiply at every nesting level.
                    const ShowingsCut gathered = heardShowings(into);
                    if (gathered != ShowingsCut::None) {
                        cuts[nested] = gathered;
                    }
                }
            }
        }
    }
    // Stores a composite's new showings. The comparison and the move happen under the composite's
    // lock, and its tracks are marked after it is released and only on a change, so settling again
    // with the same result leaves the sound as it is.
    auto keep = [&](QZCompositeImpl* composite) {
        auto found = showings.find(composite);
        Showings now = found != showings.end() ? std::move(found->second) : Showings();
        bool changed = false;
        {
            std::lock_guard<std::mutex> lock(composite->mAudioMappingMutex);
            if (!(now == composite->mAudioShowings)) {
                composite->mAudioShowings = std::move(now);
                changed = true;
            }
        }
        if (changed) {
            composite->markOwnSoundChanged();
        }
        auto cut = cuts.find(composite);
        const ShowingsCut cutNow = cut != cuts.end() ? cut->second : ShowingsCut::None;
        // Warns when the kind of cut changes, not at each settling. A return to None is remembered
        // below, so a later cut is reported again.
        if (cutNow != composite->mShowingsCut && cutNow == ShowingsCut::AtOnce) {
            JWLogWarn("QZCompositeImpl: composite %s is shown more than %zu times at once; its sound plays in "
                      "the earliest %zu at each moment only",
                      composite->uuid().c_str(), kMaxSoundShowingsAtOnce, kMaxSoundShowingsAtOnce);
        } else if (cutNow != composite->mShowingsCut && cutNow == ShowingsCut::InAll) {
            JWLogWarn("QZCompositeImpl: composite %s is shown more than %zu times; its sound plays in the "
                      "earliest %zu only",
                      composite->uuid().c_str(), kMaxSoundShowings, kMaxSoundShowings);
        }
        composite->mShowingsCut = cutNow;
    };
    keep(this);
    for (const auto& entry : mManager->composites()) {
        keep(entry.second.get());
    }
    markNesting(depths);
}

// Each composite once, in the order of the tracks, even when several tracks show it. With
// drawnOnly a composite counts as soon as one enabled, grouped track shows it.
std::vector<QZCompositeImpl*> QZCompositeImpl::shownComposites(bool drawnOnly) {
    std::vector<QZCompositeImpl*> shown;
    std::unordered_set<QZCompositeImpl*> seen;
    for (const auto& entry : mTracks) {
        auto* media = dynamic_cast<QZMediaTrackImpl*>(entry.second.get());
        QZCompositeImpl* nested = media != nullptr ? media->nestedComposite() : nullptr;
        if (nested != nullptr && (!drawnOnly || drawnShowing(media)) && seen.insert(nested).second) {
            shown.push_back(nested);
        }
    }
    return shown;
}

// Gives every composite reachable from the roots, each once. If the base shows A and B and A shows
// B, the finishing order is B, A, base and the result base, A, B, so B is handled after both that
// show it. The seen set also ends the walk if the graph has a loop.
std::vector<QZCompositeImpl*> QZCompositeImpl::showingOrder(const std::vector<QZCompositeImpl*>& roots,
                                                            bool drawnOnly) {
    // Depth first without recursion; a composite is finished after all it
    // shows, so the reversed finishing order puts parents first.
    struct Step {
        QZCompositeImpl* composite;
        std::vector<QZCompositeImpl*> shown;
        size_t next;
    };
    std::vector<QZCompositeImpl*> finished;
    std::unordered_set<QZCompositeImpl*> seen;
    std::vector<Step> stack;
    for (QZCompositeImpl* root : roots) {
        if (root == nullptr || !seen.insert(root).second) {
            continue;
        }
        stack.push_back(Step{root, root->shownComposites(drawnOnly), 0});
        while (!stack.empty()) {
            Step& top = stack.back();
            if (top.next == top.shown.size()) {
                finished.push_back(top.composite);
                stack.pop_back();
                continue;
            }
            // `next` is advanced before the push below, which can move the stack's storage and
            // leave `top` dangling; `top` must not be used after it.
            QZCompositeImpl* inner = top.shown[top.next++];
            if (seen.insert(inner).second) {
                stack.push_back(Step{inner, inner->shownComposites(drawnOnly), 0});
            }
        }
    }
    std::reverse(finished.begin(), finished.end());
    return finished;
}

// Works out the same depths as settleShowings but leaves the showings alone; draw() runs it on the
// base at the start of each frame.
void QZCompositeImpl::settleNesting() {
    if (mManager == nullptr || mTearingDown) {
        return;
    }
    // The deepest each composite is drawn below the base (1 for it).
    std::unordered_map<QZCompositeImpl*, int> depths{{this, 1}};
    // Parents come first, so a composite's depth is final before it is handed to what it shows.
    for (QZCompositeImpl* composite : showingOrder({this}, true)) {
        const int depth = depths[composite];
        for (QZCompositeImpl* inner : composite->shownComposites(true)) {
            int& innerDepth = depths[inner];
            innerDepth = std::max(innerDepth, depth + 1);
        }
    }
    markNesting(depths);
}

void QZCompositeImpl::markNesting(const std::unordered_map<QZCompositeImpl*, int>& depths) {
    const auto& composites = mManager->composites();
    std::string firstCut;
    for (const auto& entry : composites) {
        QZCompositeImpl* composite = entry.second.get();
        auto depth = depths.find(composite);
        // With a limit of 4, depth 4 is still drawn and depth 5 is cut. This agrees with draw(),
        // which refuses when the count of open draws, the base included, has reached the limit. A
        // composite absent from `depths` is not drawn at all and so not cut.
        const bool cut = depth != depths.end() && depth->second > RenderComp::kMaxNesting;
        if (cut && firstCut.empty()) {
            firstCut = composite->uuid();
        }
        // The exchange stores the new mark and gives the old one in one step; the sound is marked
        // only when the two differ.
        if (composite->mPastNestingLimit.exchange(cut) != cut) {
            composite->markOwnSoundChanged();
        }
    }
    if (!firstCut.empty()) {
        logNestingCut(firstCut);
    }
}

// The callers run it on the base, so one line is logged for the edit and not one per composite or
// frame.
void QZCompositeImpl::logNestingCut(const std::string& name) {
    if (!mNestingLogged) {
        mNestingLogged = true;
        JWLogError("RenderComp: composition %s nests deeper than %d compositions, drawn empty", name.c_str(),
                   RenderComp::kMaxNesting);
    }
}

// Searches with a list of its own instead of recursion, so deep nesting costs no call stack. The
// seen set keeps a composite shown along several ways from being searched twice and ends the
// search when there is a loop.
bool QZCompositeImpl::reaches(QZCompositeImpl* target) {
    std::vector<QZCompositeImpl*> pending{this};
    std::unordered_set<QZCompositeImpl*> seen{this};
    while (!pending.empty()) {
        QZCompositeImpl* composite = pending.back();
        pending.pop_back();
        if (composite == target) {
            return true;
        }
        for (QZCompositeImpl* inner : composite->shownComposites()) {
            if (seen.insert(inner).second) {
                pending.push_back(inner);
            }
        }
    }
    return false;
}

// Tests go from cheap to costly: the resource, its type, the loop, and only then the track is
// built. Each refusal fills `error` when it is given and leaves the composite unchanged.
QZJWTrack* QZCompositeImpl::createMediaTrack(const QZJWResource& resource, double duration, QZJW_ERROR_CODE* error) {
    if (!resource.isValid()) {
        if (error != nullptr) {
            *error = QZJW_ERROR_INVALID_RESOURCE;
        }
        return nullptr;
    }
    const QZJWResourceType type = resource.resourceType();
    if (type != QZJWResourceTypeMedia && type != QZJWResourceTypeTexture && type != QZJWResourceTypeComposite) {
        if (error != nullptr) {
            *error = QZJW_ERROR_WRONG_RESOURCE_TYPE;
        }
        return nullptr;
    }
    // Refused before the track exists, since only composite resources can close a loop.
    if (type == QZJWResourceTypeComposite && closesLoop(resource.compositeId())) {
        if (error != nullptr) {
            *error = QZJW_ERROR_INVALID_RESOURCE;
        }
        return nullptr;
    }
    auto created = std::make_unique<QZMediaTrackImpl>(this, resource, duration);
    if (!created->isValid()) {
        // The media gave no usable source.
        if (error != nullptr) {
            *error = QZJW_ERROR_INVALID_RESOURCE;
        }
        return nullptr;
    }
    // The unique_ptr destroys the track on the way out above; from here adoption owns it, and
    // `created` must not be used again.
    return adoptCreatedTrack(created.release(), error);
}

// The same order of tests as for media tracks, without the loop test, as only a sticker resource
// is let through.
QZJWTrack* QZCompositeImpl::createStickerTrack(const QZJWResource& resource, double duration,
                                               QZJW_ERROR_CODE* error) {
    if (!resource.isValid()) {
        if (error != nullptr) {
            *error = QZJW_ERROR_INVALID_RESOURCE;
        }
        return nullptr;
    }
    if (resource.resourceType() != QZJWResourceTypeSticker) {
        if (error != nullptr) {
            *error = QZJW_ERROR_WRONG_RESOURCE_TYPE;
        }
        return nullptr;
    }
    auto created = std::make_unique<QZStickerTrackImpl>(this, resource, duration);
    if (!created->isValid()) {
        // The sticker's template could not be built: no track to show it.
        if (error != nullptr) {
            *error = QZJW_ERROR_INVALID_RESOURCE;
        }
        return nullptr;
    }
    return adoptCreatedTrack(created.release(), error);
}

// Takes no resource, so the one way it can fail is at adoption.
QZJWTrack* QZCompositeImpl::createTextTrack(double duration, QZJW_ERROR_CODE* error) {
    auto* created = new QZTextTrackImpl(this);
    created->setDuration(duration);
    return adoptCreatedTrack(created, error);
}

// Builds the track from its "type" number and adopts it. A failure gives null and concerns this
// one track, so loadFromJson goes on with the next.
QZJWTrack* QZCompositeImpl::createTrackFromJson(const rapidjson::Value& value, QZJW_ERROR_CODE* error) {
    auto fail = [error]() -> QZJWTrack* {
        if (error != nullptr) {
            *error = QZJW_ERROR_FAILED;
        }
        return nullptr;
    };
    if (!value.IsObject()) {
        return fail();
    }
    int kind = 0;
    if (!Orvane::Core::Json::wholeMember(value, "type", kind)) {
        // A kind written as a name ("media") drops the track while its group
        // still names it: say which track and why.
        const rapidjson::Value* base = Orvane::Core::Json::member(value, "base");
        // The id for the warning is looked for in "base" first, then at the track's top level, and
        // otherwise reads "without an id".
        std::string id = base != nullptr ? Orvane::Core::Json::stringOr(*base, "id") : std::string();
        if (id.empty()) {
            id = Orvane::Core::Json::stringOr(value, "id", "without an id");
        }
        const rapidjson::Value* type = Orvane::Core::Json::member(value, "type");
        JWLogWarn("Track %s: \"type\" is %s, not a track kind (0 media, 1 sticker, 2 text, 3 audio); the track "
                  "is skipped",
                  id.c_str(), type != nullptr ? Orvane::Core::TemplateJson::shortText(*type).c_str() : "absent");
        return fail();
    }
    if (kind == QZJWTrackTypeAudio) {
        QZAudioManagerImpl* audio = editAudioManager();
        QZAudioTrackImpl* created = audio != nullptr ? audio->addTrackFromJson(this, value, error) : nullptr;
        // Audio tracks come from the audio manager, so with none they fail like any other bad
        // track. A null from it ends in QZJW_ERROR_FAILED, whatever code it set.
        return created != nullptr ? adoptCreatedTrack(created, error) : fail();
    }
    std::unique_ptr<QZRenderTrackImpl> created;
    if (kind == QZJWTrackTypeMedia) {
        created = std::make_unique<QZMediaTrackImpl>(this, value);
    } else if (kind == QZJWTrackTypeSticker) {
        created = std::make_unique<QZStickerTrackImpl>(this, value);
    } else if (kind == QZJWTrackTypeText) {
        created = std::make_unique<QZTextTrackImpl>(this, value);
    } else {
        JWLogWarn("QZCompositeImpl: a track of kind %d is skipped", kind);
        return fail();
    }
    if (!created->isValid()) {
        // A visual track that did not load is released on the render thread, as discardTrack does
        // for visual tracks.
        discardTrack(std::move(created));
        return fail();
    }
    return adoptCreatedTrack(created.release(), error);
}

void QZCompositeImpl::unprepare() {
    if (mRenderComp != nullptr) {
        mRenderComp->unprepare();
    }
}

// Empties the composite and can be followed by further use, as setCurrentComp does. The order
// matters: the tracks and drawing objects still need the render composition and the renderer, so
// the composition goes last.
void QZCompositeImpl::clear() {
    const bool wholeEdit = isEditManager();
    if (wholeEdit) {
        // The edit goes: the tracks of every composite first, while all the
        // composites they show are still there. Then each render composition
        // removed has few sources left to look through, and no mapping is
        // handed on to composites about to go.
        mTearingDown = true;
        for (const auto& entry : mManager->composites()) {
            entry.second->releaseTracks();
        }
    }
    releaseTracks();
    releaseDrawingObjects();
    // The main composition is not deleted here, only forgotten; one made by makeCompositeComp is
    // deleted.
    if (mRenderComp != nullptr && !mRenderComp->isMainComp()) {
        deleteRenderComp(mManager != nullptr ? mManager->render() : nullptr, mRenderComp);
    }
    mRenderComp = nullptr;
    // Lowered again so that settling works if the base is given a new composition.
    mTearingDown = false;
}

void QZCompositeImpl::releaseTracks() {
    std::list<std::unique_ptr<QZTrackGroupImpl>> groups;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // The index goes in the same locked step, as its iterators would otherwise lead to groups
        // about to be destroyed.
        groups.swap(mGroups);
        mGroupPlaces.clear();
    }
    // Out of the lock, before the tracks they list.
    groups.clear();
    // Tracks are layers: none may stay in the list that deletes its layers.
    if (mRenderComp != nullptr) {
        mRenderComp->clearLayer();
    }
    QZAudioManagerImpl* audio = editAudioManager();
    for (auto& entry : mTracks) {
        if (audio != nullptr && entry.second->trackType() == QZJWTrackTypeAudio) {
            audio->removeTrack(entry.second.get());
        }
        // Each right after the mixer lets go of it, as the map is walked.
        entry.second.reset();
    }
    mTracks.clear();
}

// Writes the keys loadFromJson reads. Groups are written from a snapshot, so mMutex is not held
// while they write themselves.
void QZCompositeImpl::toJson(QZJsonWriter& writer) {
    writer.StartObject();
    const std::string name = uuid();
    writer.Key("name");
    writer.String(name.c_str(), static_cast<rapidjson::SizeType>(name.size()));
    writer.Key("follow");
    // The base never follows: the edit's size is its own, and loading resets the flag as well.
    writer.Bool(isEditManager() ? false : mFollow);
    writer.Key("width");
    writer.Int(width());
    writer.Key("height");
    writer.Int(height());
    writer.Key("dur_f");
    writer.Int64(frames());
    writer.Key("fps");
    writer.Double(static_cast<double>(fps()));
    writer.Key("tracks");
    writer.StartArray();
    for (auto& entry : mTracks) {
        entry.second->toJson(writer);
    }
    writer.EndArray();
    writer.Key("groups");
    writer.StartArray();
    for (QZJWTrackGroup* g : groups()) {
        static_cast<QZTrackGroupImpl*>(g)->toJson(writer);
    }
    writer.EndArray();
    writer.EndObject();
}

void QZCompositeImpl::warnTransitionsWithoutOverlap() {
    // A transition blends a track into the next one of its group while both
    // show: the next has to start the transition's length before the first
    // ends, or the two are drawn plainly (for that long, or throughout).
    struct Pair {
        QZMediaTrackImpl* outgoing;
        QZJWTrack* next;
        std::string group;
    };
    std::vector<Pair> pairs;
    {
        // Pairs are gathered under the lock and judged after it, so that logging and the tracks'
        // own calls run without it.
        std::lock_guard<std::mutex> lock(mMutex);
        for (const auto& group : mGroups) {
            const std::vector<QZJWTrack*> lane = group->tracks();
            for (size_t i = 0; i < lane.size(); ++i) {
                auto* media = dynamic_cast<QZMediaTrackImpl*>(lane[i]);
                if (media != nullptr && media->hasTransition() && media->transitionDuration() > 0.0) {
                    // A last track is kept with a null neighbour, so that its transition is
                    // reported as leading nowhere.
                    pairs.push_back({media, i + 1 < lane.size() ? lane[i + 1] : nullptr, group->uuid()});
                }
            }
        }
    }
    for (const Pair& pair : pairs) {
        const double length = pair.outgoing->transitionDuration();
        // A track shown from 2 s for 5 s with a 1 s transition gives 6: a next track starting at 6
        // s passes, one at 6.5 s is warned about. The same sum in inTransition starts the blend.
        const double by = pair.outgoing->trackDisplayTime() + pair.outgoing->trackDuration() - length;
        const auto* next = dynamic_cast<QZMediaTrackImpl*>(pair.next);
        if (next == nullptr) {
            JWLogWarn("Track %s: its transition has no media track after it in group %s to lead into; it is not "
                      "drawn",
                      pair.outgoing->trackId().c_str(), pair.group.c_str());
        } else if (next->trackDisplayTime() > by + 1e-6) {
            JWLogWarn("Track %s: its transition of %g s needs track %s to start by %g s, that long before %s ends, "
                      "but it starts at %g s; the transition shows only while both tracks do",
                      pair.outgoing->trackId().c_str(), length, next->trackId().c_str(), by,
                      pair.outgoing->trackId().c_str(), next->trackDisplayTime());
        }
    }
}

// Reads all keys first and builds afterwards, so the order of keys in the document does not
// matter: composition, then tracks, then groups. Of a repeated key the last usable one counts. A
// value that is no object is warned about and loads as an empty composite, with the edit's size
// and rate unless this is the base.
void QZCompositeImpl::loadFromJson(const rapidjson::Value& value) {
    if (!value.IsObject()) {
        JWLogWarn("QZCompositeImpl: a composite object is not an object");
    }
    const bool keepNewIds = mManager != nullptr && mManager->jsonLoadAttr().keepNewIds;
    // Stands when the document names none or when keepNewIds tells the loader to ignore the
    // document's name.
    std::string id = Unique::GenerateID();
    int width = 0;
    int height = 0;
    int64_t durationFrames = 0;
    double rate = 0.0;
    const rapidjson::Value* trackList = nullptr;
    const rapidjson::Value* groupList = nullptr;
    if (value.IsObject()) {
        for (const auto& member : value.GetObject()) {
            const std::string key(member.name.GetString(), member.name.GetStringLength());
            const rapidjson::Value& v = member.value;
            if (key == "name" && v.IsString()) {
                if (!keepNewIds) {
                    id.assign(v.GetString(), v.GetStringLength());
                }
            } else if (key == "width") {
                Orvane::Core::Json::whole(v, width);
            } else if (key == "height") {
                Orvane::Core::Json::whole(v, height);
            } else if (key == "dur_f" && Orvane::Core::Json::whole(v, durationFrames)) {
                // Held to 0 through 1000000000 frames: -5 becomes 0.
                durationFrames = std::min<int64_t>(std::max<int64_t>(durationFrames, 0), kMaxDocumentFrames);
            } else if (key == "fps" && v.IsNumber()) {
                rate = v.GetDouble();
            } else if (key == "follow" && v.IsBool()) {
                mFollow = v.GetBool();
            } else if (key == "tracks" && v.IsArray()) {
                trackList = &v;
            } else if (key == "groups" && v.IsArray()) {
                groupList = &v;
            }
        }
    }
    if (isEditManager()) {
        // The base keeps its id, size and rate; only its length is read.
        mFollow = false;
        if (mRenderComp == nullptr) {
            JWLogError("QZEditManger renderer not created");
            return;
        }
        setDurationInFrame(durationFrames);
    } else {
        // A following composite ignores the document's size and rate, even when they are usable.
        if (mFollow) {
            width = mManager->width();
            height = mManager->height();
            rate = mManager->fps();
        } else {
            if (!usableSize(width) || !usableSize(height)) {
                JWLogWarn("QZCompositeImpl: composite %s has an unusable size %dx%d; it takes the edit's",
                          id.c_str(), width, height);
                width = mManager->width();
                height = mManager->height();
            } else if (!mManager->compositeSizeWithinBudget(width, height)) {
                // Each side is within bounds but the manager's budget refuses the size, so both
                // sides fall back together to the edit's.
                width = mManager->width();
                height = mManager->height();
            }
            if (!usableFps(rate)) {
                JWLogWarn("QZCompositeImpl: composite %s has an unusable frame rate; it takes the edit's",
                          id.c_str());
                rate = mManager->fps();
            }
        }
        // Made before the tracks, which are constructed on this composite. The id may differ from
        // the document's when that one is taken.
        makeCompositeComp(width, height, durationFrames, rate, freeCompositeId(id));
        setDurationInFrame(durationFrames);
    }
    if (trackList != nullptr) {
        for (const auto& element : trackList->GetArray()) {
            createTrackFromJson(element, nullptr);
        }
    }
    // Groups come after the tracks, since they name tracks that have to be in the map already.
    if (groupList != nullptr) {
        int index = 0;
        for (const auto& element : groupList->GetArray()) {
            auto* g = static_cast<QZTrackGroupImpl*>(addGroupAtIndex(index++));
            g->loadFromJson(element);
        }
    }
    // Only a group draws or plays its tracks: without this line a misspelt
    // "groups" gives black, silent frames and no word why.
    const std::string where = isEditManager() ? std::string("the base") : "composite " + uuid();
    for (const auto& entry : tracks()) {
        if (entry.second != nullptr && entry.second->groupId().empty()) {
            JWLogWarn("Track %s: no \"groups\" entry of %s names it, so it is neither drawn nor heard",
                      entry.first.c_str(), where.c_str());
        }
    }
    warnTransitionsWithoutOverlap();
    // The base comes last in a document: every showing settles once.
    if (isEditManager() && mManager->loading()) {
        settleShowings();
    }
}

} // namespace QZEdit
