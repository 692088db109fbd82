/*
 * Binds one piece of media to an edit track, turning a resource into a package, a render source
 * held by the RenderManager and, for video and sequences, a companion audio track. Nearly
 * everything starts in setResource, which builds the new package and source first and swaps them
 * in only once both are usable. Later changes to timing, grouping, looping or enabling go to the
 * render-track base first and are then pushed outwards: to the companion sound through
 * updateAudio, or to the owning composite through showingsChanged when the media is a nested
 * composite. Speed mode, freeze, reverse and crop size are shared state under mMediaMutex, and the
 * mask has its own mutex. The track keeps plain pointers to its sources, so a source has to be
 * detached here before the manager removes it.
 */
#include "edit/tracks/QZMediaTrackImpl.h"

#include <algorithm>
#include <cmath>

#include "audio/PlaybackFactors.h"
#include "composition/sources/AVSource.h"
#include "composition/tree/RenderComp.h"
#include "composition/tree/RenderManager.h"
#include "edit/audio/QZAudioManagerImpl.h"
#include "edit/effects/QZTransitionEffectImpl.h"
#include "edit/model/QZEditManagerInternal.h"
#include "edit/resources/QZCompositePackage.h"
#include "edit/resources/QZMediaFilePackage.h"
#include "edit/resources/QZPackage.h"
#include "edit/resources/QZTexturePackage.h"
#include "edit/tracks/QZMediaAudio.h"
#include "edit/tracks/QZVideoSequenceDelegate.h"
#include "edit/values/QZErrorCode.h"
#include "foundation/Log.h"
#include "foundation/Unique.h"
#include "gpu/AEBlendPass.h"
#include "gpu/GLRenderDestination.h"
#include "shape/Path.h"

using namespace Orvane::Core;

