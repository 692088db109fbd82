#include "edit/model/QZCompositeImpl.h"

#include <algorithm>
#include <cmath>
#include <set>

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

bool usableFps(double value) {
    return value > 0.0 && value <= kMaxDocumentFps;
}

} // namespace

bool QZCompositeImpl::QZAudioExtraData::operator==(const QZAudioExtraData& other) const {
    return JwSecondsEqual(offset, other.offset, true) && JwSecondsEqual(start, other.start, true) &&
           JwSecondsEqual(end, other.end, true) && std::fabs(speed - other.speed) <= 1e-6f &&
           enabled == other.enabled;
}

QZCompositeImpl::QZCompositeImpl(QZEditManagerInternal* manager, int width, int height, double fps, int64_t frames)
    : mManager(manager) {
    makeCompositeComp(width, height, frames, fps, Unique::GenerateID());
    setDurationInFrame(frames);
}

QZCompositeImpl::QZCompositeImpl(QZEditManagerInternal* manager, int64_t frames) : mManager(manager), mFollow(true) {
    makeCompositeComp(manager->width(), manager->height(), frames, manager->fps(), Unique::GenerateID());
    setDurationInFrame(frames);
}

QZCompositeImpl::QZCompositeImpl(QZEditManagerInternal* manager) : mManager(manager) {}

QZCompositeImpl::QZCompositeImpl(QZEditManagerInternal* manager, const rapidjson::Value& value) : mManager(manager) {
    loadFromJson(value);
}

QZCompositeImpl::QZCompositeImpl(QZEditManagerInternal* manager, QZCompositeImpl* source) : mManager(manager) {
    mFollow = source->mFollow;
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
    return mRenderComp != nullptr ? static_cast<int>(std::lround(mRenderComp->frameRate())) : 0;
}

int64_t QZCompositeImpl::frames() {
    return mRenderComp != nullptr ? static_cast<int64_t>(mRenderComp->durationFrame()) : 0;
}

double QZCompositeImpl::duration() {
    return mRenderComp != nullptr ? mRenderComp->duration() : 0.0;
}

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
    std::lock_guard<std::mutex> lock(mMutex);
    if (index >= 0 && index < static_cast<int>(mGroups.size())) {
        mGroups.insert(std::next(mGroups.begin(), index), std::move(group));
    } else {
        mGroups.push_back(std::move(group));
    }
    return added;
}

QZJWTrackGroup* QZCompositeImpl::group(const std::string& id) {
    std::lock_guard<std::mutex> lock(mMutex);
    for (const auto& group : mGroups) {
        if (group->uuid() == id) {
            return group.get();
        }
    }
    return nullptr;
}

QZJWTrackGroup* QZCompositeImpl::groupAtIndex(int index) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (index < 0 || index >= static_cast<int>(mGroups.size())) {
        return nullptr;
    }
    return std::next(mGroups.begin(), index)->get();
}

void QZCompositeImpl::moveGroupTo(const std::string& id, int index) {
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = std::find_if(mGroups.begin(), mGroups.end(),
                           [&id](const std::unique_ptr<QZTrackGroupImpl>& g) { return g->uuid() == id; });
    if (it == mGroups.end()) {
        return;
    }
    std::unique_ptr<QZTrackGroupImpl> moved = std::move(*it);
    mGroups.erase(it);
    const int count = static_cast<int>(mGroups.size());
    if (index >= count) {
        mGroups.push_back(std::move(moved));
    } else if (index <= 0) {
        mGroups.push_front(std::move(moved));
    } else {
        mGroups.insert(std::next(mGroups.begin(), index), std::move(moved));
    }
}

void QZCompositeImpl::deleteGroup(const std::string& id) {
    std::unique_ptr<QZTrackGroupImpl> removed;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        auto it = std::find_if(mGroups.begin(), mGroups.end(),
                               [&id](const std::unique_ptr<QZTrackGroupImpl>& g) { return g->uuid() == id; });
        if (it == mGroups.end()) {
            return;
        }
        removed = std::move(*it);
        mGroups.erase(it);
    }
    // Out of the lock: the group's tracks stay in the composite and forget
    // the group.
    removed.reset();
}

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
    mRenderComp->setCompDuration(static_cast<unsigned long>(std::max<int64_t>(frames, 0)));
    mAudioExtraData.end = duration();
    markAudioChanged();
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
    return mRenderComp == nullptr || mRenderComp->currentLocalTime().frame() >= frames() - 1;
}

bool QZCompositeImpl::stepForward() {
    if (mRenderComp == nullptr) {
        return false;
    }
    return setCurrentFrame(mRenderComp->currentLocalTime().frame() + 1);
}

int64_t QZCompositeImpl::currentFrame() {
    return mRenderComp != nullptr ? mRenderComp->currentLocalTime().frame() : 0;
}

unsigned int QZCompositeImpl::outputTexture() {
    return mRenderComp != nullptr ? mRenderComp->getOutputTexture().id : 0u;
}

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
            audio->removeTrack(track.get());
        }
        return;
    }
    // The render thread may still hold a visual track: it goes at the next draw.
    releaseOnRenderThread(mManager, std::move(track));
}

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
    discardTrack(std::move(owned));
}

QZJWTrack* QZCompositeImpl::cloneTrack(const std::string& id) {
    auto it = mTracks.find(id);
    if (it == mTracks.end()) {
        return nullptr;
    }
    return cloneTrack(it->second.get());
}