namespace QZEdit {

namespace {

// Slack in seconds for two tests: a requested length this close to zero counts as "not given", and
// a freeze time down to this far below zero still counts as set.
constexpr double kMediaTrackTolerance = 1e-6;
// Length in seconds of a texture added without one, since a texture has no running time to take it
// from.
constexpr double kDefaultStillLength = 3.0;

// setResource relies on this list: its last branch casts whatever is neither media nor composite
// to a texture package without checking. A kind added here needs its own branch there.
bool acceptedType(QZJWResourceType type) {
    return type == QZJWResourceTypeMedia || type == QZJWResourceTypeTexture ||
           type == QZJWResourceTypeComposite;
}

} // namespace

// A refused resource does not stop construction. The track then has no package, and isValid() is
// how the caller finds out.
QZMediaTrackImpl::QZMediaTrackImpl(QZCompositeImpl* composite, const QZJWResource& resource, double duration)
    : QZRenderTrackImpl(composite, QZJWTrackTypeMedia) {
    setResource(resource, duration, nullptr);
}

QZMediaTrackImpl::QZMediaTrackImpl(QZCompositeImpl* composite, const rapidjson::Value& value)
    : QZRenderTrackImpl(composite, QZJWTrackTypeMedia) {
    // While a constructor runs, virtual calls resolve to this class, so overrides in a subclass
    // take no part in the load.
    loadTrackFromJson(value);
}

// Rebuilds the media from the other track's resource, so the copy gets a package, source and sound
// of its own instead of sharing them. The settings are then replayed through the ordinary setters,
// after setResource, so that they act on the new source.
QZMediaTrackImpl::QZMediaTrackImpl(QZCompositeImpl* composite, QZMediaTrackImpl* other)
    : QZRenderTrackImpl(composite, other) {
    setResource(other->mPackage != nullptr ? QZJWResource(other->resource()) : QZJWResource(),
                other->trackDuration(), nullptr);
    // Has to follow setResource, which clears this text whenever it succeeds.
    mUnusedPack = other->mUnusedPack;
    if (other->isPlayback()) {
        setPlayback(true);
    }
    // A curve and a constant speed are alternatives, so just the one in force is replayed.
    if (other->hasSpeedCurve()) {
        setSpeedByCurve(other->speedCurvePath(), other->speedCurveRatio());
    } else {
        setSpeed(other->speed());
    }
    // Same test as freezeSet(): the default of -1 means no freeze, while 0 is a real freeze at the
    // start.
    if (other->freezeTime() >= -kMediaTrackTolerance) {
        setFreezeTime(other->freezeTime());
    }
    setLoop(other->loop());
    if (other->hasCrop()) {
        int width = 0;
        int height = 0;
        {
            // Width and height are read as a pair under the other track's lock. The lock ends
            // before the calls below, because std::mutex is not recursive and must not be held
            // while that track's own methods run.
            std::lock_guard<std::mutex> lock(other->mMediaMutex);
            width = other->mCropWidth;
            height = other->mCropHeight;
        }
        setCropData(width, height, other->cropTransform());
    }
    std::unique_ptr<QZJWShape> shape;
    bool inverse = false;
    QZJWAffine transform;
    {
        // The shape is deep-copied under the lock, so the setters below work on private data even
        // if the other track's mask changes meanwhile.
        std::lock_guard<std::mutex> lock(other->mMaskMutex);
        if (other->mMaskShape != nullptr) {
            shape.reset(new QZJWShape(*other->mMaskShape));
            inverse = other->mMaskInverse;
            transform = other->mMaskTransform;
        }
    }
    if (shape != nullptr) {
        setMaskShape(*shape);
        setMaskShapeInverse(inverse);
        setMaskTransform(transform);
    }
}

// Teardown runs from the users of the media to what they use. The sequence delegate goes last
// because a sequence source was created with a plain pointer to it.
QZMediaTrackImpl::~QZMediaTrackImpl() {
    RenderManager* owner = manager();
    if (mMediaSource != nullptr) {
        // The layer lets go of the source before the manager removes it, otherwise mSource would
        // be left pointing at a removed object.
        if (mSource == mMediaSource) {
            removeSource();
        }
        if (owner != nullptr) {
            owner->removeSource(mMediaSource->key(), true);
        }
        mMediaSource = nullptr;
    }
    removeMediaSound();
    mSpeedCurve.reset();
    mTransition.reset();
    mMaskShape.reset();
    // Deleted tracks go on the render thread (or at the edit's tear-down),
    // so the crop's GL objects can go with the track at once.
    releaseCropObjects();
    mPackage.reset();
    mSequenceDelegate.reset();
}

// ---- Media ----

bool QZMediaTrackImpl::setResource(const QZJWResource& resource, double duration, QZJW_ERROR_CODE* error) {
    // The checks up to the source's creation leave the track's members untouched, so each early
    // return keeps the old media showing.
    if (!resource.isValid()) {
        setErrorCode(error, QZJW_ERROR_INVALID_RESOURCE);
        return false;
    }
    if (!acceptedType(resource.resourceType())) {
        setErrorCode(error, QZJW_ERROR_WRONG_RESOURCE_TYPE);
        return false;
    }
    // NaN would slip past the near-zero test further down, as comparisons with it are false, and
    // would end up as the track's length.
    if (!std::isfinite(duration)) {
        JWLogWarn("Track %s: media length refused, not a finite number", trackId().c_str());
        setErrorCode(error, QZJW_ERROR_INVALID_RESOURCE);
        return false;
    }
    // A texture's size is declared by whoever hands it over (a placeholder
    // for media that cannot be opened has only the recorded size), and the
    // track's stages are made at that size.
    if (resource.resourceType() == QZJWResourceTypeTexture &&
        !sizeWithinBudget("texture", resource.width(), resource.height())) {
        setErrorCode(error, QZJW_ERROR_INVALID_RESOURCE);
        return false;
    }
    // A composite shown until now loses this showing.
    const bool showedComposite = nestedComposite() != nullptr;
    // Everything that can fail is tried before the track changes.
    std::unique_ptr<QZPackage> package(QZPackage::createPackageFromResource(resource, editManager()));
    RenderManager* owner = manager();
    if (package == nullptr || !package->isValid() || owner == nullptr) {
        JWLogWarn("Track %s: the media gives no usable source; the track is kept", trackId().c_str());
        setErrorCode(error, QZJW_ERROR_INVALID_RESOURCE);
        return false;
    }
    std::unique_ptr<QZVideoSequenceDelegate> delegate;
    std::string key;
    // Still read after the package has moved into mPackage; moving a unique_ptr leaves the package
    // object itself in place.
    const QZResourceData& data = package->resourceData();
    if (resource.resourceType() == QZJWResourceTypeMedia) {
        auto* media = static_cast<QZMediaFilePackage*>(package.get());
        // A sequence without data leaves the key empty, which ends in the refusal below. The
        // delegate is optional.
        if (data.fileType == QZJWFileTypeVideoSequence) {
            if (data.videoSequenceDelegate != nullptr) {
                delegate.reset(new QZVideoSequenceDelegate(data.videoSequenceDelegate));
            }
            if (VideoSequenceData* sequence = media->videoSequenceData()) {
                key = owner->createVideoSequenceSource(*sequence, Unique::GenerateID(), delegate.get());
            }
        } else if (data.fileType == QZJWFileTypeImage && editManager() != nullptr &&
                   editManager()->loading()) {
            // The load has just read this image's size: its source takes it
            // instead of opening the file again.
            key = owner->createImageFileSource(media->mediaFile(), data.width, data.height,
                                               Unique::GenerateID());
        } else {
            // Takes video and the other media files, including images set outside a load. Each
            // source gets a fresh id, so two tracks showing one file do not share a source.
            key = owner->createAVFileSource(media->mediaFile(), Unique::GenerateID(), std::string(), 0.0);
        }
    } else if (resource.resourceType() == QZJWResourceTypeComposite) {
        QZCompositeImpl* nested = static_cast<QZCompositePackage*>(package.get())->composite();
        if (nested->renderComp() != nullptr) {
            key = owner->createCompSource(nested->renderComp(), Unique::GenerateID(), std::string());
        }
    } else {
        auto* texture = static_cast<QZTexturePackage*>(package.get());
        key = owner->createTextureSource(GLTexture(texture->textureId(), texture->shouldFlip()),
                                         ColorFormatRGBA, data.width, data.height, Unique::GenerateID());
    }
    AVSource* created = key.empty() ? nullptr : owner->source(key);
    // A source that was registered but turned out unusable is taken out of the manager again, so a
    // refusal leaves nothing behind.
    if (created == nullptr || !created->isValid()) {
        if (created != nullptr) {
            owner->removeSource(key, true);
        }
        JWLogWarn("Track %s: no source could be made for the media; the track is kept", trackId().c_str());
        setErrorCode(error, QZJW_ERROR_INVALID_RESOURCE);
        return false;
    }

    // From here on the track changes. The removal of the old source is queued, and the task
    // captures the key by value and the manager, not this track, so it does not depend on the
    // track still existing when it runs.
    if (mMediaSource != nullptr) {
        const std::string old = mMediaSource->key();
        if (QZEditManagerInternal* edit = editManager()) {
            edit->addContextSafeTask([owner, old]() { owner->removeSource(old, true); });
        }
        mMediaSource = nullptr;
        deleteCrop();
    }
    removeMediaSound();
    mPackage = std::move(package);
    mUnusedPack.clear();
    mSequenceDelegate = std::move(delegate);

    // Resolved before setDuration below: media files and composites give their own length
    // converted by localTimeToSpeed, textures the still default.
    if (std::fabs(duration) <= kMediaTrackTolerance) {
        if (resource.resourceType() == QZJWResourceTypeMedia) {
            duration = localTimeToSpeed(resource.duration());
        } else if (resource.resourceType() == QZJWResourceTypeComposite) {
            duration =
                localTimeToSpeed(static_cast<QZCompositePackage*>(mPackage.get())->composite()->duration());
        } else {
            duration = kDefaultStillLength;
        }
    }
    mMediaSource = created;
    // The attributes are copied, changed in one field and set back, so the source's other values
    // survive. Loop and reverse live on the track and have to be applied again to every new
    // source.
    JwReplaceableAssetInfo attribute = *created->sourceExtraAttribute();
    attribute.loop = loop() ? 1 : 0;
    created->setSourceExtraAttribute(attribute);
    created->setPlayback(isPlayback());
    setAVSource(created);

    QZAudioManagerImpl* audio = editManager() != nullptr ? editManager()->audioManager() : nullptr;
    if (audio != nullptr && resource.resourceType() == QZJWResourceTypeMedia &&
        (data.fileType == QZJWFileTypeVideo || data.fileType == QZJWFileTypeVideoSequence)) {
        // A video's sound is read from the same path as an audio resource; a sequence is handed
        // over as it is.
        const QZJWResource sound = data.fileType == QZJWFileTypeVideo
                                       ? QZJWResource(QZJWResourceTypeAudio, resource.resourcePath())
                                       : resource;
        // trackDuration() is still the old length at this point. The updateAudio() call below
        // corrects it once the new duration is set.
        std::unique_ptr<QZAudioTrackImpl> track(audio->addAudioTrack(mComposite, sound, trackDuration(), nullptr));
        if (track != nullptr && track->isValid()) {
            mMediaAudio.reset(new QZMediaAudio(track.release()));
        } else if (track != nullptr) {
            // An unusable sound is unregistered first and then destroyed when the unique_ptr
            // leaves scope. The media is kept without sound, and setResource still succeeds.
            audio->removeTrack(track.get());
        }
    }
    setOffsetTime(0.0);
    setDuration(duration);
    if (mMediaAudio != nullptr) {
        updateAudio();
    }
    markTrackContentChanged();
    if (showedComposite || nestedComposite() != nullptr) {
        mComposite->showingsChanged();
    }
    setErrorCode(error, QZJW_ERROR_NONE);
    return true;
}

// The new media never lengthens the track. On a 4 s track at average speed 2, a 10 s resource
// would last 5 s and is held to 4 s, while a 6 s one gives 3 s. A resource of length 0 gives 0,
// which setResource reads as "not given".
bool QZMediaTrackImpl::replaceMediaResource(const QZJWResource& resource, QZJW_ERROR_CODE* error) {
    const double length = std::min(resource.duration() / averageSpeed(), trackDuration());
    return setResource(resource, length, error);
}

void QZMediaTrackImpl::removeMediaSound() {
    if (mMediaAudio == nullptr) {
        return;
    }
    QZAudioManagerImpl* audio = editManager() != nullptr ? editManager()->audioManager() : nullptr;
    if (audio != nullptr) {
        // The manager drops the audio track before the reset below destroys its wrapper, which is
        // also where the track pointer comes from.
        audio->removeTrack(mMediaAudio->audioTrack());
    }
    mMediaAudio.reset();
}

QZJWResource QZMediaTrackImpl::resource() {
    return mPackage != nullptr ? QZJWResource(mPackage->resource()) : QZJWResource();
}

bool QZMediaTrackImpl::isValid() {
    return mPackage != nullptr;
}

bool QZMediaTrackImpl::isStaticImage() {
    if (mPackage == nullptr) {
        return true;
    }
    const QZResourceData& data = mPackage->resourceData();
    return data.resourceType == QZJWResourceTypeTexture ||
           (data.resourceType == QZJWResourceTypeMedia && data.fileType == QZJWFileTypeImage);
}

// Length the media fills at the current average speed: 12 s at 1.5 gives 8 s. Stills and a track
// without media report 0, meaning no length of their own.
double QZMediaTrackImpl::trackSourceDuration() const {
    if (mPackage == nullptr) {
        return 0.0;
    }
    const QZResourceData& data = mPackage->resourceData();
    const bool still = data.resourceType == QZJWResourceTypeTexture ||
                       (data.resourceType == QZJWResourceTypeMedia && data.fileType == QZJWFileTypeImage);
    return still ? 0.0 : data.duration / averageSpeed();
}

int QZMediaTrackImpl::trackWidth() {
    // The base method is called with mMediaMutex held, so it must not call back into anything here
    // that takes this lock. A crop counts only when both of its sides are positive.
    std::lock_guard<std::mutex> lock(mMediaMutex);
    return mCropWidth > 0 && mCropHeight > 0 ? mCropWidth : QZRenderTrackImpl::trackWidth();
}

int QZMediaTrackImpl::trackHeight() {
    std::lock_guard<std::mutex> lock(mMediaMutex);
    return mCropWidth > 0 && mCropHeight > 0 ? mCropHeight : QZRenderTrackImpl::trackHeight();
}

void QZMediaTrackImpl::setBlendMode(int mode) {
    // Values that are no blend mode are ignored and the current mode stays.
    if (BlendModes::IsBlendMode(mode)) {
        RenderAVLayer::setBlendMode(static_cast<BlendMode>(mode));
    }
}

int QZMediaTrackImpl::blendMode() {
    return static_cast<int>(RenderAVLayer::blendMode());
}

void QZMediaTrackImpl::setPlayback(bool reverse) {
    {
        // The lock covers just the flag and is released before the source is called. The flag is
        // kept even without a source, and setResource passes it to the next one.
        std::lock_guard<std::mutex> lock(mMediaMutex);
        mReverse = reverse;
    }
    if (mMediaSource != nullptr) {
        mMediaSource->setPlayback(reverse);
    }
}

bool QZMediaTrackImpl::isPlayback() {
    std::lock_guard<std::mutex> lock(mMediaMutex);
    return mReverse;
}

QZCompositeImpl* QZMediaTrackImpl::nestedComposite() const {
    auto* package = dynamic_cast<QZCompositePackage*>(mPackage.get());
    if (package == nullptr) {
        return nullptr;
    }
    // Looked up by id: the edit may have deleted the composite since.
    QZEditManagerInternal* edit = editManager();
    return edit != nullptr ? edit->composite(package->resourceData().compositeId) : package->composite();
}

void QZMediaTrackImpl::setEnable(bool enable) {
    QZRenderTrackImpl::setEnable(enable);
    // For a nested composite, updateTimeLine() reports the change through showingsChanged(); a
    // plain media track only needs its sound refreshed.
    if (nestedComposite() != nullptr) {
        updateTimeLine();
    } else if (mMediaAudio != nullptr) {
        updateAudio();
    }
}

void QZMediaTrackImpl::setLoop(bool loop) {
    QZRenderTrackImpl::setLoop(loop);
    if (mMediaSource != nullptr) {
        JwReplaceableAssetInfo attribute = *mMediaSource->sourceExtraAttribute();
        attribute.loop = loop ? 1 : 0;
        mMediaSource->setSourceExtraAttribute(attribute);
    }
    // Skips the full sound update when the audio track already has this loop setting.
    if (mMediaAudio != nullptr && mMediaAudio->audioTrack()->loop() != loop) {
        updateAudio();
    }
}

void QZMediaTrackImpl::addToGroup(const std::string& groupId) {
    // The base call comes first because updateAudio() reads groupId() to decide whether the sound
    // is enabled.
    QZRenderTrackImpl::addToGroup(groupId);
    // Group membership decides whether the sound (or a nested composite's
    // sound) is heard.
    if (nestedComposite() != nullptr) {
        updateTimeLine();
    } else if (mMediaAudio != nullptr) {
        updateAudio();
    }
}

void QZMediaTrackImpl::removeFromGroup() {
    QZRenderTrackImpl::removeFromGroup();
    if (nestedComposite() != nullptr) {
        updateTimeLine();
    } else if (mMediaAudio != nullptr) {
        updateAudio();
    }
}

QZJWAudio* QZMediaTrackImpl::mediaAudio() {
    return mMediaAudio.get();
}

bool QZMediaTrackImpl::freezeSet() const {
    std::lock_guard<std::mutex> lock(mMediaMutex);
    return mFreezeTime >= -kMediaTrackTolerance;
}

// Pushes the track's whole state to the sound instead of single changes, so it can be called after
// any change and repeated freely. The sound is enabled only if the track is enabled, belongs to a
// group and is not frozen.
void QZMediaTrackImpl::updateAudio() {
    if (mMediaAudio == nullptr) {
        return;
    }
    QZAudioTrackImpl* sound = mMediaAudio->audioTrack();
    sound->setInternalEnable(!freezeSet() && !groupId().empty() && enabled());
    sound->setSpeedInternal(static_cast<float>(speed()), false);
    sound->setLoop(loop());
    sound->setStartTime(trackStartTime());
    sound->setOffsetTime(trackOffsetTime());
    sound->setDuration(trackDuration());
}

QZCompositeImpl::QZAudioExtraData
QZMediaTrackImpl::nestedShowing(const QZCompositeImpl::QZAudioExtraData& outer) const {
    const double k = 1.0 / outer.speed;
    QZCompositeImpl::QZAudioExtraData shown;
    shown.offset = outer.offset + trackStartTime() * k;
    shown.start = std::max(outer.offset + trackDisplayTime() * k, outer.start);
    shown.end = std::min(outer.offset + (trackDisplayTime() + trackDuration()) * k, outer.end);
    // Nested slow or fast composites multiply their speeds; beyond the
    // range no sound plays any slower or faster.
    shown.speed = Orvane::Audio::clampedPlaybackFactor(outer.speed * averageSpeed());
    return shown;
}

void QZMediaTrackImpl::updateTimeLine() {
    QZRenderTrackImpl::updateTimeLine();
    if (nestedComposite() != nullptr) {
        mComposite->showingsChanged();
    }
    if (mTransition != nullptr) {
        mTransition->updateTimeLine();
    }
    if (hasSpeedCurve()) {
        // The flag is atomic, so it can be raised here without taking mMediaMutex.
        mCurveChanged = true;
    }
    if (mMediaAudio != nullptr) {
        updateAudio();
    }
}

// ---- Transition ----

QZTransitionEffectImpl* QZMediaTrackImpl::createTransitionEffect() {
    return new QZTransitionEffectImpl(this);
}

// Creates the effect on first request, so a non-null mTransition does not yet mean a transition
// exists. hasTransition() therefore also asks whether the effect is valid.
QZTransitionEffectImpl* QZMediaTrackImpl::transitionEffect() {
    if (mTransition == nullptr) {
        mTransition.reset(createTransitionEffect());
    }
    return mTransition.get();
}

bool QZMediaTrackImpl::hasTransition() {
    return mTransition != nullptr && mTransition->isValid();
}

bool QZMediaTrackImpl::setTransition(const QZJWResource& resource, double duration, QZJW_ERROR_CODE* error) {
    QZTransitionEffectImpl* effect = transitionEffect();
    // The duration is set only after the resource is accepted; on refusal the effect object stays,
    // and its duration is not touched.
    if (!effect->setResource(resource, error)) {
        return false;
    }
    effect->setDuration(duration);
    return true;
}

bool QZMediaTrackImpl::setTransitionFromJson(const rapidjson::Value& value) {
    QZTransitionEffectImpl* effect = transitionEffect();
    effect->loadFromJson(value);
    return effect->isValid();
}

void QZMediaTrackImpl::removeTransition() {
    if (mTransition != nullptr) {
        // Only the resource goes. The effect object is kept, so a pointer obtained from
        // transitionEffect() remains usable.
        mTransition->removeResource();
    }
}

void QZMediaTrackImpl::setTransitionDuration(double seconds) {
    if (mTransition != nullptr) {
        mTransition->setDuration(seconds);
    }
}

double QZMediaTrackImpl::transitionDuration() {
    return mTransition != nullptr ? mTransition->duration() : 0.0;
}

QZJWResource QZMediaTrackImpl::transitionResource() {
    return hasTransition() ? mTransition->resource() : QZJWResource();
}

// ---- Copies ----

QZRenderTrackImpl* QZMediaTrackImpl::clone() {
    return new QZMediaTrackImpl(mComposite, this);
}

QZJWTrack* QZMediaTrackImpl::copyInto(QZCompositeImpl* target) {
    return new QZMediaTrackImpl(target, this);
}

} // namespace QZEdit