QZJWTrack* QZCompositeImpl::cloneTrack(QZJWTrack* source) {
    if (source == nullptr) {
        return nullptr;
    }
    QZJWTrack* copy = copyOfTrack(source);
    return copy != nullptr && adoptTrack(copy) ? copy : nullptr;
}

QZJWTrack* QZCompositeImpl::copyOfTrack(QZJWTrack* source) {
    if (source->trackType() != QZJWTrackTypeAudio) {
        return source->copyInto(this);
    }
    // Audio copies must reach the mixer, which only the audio manager does.
    QZAudioManagerImpl* audio = editAudioManager();
    auto* audioSource = dynamic_cast<QZAudioTrackImpl*>(source);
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
    return created != nullptr && adoptCreatedTrack(created, error) != nullptr ? created : nullptr;
}

void QZCompositeImpl::markAudioChanged() {
    for (auto& entry : mTracks) {
        if (auto* audio = dynamic_cast<QZAudioTrackImpl*>(entry.second.get())) {
            audio->markDirty(true);
        } else if (auto* media = dynamic_cast<QZMediaTrackImpl*>(entry.second.get())) {
            if (media->mediaSound() != nullptr) {
                media->mediaSound()->audioTrack()->markDirty(true);
            }
            // A nested composite's mapping follows this one's.
            if (media->nestedComposite() != nullptr) {
                media->updateTimeLine();
            }
        }
    }
}

QZJWTrack* QZCompositeImpl::track(const std::string& id) {
    auto it = mTracks.find(id);
    return it == mTracks.end() ? nullptr : it->second.get();
}

std::map<std::string, QZJWTrack*> QZCompositeImpl::tracks() {
    std::map<std::string, QZJWTrack*> borrowed;
    for (const auto& entry : mTracks) {
        borrowed.emplace_hint(borrowed.end(), entry.first, entry.second.get());
    }
    return borrowed;
}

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

void QZCompositeImpl::setCurrentComp(RenderComp* comp) {
    if (mRenderComp != nullptr) {
        clear();
    }
    mRenderComp = comp;
}

bool QZCompositeImpl::isEditManager() {
    return mManager != nullptr && static_cast<QZCompositeImpl*>(mManager) == this;
}

bool QZCompositeImpl::needRescale() {
    return mFollow || isEditManager();
}

void QZCompositeImpl::setAudioExtraData(const QZAudioExtraData& data) {
    if (data == mAudioExtraData) {
        return;
    }
    // Composites shown inside each other would hand the mapping round for
    // ever: it stops at a composite already on its way.
    static thread_local std::set<QZCompositeImpl*> path;
    if (!path.insert(this).second) {
        JWLogWarn("QZCompositeImpl: composite %s is shown inside itself; its sound mapping stops there",
                  uuid().c_str());
        return;
    }
    mAudioExtraData = data;
    markAudioChanged();
    path.erase(this);
}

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
    auto created = std::make_unique<QZMediaTrackImpl>(this, resource, duration);
    if (!created->isValid()) {
        // The media gave no usable source.
        if (error != nullptr) {
            *error = QZJW_ERROR_INVALID_RESOURCE;
        }
        return nullptr;
    }
    return adoptCreatedTrack(created.release(), error);
}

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

QZJWTrack* QZCompositeImpl::createTextTrack(double duration, QZJW_ERROR_CODE* error) {
    auto* created = new QZTextTrackImpl(this);
    created->setDuration(duration);
    return adoptCreatedTrack(created, error);
}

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
        return fail();
    }
    if (kind == QZJWTrackTypeAudio) {
        QZAudioManagerImpl* audio = editAudioManager();
        QZAudioTrackImpl* created = audio != nullptr ? audio->addTrackFromJson(this, value, error) : nullptr;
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

void QZCompositeImpl::clear() {
    std::list<std::unique_ptr<QZTrackGroupImpl>> groups;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        groups.swap(mGroups);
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
    releaseDrawingObjects();
    if (mRenderComp != nullptr && !mRenderComp->isMainComp()) {
        deleteRenderComp(mManager != nullptr ? mManager->render() : nullptr, mRenderComp);
    }
    mRenderComp = nullptr;
}

void QZCompositeImpl::toJson(QZJsonWriter& writer) {
    writer.StartObject();
    const std::string name = uuid();
    writer.Key("name");
    writer.String(name.c_str(), static_cast<rapidjson::SizeType>(name.size()));
    writer.Key("follow");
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

void QZCompositeImpl::loadFromJson(const rapidjson::Value& value) {
    if (!value.IsObject()) {
        JWLogWarn("QZCompositeImpl: a composite object is not an object");
    }
    const bool keepNewIds = mManager != nullptr && mManager->jsonLoadAttr().keepNewIds;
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
                width = mManager->width();
                height = mManager->height();
            }
            if (!usableFps(rate)) {
                JWLogWarn("QZCompositeImpl: composite %s has an unusable frame rate; it takes the edit's",
                          id.c_str());
                rate = mManager->fps();
            }
        }
        makeCompositeComp(width, height, durationFrames, rate, freeCompositeId(id));
        setDurationInFrame(durationFrames);
    }
    if (trackList != nullptr) {
        for (const auto& element : trackList->GetArray()) {
            createTrackFromJson(element, nullptr);
        }
    }
    if (groupList != nullptr) {
        int index = 0;
        for (const auto& element : groupList->GetArray()) {
            auto* g = static_cast<QZTrackGroupImpl*>(addGroupAtIndex(index++));
            g->loadFromJson(element);
        }
    }
}

} // namespace QZEdit
